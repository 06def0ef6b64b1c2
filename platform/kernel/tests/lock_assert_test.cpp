/*
 * Tests the debug-only lock and thread contracts. TrackedMutex and TrackedCondition know which
 * thread holds them, the kernel Mutex reports its owner, and ThreadOwner and ThreadRole tie code
 * to threads. The VYK_ASSERT macros and LeafMutex abort when a rule is broken. Everything sits
 * inside #ifndef NDEBUG, so release builds run none of these tests.
 */
#include "platform/kernel/lock_assert.h"

#include "platform/kernel/leaf_mutex.h"
#include "platform/kernel/mutex.h"

#include "platform/kernel/wait.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace platform;

namespace {

#ifndef NDEBUG

// The join ends the thread before result is read, which lets f capture locals by reference. result
// starts value-initialised, for example false for bool.
template <class F> auto onAnotherThread(F&& f)
{
    decltype(f()) result{};
    std::thread([&] { result = f(); }).join();
    return result;
}

TEST(TrackedMutex, IsHeldByTheLockingThreadOnlyWhileLocked)
{
    TrackedMutex<std::mutex> mutex;
    EXPECT_FALSE(heldByCurrentThread(mutex));
    std::unique_lock lock(mutex);
    EXPECT_TRUE(heldByCurrentThread(mutex));
    EXPECT_TRUE(heldByCurrentThread(lock));
    EXPECT_FALSE(onAnotherThread([&] { return heldByCurrentThread(mutex); }));
    lock.unlock();
    EXPECT_FALSE(heldByCurrentThread(mutex));
    EXPECT_FALSE(heldByCurrentThread(lock));
}

TEST(TrackedMutex, ARecursiveMutexStaysHeldUntilItsLastLevelGoes)
{
    TrackedMutex<std::recursive_mutex> mutex;
    mutex.lock();
    // Re-entering a recursive mutex adds a level, so after one unlock the mutex is still held.
    ASSERT_TRUE(mutex.try_lock());
    mutex.unlock();
    EXPECT_TRUE(heldByCurrentThread(mutex));
    EXPECT_FALSE(onAnotherThread([&] { return mutex.try_lock(); }));
    mutex.unlock();
    EXPECT_FALSE(heldByCurrentThread(mutex));
    // Once every level is released, another thread can take the mutex and is then seen as its
    // holder. The lambda unlocks before returning so the mutex is not left with a finished thread.
    EXPECT_TRUE(onAnotherThread([&] {
        const bool taken = mutex.try_lock();
        const bool held = heldByCurrentThread(mutex);
        if (taken) mutex.unlock();
        return taken && held;
    }));
}

// wait_for releases the mutex while it blocks, so the notifier can lock it, then reacquires it
// before returning. The 10 s bound turns a lost notify into a failed assertion instead of a hang.
TEST(TrackedMutex, AConditionWaitHandsTheLockToTheNotifierAndTakesItBack)
{
    TrackedMutex<std::mutex> mutex;
    TrackedCondition<std::mutex> condition;
    bool ready = false;
    bool heldByNotifier = false;
    std::unique_lock lock(mutex);
    std::thread notifier([&] {
        std::lock_guard guard(mutex);
        heldByNotifier = heldByCurrentThread(mutex);
        ready = true;
        condition.notify_all();
    });
    ASSERT_TRUE(condition.wait_for(lock, std::chrono::seconds(10), [&] { return ready; }));
    EXPECT_TRUE(heldByNotifier);
    EXPECT_TRUE(heldByCurrentThread(mutex));
    lock.unlock();
    notifier.join();
}

TEST(KernelMutexContract, IsHeldByItsOwnerThreadOnly)
{
    const auto mutex = Mutex::create();
    EXPECT_FALSE(heldByCurrentThread(*mutex));
    // A zero-timeout wait on a free mutex takes ownership at once.
    ASSERT_EQ(waitForSingle(*mutex, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(heldByCurrentThread(*mutex));
    EXPECT_FALSE(onAnotherThread([&] { return heldByCurrentThread(*mutex); }));
    ASSERT_TRUE(mutex->release());
    EXPECT_FALSE(heldByCurrentThread(*mutex));
}

TEST(ThreadContracts, AnOwnerIsTheThreadThatMadeOrBoundIt)
{
    ThreadOwner owner;
    EXPECT_TRUE(owner.isCurrent());
    EXPECT_FALSE(onAnotherThread([&] { return owner.isCurrent(); }));
    // After bind, the owner is the binding thread, even once that thread has ended. After unbind,
    // isCurrent holds on every thread.
    std::thread([&] { owner.bind(); }).join();
    EXPECT_FALSE(owner.isCurrent());
    owner.unbind();
    EXPECT_TRUE(owner.isCurrent());
    EXPECT_TRUE(onAnotherThread([&] { return owner.isCurrent(); }));
}

TEST(ThreadContracts, ARoleIsPlayedForTheLifeOfItsScopesOnTheirThreads)
{
    ThreadRole player;
    ThreadRole delivery;
    EXPECT_FALSE(player.isCurrent());
    {
        // Scopes nest, and the inner scope adds delivery without ending player.
        const ThreadRole::Scope outer(player);
        {
            const ThreadRole::Scope inner(delivery);
            EXPECT_TRUE(player.isCurrent());
            EXPECT_TRUE(delivery.isCurrent());
        }
        EXPECT_TRUE(player.isCurrent());
        EXPECT_FALSE(delivery.isCurrent());
        EXPECT_FALSE(onAnotherThread([&] { return player.isCurrent(); }));
        // A second thread of the same role (one that outlived a bounded stop and its successor).
        EXPECT_TRUE(onAnotherThread([&] {
            const ThreadRole::Scope scope(player);
            return player.isCurrent();
        }));
    }
    EXPECT_FALSE(player.isCurrent());
}

TEST(LockContractDeathTest, ABrokenContractStopsTheDebugBuild)
{
    // The threadsafe style re-runs the test binary for each death check instead of forking this
    // multithreaded process as it stands.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TrackedMutex<std::recursive_mutex> mutex;
    EXPECT_DEATH(VYK_ASSERT_HELD(mutex), "held by the calling thread");
    ThreadRole role;
    EXPECT_DEATH(VYK_ASSERT_ON_THREAD(role), "owner thread");
}

// Leaf locks never nest, and a wait or an outer lock asserts that none is held.
TEST(LockContractDeathTest, ALeafLockIsTakenAloneAndNothingWaitsUnderIt)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    LeafMutex first, second;
    EXPECT_FALSE(LeafMutex::anyHeldByCurrentThread());
    {
        std::lock_guard lock(first);
        EXPECT_TRUE(heldByCurrentThread(first));
        EXPECT_FALSE(heldByCurrentThread(second));
        EXPECT_FALSE(onAnotherThread([] { return LeafMutex::anyHeldByCurrentThread(); }));
        // Taking a second LeafMutex while first is held must abort.
        EXPECT_DEATH(std::lock_guard nested(second), "no other leaf lock held");
        EXPECT_DEATH(VYK_ASSERT_NO_LEAF_HELD(), "no leaf lock held");
    }
    // first's guard has ended, so no leaf lock is held here.
    VYK_ASSERT_NO_LEAF_HELD();
    std::lock_guard after(second); // one after the other keeps the rule
    EXPECT_TRUE(LeafMutex::anyHeldByCurrentThread());
}

#endif

} // namespace
