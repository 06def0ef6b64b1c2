// Bringing a window of another process to the front by its native id (the second start of the program
// activates the running one's main window).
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
};

class NullWindowActivator final : public WindowActivator {
public:
    bool activateWindow(std::uintptr_t) override { return false; }
};

} // namespace platform
