#include "platform/kernel/event.h"

#include "platform/kernel/kernel_internal.h"

namespace platform {

Event::Event(bool manualReset, bool initialState) : manualReset_(manualReset), signaled_(initialState) {}

std::shared_ptr<Event> Event::create(bool manualReset, bool initialState)
{
    return std::make_shared<Event>(manualReset, initialState);
}

bool Event::set()
{
    std::lock_guard lock(detail::kernelLock());
    if (!signaled_) {
        signaled_ = true;
        wakeWaitersLocked();
    }
    return true;
}

bool Event::reset()
{
    std::lock_guard lock(detail::kernelLock());
    signaled_ = false;
    return true;
}

bool Event::isSet() const
{
    std::lock_guard lock(detail::kernelLock());
    return signaled_;
}

bool Event::isSignaledFor(DWORD) const
{
    return signaled_;
}

bool Event::acquire(DWORD)
{
    if (!manualReset_) signaled_ = false;
    return false;
}

} // namespace platform
