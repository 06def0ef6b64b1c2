// Waitable kernel objects: the common base of events, mutexes, semaphores, thread handles and named
// events, and the result codes of the waits on them.
//
// Every waitable object's state is guarded by one process-wide kernel lock (a named event's also by the
// lock of the state its holders share), so a wait on several objects sees them together and a wait-all
// takes all of them at once or none. Objects are not copyable; share them through std::shared_ptr where
// several threads hold one (the pointer is the handle). An object must outlive every wait on it.
#pragma once

#include "platform/base/types.h"

#include <cstddef>
#include <vector>

inline constexpr DWORD INFINITE = 0xFFFFFFFFu;
inline constexpr DWORD WAIT_OBJECT_0 = 0x00000000u;
inline constexpr DWORD WAIT_ABANDONED_0 = 0x00000080u;
inline constexpr DWORD WAIT_TIMEOUT = 258u;
inline constexpr DWORD WAIT_FAILED = 0xFFFFFFFFu;
inline constexpr DWORD MAXIMUM_WAIT_OBJECTS = 64u;

namespace platform {

namespace detail {
struct Waiter;
class WaitEngine;
} // namespace detail

class Waitable {
public:
    Waitable(const Waitable&) = delete;
    Waitable& operator=(const Waitable&) = delete;
    virtual ~Waitable();

    // How many blocking waits list this object now (for hand-shakes and tests).
    std::size_t blockedWaitCount() const;

protected:
    Waitable() = default;

    // Both are called with the kernel lock held.
    // Whether a wait by thread threadId would be satisfied now.
    virtual bool isSignaledFor(DWORD threadId) const = 0;
    // Takes the object for threadId (resets an auto-reset event, takes a count, owns a mutex).
    // Returns true when the object was an abandoned mutex.
    virtual bool acquire(DWORD threadId) = 0;

    // A thread starts or ends a blocking wait that lists this object; waitAll when that wait also needs
    // other objects. Called once per listing, kernel lock held.
    virtual void waitStartedLocked(DWORD /*threadId*/, bool /*waitAll*/) {}
    virtual void waitEndedLocked(DWORD /*threadId*/, bool /*waitAll*/) {}
    // An object whose state other processes share locks it around each check-and-take, so that they see
    // the take as one step. Nests; kernel lock held.
    virtual void lockSharedStateLocked() {}
    virtual void unlockSharedStateLocked() {}

    // Wakes the threads waiting on this object so that they look at it again. Kernel lock held.
    void wakeWaitersLocked();
    // The blocking waits listing this object. Kernel lock held.
    std::size_t blockedWaitCountLocked() const { return waiters_.size(); }

private:
    friend class detail::WaitEngine;
    std::vector<detail::Waiter*> waiters_;
};

} // namespace platform
