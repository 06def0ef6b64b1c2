/*
 * A counting semaphore whose count stays within 0..maximum_. release adds to the count under the
 * kernel lock and wakes waiters, isSignaledFor reports a positive count, and acquire takes one
 * count for a satisfied wait.
 */
#include "platform/kernel/semaphore.h"

#include "platform/base/win_error.h"
#include "platform/kernel/kernel_internal.h"

namespace platform {

Semaphore::Semaphore(Key, LONG initialCount, LONG maximumCount) : count_(initialCount), maximum_(maximumCount)
{
}

std::shared_ptr<Semaphore> Semaphore::create(LONG initialCount, LONG maximumCount)
{
    if (maximumCount <= 0 || initialCount < 0 || initialCount > maximumCount) {
        setLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return std::make_shared<Semaphore>(Key{}, initialCount, maximumCount);
}

bool Semaphore::release(LONG releaseCount, LONG* previousCount)
{
    if (releaseCount <= 0) {
        setLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    std::lock_guard lock(detail::kernelLock());
    // Comparing against maximum_ - count_ keeps the sum from overflowing LONG. For example, with
    // maximum 5 and count 3, a release of 2 passes and 3 fails.
    if (releaseCount > maximum_ - count_) {
        setLastError(ERROR_TOO_MANY_POSTS);
        return false;
    }
    if (previousCount) *previousCount = count_;
    count_ += releaseCount;
    wakeWaitersLocked();
    return true;
}

LONG Semaphore::count() const
{
    std::lock_guard lock(detail::kernelLock());
    return count_;
}

bool Semaphore::isSignaledFor(DWORD) const
{
    return count_ > 0;
}

bool Semaphore::acquire(DWORD)
{
    --count_;
    return false;
}

} // namespace platform
