/*
 * Recording fakes of the desktop services. The hot key fake keeps registrations by id and refuses
 * a combination that another id or "another program" holds. The power fake stores its handler and
 * block state. The window activator lists each window id it was asked to activate.
 */
#include "testing/fake_desktop_services.h"

namespace platform {

HotKeyStatus FakeHotKeyService::registerHotKey(int id, Qt::KeyboardModifiers modifiers, Qt::Key key)
{
    // The id check comes first: a reused id gives IdInUse even when its combination is also taken.
    if (registered_.count(id)) return HotKeyStatus::IdInUse;
    if (heldElsewhere_.count({modifiers.toInt(), key})) return HotKeyStatus::KeyTaken;
    for (const auto& [otherId, message] : registered_)
        if (message.modifiers == modifiers && message.key == key) return HotKeyStatus::KeyTaken;
    registered_[id] = {id, modifiers, key};
    return HotKeyStatus::Ok;
}

HotKeyStatus FakeHotKeyService::unregisterHotKey(int id)
{
    return registered_.erase(id) ? HotKeyStatus::Ok : HotKeyStatus::NotRegistered;
}

bool FakeHotKeyService::press(Qt::KeyboardModifiers modifiers, Qt::Key key)
{
    for (const auto& [id, message] : registered_) {
        if (message.modifiers != modifiers || message.key != key) continue;
        // The message is copied out of the map before deliver() is called, so what it receives is
        // not a reference to a map entry.
        const HotKeyMessage pressed = message;
        deliver(pressed);
        return true;
    }
    return false;
}

void FakePowerEvents::setSuspendBlocked(bool blocked, const QString& why)
{
    blocked_ = blocked;
    // The reason is kept only while suspend is blocked; unblocking clears it.
    blockReason_ = blocked ? why : QString();
}

bool FakePowerEvents::suspend()
{
    // With no handler, nothing runs and false is returned.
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
