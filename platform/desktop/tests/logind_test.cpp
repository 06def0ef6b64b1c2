// The logind backends against a fake login manager on a private bus: locks taken, released and taken
// again; shutdown and sleep announcements; a bus without a login manager.
#include "platform/desktop/linux_session_events.h"
#include "platform/desktop/logind_inhibitor.h"
#include "platform/desktop/logind_power_events.h"
#include "platform/desktop/logind_reboot.h"
#include "platform/desktop/tests/fake_logind.h"

#include <QDBusConnection>
#include <QThread>
#include <QtCore/qtestsupport_core.h>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>

namespace platform {
namespace {

using test::FakeLogind;
using test::PrivateBus;

// Values of "what" and "mode" as the inhibitors send them and the fake records them.
const QString sleep = QStringLiteral("sleep");
const QString shutdown = QStringLiteral("shutdown");
const QString delay = QStringLiteral("delay");
const QString block = QStringLiteral("block");

class LogindTest : public ::testing::Test {
protected:
    // One daemon serves the whole suite; it is started once and deleted after the last test.
    static void SetUpTestSuite() { bus_ = new PrivateBus; }
    static void TearDownTestSuite()
    {
        delete bus_;
        bus_ = nullptr;
    }

    void SetUp() override
    {
        if (bus_->address().isEmpty()) GTEST_SKIP() << "dbus-daemon is not installed: no private bus";
        // A counter gives every test new connection names, because connecting with a name already
        // in use hands back the connection of that name.
        static int round = 0;
        ++round;
        serverName_ = QStringLiteral("fake-logind-%1").arg(round);
        clientName_ = QStringLiteral("client-%1").arg(round);
        // Separate server and client connections give the fake and the code under test their own
        // unique bus names, as a real login manager and its client would have.
        server_ =
            std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(bus_->address(), serverName_));
        client_ =
            std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(bus_->address(), clientName_));
        ASSERT_TRUE(server_->isConnected() && client_->isConnected());
    }

    void TearDown() override
    {
        // The fake goes first, while the connection it is registered on still exists.
        logind_.reset();
        if (server_) QDBusConnection::disconnectFromBus(serverName_);
        if (client_) QDBusConnection::disconnectFromBus(clientName_);
    }

    // Tests that call this get a login manager on the bus; the others get a bus without one.
    FakeLogind& startLogind()
    {
        logind_ = std::make_unique<FakeLogind>(*server_);
        return *logind_;
    }

    static PrivateBus* bus_;
    QString serverName_;
    QString clientName_;
    std::unique_ptr<QDBusConnection> server_;
    std::unique_ptr<QDBusConnection> client_;
    std::unique_ptr<FakeLogind> logind_;
};

PrivateBus* LogindTest::bus_ = nullptr;

TEST_F(LogindTest, PowerEventsAskNothingUntilACallerSubscribes)
{
    FakeLogind& logind = startLogind();
    LogindPowerEvents power(*client_);
    // A lock that another caller takes afterwards arrives after anything this service had asked.
    LogindInhibitor probe(*client_, shutdown, block);
    probe.acquire(QStringLiteral("probe"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return probe.held(); }));
    // The only lock is the probe's, so constructing LogindPowerEvents took none.
    EXPECT_EQ(logind.locks().size(), 1u);
    // Nothing has failed, because nothing was asked.
    EXPECT_TRUE(power.available());
}

TEST_F(LogindTest, SuspendRunsTheHandlerReleasesTheDelayAndTakesItAgainOnResume)
{
    FakeLogind& logind = startLogind();
    LogindPowerEvents power(*client_);
    int suspends = 0;
    bool onUiThread = false;
    power.setSuspendHandler([&] {
        ++suspends;
        onUiThread = QThread::currentThread() == qApp->thread();
    });
    // Setting the handler subscribes and asks for the delay asynchronously, so the test waits
    // until the fake holds it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return logind.heldCount(sleep, delay) == 1; }));

    // The fake's signal is broadcast on the private bus and reaches the client's subscription.
    emit logind.PrepareForSleep(true);
    // The delay dropping to zero shows the handler has already run, since the release follows it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return logind.heldCount(sleep, delay) == 0; }));
    EXPECT_EQ(suspends, 1);
    EXPECT_TRUE(onUiThread);

    emit logind.PrepareForSleep(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return logind.heldCount(sleep, delay) == 1; }));
    // Two delay locks over the whole test: the first one, and the one taken again on resume.
    EXPECT_EQ(logind.takenCount(sleep, delay), 2);
    EXPECT_EQ(suspends, 1);
    EXPECT_TRUE(power.available());
}

TEST_F(LogindTest, BlockingSuspendHoldsABlockLockUntilUnblocked)
{
    FakeLogind& logind = startLogind();
    LogindPowerEvents power(*client_);
    power.setSuspendBlocked(true, QStringLiteral("A recording runs"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return logind.heldCount(sleep, block) == 1; }));
    // front() is the block lock, because blocking takes no delay lock.
    EXPECT_EQ(logind.locks().front().why, QStringLiteral("A recording runs"));
    EXPECT_EQ(logind.takenCount(sleep, delay), 0) << "blocking is no subscription to suspend";

    power.setSuspendBlocked(false, {});
    ASSERT_TRUE(QTest::qWaitFor([&] { return logind.heldCount(sleep, block) == 0; }));
}

TEST_F(LogindTest, UnblockingWhileTheLockIsOnItsWayDropsItWhenItArrives)
{
    FakeLogind& logind = startLogind();
    LogindPowerEvents power(*client_);
    power.setSuspendBlocked(true, QStringLiteral("A recording runs"));
    // Unblocks right after blocking, before the answer can have arrived.
    power.setSuspendBlocked(false, {});
    // Waits for the take first, so the held count of zero below cannot just mean the lock had not
    // arrived yet.
    ASSERT_TRUE(QTest::qWaitFor([&] { return logind.takenCount(sleep, block) == 1; }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return logind.heldCount(sleep, block) == 0; }));
}

TEST_F(LogindTest, WithoutALoginManagerOnTheBusPowerEventsAreUnavailable)
{
    // No startLogind: the bus has no login manager.
    LogindPowerEvents power(*client_);
    EXPECT_TRUE(power.available()) << "nothing was asked yet";
    power.setSuspendHandler([] {});
    // Turns false only when the failed Inhibit answer comes back, hence the wait.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !power.available(); }));
}

TEST_F(LogindTest, ShutdownRunsTheEndHandlerOnceThenReleasesTheDelay)
{
    FakeLogind& logind = startLogind();
    int programEnds = 0;
    // programEnds counts calls of the callback passed to the constructor, kept apart from the end
    // handler's count.
    LinuxSessionEvents session(*client_, [&] { ++programEnds; });
    int ends = 0;
    bool delayHeldDuringEnd = false;
    session.setEndHandler([&] {
        ++ends;
        // Recorded inside the handler, to see that the shutdown delay is still held while it runs.
        delayHeldDuringEnd = session.shutdownDelayHeld();
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return logind.heldCount(shutdown, delay) == 1; }));
    EXPECT_EQ(logind.locks().front().who, QCoreApplication::applicationName());

    emit logind.PrepareForShutdown(true);
    // A second announcement must not run the end handler again.
    emit logind.PrepareForShutdown(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return logind.heldCount(shutdown, delay) == 0; }));
    EXPECT_EQ(ends, 1);
    EXPECT_TRUE(delayHeldDuringEnd);
    EXPECT_EQ(programEnds, 0) << "the system ends the program after the shutdown announcement";

    // The terminating signal that follows still ends the program, without a second end.
    ::raise(SIGTERM);
    // The signal reaches the callback through the event loop, so the test waits for it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return programEnds == 1; }));
    EXPECT_EQ(ends, 1);
    // No second shutdown delay is taken after the end.
    EXPECT_EQ(logind.takenCount(shutdown, delay), 1);
}

TEST_F(LogindTest, AnEndFromAnotherSourceReleasesTheShutdownDelay)
{
    FakeLogind& logind = startLogind();
    LinuxSessionEvents session(*client_, [] {});
    ASSERT_TRUE(QTest::qWaitFor([&] { return logind.heldCount(shutdown, delay) == 1; }));
    ::raise(SIGHUP);
    // A terminating signal is another source of the end, and the shutdown delay is let go with it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return logind.heldCount(shutdown, delay) == 0; }));
    EXPECT_TRUE(session.ended());
}

TEST_F(LogindTest, ARebootIsAskedInteractivelyAndARefusalOrNoLoginManagerFails)
{
    QString reason;
    // 5 s instead of the 25 s default keeps this case short if no answer comes.
    EXPECT_FALSE(requestLogindReboot(*client_, &reason, 5000)) << "no login manager on the bus yet";
    EXPECT_FALSE(reason.isEmpty());

    FakeLogind& logind = startLogind();
    EXPECT_TRUE(requestLogindReboot(*client_, &reason));
    // One Reboot so far, asked with interactive set.
    EXPECT_EQ(logind.reboots(), std::vector<bool>{true});

    logind.refuseReboots(QStringLiteral("org.freedesktop.login1.OperationInProgress"));
    reason.clear();
    // The refusal arrives as an error reply, so the call fails and the reason holds its text.
    EXPECT_FALSE(requestLogindReboot(*client_, &reason));
    EXPECT_EQ(logind.reboots().size(), 2u);
    EXPECT_FALSE(reason.isEmpty());

    // A connection that was never connected fails before any call is made.
    EXPECT_FALSE(requestLogindReboot(QDBusConnection(QStringLiteral("not-connected")), &reason));
}

} // namespace
} // namespace platform
