// VykFrame: the suite's main program (frame_app.h).
#include "frame/frame_app.h"
#include "platform/desktop/desktop_services.h"
#include "platform/ui/ui_services.h"
#include "shared/errors/message_service.h"

#include <QApplication>

namespace {

// Another process's window comes to the front through the desktop layer.
class DesktopWindowRaiser final : public platform::ui::ForeignWindowRaiser {
public:
    bool raiseWindow(std::uint64_t nativeWindowId) override
    {
        return platform::windowActivator().activateWindow(std::uintptr_t(nativeWindowId));
    }
};

// Boxes written to the trace (see FrameTrace) instead of being shown.
class TracedMessageService final : public IMessageService {
public:
    void ShowError(const QString&, const QString& text, QWidget*) override
    {
        FrameTrace(QStringLiteral("box ") + text);
    }
};

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    application.setQuitOnLastWindowClosed(false);
    DesktopWindowRaiser raiser;
    platform::ui::setForeignWindowRaiser(&raiser);
    TracedMessageService tracedBoxes;
    if (FrameTraceEnabled()) SetMessageService(&tracedBoxes);

    FrameAppOptions options;
    if (qEnvironmentVariableIsSet("VYK_FRAME_START_WAIT_MS"))
        options.firstStartWaitMs = DWORD(qEnvironmentVariableIntValue("VYK_FRAME_START_WAIT_MS"));
    int status = 0;
    {
        CVykFrameApp frame(application.arguments().mid(1), options);
        status = frame.Run();
    }
    SetMessageService(nullptr);
    platform::ui::setForeignWindowRaiser(nullptr);
    return status;
}
