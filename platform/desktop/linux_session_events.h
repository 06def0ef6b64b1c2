// The end of the session on Linux, from every source that announces it:
//  - the session manager (Qt session management, X11 sessions that have one): its commit request asks the
//    query handler, and a veto cancels the logout where the manager lets the program interact; the end is
//    the session manager's quit after a commit that was not vetoed;
//  - the login manager (logind) on a given bus: PrepareForShutdown(true), under a "delay" inhibitor for
//    "shutdown" that is released once the end handler has run (and taken again if the shutdown is called
//    off); without a bus or a login manager this source is absent, quietly;
//  - SIGTERM and SIGHUP, taken through a self-pipe into the UI thread; after the end handler the program
//    is ended (its event loop quits), as a terminated program must be.
// The end handler runs once however many of them announce the end.
//
// Only one instance may exist at a time (it owns the signal dispositions); the previous ones come back
// when it goes. Threads: the UI thread.
#pragma once

#include "platform/desktop/session_events.h"

#include <QDBusConnection>
#include <QObject>

#include <functional>

class QSocketNotifier;

namespace platform {

class LogindInhibitor;

// The session manager's commit request as the query answers it (QSessionManager in the program).
class SessionCommitRequest {
public:
    virtual ~SessionCommitRequest() = default;
    // Asks the manager for leave to talk to the user; true when granted.
    virtual bool allowsInteraction() = 0;
    // Ends the interaction, the logout going on.
    virtual void release() = 0;
    // Cancels the logout.
    virtual void cancel() = 0;
};

class LinuxSessionEvents final : public QObject, public SessionEvents {
    Q_OBJECT
public:
    // endProgram runs after the end handler when a signal announced the end; by default it quits the
    // application's event loop (queued, so that a loop started later still ends).
    explicit LinuxSessionEvents(QDBusConnection bus, std::function<void()> endProgram = {});
    ~LinuxSessionEvents() override;

    // The answer to a session manager's commit request.
    void answerCommitRequest(SessionCommitRequest& request);

    // Whether logind's shutdown delay is held (for tests and diagnostics).
    bool shutdownDelayHeld() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void onPrepareForShutdown(bool shuttingDown);

private:
    void end();
    void onSignalPipeReadable();
    void installSignalHandlers();
    void restoreSignalHandlers();

    QDBusConnection bus_;
    std::function<void()> endProgram_;
    LogindInhibitor* shutdownDelay_;
    QSocketNotifier* signalNotifier_ = nullptr;
    bool subscribedToLogind_ = false;
    bool commitAgreed_ = false;
    bool programEnding_ = false;
};

} // namespace platform
