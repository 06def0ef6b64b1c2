// regsvr [/s] [/u] <library>: loads a component library and calls its DllRegisterServer, or with /u its
// DllUnregisterServer. Options may also be written "-s", "-u". Prints the outcome unless /s is given; the
// exit code is 0 on success and non-zero on any failure.
#include "platform/com/apartment.h"
#include "platform/com/hresult.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <dlfcn.h>

#include <cstdio>

namespace {

enum ExitCode { Success = 0, BadArguments = 1, LoadFailed = 3, EntryMissing = 4, CallFailed = 5 };

void report(bool silent, FILE* stream, const QString& text)
{
    if (!silent) std::fprintf(stream, "%s\n", qPrintable(text));
}

// "/x" or "-x": an option, known or not. Longer arguments are paths, which may begin with "/".
bool isOption(const QString& arg)
{
    return arg.size() == 2 && (arg[0] == QLatin1Char('/') || arg[0] == QLatin1Char('-'));
}

QString hex(HRESULT hr)
{
    return QStringLiteral("0x%1").arg(quint32(hr), 8, 16, QLatin1Char('0'));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    bool silent = false;
    bool unregister = false;
    QString library;
    const QStringList args = app.arguments().mid(1);
    for (const QString& arg : args) {
        const QString lower = arg.toLower();
        if (lower == QLatin1String("/s") || lower == QLatin1String("-s")) {
            silent = true;
        } else if (lower == QLatin1String("/u") || lower == QLatin1String("-u")) {
            unregister = true;
        } else if (library.isEmpty() && !isOption(arg)) {
            library = arg;
        } else {
            library.clear();
            break;
        }
    }
    if (library.isEmpty()) {
        report(silent, stderr,
               QStringLiteral("Usage: regsvr [/s] [/u] <library>\n"
                              "  /u  unregister the library\n"
                              "  /s  silent: show no messages"));
        return BadArguments;
    }

    // The argument is a file path (relative to the current folder), never a name searched on the library
    // path.
    const QString path = QFileInfo(library).absoluteFilePath();
    if (!QFileInfo(path).isFile()) {
        report(silent, stderr,
               QStringLiteral("The module \"%1\" failed to load.\nThe file was not found.").arg(library));
        return LoadFailed;
    }
    void* handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        report(silent, stderr,
               QStringLiteral("The module \"%1\" failed to load.\n%2")
                   .arg(library, QString::fromLocal8Bit(dlerror())));
        return LoadFailed;
    }

    const char* entryName = unregister ? "DllUnregisterServer" : "DllRegisterServer";
    using Entry = HRESULT (*)();
    const auto entry = reinterpret_cast<Entry>(dlsym(handle, entryName));
    if (!entry) {
        report(silent, stderr,
               QStringLiteral("The module \"%1\" was loaded but the entry-point %2 was not found.")
                   .arg(library, QLatin1String(entryName)));
        dlclose(handle);
        return EntryMissing;
    }

    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    const HRESULT hr = entry();
    CoUninitialize();
    // The library stays loaded until the process ends: objects it left behind may still run code in it.
    if (FAILED(hr)) {
        report(silent, stderr,
               QStringLiteral("The module \"%1\" was loaded but the call to %2 failed with error code %3.")
                   .arg(library, QLatin1String(entryName), hex(hr)));
        return CallFailed;
    }
    report(silent, stdout, QStringLiteral("%1 in %2 succeeded.").arg(QLatin1String(entryName), library));
    return Success;
}
