/*
 * Supplies the status texts, the one handler slot that every hot key service shares, the mapping
 * from Qt modifiers and keys to their Windows modifier bits and virtual keys, and the null
 * service's answers.
 */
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
    // Reached only for a value outside the enumerators, such as an integer cast to the enum.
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

UINT hotKeyModifierBits(Qt::KeyboardModifiers modifiers)
{
    UINT bits = 0;
    // The keypad modifier gets no bit here; it only selects the virtual key in hotKeyVirtualKey.
    if (modifiers & Qt::AltModifier) bits |= MOD_ALT;
    if (modifiers & Qt::ControlModifier) bits |= MOD_CONTROL;
    if (modifiers & Qt::ShiftModifier) bits |= MOD_SHIFT;
    if (modifiers & Qt::MetaModifier) bits |= MOD_WIN;
    return bits;
}

UINT hotKeyVirtualKey(Qt::KeyboardModifiers modifiers, Qt::Key key)
{
    const bool keypad = modifiers & Qt::KeypadModifier;
    // Qt's codes for 1-5 are their ASCII digits, which are also their virtual keys; with the
    // keypad modifier, Key_3 gives VK_NUMPAD1 + 2, that is VK_NUMPAD3.
    if (key >= Qt::Key_1 && key <= Qt::Key_5) return keypad ? VK_NUMPAD1 + UINT(key - Qt::Key_1) : UINT(key);
    // Any other key that carries the keypad modifier has no hot key form.
    if (keypad) return 0;
    switch (key) {
    case Qt::Key_QuoteLeft:
        return VK_OEM_3;
    case Qt::Key_Up:
        return VK_UP;
    case Qt::Key_Down:
        return VK_DOWN;
    case Qt::Key_V:
        return UINT(key); // letters are their capitals' characters in both forms
    default:
        // Returning 0 marks a key from which no hot key is made.
        return 0;
    }
}

HotKeyStatus NullHotKeyService::registerHotKey(int, Qt::KeyboardModifiers, Qt::Key)
{
    return HotKeyStatus::Unavailable;
}

HotKeyStatus NullHotKeyService::unregisterHotKey(int)
{
    return HotKeyStatus::NotRegistered;
}

} // namespace platform
