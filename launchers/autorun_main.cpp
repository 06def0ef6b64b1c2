// VykAutorun: brings up the installed frame program or opens the disc's page beside it (autorun.h). Takes
// no arguments; the exit status is always 0.
#include "launchers/autorun.h"
#include "platform/com/activation.h"
#include "platform/com/apartment.h"
#include "shared/errors/server_folder.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>

#include <thread>

namespace {

// Any of in-process server, handler or local server satisfies the activation.
constexpr DWORD kFrameContext = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER;
constexpr int SW_SHOW = 5;

class SystemAutorun final : public AutorunSystem {
public:
    HRESULT reachFrame() override
    {
        // The apartment is entered and left in each call; a failed initialisation reports E_FAIL,
        // which RunInstalled treats like an unregistered frame.
        if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return E_FAIL;
        ComPtr<IUnknown> frame;
        CLSID clsid;
        // An unregistered ProgID fails here, and that result is returned without any creation.
        HRESULT hr = CLSIDFromProgID(QStringLiteral("VYK.Frame"), &clsid);
        if (SUCCEEDED(hr))
            hr = CoCreateInstance(clsid, nullptr, kFrameContext, IID_IUnknown, frame.putVoid());
        // Released before CoUninitialize; only whether creation succeeded is returned.
        frame.reset();
        CoUninitialize();
        return hr;
    }
    bool startProgram(const QString& program) override { return QProcess::startDetached(program, {}); }
    int openDocument(const QString& document) override { return OpenDocument(document, SW_SHOW); }
    void sleep(DWORD milliseconds) override
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    }
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QString program = QCoreApplication::applicationFilePath();
    // Without its own path there is no folder to work from, so the program ends with 0 and does
    // nothing.
    if (program.isEmpty()) return 0;
    SystemAutorun system;
    // The program's absolute folder stands for the disc's root.
    return CVykAutorun(system, QFileInfo(program).absolutePath()).Run();
}
