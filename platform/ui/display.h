// Whether this process can show windows, read from its environment before the application object is made
// (programs choose the offscreen platform themselves when there is no display).
//
// Thread rule: none; each call reads the environment afresh.
#pragma once

namespace platform::ui {

// No display to show a window on: the chosen platform needs one (none chosen, xcb or wayland) and neither an
// X nor a Wayland display is named.
bool noDisplay();
// Windows reach a screen: a display is there and no platform without one (offscreen, minimal) is chosen.
bool windowsShow();

} // namespace platform::ui
