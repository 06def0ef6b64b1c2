/*
 * Tests Thread: its id differs from the caller's, it is signalled with its exit code once it ends,
 * ids are not reused even between Thread objects and plain std::thread, it runs on when its handle
 * is dropped, and priorities map to nice values. Workers block on a letGo event so that the checks
 * run while the thread is still alive.
 */
#include "platform/kernel/thread.h"

#include "platform/kernel/event.h"
#include "platform/kernel/wait.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <set>
#include <thread>

using namespace platform;

namespace {

TEST(Thread, HasItsOwnIdAndSignalsItsEndWithTheExitCode)
{
    auto letGo = Event::create(true, false);
    DWORD idInside = 0;
    // The thread blocks until letGo is set, so the checks below see it running and still reporting
    // STILL_ACTIVE.
    auto thread = Thread::start([&]() -> DWORD {
        idInside = currentThreadId();
        waitForSingle(*letGo, INFINITE);
        return 42;
    });
    ASSERT_TRUE(thread);
    EXPECT_NE(thread->id(), currentThreadId());
    EXPECT_NE(thread->id(), 0u);
    EXPECT_EQ(thread->exitCode(), STILL_ACTIVE);
    EXPECT_EQ(waitForSingle(*thread, 10), WAIT_TIMEOUT);
    letGo->set();
    ASSERT_EQ(waitForSingle(*thread, 5000), WAIT_OBJECT_0);
    EXPECT_TRUE(thread->hasEnded());
    EXPECT_EQ(thread->exitCode(), 42u);
    EXPECT_EQ(idInside, thread->id());
    EXPECT_EQ(waitForSingle(*thread, 0), WAIT_OBJECT_0) << "an ended thread stays signalled";
}

TEST(Thread, IdsAreUniqueAndNeverReused)
{
    std::set<DWORD> ids{currentThreadId()};
    // Threads from Thread::start and plain std::thread are drawn from one id sequence; a repeat of
    // any earlier id fails the insert.
    for (int i = 0; i < 20; ++i) {
        auto t = Thread::start([]() -> DWORD { return 0; });
        waitForSingle(*t, 5000);
        EXPECT_TRUE(ids.insert(t->id()).second);
        DWORD plain = 0;
        std::thread([&] { plain = currentThreadId(); }).join();
        EXPECT_TRUE(ids.insert(plain).second);
    }
}

TEST(Thread, RunsToItsEndWhenEveryHandleIsDropped)
{
    auto done = Event::create(true, false);
    // The lambda keeps its own copy of done, because the thread runs on after its handle is reset
    // here.
    Thread::start([done]() -> DWORD {
        done->set();
        return 0;
    }).reset();
    EXPECT_EQ(waitForSingle(*done, 5000), WAIT_OBJECT_0);
}

TEST(Thread, LowerPriorityBecomesANiceValue)
{
    auto letGo = Event::create(true, false);
    auto thread = Thread::start([&]() -> DWORD {
        waitForSingle(*letGo, INFINITE);
        // getpriority can return -1 as a valid nice value, so errno is cleared first.
        errno = 0;
        return DWORD(::getpriority(PRIO_PROCESS, 0)); // this thread's nice value on Linux
    });
    thread->setPriority(ThreadPriority::Lowest);
    // Even if Highest is refused, the Lowest that follows must hold, both as the reported priority
    // and as a nice value of at least 10.
    thread->setPriority(ThreadPriority::Highest); // usually refused without privileges; ignored
    thread->setPriority(ThreadPriority::Lowest);
    EXPECT_EQ(thread->priority(), ThreadPriority::Lowest);
    letGo->set();
    ASSERT_EQ(waitForSingle(*thread, 5000), WAIT_OBJECT_0);
    EXPECT_GE(int(thread->exitCode()), 10);
}

} // namespace
