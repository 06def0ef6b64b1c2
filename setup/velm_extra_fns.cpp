// The setup helper library's exports (see velm_extra_fns.h).
#include "setup/velm_extra_fns.h"

#include "platform/base/win_error.h"
#include "platform/kernel/named_event.h"
#include "setup/registry_move.h"

#include <QString>

#include <memory>
#include <mutex>

#define VELM_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// The event this process keeps while setup runs.
struct HeldSetupEvent {
    std::mutex lock;
    std::unique_ptr<platform::NamedEvent> event;
};

HeldSetupEvent& heldSetupEvent()
{
    static HeldSetupEvent held;
    return held;
}

} // namespace

VELM_EXPORT int IsLockActive(const char* eventName)
{
    if (!eventName || !*eventName) return 0;
    if (platform::NamedEvent::open(eventName)) return 1;
    // An event this process may not open, or one with all its holders taken, still exists.
    const DWORD error = platform::lastError();
    return error == DWORD(ERROR_ACCESS_DENIED) || error == DWORD(ERROR_TOO_MANY_OPEN_FILES) ? 1 : 0;
}

VELM_EXPORT int SetInstallEvent(int keep)
{
    HeldSetupEvent& held = heldSetupEvent();
    std::lock_guard guard(held.lock);
    if (keep && held.event) return 1;
    std::unique_ptr<platform::NamedEvent> event =
        platform::NamedEvent::create(kSetupRunningEvent, /*manualReset=*/true, /*initialState=*/true);
    if (!event) return 0;
    if (keep) held.event = std::move(event);
    return 1;
}

VELM_EXPORT int MoveRegistryKey(const char* source, const char* destination, int copyOnly)
{
    if (!source || !destination) return 0;
    return setup::moveRegistryKey(QString::fromUtf8(source), QString::fromUtf8(destination),
                                  copyOnly ? setup::KeyTransfer::Copy : setup::KeyTransfer::Move)
               ? 1
               : 0;
}
