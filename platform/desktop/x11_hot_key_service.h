// Global hot keys on X11: passive key grabs on the root window over Qt's own X connection.
//
// Each hot key is grabbed once for every state of NumLock and CapsLock, so that the locks never stop it
// (keypad keys only with NumLock on: without it they are the cursor keys). Presses on the root window reach
// a native event filter on the UI thread. A combination that another program holds makes the registration
// fail and leaves nothing grabbed. The grave-accent key is grabbed by its keysym and by the physical key
// left of 1 (keycode 49), whatever that key's symbol in the current layout. When the keyboard or modifier
// map changes (MappingNotify), the modifier masks are read again and every hot key is grabbed again; one
// whose modifier no key carries any more is not grabbed until a later change brings it back.
//
// Threads: the UI thread only.
#pragma once

#include "platform/desktop/hot_key_service.h"

#include <QAbstractNativeEventFilter>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

struct xcb_connection_t;
struct xcb_mapping_notify_event_t;
struct _XCBKeySymbols;

namespace platform {

class X11HotKeyService final : public HotKeyService, private QAbstractNativeEventFilter {
public:
    // On Qt's X11 connection; null when the application does not run on X11.
    static std::unique_ptr<X11HotKeyService> create();

    X11HotKeyService(xcb_connection_t* connection, std::uint32_t rootWindow);
    ~X11HotKeyService() override;

    HotKeyStatus registerHotKey(int id, Qt::KeyboardModifiers modifiers, Qt::Key key) override;
    HotKeyStatus unregisterHotKey(int id) override;

    // How many keyboard or modifier map changes the service has followed.
    int mappingChanges() const { return mappingChanges_; }

private:
    struct Grab {
        std::uint8_t keycode;
        std::uint16_t state;
        friend bool operator==(const Grab&, const Grab&) = default;
    };
    struct Registration {
        HotKeyMessage message;
        std::vector<Grab> grabs;
    };

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;
    void readModifierMasks();
    void followMappingChange(xcb_mapping_notify_event_t* event);
    // The grabs of a hot key in its Windows form (modifier bits, virtual key).
    std::vector<Grab> grabsFor(UINT modifiers, UINT virtualKey) const;
    // Grabs all or nothing; false when any grab was refused.
    bool grabAll(const std::vector<Grab>& grabs);
    void ungrab(const std::vector<Grab>& grabs);

    xcb_connection_t* connection_;
    std::uint32_t root_;
    _XCBKeySymbols* symbols_;
    std::uint16_t numLockMask_ = 0x10; // Mod2 unless the modifier map says otherwise
    std::uint16_t altMask_ = 0x08;     // Mod1
    std::uint16_t superMask_ = 0x40;   // Mod4
    std::map<int, Registration> registrations_;
    int mappingChanges_ = 0;
};

} // namespace platform
