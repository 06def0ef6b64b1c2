/*
 * Carries out ShortcutSystem for the real program. COM is initialised as a single-threaded
 * apartment on the calling thread, and loaders and file bags are activated in-process or as local
 * servers. Programs are started detached or run to their end with QProcess, and failures go to
 * standard error and, on a display, to the error box.
 */
#include "launchers/shortcut_system.h"

#include "interfaces/vyk_bag.h"
#include "platform/com/activation.h"
#include "platform/com/apartment.h"
#include "shared/errors/error_box.h"
#include "shared/errors/error_text.h"

#include <QProcess>

#include <cstdio>

namespace {

// In-process server, in-process handler or local server.
constexpr DWORD kLoaderContext = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER;

} // namespace

bool ComShortcutSystem::initializeCom()
{
    // SUCCEEDED also accepts S_FALSE (COM already initialised on this thread), which still has to
    // be balanced by uninitializeCom.
    return SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
}

void ComShortcutSystem::uninitializeCom()
{
    CoUninitialize();
}

HRESULT ComShortcutSystem::createLoader(REFCLSID clsid, ComPtr<IPersistPropertyBag>& loader)
{
    return CoCreateInstance(clsid, nullptr, kLoaderContext, IPersistPropertyBag::iid, loader.putVoid());
}

HRESULT ComShortcutSystem::createFileBag(const QString& file, const QString& section,
                                         ComPtr<IPropertyBag>& bag)
{
    ComPtr<IVYKFileBag> fileBag;
    // The file bag is created by ProgID and given its file and section before IPropertyBag is
    // requested; the first failing step's HRESULT is returned.
    RETURN_IF_FAILED(platform::createInstance(QStringLiteral("VYK.FileBag"), nullptr, kLoaderContext,
                                              IVYKFileBag::iid, fileBag.putVoid()));
    RETURN_IF_FAILED(fileBag->put_File(file));
    RETURN_IF_FAILED(fileBag->put_Section(section));
    return fileBag->QueryInterface(IPropertyBag::iid, bag.putVoid());
}

bool ComShortcutSystem::startProgram(const QString& program, const QStringList& arguments)
{
    return QProcess::startDetached(program, arguments);
}

int ComShortcutSystem::runProgram(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(program, arguments);
    // -1 covers a process that never started, did not finish, or crashed; otherwise its own exit
    // code is returned.
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit) return -1;
    return process.exitCode();
}

void ComShortcutSystem::showFailure(const QString& text, HRESULT code)
{
    std::fprintf(stderr, "VykShortcutInterpreter: %s\n", qPrintable(FormatErrorLine(text, code)));
    // The standard-error line is always written; the box is shown only when a display was found at
    // start.
    if (m_onDisplay) ShowErrorTextMessage(text, code, nullptr);
}
