// Window activation on X11: asks the window manager to activate a window with a _NET_ACTIVE_WINDOW
// message to the root window, as a pager does (source indication 2), stamped with the server's current
// time. The request goes over a short-lived connection of its own to Qt's display, so that reading the
// server time never competes with Qt for events.
#pragma once

#include "platform/desktop/window_activator.h"

#include <QByteArray>

#include <memory>

namespace platform {

class X11WindowActivator final : public WindowActivator {
public:
    // For Qt's display; null when the application does not run on X11.
    static std::unique_ptr<X11WindowActivator> create();

    explicit X11WindowActivator(QByteArray displayName);
    bool activateWindow(std::uintptr_t nativeWindowId) override;

private:
    QByteArray displayName_;
};

} // namespace platform
