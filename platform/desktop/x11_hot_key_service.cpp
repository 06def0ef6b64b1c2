/*
 * Turns hot keys given in Windows form into passive key grabs on the root window and reports their
 * presses. The key table and the current keyboard map give the keycodes, the modifier masks read
 * from the modifier map give the state bits, and each hot key becomes one grab per keycode and
 * lock state. registrations_ links each id to its message and its grabs, which the native event
 * filter compares against incoming key events. The constructor reads the masks before any grab is
 * computed, and a MappingNotify rebuilds both the masks and all grabs.
 */
#include "platform/desktop/x11_hot_key_service.h"

#include "platform/desktop/ui_thread.h"

#include <QGuiApplication>

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <algorithm>
#include <array>
#include <cstdlib>

namespace platform {
namespace {

// The physical key left of 1, grabbed beside the grave accent's keysym.
constexpr xcb_keycode_t keycodeLeftOfOne = 49;
// Shift, Lock, Control and Mod1-Mod5: the bits of a key event's state that make its modifiers.
constexpr std::uint16_t modifierStateBits = 0xFF;

// One hot-key key: the Windows virtual key it is registered with and the keysym looked up in the
// current keyboard map.
struct KeyEntry {
    UINT virtualKey;
    xcb_keysym_t keysym;
    bool keypad; // counted only with NumLock on
};

// Only these virtual keys can be hot keys; any other makes grabsFor return nothing, so
// registration reports UnsupportedKey.
constexpr std::array keyTable{
    KeyEntry{VK_OEM_3, XK_grave, false}, KeyEntry{'1', XK_1, false},
    KeyEntry{'2', XK_2, false},          KeyEntry{'3', XK_3, false},
    KeyEntry{'4', XK_4, false},          KeyEntry{'5', XK_5, false},
    KeyEntry{'V', XK_v, false},          KeyEntry{VK_NUMPAD1, XK_KP_1, true},
    KeyEntry{VK_NUMPAD2, XK_KP_2, true}, KeyEntry{VK_NUMPAD3, XK_KP_3, true},
    KeyEntry{VK_NUMPAD4, XK_KP_4, true}, KeyEntry{VK_NUMPAD5, XK_KP_5, true},
    KeyEntry{VK_UP, XK_Up, false},       KeyEntry{VK_DOWN, XK_Down, false},
};

// Linear search; returns null for a virtual key not in the table.
const KeyEntry* findKey(UINT virtualKey)
{
    auto it = std::find_if(keyTable.begin(), keyTable.end(),
                           [&](const KeyEntry& entry) { return entry.virtualKey == virtualKey; });
    return it == keyTable.end() ? nullptr : &*it;
}

// The library returns a heap array ended by XCB_NO_SYMBOL; it is copied and freed here. A keysym
// on no key gives an empty vector.
std::vector<xcb_keycode_t> keycodesFor(xcb_key_symbols_t* symbols, xcb_keysym_t keysym)
{
    std::vector<xcb_keycode_t> keycodes;
    if (xcb_keycode_t* found = xcb_key_symbols_get_keycode(symbols, keysym)) {
        for (xcb_keycode_t* code = found; *code != XCB_NO_SYMBOL; ++code)
            keycodes.push_back(*code);
        std::free(found);
    }
    return keycodes;
}

} // namespace

// Null without a Qt GUI application or without its X11 interface. The root comes from the Xlib
// display when there is one, otherwise from the first screen in the connection setup.
std::unique_ptr<X11HotKeyService> X11HotKeyService::create()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection()) return nullptr;
    xcb_connection_t* connection = x11->connection();
    xcb_window_t root = x11->display() ? XDefaultRootWindow(x11->display())
                                       : xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    return std::make_unique<X11HotKeyService>(connection, root);
}

X11HotKeyService::X11HotKeyService(xcb_connection_t* connection, std::uint32_t rootWindow)
    : connection_(connection), root_(rootWindow), symbols_(xcb_key_symbols_alloc(connection))
{
    VYK_ASSERT_UI_THREAD();
    readModifierMasks();
    QCoreApplication::instance()->installNativeEventFilter(this);
}

X11HotKeyService::~X11HotKeyService()
{
    xcb_key_symbols_free(symbols_);
    // Destroyed with the process-wide slot after the application: the connection and its grabs are gone.
    if (!QCoreApplication::instance()) return;
    VYK_ASSERT_UI_THREAD();
    // Every grab is released and flushed so the server drops them before the filter stops
    // listening.
    for (const auto& [id, registration] : registrations_)
        ungrab(registration.grabs);
    xcb_flush(connection_);
    QCoreApplication::instance()->removeNativeEventFilter(this);
}

// Which of Mod1-Mod5 NumLock, Alt and Super sit on in the current modifier map.
void X11HotKeyService::readModifierMasks()
{
    // A blocking round trip; when it fails the masks stay as they were (the header defaults on the
    // first read).
    xcb_get_modifier_mapping_reply_t* reply =
        xcb_get_modifier_mapping_reply(connection_, xcb_get_modifier_mapping(connection_), nullptr);
    if (!reply) return;
    const xcb_keycode_t* keycodes = xcb_get_modifier_mapping_keycodes(reply);
    const int perModifier = reply->keycodes_per_modifier;
    // A key that no modifier carries any more has no mask: a hot key with it is not grabbed.
    numLockMask_ = altMask_ = superMask_ = 0;
    for (int modifier = 3; modifier < 8; ++modifier) { // Mod1..Mod5
        // For modifier 4 (Mod2) the mask is 1 << 4 = 0x10.
        const auto mask = std::uint16_t(1u << modifier);
        for (int i = 0; i < perModifier; ++i) {
            const xcb_keycode_t keycode = keycodes[modifier * perModifier + i];
            if (keycode == 0) continue;
            // Columns 0-3 of each keycode are checked. A later match overwrites an earlier one, so
            // the last modifier carrying the keysym sets the mask.
            for (int column = 0; column < 4; ++column) {
                const xcb_keysym_t keysym = xcb_key_symbols_get_keysym(symbols_, keycode, column);
                if (keysym == XK_Num_Lock) numLockMask_ = mask;
                if (keysym == XK_Alt_L || keysym == XK_Alt_R) altMask_ = mask;
                if (keysym == XK_Super_L || keysym == XK_Super_R) superMask_ = mask;
            }
        }
    }
    std::free(reply);
}

std::vector<X11HotKeyService::Grab> X11HotKeyService::grabsFor(UINT modifiers, UINT virtualKey) const
{
    const KeyEntry* key = findKey(virtualKey);
    if (!key) return {};
    std::vector<xcb_keycode_t> keycodes = keycodesFor(symbols_, key->keysym);
    // The key left of 1 is added only when the layout does not already list it, so no grab is
    // duplicated.
    if (virtualKey == VK_OEM_3 &&
        std::find(keycodes.begin(), keycodes.end(), keycodeLeftOfOne) == keycodes.end())
        keycodes.push_back(keycodeLeftOfOne);

    // Without a modifier carrying Alt or Super the combination cannot be typed; grabbing without it would
    // take a plainer one from the whole desktop.
    if (((modifiers & MOD_ALT) && !altMask_) || ((modifiers & MOD_WIN) && !superMask_)) return {};
    std::uint16_t state = 0;
    if (modifiers & MOD_SHIFT) state |= XCB_MOD_MASK_SHIFT;
    if (modifiers & MOD_CONTROL) state |= XCB_MOD_MASK_CONTROL;
    if (modifiers & MOD_ALT) state |= altMask_;
    if (modifiers & MOD_WIN) state |= superMask_;

    // Worked example with NumLock on Mod2 (0x10), Lock 0x02 and Control 0x04: a plain key gets
    // states 0x14, 0x16, 0x04 and 0x06, while a keypad key gets only 0x14 and 0x16. With no
    // NumLock mask every key, keypad included, gets 0x04 and 0x06.
    std::vector<std::uint16_t> lockStates;
    if (numLockMask_)
        lockStates = {std::uint16_t(numLockMask_), std::uint16_t(numLockMask_ | XCB_MOD_MASK_LOCK)};
    if (!key->keypad || !numLockMask_)
        lockStates.insert(lockStates.end(), {std::uint16_t(0), std::uint16_t(XCB_MOD_MASK_LOCK)});

    // Every keycode is paired with every lock state. No keycode means no grabs.
    std::vector<Grab> grabs;
    for (xcb_keycode_t keycode : keycodes)
        for (std::uint16_t locks : lockStates)
            grabs.push_back({keycode, std::uint16_t(state | locks)});
    return grabs;
}

bool X11HotKeyService::grabAll(const std::vector<Grab>& grabs)
{
    // All requests are sent before any check so they travel together instead of waiting one round
    // trip per grab.
    std::vector<xcb_void_cookie_t> cookies;
    cookies.reserve(grabs.size());
    for (const Grab& grab : grabs)
        cookies.push_back(xcb_grab_key_checked(connection_, /*owner_events=*/0, root_, grab.state,
                                               grab.keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    std::vector<Grab> taken;
    bool all = true;
    for (std::size_t i = 0; i < cookies.size(); ++i) {
        if (xcb_generic_error_t* error = xcb_request_check(connection_, cookies[i])) {
            all = false;
            std::free(error);
        } else {
            taken.push_back(grabs[i]);
        }
    }
    // Releases the grabs that did succeed, so a refused registration leaves nothing held.
    if (!all) ungrab(taken);
    xcb_flush(connection_);
    return all;
}

// Only queues the requests; callers flush.
void X11HotKeyService::ungrab(const std::vector<Grab>& grabs)
{
    for (const Grab& grab : grabs)
        xcb_ungrab_key(connection_, grab.keycode, root_, grab.state);
}

// Checks run in this order: modifiers, id, the same combination among this service's
// registrations, translation, and finally the server. The registration is stored only after every
// grab succeeded.
HotKeyStatus X11HotKeyService::registerHotKey(int id, Qt::KeyboardModifiers modifiers, Qt::Key key)
{
    VYK_ASSERT_UI_THREAD();
    constexpr Qt::KeyboardModifiers offered =
        Qt::AltModifier | Qt::ControlModifier | Qt::ShiftModifier | Qt::MetaModifier | Qt::KeypadModifier;
    if (modifiers & ~offered) return HotKeyStatus::UnsupportedModifiers;
    if (registrations_.count(id)) return HotKeyStatus::IdInUse;
    for (const auto& [otherId, other] : registrations_)
        if (other.message.modifiers == modifiers && other.message.key == key) return HotKeyStatus::KeyTaken;
    std::vector<Grab> grabs = grabsFor(hotKeyModifierBits(modifiers), hotKeyVirtualKey(modifiers, key));
    if (grabs.empty()) return HotKeyStatus::UnsupportedKey;
    if (!grabAll(grabs)) return HotKeyStatus::KeyTaken;
    registrations_.emplace(id, Registration{{id, modifiers, key}, std::move(grabs)});
    return HotKeyStatus::Ok;
}

HotKeyStatus X11HotKeyService::unregisterHotKey(int id)
{
    VYK_ASSERT_UI_THREAD();
    // An unknown id changes nothing.
    auto it = registrations_.find(id);
    if (it == registrations_.end()) return HotKeyStatus::NotRegistered;
    ungrab(it->second.grabs);
    xcb_flush(connection_);
    registrations_.erase(it);
    return HotKeyStatus::Ok;
}

void X11HotKeyService::followMappingChange(xcb_mapping_notify_event_t* event)
{
    VYK_ASSERT_UI_THREAD();
    // Pointer-button mapping changes do not affect keys.
    if (event->request == XCB_MAPPING_POINTER) return;
    // The symbols are refreshed first because readModifierMasks and grabsFor read keysyms through
    // them.
    xcb_refresh_keyboard_mapping(symbols_, event);
    readModifierMasks();
    // Every hot key grabbed again for the new map; one that cannot be is held no more (and is again when a
    // later change allows it).
    for (auto& [id, registration] : registrations_) {
        ungrab(registration.grabs);
        const HotKeyMessage& hotKey = registration.message;
        std::vector<Grab> grabs =
            grabsFor(hotKeyModifierBits(hotKey.modifiers), hotKeyVirtualKey(hotKey.modifiers, hotKey.key));
        // A hot key that cannot be grabbed keeps its registration with no grabs, so its id stays
        // in use and the filter never matches it.
        registration.grabs = !grabs.empty() && grabAll(grabs) ? std::move(grabs) : std::vector<Grab>{};
    }
    xcb_flush(connection_);
    ++mappingChanges_;
}

bool X11HotKeyService::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType != "xcb_generic_event_t") return false;
    auto* event = static_cast<xcb_generic_event_t*>(message);
    // Clearing the top bit also matches events that another client sent.
    const auto type = event->response_type & 0x7F;
    if (type == XCB_MAPPING_NOTIFY) {
        followMappingChange(reinterpret_cast<xcb_mapping_notify_event_t*>(event));
        return false; // Qt follows it too
    }
    if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE) return false;
    auto* key = reinterpret_cast<xcb_key_press_event_t*>(event);
    // Only events reported on the root window come from these grabs.
    if (key->event != root_) return false;
    // Masking drops pointer-button bits, which would otherwise keep the state from equalling any
    // grab's state.
    const Grab pressed{key->detail, std::uint16_t(key->state & modifierStateBits)};
    for (const auto& [id, registration] : registrations_) {
        const auto& grabs = registration.grabs;
        if (std::find(grabs.begin(), grabs.end(), pressed) == grabs.end()) continue;
        const HotKeyMessage pressedKey = registration.message; // the handler may unregister it
        if (type == XCB_KEY_PRESS) deliver(pressedKey);
        // Both press and release are consumed so Qt does not see them, but only the press is
        // delivered.
        return true;
    }
    return false;
}

} // namespace platform
