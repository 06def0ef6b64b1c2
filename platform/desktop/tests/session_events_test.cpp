// The end of the session without a bus: terminating signals through the self-pipe, and the answer to the
// session manager's commit request.
#include "platform/desktop/linux_session_events.h"

#include <QDBusConnection>
#include <QEvent>
#include <QThread>
#include <QtCore/qtestsupport_core.h>

#include <gtest/gtest.h>

#include <csignal>
#include <thread>

namespace platform {
namespace {

// A named connection that was never opened, so the service works only from signals and commit
// requests.
QDBusConnection noBus()
{
    return QDBusConnection(QStringLiteral("no-bus"));
}

TEST(LinuxSessionEventsTest, TerminatingSignalsReachTheEndHandlerOnceOnTheUiThread)
{
    int programEnds = 0;
    LinuxSessionEvents session(noBus(), [&] { ++programEnds; });
    int ends = 0;
    bool onUiThread = false;
    session.setEndHandler([&] {
        ++ends;
        onUiThread = QThread::currentThread() == qApp->thread();
    });

    // The signals come from another thread, yet the handler must run on the UI thread; three
    // signals of two kinds must give one end.
    std::thread sender([] {
        ::kill(::getpid(), SIGTERM);
        ::kill(::getpid(), SIGHUP);
        ::kill(::getpid(), SIGTERM);
    });
    // Joined before waiting, so all three signals have been raised before the event loop runs.
    sender.join();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ends == 1 && programEnds == 1; }));
    EXPECT_TRUE(onUiThread);

    ::raise(SIGTERM);
    // Two passes of the event loop give a late signal time to be handled; both counts must stay at
    // one.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(programEnds, 1);
}

TEST(LinuxSessionEventsTest, TheSignalDispositionsComeBackWhenTheServiceGoes)
{
    // The SIGTERM disposition before the service exists, compared by handler pointer at the end.
    struct sigaction before {};
    sigaction(SIGTERM, nullptr, &before);
    {
        LinuxSessionEvents session(noBus(), [] {});
        struct sigaction during {};
        sigaction(SIGTERM, nullptr, &during);
        // While the service lives, SIGTERM has a handler different from the one before.
        EXPECT_NE(during.sa_handler, before.sa_handler);
    }
    struct sigaction after {};
    sigaction(SIGTERM, nullptr, &after);
    // Once the service is gone, the earlier handler is back.
    EXPECT_EQ(after.sa_handler, before.sa_handler);
}

// Counts release and cancel calls, so each case can check which answer the service gave.
class RecordedCommitRequest final : public SessionCommitRequest {
public:
    explicit RecordedCommitRequest(bool interaction) : interaction_(interaction) {}
    bool allowsInteraction() override { return interaction_; }
    void release() override { ++released; }
    void cancel() override { ++cancelled; }
    int released = 0;
    int cancelled = 0;

private:
    bool interaction_;
};

TEST(LinuxSessionEventsTest, TheCommitRequestAsksTheQueryAndAVetoCancelsOnlyWithInteraction)
{
    struct Case {
        const char* name;
        bool interaction;
        bool mayEnd;
        int cancelled;
        int released;
        bool endsOnQuit;
    };
    // A veto cancels only when interaction is allowed. Without interaction the query is still
    // asked, but the request is neither released nor cancelled, and the quit that follows ends the
    // session anyway.
    const Case cases[] = {
        {"agreed with interaction", true, true, 0, 1, true},
        {"vetoed with interaction", true, false, 1, 0, false},
        {"agreed without interaction", false, true, 0, 0, true},
        {"vetoed without interaction: the logout goes on", false, false, 0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LinuxSessionEvents session(noBus(), [] {});
        int queries = 0;
        int ends = 0;
        session.setQueryEndHandler([&] {
            ++queries;
            return c.mayEnd;
        });
        session.setEndHandler([&] { ++ends; });

        RecordedCommitRequest request(c.interaction);
        // The query handler must be asked exactly once per request.
        session.answerCommitRequest(request);
        EXPECT_EQ(queries, 1);
        EXPECT_EQ(request.cancelled, c.cancelled);
        EXPECT_EQ(request.released, c.released);

        // The session manager ends the program with a quit event to the application.
        QEvent quit(QEvent::Quit);
        // Called through QObject& to reach eventFilter on the base, without running an event loop.
        static_cast<QObject&>(session).eventFilter(qApp, &quit);
        // The quit ends the session only when the commit request left it free to end.
        EXPECT_EQ(ends, c.endsOnQuit ? 1 : 0);
    }
}

TEST(LinuxSessionEventsTest, AQuitWithoutASessionCommitIsNoEndOfSession)
{
    LinuxSessionEvents session(noBus(), [] {});
    int ends = 0;
    session.setEndHandler([&] { ++ends; });
    QEvent quit(QEvent::Quit);
    static_cast<QObject&>(session).eventFilter(qApp, &quit);
    // No commit request came first, so a quit alone runs no end handler.
    EXPECT_EQ(ends, 0);
}

} // namespace
} // namespace platform
