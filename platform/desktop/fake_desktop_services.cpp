/*
 * Fakes of the hot key, power and window activation services that keep their whole state in
 * members. A test can press a registered combination, trigger a suspend through the installed
 * handler and read back the windows that were activated.
 */
#include "platform/desktop/fake_desktop_services.h"

namespace platform {

HotKeyStatus FakeHotKeyService::registerHotKey(int id, UINT modifiers, UINT virtualKey)
{
    // The checks run in order: a reused id is reported before a combination held elsewhere or
    // registered under another id.
    if (registered_.count(id)) return HotKeyStatus::IdInUse;
    if (heldElsewhere_.count({modifiers, virtualKey})) return HotKeyStatus::KeyTaken;
    for (const auto& [otherId, message] : registered_)
        if (message.modifiers == modifiers && message.virtualKey == virtualKey) return HotKeyStatus::KeyTaken;
    registered_[id] = {id, modifiers, virtualKey};
    return HotKeyStatus::Ok;
}

HotKeyStatus FakeHotKeyService::unregisterHotKey(int id)
{
    return registered_.erase(id) ? HotKeyStatus::Ok : HotKeyStatus::NotRegistered;
}

// Delivers the first registration whose modifiers and key match exactly; false when none does.
bool FakeHotKeyService::press(UINT modifiers, UINT virtualKey)
{
    for (const auto& [id, message] : registered_) {
        if (message.modifiers != modifiers || message.virtualKey != virtualKey) continue;
        // A copy is delivered, so a handler that unregisters this id does not leave the message
        // dangling.
        const HotKeyMessage pressed = message;
        deliver(pressed);
        return true;
    }
    return false;
}

void FakePowerEvents::setSuspendBlocked(bool blocked, const QString& why)
{
    blocked_ = blocked;
    blockReason_ = blocked ? why : QString();
}

bool FakePowerEvents::suspend()
{
    // Without a handler the suspend reports false and nothing runs.
    if (!handler_) return false;
    handler_();
    return true;
}

bool FakeWindowActivator::activateWindow(std::uintptr_t nativeWindowId)
{
    activated_.push_back(nativeWindowId);
    return true;
}

} // namespace platform
