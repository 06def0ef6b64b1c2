/*
 * Tests pumpingWait, which waits on objects while it runs the calling thread's pending work:
 * queued Qt calls, thread messages and Qt timers. With ReturnOnMessage, a posted thread message
 * ends the wait with WAIT_OBJECT_0 plus the number of objects and stays queued. With
 * DispatchMessages, each message goes to the thread's ThreadMessageDispatcher and the wait goes
 * on. Several workers first wait on an inWait event that a queued Qt call sets; that call runs
 * only once the main thread pumps, so the worker acts after the wait has begun.
 */
#include "platform/kernel/event.h"
#include "platform/kernel/message_queue.h"
#include "platform/kernel/tests/kernel_test_support.h"
#include "platform/kernel/thread.h"
#include "platform/kernel/wait.h"
#include "testing/test_bounds.h"

#include <QCoreApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>

using namespace platform;
using Clock = std::chrono::steady_clock;

namespace {

// Runs on the test's main thread, which has a Qt event dispatcher.
class PumpingWait : public ::testing::Test {
protected:
    // Draining before and after each test keeps a message left by one test from ending the next
    // test's wait.
    void SetUp() override { drain(); }
    void TearDown() override { drain(); }
    static void drain()
    {
        ThreadMessage m;
        // Each peek with true as its last argument removes the message, so the loop ends once the
        // queue is empty.
        while (peekMessage(m, 0, 0, true)) {
        }
    }
    kernel_test::Watchdog watchdog_{test_bounds::kDeadlockMs};
};

TEST_F(PumpingWait, RunsQueuedQtCallsWhileWaiting)
{
    // A worker queues a call to this thread; only the pumping wait can run it, and the call sets the
    // event the wait is for.
    Event done(true, false);
    // The queued call runs on the main thread's event loop, which only the pumping wait below
    // drives, and that call sets done.
    auto worker = Thread::start([&]() -> DWORD {
        QMetaObject::invokeMethod(
            qApp, [&] { done.set(); }, Qt::QueuedConnection);
        return 0;
    });
    EXPECT_EQ(pumpingWait({&done}, false, 10000, PumpMode::ReturnOnMessage), WAIT_OBJECT_0);
    waitForSingle(*worker, 5000);
}

TEST_F(PumpingWait, WakesPromptlyWhenAnObjectIsSignalled)
{
    Event inWait(true, false);
    // Auto reset, so the wait that is released also takes it.
    Event target(false, false);
    // The queued call runs once the wait pumps; the worker then signals from its own thread.
    QMetaObject::invokeMethod(
        qApp, [&] { inWait.set(); }, Qt::QueuedConnection);
    auto worker = Thread::start([&]() -> DWORD {
        waitForSingle(inWait, INFINITE);
        target.set();
        return 0;
    });
    const auto start = Clock::now();
    EXPECT_EQ(pumpingWait({&target}, false, 20000, PumpMode::ReturnOnMessage), WAIT_OBJECT_0);
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(5000));
    EXPECT_FALSE(target.isSet()) << "the auto-reset event was taken";
    waitForSingle(*worker, 5000);
}

TEST_F(PumpingWait, ReturnsForAPostedThreadMessageAndLeavesItQueued)
{
    Event never(true, false);
    const DWORD self = currentThreadId();
    Event inWait(true, false);
    QMetaObject::invokeMethod(
        qApp, [&] { inWait.set(); }, Qt::QueuedConnection);
    auto worker = Thread::start([&]() -> DWORD {
        waitForSingle(inWait, INFINITE);
        // Exit code 0 only when the post succeeded, checked through exitCode below.
        return postThreadMessage(self, WM_APP + 1, 5, 0) ? 0 : 1;
    });
    EXPECT_EQ(pumpingWait({&never}, false, 20000, PumpMode::ReturnOnMessage), WAIT_OBJECT_0 + 1);
    ThreadMessage m;
    ASSERT_TRUE(peekMessage(m, 0, 0, true));
    EXPECT_EQ(m.id, WM_APP + 1);
    EXPECT_EQ(m.wParam, 5u);
    waitForSingle(*worker, 5000);
    EXPECT_EQ(worker->exitCode(), 0u);
}

TEST_F(PumpingWait, DispatchesThreadMessagesAndGoesOnWaiting)
{
    Event done(true, false);
    std::vector<WPARAM> seen;
    // The dispatcher records each wParam; the third message sets done, so the three must all be
    // dispatched, in order, before the wait ends.
    ThreadMessageDispatcher dispatcher([&](const ThreadMessage& m) {
        seen.push_back(m.wParam);
        if (m.wParam == 3) done.set();
    });
    const DWORD self = currentThreadId();
    auto worker = Thread::start([&]() -> DWORD {
        for (WPARAM i = 1; i <= 3; ++i)
            postThreadMessage(self, WM_APP, i, 0);
        return 0;
    });
    EXPECT_EQ(pumpingWait({&done}, false, 20000, PumpMode::DispatchMessages), WAIT_OBJECT_0);
    EXPECT_EQ(seen, (std::vector<WPARAM>{1, 2, 3}));
    waitForSingle(*worker, 5000);
}

TEST_F(PumpingWait, TimesOutWhileTimersOfTheThreadRun)
{
    bool timerRan = false;
    // A 5 ms timer fires well within the 60 ms wait and must run during it.
    QTimer::singleShot(5, [&] { timerRan = true; });
    const auto start = Clock::now();
    EXPECT_EQ(pumpingWait({}, false, 60, PumpMode::ReturnOnMessage), WAIT_TIMEOUT);
    const auto elapsed = Clock::now() - start;
    EXPECT_TRUE(timerRan);
    // 59 rather than 60 allows for the clock rounding down by one millisecond.
    EXPECT_GE(elapsed, std::chrono::milliseconds(59));
    EXPECT_LT(elapsed, test_bounds::kGenerous); // the thread's timers do not keep the wait going
}

TEST_F(PumpingWait, ZeroTimeOutRunsWhatIsPendingOnce)
{
    Event done(true, false);
    QMetaObject::invokeMethod(
        qApp, [&] { done.set(); }, Qt::QueuedConnection);
    // A zero time-out still runs the pending queued call once, and that call sets done in time for
    // the check.
    EXPECT_EQ(pumpingWait({&done}, false, 0, PumpMode::ReturnOnMessage), WAIT_OBJECT_0);

    int handled = 0;
    ThreadMessageDispatcher dispatcher([&](const ThreadMessage&) { ++handled; });
    postThreadMessage(currentThreadId(), WM_APP, 0, 0);
    // With no objects, a zero time-out dispatches the one posted message and then reports
    // WAIT_TIMEOUT.
    EXPECT_EQ(pumpingWait({}, false, 0, PumpMode::DispatchMessages), WAIT_TIMEOUT);
    EXPECT_EQ(handled, 1);
}

// A worker without a Qt event loop waits the same way on its condition variable.
TEST_F(PumpingWait, WorksOnAThreadWithoutAnEventLoop)
{
    Event never(true, false);
    Event inWait(true, false);
    auto worker = Thread::start([&]() -> DWORD {
        ThreadMessage m;
        // The worker peeks at its queue without removing anything before it signals inWait, so
        // that happens before the main thread posts to it.
        peekMessage(m, 0, 0, false);
        inWait.set();
        return pumpingWait({&never}, false, 20000, PumpMode::ReturnOnMessage);
    });
    ASSERT_EQ(waitForSingle(inWait, 5000), WAIT_OBJECT_0);
    ASSERT_TRUE(postThreadMessage(worker->id(), WM_USER, 0, 0));
    ASSERT_EQ(waitForSingle(*worker, 10000), WAIT_OBJECT_0);
    // The posted message ended the worker's wait on one object with WAIT_OBJECT_0 + 1.
    EXPECT_EQ(worker->exitCode(), WAIT_OBJECT_0 + 1);
}

TEST_F(PumpingWait, WaitAllNeedsEveryObject)
{
    // a is manual reset and already set; b is auto reset and set by a timer after 10 ms, which
    // only the pumping runs.
    Event a(true, true), b(false, false);
    QTimer::singleShot(10, [&] { b.set(); });
    EXPECT_EQ(pumpingWait({&a, &b}, true, 10000, PumpMode::ReturnOnMessage), WAIT_OBJECT_0);
    // The wait-all took b, the auto-reset one.
    EXPECT_FALSE(b.isSet());
}

} // namespace
