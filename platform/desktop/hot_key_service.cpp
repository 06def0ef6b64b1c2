#include "platform/desktop/hot_key_service.h"

#include "platform/desktop/ui_thread.h"

namespace platform {

const char* hotKeyStatusText(HotKeyStatus status)
{
    switch (status) {
    case HotKeyStatus::Ok:
        return "ok";
    case HotKeyStatus::IdInUse:
        return "the hot key id is registered already";
    case HotKeyStatus::KeyTaken:
        return "the key combination is held by a program";
    case HotKeyStatus::NotRegistered:
        return "the hot key id is not registered";
    case HotKeyStatus::UnsupportedKey:
        return "no hot key can be made of this key";
    case HotKeyStatus::UnsupportedModifiers:
        return "unknown modifier bits";
    case HotKeyStatus::Unavailable:
        return "the desktop offers no global hot keys";
    }
    return "unknown hot key status";
}

void HotKeyService::setHandler(Handler handler)
{
    VYK_ASSERT_UI_THREAD();
    handler_ = std::move(handler);
}

void HotKeyService::deliver(const HotKeyMessage& message) const
{
    VYK_ASSERT_UI_THREAD();
    if (handler_) handler_(message);
}

HotKeyStatus NullHotKeyService::registerHotKey(int, UINT, UINT)
{
    return HotKeyStatus::Unavailable;
}

HotKeyStatus NullHotKeyService::unregisterHotKey(int)
{
    return HotKeyStatus::NotRegistered;
}

} // namespace platform
