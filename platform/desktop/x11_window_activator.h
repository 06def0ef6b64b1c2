// Window activation on X11: asks the window manager to activate a window with a _NET_ACTIVE_WINDOW
// message to the root window, as a pager does (source indication 2), stamped with the server's current
// time. The request goes over a short-lived connection of its own to Qt's display, so that reading the
// server time never competes with Qt for events.
#pragma once

#include "platform/desktop/window_activator.h"

#include <QByteArray>

#include <xcb/xcb.h>

#include <cstdint>
#include <functional>
#include <memory>

namespace platform {

class X11WindowActivator final : public WindowActivator {
public:
    // For Qt's display; null when the application does not run on X11.
    static std::unique_ptr<X11WindowActivator> create();

    explicit X11WindowActivator(QByteArray displayName);
    bool activateWindow(std::uintptr_t nativeWindowId) override;
    // A _NET_WM_STATE message (add or remove _NET_WM_STATE_ABOVE) to the root window.
    bool setKeepAbove(std::uintptr_t nativeWindowId, bool above) override;

private:
    // Fills the five data words of a message about the window; false when it cannot.
    using FillMessage = std::function<bool(xcb_connection_t*, xcb_window_t root, std::uint32_t* data)>;
    // Sends a client message of `type` about the window to the root window, over a connection of its own.
    bool sendToRoot(std::uintptr_t nativeWindowId, const char* type, const FillMessage& fill) const;

    QByteArray displayName_;
};

} // namespace platform
