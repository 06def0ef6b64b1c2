/*
 * Implements ownership for a recursive Mutex. A first acquire records the owner thread, its
 * ThreadRecord and a count of 1, and lists the mutex in that record's ownedMutexes. When an owner
 * ends, ThreadRecord::finish uses that list to abandon the mutex. Each release lowers the count,
 * and at zero it clears ownership and wakes waiters.
 */
#include "platform/kernel/mutex.h"

#include "platform/base/win_error.h"
#include "platform/kernel/kernel_internal.h"
#include "platform/kernel/thread.h"

#include <algorithm>

namespace platform {

namespace {
// A null record means a free mutex, so there is nothing to unlist.
void forget(detail::ThreadRecord* record, Mutex* mutex)
{
    if (!record) return;
    auto& owned = record->ownedMutexes;
    owned.erase(std::remove(owned.begin(), owned.end(), mutex), owned.end());
}
} // namespace

Mutex::Mutex(bool initialOwner)
{
    if (initialOwner) {
        const DWORD self = currentThreadId();
        std::lock_guard lock(detail::kernelLock());
        // Takes ownership under the kernel lock, as a wait would.
        acquire(self);
    }
}

std::shared_ptr<Mutex> Mutex::create(bool initialOwner)
{
    return std::make_shared<Mutex>(initialOwner);
}

Mutex::~Mutex()
{
    std::lock_guard lock(detail::kernelLock());
    forget(ownerRecord_, this);
}

bool Mutex::release()
{
    const DWORD self = currentThreadId();
    std::lock_guard lock(detail::kernelLock());
    if (owner_ != self || recursion_ == 0) {
        setLastError(ERROR_NOT_OWNER);
        return false;
    }
    if (--recursion_ == 0) {
        forget(ownerRecord_, this);
        ownerRecord_ = nullptr;
        owner_ = 0;
        wakeWaitersLocked();
    }
    return true;
}

DWORD Mutex::ownerThreadId() const
{
    std::lock_guard lock(detail::kernelLock());
    return owner_;
}

LONG Mutex::recursionCount() const
{
    std::lock_guard lock(detail::kernelLock());
    return recursion_;
}

bool Mutex::isSignaledFor(DWORD threadId) const
{
    return owner_ == 0 || owner_ == threadId;
}

bool Mutex::acquire(DWORD threadId)
{
    // Waits are always made by the calling thread, so threadId is the current thread.
    if (owner_ == threadId) {
        ++recursion_;
        // A recursive acquire never reports abandonment: two acquires need two releases.
        return false;
    }
    owner_ = threadId;
    recursion_ = 1;
    ownerRecord_ = &detail::currentThreadRecord();
    ownerRecord_->ownedMutexes.push_back(this);
    const bool wasAbandoned = abandoned_;
    abandoned_ = false;
    // True only for the first acquire after an abandonment, which the wait reports as abandoned.
    return wasAbandoned;
}

void Mutex::abandonLocked()
{
    VYK_ASSERT_HELD(detail::kernelLock());
    owner_ = 0;
    recursion_ = 0;
    ownerRecord_ = nullptr;
    abandoned_ = true;
    wakeWaitersLocked();
}

} // namespace platform
