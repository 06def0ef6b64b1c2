/*
 * Gathers the end of the session from three sources and funnels each into end(), which announces
 * the end and releases logind's shutdown delay. SIGTERM and SIGHUP write a byte into a
 * non-blocking self-pipe, and a socket notifier on the UI thread watches its read end. The session
 * manager's commit request is answered through the query, and the quit event that follows an
 * agreed commit counts as the end. logind's PrepareForShutdown either ends the session or, when
 * the shutdown is called off, takes the delay again. The signal dispositions and the pipe are
 * file-level statics, which is why only one instance may exist.
 */
#include "platform/desktop/linux_session_events.h"

#include "platform/desktop/logind_inhibitor.h"
#include "platform/desktop/ui_thread.h"

#include <QGuiApplication>
#include <QSessionManager>
#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace platform {
namespace {

// previousActions is indexed the same way, so each signal gets its own old disposition back.
constexpr int endSignals[] = {SIGTERM, SIGHUP};
const QString shutdownDelayReason = QStringLiteral("Saving settings before the system shuts down");

// The self-pipe: the signal handler writes a byte, the UI thread reads it.
int signalPipe[2] = {-1, -1};
struct sigaction previousActions[std::size(endSignals)];
// Set while an instance exists; the constructor asserts that it was clear.
std::atomic<bool> instanceExists{false};

// Runs in signal context, so it only writes. errno is saved and restored because write may change
// it under the interrupted code. A write that fails on a full pipe is dropped, since a pending
// byte already wakes the reader.
extern "C" void onEndSignal(int signal)
{
    const int savedErrno = errno;
    const char byte = char(signal);
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
    errno = savedErrno;
}

// Adapts QSessionManager to the interface that answerCommitRequest takes, so the answer does not
// depend on Qt's class.
class QtSessionCommitRequest final : public SessionCommitRequest {
public:
    explicit QtSessionCommitRequest(QSessionManager& manager) : manager_(manager) {}
    bool allowsInteraction() override { return manager_.allowsInteraction(); }
    void release() override { manager_.release(); }
    void cancel() override { manager_.cancel(); }

private:
    QSessionManager& manager_;
};

} // namespace

LinuxSessionEvents::LinuxSessionEvents(QDBusConnection bus, std::function<void()> endProgram)
    : bus_(std::move(bus)), endProgram_(std::move(endProgram)),
      shutdownDelay_(new LogindInhibitor(bus_, QStringLiteral("shutdown"), QStringLiteral("delay"), this))
{
    VYK_ASSERT_UI_THREAD();
    // The flag is set even in builds where the assert is compiled out.
    [[maybe_unused]] const bool first = !instanceExists.exchange(true);
    Q_ASSERT_X(first, Q_FUNC_INFO, "one session-events source per process");
    if (!endProgram_)
        endProgram_ = [] {
            QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit,
                                      Qt::QueuedConnection);
        };
    installSignalHandlers();

    // Without a QGuiApplication there is no session-manager source.
    if (qGuiApp) {
        connect(qGuiApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager& manager) {
            QtSessionCommitRequest request(manager);
            answerCommitRequest(request);
        });
        qGuiApp->installEventFilter(this);
    }

    // Without a connected bus neither the subscription nor the delay is tried.
    if (bus_.isConnected()) {
        subscribedToLogind_ =
            bus_.connect(logindService, logindPath, logindManagerInterface,
                         QStringLiteral("PrepareForShutdown"), this, SLOT(onPrepareForShutdown(bool)));
        shutdownDelay_->acquire(shutdownDelayReason);
    }
}

LinuxSessionEvents::~LinuxSessionEvents()
{
    Q_ASSERT(!QCoreApplication::instance() || desktop_detail::onUiThread());
    // Destroyed with the process-wide slot after the application, the bus is gone already.
    if (subscribedToLogind_ && QCoreApplication::instance())
        bus_.disconnect(logindService, logindPath, logindManagerInterface,
                        QStringLiteral("PrepareForShutdown"), this, SLOT(onPrepareForShutdown(bool)));
    restoreSignalHandlers();
    instanceExists = false;
}

bool LinuxSessionEvents::shutdownDelayHeld() const
{
    return shutdownDelay_->held();
}

void LinuxSessionEvents::installSignalHandlers()
{
    // If the pipe cannot be made, no handler is installed and the signals keep their dispositions;
    // restoreSignalHandlers then sees -1 and does nothing.
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    struct sigaction action {};
    action.sa_handler = onEndSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART keeps system calls that the signal interrupts from failing with EINTR.
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < std::size(endSignals); ++i)
        sigaction(endSignals[i], &action, &previousActions[i]);
    signalNotifier_ = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
    connect(signalNotifier_, &QSocketNotifier::activated, this, &LinuxSessionEvents::onSignalPipeReadable);
}

void LinuxSessionEvents::restoreSignalHandlers()
{
    if (signalPipe[0] < 0) return;
    for (std::size_t i = 0; i < std::size(endSignals); ++i)
        sigaction(endSignals[i], &previousActions[i], nullptr);
    // The notifier goes before its descriptor is closed, so it never watches a closed descriptor.
    delete signalNotifier_;
    signalNotifier_ = nullptr;
    ::close(signalPipe[0]);
    ::close(signalPipe[1]);
    // Resetting to -1 makes a second restore a no-op and lets a later instance install afresh.
    signalPipe[0] = signalPipe[1] = -1;
}

void LinuxSessionEvents::onSignalPipeReadable()
{
    VYK_ASSERT_UI_THREAD();
    char bytes[64];
    // Drains every pending byte, since several signals may have arrived; the non-blocking read
    // stops at an empty pipe instead of waiting.
    while (::read(signalPipe[0], bytes, sizeof bytes) > 0) {
    }
    end();
    // endProgram_ runs on the first signal only; later signals still reach end() but do not end
    // the program again.
    if (programEnding_) return;
    programEnding_ = true;
    endProgram_();
}

void LinuxSessionEvents::answerCommitRequest(SessionCommitRequest& request)
{
    VYK_ASSERT_UI_THREAD();
    const bool mayInteract = request.allowsInteraction();
    const bool mayEnd = queryEnd();
    // If the query agrees, or the manager forbids interaction so a veto could not be shown, the
    // commit counts as agreed and interaction is released if it was granted; a veto with
    // interaction cancels the logout, and the later quit event is then not taken as the end.
    if (mayEnd || !mayInteract) {
        if (mayInteract) request.release();
        commitAgreed_ = true;
        return;
    }
    commitAgreed_ = false;
    request.cancel();
}

bool LinuxSessionEvents::eventFilter(QObject* watched, QEvent* event)
{
    // The session manager ends the program by sending the application a quit event.
    if (watched == QCoreApplication::instance() && event->type() == QEvent::Quit && commitAgreed_) end();
    // Returning false lets the quit event reach the application as usual.
    return false;
}

void LinuxSessionEvents::onPrepareForShutdown(bool shuttingDown)
{
    VYK_ASSERT_UI_THREAD();
    // false means an announced shutdown was called off; the delay is taken again unless ended()
    // reports that the end was already announced.
    if (shuttingDown)
        end();
    else if (!ended())
        shutdownDelay_->acquire(shutdownDelayReason);
}

void LinuxSessionEvents::end()
{
    announceEnd();
    // The delay is released only after announceEnd, so logind waits until the end handler has run.
    shutdownDelay_->release();
}

} // namespace platform
