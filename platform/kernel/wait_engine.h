// The waits' access to a waitable object's waiters and state (wait.cpp); kernel lock held in every call.
#pragma once

#include "platform/kernel/kernel_internal.h"
#include "platform/kernel/waitable.h"

#include <algorithm>

namespace platform::detail {

// The only friend of Waitable, giving wait.cpp access to its waiter list and protected hooks.
// Every call expects the kernel lock.
class WaitEngine {
public:
    // An object listed twice gets the waiter pushed twice and waitStarted called twice.
    static void addWaiterLocked(Waitable& object, Waiter& waiter, DWORD threadId, bool waitAll)
    {
        object.waiters_.push_back(&waiter);
        object.waitStartedLocked(threadId, waitAll);
    }
    // The first removal erases every copy of the waiter, but waitEnded is still called once per
    // listing, so the counts stay paired.
    static void removeWaiterLocked(Waitable& object, Waiter& waiter, DWORD threadId, bool waitAll)
    {
        VYK_ASSERT_HELD(kernelLock());
        auto& list = object.waiters_;
        list.erase(std::remove(list.begin(), list.end(), &waiter), list.end());
        object.waitEndedLocked(threadId, waitAll);
    }
    static void lockSharedStateLocked(Waitable& object) { object.lockSharedStateLocked(); }
    static void unlockSharedStateLocked(Waitable& object) { object.unlockSharedStateLocked(); }
    static bool isSignaledForLocked(const Waitable& object, DWORD threadId)
    {
        return object.isSignaledFor(threadId);
    }
    static bool acquireLocked(Waitable& object, DWORD threadId) { return object.acquire(threadId); }
};

} // namespace platform::detail
