/*
 * Tests the kernel Mutex: recursive ownership by its owner, ERROR_NOT_OWNER for every other
 * releaser, abandonment when an owning thread ends, and destruction while owned. Ownership is
 * taken through zero-timeout waits, and ownerThreadId and recursionCount are read after each step.
 */
#include "platform/kernel/mutex.h"

#include "platform/base/win_error.h"
#include "platform/kernel/event.h"
#include "platform/kernel/thread.h"
#include "platform/kernel/wait.h"

#include <gtest/gtest.h>

#include <thread>

using namespace platform;

namespace {

TEST(Mutex, IsRecursiveForItsOwner)
{
    // The mutex is constructed owned, with a count of 1. The wait raises the count to 2, each
    // release removes one, and ownerThreadId drops to 0 only at the last release.
    Mutex mutex(true);
    EXPECT_EQ(mutex.ownerThreadId(), currentThreadId());
    EXPECT_EQ(waitForSingle(mutex, 0), WAIT_OBJECT_0);
    EXPECT_EQ(mutex.recursionCount(), 2);
    EXPECT_TRUE(mutex.release());
    EXPECT_EQ(mutex.ownerThreadId(), currentThreadId());
    EXPECT_TRUE(mutex.release());
    EXPECT_EQ(mutex.ownerThreadId(), 0u);
}

TEST(Mutex, ReleaseByAnyoneButTheOwnerFails)
{
    Mutex mutex;
    setLastError(0);
    EXPECT_FALSE(mutex.release()) << "free mutex";
    EXPECT_EQ(lastError(), DWORD(ERROR_NOT_OWNER));

    ASSERT_EQ(waitForSingle(mutex, 0), WAIT_OBJECT_0);
    auto other = Thread::start([&]() -> DWORD {
        setLastError(0);
        // The error becomes the thread's exit code so the main thread can check it.
        return mutex.release() ? 0 : lastError();
    });
    ASSERT_EQ(waitForSingle(*other, 5000), WAIT_OBJECT_0);
    EXPECT_EQ(other->exitCode(), DWORD(ERROR_NOT_OWNER));
    EXPECT_EQ(mutex.recursionCount(), 1);
    EXPECT_TRUE(mutex.release());
}

// An owner ending without releasing abandons the mutex, whatever kind of thread it was; the next waiter
// is told once and owns it with a count of one.
TEST(Mutex, OwnerThatEndsAbandonsIt)
{
    // The same check runs for a Thread::start thread and for a plain std::thread.
    struct Case {
        const char* name;
        std::function<void(std::function<void()>)> runOnThread;
    } cases[] = {
        {"Thread",
         [](std::function<void()> f) {
             auto t = Thread::start([f]() -> DWORD {
                 f();
                 return 0;
             });
             waitForSingle(*t, 5000);
         }},
        {"std::thread", [](std::function<void()> f) { std::thread(f).join(); }},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        Mutex mutex;
        c.runOnThread([&] {
            waitForSingle(mutex, 0);
            waitForSingle(mutex, 0); // twice: abandoning drops the whole count
        });
        EXPECT_EQ(mutex.ownerThreadId(), 0u);
        // The next waiter gets WAIT_ABANDONED_0 and owns the mutex with a count of 1, not the dead
        // owner's 2.
        EXPECT_EQ(waitForSingle(mutex, 0), WAIT_ABANDONED_0);
        EXPECT_EQ(mutex.recursionCount(), 1);
        EXPECT_TRUE(mutex.release());
        EXPECT_EQ(waitForSingle(mutex, 0), WAIT_OBJECT_0) << "abandonment is reported once";
        EXPECT_TRUE(mutex.release());
    }
}

TEST(Mutex, WaiterGetsItWhenTheOwnerEnds)
{
    auto mutex = Mutex::create();
    auto taken = Event::create(true, false);
    auto letGo = Event::create(true, false);
    auto owner = Thread::start([&]() -> DWORD {
        waitForSingle(*mutex, 0);
        taken->set();
        waitForSingle(*letGo, INFINITE);
        return 0; // ends owning the mutex
    });
    ASSERT_EQ(waitForSingle(*taken, 5000), WAIT_OBJECT_0);
    auto waiter = Thread::start([&]() -> DWORD {
        // The 10 s timeout outlasts letGo, and the result is WAIT_ABANDONED_0 because the owner
        // ended holding the mutex.
        const DWORD result = waitForSingle(*mutex, 10000);
        mutex->release();
        return result;
    });
    letGo->set();
    ASSERT_EQ(waitForSingle(*waiter, 10000), WAIT_OBJECT_0);
    EXPECT_EQ(waiter->exitCode(), WAIT_ABANDONED_0);
}

TEST(Mutex, DestroyedWhileOwnedIsForgottenByItsOwner)
{
    // The owner's end must not touch a mutex that is gone.
    auto t = Thread::start([]() -> DWORD {
        // The mutex is owned by this thread and destroyed before the thread ends; the test passes
        // when the thread then finishes within 5 s.
        auto mutex = std::make_unique<Mutex>(true);
        mutex.reset();
        return 0;
    });
    EXPECT_EQ(waitForSingle(*t, 5000), WAIT_OBJECT_0);
}

} // namespace
