// Global hot keys: key combinations that reach the program whatever window has the focus.
//
// A hot key is registered by an id, exact modifiers and a key, in Qt's values (a keypad key carries
// Qt::KeypadModifier, the grave accent is Qt::Key_QuoteLeft); when it is pressed the handler gets the same
// three values. Modifiers are exact: a press with one more modifier is not the hot key. The keys offered are
// those the main window registers: the grave accent, 1-5, V, keypad 1-5 (with NumLock on only), Up and Down.
// The message's Windows form (wParam the id, lParam the modifier bits MOD_* in the low word and the virtual
// key VK_* in the high word) stays inside this layer.
//
// Threads: registration, unregistration and delivery happen on the UI thread.
#pragma once

#include "platform/base/types.h"

#include <QtCore/qnamespace.h>

#include <functional>

// Modifier bits of a hot key's Windows form.
inline constexpr UINT MOD_ALT = 0x0001;
inline constexpr UINT MOD_CONTROL = 0x0002;
inline constexpr UINT MOD_SHIFT = 0x0004;
inline constexpr UINT MOD_WIN = 0x0008;

// Virtual keys of the hot keys' Windows form ('1'-'5' and 'V' are their characters).
inline constexpr UINT VK_UP = 0x26;
inline constexpr UINT VK_DOWN = 0x28;
inline constexpr UINT VK_NUMPAD1 = 0x61;
inline constexpr UINT VK_NUMPAD2 = 0x62;
inline constexpr UINT VK_NUMPAD3 = 0x63;
inline constexpr UINT VK_NUMPAD4 = 0x64;
inline constexpr UINT VK_NUMPAD5 = 0x65;
inline constexpr UINT VK_OEM_3 = 0xC0;

namespace platform {

// The Windows form of a hot key: its modifier bits (MOD_*), and its virtual key (0 for a key no hot key
// uses; the keypad modifier chooses VK_NUMPAD1-5 for 1-5).
UINT hotKeyModifierBits(Qt::KeyboardModifiers modifiers);
UINT hotKeyVirtualKey(Qt::KeyboardModifiers modifiers, Qt::Key key);

// What a pressed hot key carries.
struct HotKeyMessage {
    int id = 0;
    Qt::KeyboardModifiers modifiers;
    Qt::Key key = Qt::Key_unknown;

    // The Windows form of the message.
    WPARAM wParam() const { return WPARAM(id); }
    LPARAM lParam() const
    {
        return LPARAM((hotKeyModifierBits(modifiers) & 0xFFFF) |
                      ((hotKeyVirtualKey(modifiers, key) & 0xFFFF) << 16));
    }
    friend bool operator==(const HotKeyMessage&, const HotKeyMessage&) = default;
};

// The outcome of registering or unregistering a hot key.
enum class HotKeyStatus {
    Ok,
    IdInUse,              // the id is registered already
    KeyTaken,             // this program or another one holds the combination
    NotRegistered,        // unregistering an id that is not registered
    UnsupportedKey,       // no hot key can be made of this key
    UnsupportedModifiers, // modifiers other than Ctrl, Alt, Shift, Meta and the keypad's
    Unavailable,          // the desktop lets no program take keys for itself (Wayland, offscreen)
};

const char* hotKeyStatusText(HotKeyStatus status);

class HotKeyService {
public:
    using Handler = std::function<void(const HotKeyMessage&)>;

    virtual ~HotKeyService() = default;

    virtual HotKeyStatus registerHotKey(int id, Qt::KeyboardModifiers modifiers, Qt::Key key) = 0;
    // Releases everything the registration took.
    virtual HotKeyStatus unregisterHotKey(int id) = 0;

    // The one receiver of pressed hot keys (the main window); an empty handler drops them.
    void setHandler(Handler handler);

protected:
    void deliver(const HotKeyMessage& message) const;

private:
    Handler handler_;
};

// Where no program may take keys for the whole desktop: refuses every registration, delivers nothing.
class NullHotKeyService final : public HotKeyService {
public:
    HotKeyStatus registerHotKey(int id, Qt::KeyboardModifiers modifiers, Qt::Key key) override;
    HotKeyStatus unregisterHotKey(int id) override;
};

} // namespace platform
