/*
 * Tests per-thread message queues and the dispatcher that carries their messages into a Qt event
 * loop. The checks cover queue creation on first peek, id-range filters, order of delivery,
 * WM_QUIT ending getMessage, and dispatcher nesting. Tests that use the calling thread's own queue
 * drain it first, so leftovers from earlier tests cannot change the counts. Tests that start
 * threads run under a Watchdog that aborts on deadlock.
 */
#include "platform/kernel/message_queue.h"

#include "platform/base/win_error.h"
#include "platform/kernel/event.h"
#include "platform/kernel/tests/kernel_test_support.h"
#include "platform/kernel/thread.h"
#include "platform/kernel/wait.h"
#include "testing/joined_thread.h"
#include "testing/test_bounds.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <vector>

using namespace platform;

namespace {

// A removing peek with 0,0 matches every message, so this empties the calling thread's queue and
// returns at once when the queue is already empty.
void drainOwnQueue()
{
    ThreadMessage m;
    while (peekMessage(m, 0, 0, true)) {
    }
}

// The worker has no queue until its first peek, so the post before go fails. Once the thread ends,
// its id is rejected again, and posting to id 0 fails as well.
TEST(ThreadMessages, PostingFailsUntilTheThreadHasAQueueAndAfterItEnds)
{
    kernel_test::Watchdog watchdog(test_bounds::kDeadlockMs);
    auto go = Event::create(true, false);
    auto hasQueue = Event::create(true, false);
    auto thread = Thread::start([&]() -> DWORD {
        waitForSingle(*go, INFINITE);
        ThreadMessage m;
        peekMessage(m, 0, 0, false); // creates the queue
        hasQueue->set();
        // Blocks until the post carrying 7, which becomes the exit code.
        return getMessage(m) ? DWORD(m.wParam) : 0;
    });
    setLastError(0);
    EXPECT_FALSE(postThreadMessage(thread->id(), WM_USER, 1, 0));
    EXPECT_EQ(lastError(), DWORD(ERROR_INVALID_THREAD_ID));
    go->set();
    ASSERT_EQ(waitForSingle(*hasQueue, 5000), WAIT_OBJECT_0);
    EXPECT_TRUE(postThreadMessage(thread->id(), WM_USER, 7, 0));
    ASSERT_EQ(waitForSingle(*thread, 5000), WAIT_OBJECT_0);
    EXPECT_EQ(thread->exitCode(), 7u);

    setLastError(0);
    EXPECT_FALSE(postThreadMessage(thread->id(), WM_USER, 1, 0)) << "the queue went with its thread";
    EXPECT_EQ(lastError(), DWORD(ERROR_INVALID_THREAD_ID));
    EXPECT_FALSE(postThreadMessage(0, WM_USER, 1, 0));
}

// Messages queued: 0x401/1, 0x432/2, 0x433/3, 0x432/4, WM_QUIT/5.
struct PeekCase {
    const char* name;
    // Inclusive id bounds; 0,0 matches every message.
    UINT min, max;
    std::vector<WPARAM> taken;     // by repeated removing peeks with the filter
    std::vector<WPARAM> remaining; // in order, afterwards
};

void PrintTo(const PeekCase& c, std::ostream* os)
{
    *os << c.name;
}

class PeekFilter : public ::testing::TestWithParam<PeekCase> {
protected:
    void SetUp() override
    {
        drainOwnQueue();
        // Message i carries wParam i+1 and lParam -i, so the test can check each lParam from its
        // wParam.
        const UINT ids[] = {0x401, 0x432, 0x433, 0x432, WM_QUIT};
        for (WPARAM i = 0; i < 5; ++i)
            ASSERT_TRUE(postThreadMessage(currentThreadId(), ids[i], i + 1, LPARAM(-LPARAM(i))));
    }
    void TearDown() override { drainOwnQueue(); }
};

TEST_P(PeekFilter, TakesMatchingMessagesOldestFirstAndLeavesTheRest)
{
    const PeekCase& c = GetParam();
    ThreadMessage m;
    std::vector<WPARAM> taken;
    // Two non-removing peeks must return the same message.
    if (peekMessage(m, c.min, c.max, false)) { // a look leaves it in place
        ThreadMessage again;
        ASSERT_TRUE(peekMessage(again, c.min, c.max, false));
        EXPECT_EQ(again.wParam, m.wParam);
    }
    while (peekMessage(m, c.min, c.max, true)) {
        // For example, wParam 3 was posted with lParam -2.
        EXPECT_EQ(m.lParam, -LPARAM(m.wParam - 1));
        taken.push_back(m.wParam);
    }
    EXPECT_EQ(taken, c.taken);
    std::vector<WPARAM> remaining;
    // An unfiltered removing pass collects, in queue order, what the filtered pass left behind.
    while (peekMessage(m, 0, 0, true))
        remaining.push_back(m.wParam);
    EXPECT_EQ(remaining, c.remaining);
}

// Each case is traced over the five queued messages. Range takes 2, 3 and 4 and leaves 1 and 5.
// QuitOnlyWhenAsked shows that a filter on 0x433 does not take the WM_QUIT message. NoMatch leaves
// all five.
INSTANTIATE_TEST_SUITE_P(Cases, PeekFilter,
                         ::testing::Values(PeekCase{"All", 0, 0, {1, 2, 3, 4, 5}, {}},
                                           PeekCase{"OneId", 0x432, 0x432, {2, 4}, {1, 3, 5}},
                                           PeekCase{"Range", 0x402, 0x433, {2, 3, 4}, {1, 5}},
                                           PeekCase{"QuitOnlyWhenAsked", 0x433, 0x433, {3}, {1, 2, 4, 5}},
                                           PeekCase{"Quit", WM_QUIT, WM_QUIT, {5}, {1, 2, 3, 4}},
                                           PeekCase{"NoMatch", 0x500, 0x600, {}, {1, 2, 3, 4, 5}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ThreadMessages, GetMessageWaitsForAPostAndEndsAtQuit)
{
    kernel_test::Watchdog watchdog(test_bounds::kDeadlockMs);
    auto ready = Event::create(true, false);
    std::vector<UINT> seen;
    DWORD quitCode = 0;
    auto consumer = Thread::start([&]() -> DWORD {
        ThreadMessage m;
        // The peek creates the queue before ready is set, so the posts that follow cannot fail.
        peekMessage(m, 0, 0, false);
        ready->set();
        // getMessage returns false on WM_QUIT and leaves that message in m, so its wParam is the
        // quit code.
        while (getMessage(m))
            seen.push_back(m.id);
        quitCode = DWORD(m.wParam);
        return 0;
    });
    ASSERT_EQ(waitForSingle(*ready, 5000), WAIT_OBJECT_0);
    for (UINT id : {0x432u, 0x433u, 0x432u})
        ASSERT_TRUE(postThreadMessage(consumer->id(), id, 0, 0));
    ASSERT_TRUE(postThreadMessage(consumer->id(), WM_QUIT, 3, 0));
    ASSERT_EQ(waitForSingle(*consumer, 5000), WAIT_OBJECT_0);
    EXPECT_EQ(seen, (std::vector<UINT>{0x432, 0x433, 0x432}));
    EXPECT_EQ(quitCode, 3u);
}

TEST(ThreadMessages, GetMessageWithAFilterSkipsOthers)
{
    drainOwnQueue();
    postThreadMessage(currentThreadId(), 0x433, 1, 0);
    postThreadMessage(currentThreadId(), 0x432, 2, 0);
    ThreadMessage m;
    // The filter skips the older 0x433 and returns 0x432.
    ASSERT_TRUE(getMessage(m, 0x432, 0x432));
    EXPECT_EQ(m.wParam, 2u);
    // WM_QUIT is queued behind the remaining 0x433.
    postQuitMessage(9);
    ASSERT_TRUE(getMessage(m)); // 0x433 came first
    EXPECT_EQ(m.wParam, 1u);
    EXPECT_FALSE(getMessage(m));
    EXPECT_EQ(m.id, WM_QUIT);
    EXPECT_EQ(m.wParam, 9u);
}

// An apartment-style thread: a thread running its Qt event loop receives thread messages through a
// dispatcher, in order, and leaves its loop on WM_QUIT.
TEST(ThreadMessageDispatcher, DeliversMessagesToAThreadRunningAQtEventLoop)
{
    kernel_test::Watchdog watchdog(test_bounds::kDeadlockMs);
    auto ready = Event::create(true, false);
    std::atomic<DWORD> threadId{0};
    std::vector<WPARAM> seen;
    // The dispatcher is created on the worker before its id is published, so all 51 posts reach
    // the handler through loop.exec.
    vyk::testing::JoinedThread thread([&] {
        QEventLoop loop;
        ThreadMessageDispatcher dispatcher([&](const ThreadMessage& m) {
            if (m.id == WM_QUIT)
                loop.quit();
            else
                seen.push_back(m.wParam);
        });
        threadId = currentThreadId();
        ready->set();
        loop.exec();
    });
    ASSERT_EQ(waitForSingle(*ready, 5000), WAIT_OBJECT_0);
    // Fifty numbered posts followed by WM_QUIT check both order and that quitting comes after the
    // rest.
    for (WPARAM i = 1; i <= 50; ++i)
        ASSERT_TRUE(postThreadMessage(threadId, WM_APP, i, 0));
    ASSERT_TRUE(postThreadMessage(threadId, WM_QUIT, 0, 0));
    ASSERT_TRUE(thread.join(std::chrono::milliseconds(10000)));
    ASSERT_EQ(seen.size(), 50u);
    for (WPARAM i = 0; i < 50; ++i)
        EXPECT_EQ(seen[i], i + 1);
}

TEST(ThreadMessageDispatcher, MessagesWaitingBeforeItExistsAreDelivered)
{
    drainOwnQueue();
    postThreadMessage(currentThreadId(), WM_USER, 1, 0);
    std::vector<WPARAM> seen;
    {
        ThreadMessageDispatcher dispatcher([&](const ThreadMessage& m) { seen.push_back(m.wParam); });
        // The message queued before the dispatcher existed is delivered, and the call returns 1,
        // the number delivered.
        EXPECT_EQ(dispatcher.dispatchPending(), 1);
    }
    // Without a dispatcher, messages stay queued.
    postThreadMessage(currentThreadId(), WM_USER, 2, 0);
    ThreadMessage m;
    ASSERT_TRUE(peekMessage(m, 0, 0, true));
    EXPECT_EQ(m.wParam, 2u);
    EXPECT_EQ(seen, std::vector<WPARAM>{1});
}

// Dispatchers stack. The newest receives the first message and resets itself from inside its
// handler, and deferred deletions are flushed between the two processEvents passes. The second
// message then reaches outer.
TEST(ThreadMessageDispatcher, TheNewestReceivesAndAHandlerMayDestroyItsOwnDispatcher)
{
    drainOwnQueue();
    std::vector<int> seenBy;
    ThreadMessageDispatcher outer([&](const ThreadMessage&) { seenBy.push_back(1); });
    std::unique_ptr<ThreadMessageDispatcher> inner;
    inner = std::make_unique<ThreadMessageDispatcher>([&](const ThreadMessage&) {
        seenBy.push_back(2);
        inner.reset(); // from inside its own delivery
    });
    postThreadMessage(currentThreadId(), WM_USER, 1, 0);
    postThreadMessage(currentThreadId(), WM_USER, 2, 0);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    EXPECT_EQ(seenBy, (std::vector<int>{2, 1})) << "the second message goes to the dispatcher left";
    ThreadMessage m;
    // Both posts were consumed, so nothing remains queued.
    EXPECT_FALSE(peekMessage(m, 0, 0, false));
}

} // namespace
