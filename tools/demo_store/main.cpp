// VykDemoStore [--store FOLDER] [--no-search-path] [--player-product]: writes the demo store (demo_store.h)
// into FOLDER (else $XDG_DATA_HOME/vyk-velm/demo-store), makes it the audio manager's search path when the
// manager has none (unless --no-search-path), with --player-product writes the player product into the
// machine settings when they have no products, and prints the link of each location's day, one a line, the
// demo day first. Exit status 0, or 1 when the store cannot be written, 2 for unknown arguments.
#include "platform/com/apartment.h"
#include "tools/demo_store/demo_store.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>

namespace {

enum ExitCode { Done = 0, WriteFailed = 1, BadArguments = 2 };

void print(FILE* stream, const QString& text)
{
    std::fprintf(stream, "%s\n", qPrintable(text));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    QString folder = demo_store::defaultStoreFolder();
    bool searchPath = true;
    bool playerProduct = false;
    const QStringList args = application.arguments().mid(1);
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--store") && i + 1 < args.size()) {
            folder = QDir(args[++i]).absolutePath();
        } else if (args[i] == QLatin1String("--no-search-path")) {
            searchPath = false;
        } else if (args[i] == QLatin1String("--player-product")) {
            playerProduct = true;
        } else {
            print(stderr, QStringLiteral(
                              "Usage: VykDemoStore [--store FOLDER] [--no-search-path] [--player-product]"));
            return BadArguments;
        }
    }

    const demo_store::DemoDay day = demo_store::demoDay();
    const demo_store::WriteResult written = demo_store::writeDemoStore(folder, day);
    if (!written.error.isEmpty()) {
        print(stderr, QStringLiteral("VykDemoStore: ") + written.error);
        return WriteFailed;
    }
    print(stderr, QStringLiteral("VykDemoStore: %1 (%2 files written, %3 kept, %4 bytes)")
                      .arg(folder)
                      .arg(written.written)
                      .arg(written.kept)
                      .arg(written.bytes));

    bool productWritten = false;
    if (playerProduct && demo_store::setPlayerProductWhenNone(&productWritten) != ERROR_SUCCESS)
        print(stderr, QStringLiteral("VykDemoStore: the machine settings cannot be written"));
    else if (productWritten)
        print(stderr, QStringLiteral("VykDemoStore: the player product is now installed (\"Products\" = 1)"));

    const bool comReady = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    if (searchPath && comReady) {
        bool added = false;
        const HRESULT hr = demo_store::useAsSearchPathWhenNoneSet(folder, &added);
        if (FAILED(hr))
            print(stderr, QStringLiteral("VykDemoStore: the audio manager's search paths are out of reach "
                                         "(0x%1); is VykDialogs.so registered?")
                              .arg(quint32(hr), 8, 16, QLatin1Char('0')));
        else if (added)
            print(stderr, QStringLiteral("VykDemoStore: the store is now the audio manager's search path"));
    }
    for (const demo_store::DemoLocation& place : day.locations)
        print(stdout, demo_store::demoLink(day, place.name));
    if (comReady) CoUninitialize();
    return Done;
}
