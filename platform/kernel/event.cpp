/*
 * Keeps the event's state as a count of pending releases, guarded by the shared kernel lock. set
 * adds one, up to releaseLimitLocked, and wakes the waiters; reset clears the count; acquire takes
 * one for an auto-reset event only; and waitEndedLocked cuts the count back when a wait ends
 * without taking.
 */
#include "platform/kernel/event.h"

#include "platform/kernel/kernel_internal.h"

#include <algorithm>

namespace platform {

Event::Event(bool manualReset, bool initialState)
    : manualReset_(manualReset), pendingReleases_(initialState ? 1 : 0)
{
}

std::shared_ptr<Event> Event::create(bool manualReset, bool initialState)
{
    return std::make_shared<Event>(manualReset, initialState);
}

bool Event::set()
{
    std::lock_guard lock(detail::kernelLock());
    if (pendingReleases_ < releaseLimitLocked()) {
        ++pendingReleases_;
        wakeWaitersLocked();
    }
    return true;
}

bool Event::reset()
{
    std::lock_guard lock(detail::kernelLock());
    pendingReleases_ = 0;
    return true;
}

bool Event::isSet() const
{
    std::lock_guard lock(detail::kernelLock());
    return pendingReleases_ > 0;
}

bool Event::isSignaledFor(DWORD) const
{
    return pendingReleases_ > 0;
}

bool Event::acquire(DWORD)
{
    if (!manualReset_ && pendingReleases_ > 0) --pendingReleases_;
    return false;
}

// A wait that ends without taking leaves no more releases pending than the waits still blocked can take.
void Event::waitEndedLocked(DWORD, bool)
{
    pendingReleases_ = std::min(pendingReleases_, releaseLimitLocked());
}

size_t Event::releaseLimitLocked() const
{
    // With two waits blocked, an auto-reset event allows three pending releases: one per wait and
    // one for the set state. A manual-reset event allows just the set state.
    return manualReset_ ? 1 : blockedWaitCountLocked() + 1;
}

} // namespace platform
