// Requests to the window manager about a window by its native id: bringing a window of another process to
// the front (the second start of the program activates the running one's main window), and keeping a mapped
// window above the others or not (its state changes; the window stays the same).
//
// On X11 the request goes to the window manager, which decides; elsewhere nothing happens and the window
// may stay behind. Threads: the UI thread.
#pragma once

#include <cstdint>

namespace platform {

class WindowActivator {
public:
    virtual ~WindowActivator() = default;
    // Whether a request was sent (not whether the window came to the front).
    virtual bool activateWindow(std::uintptr_t nativeWindowId) = 0;
    // Whether a request was sent to add (above) or remove the window's "above" state.
    virtual bool setKeepAbove(std::uintptr_t, bool) { return false; }
};

class NullWindowActivator final : public WindowActivator {
public:
    bool activateWindow(std::uintptr_t) override { return false; }
};

} // namespace platform
