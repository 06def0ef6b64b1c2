// VykFrameProgram.so: the suite's main program (frame_app.h) after its first step (main.cpp), which has
// masked the credentials of its arguments and hands them over as they were given.
#include "frame/base/frame_trace.h"
#include "frame/program/command_line.h"
#include "frame/program/frame_app.h"
#include "frame/program/start_preload.h"
#include "platform/desktop/desktop_services.h"
#include "platform/ui/display.h"
#include "platform/ui/ui_services.h"
#include "shared/errors/message_service.h"

#include <QApplication>
#include <QFile>
#include <QFileSystemWatcher>
#include <QMessageBox>
#include <QThreadPool>

#include <algorithm>
#include <cstdio>

namespace {

// Another process's window comes to the front through the desktop layer.
class DesktopWindowRaiser final : public platform::ui::ForeignWindowRaiser {
public:
    bool raiseWindow(std::uint64_t nativeWindowId) override
    {
        return platform::windowActivator().activateWindow(std::uintptr_t(nativeWindowId));
    }
};

// Boxes written to the terminal: without a display nothing can show them.
class TerminalMessageService final : public IMessageService {
public:
    void ShowError(const QString& caption, const QString& text, QWidget*) override
    {
        std::fprintf(stderr, "%s: %s\n", qPrintable(caption), qPrintable(text));
    }
};

// The window's repaints go to an X server through its socket rather than a shared memory segment: with a
// segment, a repaint of a region whose last copy the server may still be reading first waits for the server's
// answer, a wake of the UI thread for each step of the level meters while playing. The window is small, so
// sending its changed rectangles costs less than that wait; the pixels are the same. Set before any thread
// starts; the programs started from here inherit it. A user's own setting stands.
void SendRepaintsThroughXSocket()
{
    if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM")) qputenv("QT_XCB_NO_MITSHM", "1");
}

// Boxes written to the trace (see FrameTrace) instead of being shown. While the file that
// VYK_FRAME_TRACE_HOLD_BOXES names is there, a box also stays open, a modal window over its owner as a box
// is, until the file goes: a test holds the program as a user who has not closed a box yet.
class TracedMessageService final : public IMessageService {
public:
    void ShowError(const QString& caption, const QString& text, QWidget* owner) override
    {
        FrameTrace(QStringLiteral("box ") + text);
        const QString hold = qEnvironmentVariable("VYK_FRAME_TRACE_HOLD_BOXES");
        if (hold.isEmpty()) return;
        QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok, owner);
        QFileSystemWatcher watcher({hold}); // watched before the look, so that its removal is not missed
        QObject::connect(&watcher, &QFileSystemWatcher::fileChanged, &box, [&box, hold] {
            if (!QFile::exists(hold)) box.done(0);
        });
        if (QFile::exists(hold)) box.exec();
    }
};

} // namespace

// The program after its first step: `argv` as the process holds it (its credentials masked), `given` the
// arguments as they were given.
extern "C" __attribute__((visibility("default"))) int VykFrameMain(int argc, char** argv,
                                                                   const char* const* given);

int VykFrameMain(int argc, char** argv, const char* const* given)
{
    const ProgramArguments arguments(argc, argv, given);
    // Without a display the program can still hand its request to a running instance.
    const bool noDisplay = platform::ui::noDisplay();
    if (noDisplay) qputenv("QT_QPA_PLATFORM", "offscreen");
    SendRepaintsThroughXSocket();
    // A program without a display only hands its request over; a registration switch shows nothing either.
    CStartPreload preload(!noDisplay &&
                          ReadStartSwitches(arguments.all()).registration == RegistrationSwitch::None);
    QApplication application(argc, argv);
    preload.ApplicationMade();
    application.setQuitOnLastWindowClosed(false);
    // Qt's painter splits each fill of more than about a hundred lines over the global thread pool, which
    // grows to a thread per core, each keeping its stack and malloc arena for the pool's idle time: two
    // threads serve this window's fills as well.
    QThreadPool* pool = QThreadPool::globalInstance();
    pool->setMaxThreadCount(std::min(pool->maxThreadCount(), 2));
    DesktopWindowRaiser raiser;
    platform::ui::setForeignWindowRaiser(&raiser);
    TracedMessageService tracedBoxes;
    TerminalMessageService terminalBoxes;
    if (FrameTraceEnabled())
        SetMessageService(&tracedBoxes);
    else if (noDisplay)
        SetMessageService(&terminalBoxes);

    FrameAppOptions options;
    if (qEnvironmentVariableIsSet("VYK_FRAME_START_WAIT_MS"))
        options.firstStartWaitMs = DWORD(qEnvironmentVariableIntValue("VYK_FRAME_START_WAIT_MS"));
    options.handOverOnly = noDisplay;
    int status = 0;
    {
        CVykFrameApp frame(arguments.remaining(argc, argv), options);
        status = frame.Run();
    }
    preload.Finish();
    SetMessageService(nullptr);
    platform::ui::setForeignWindowRaiser(nullptr);
    return status;
}
