// CFrameHotKeys: the main window's global hot keys, ids 1-14 (the grave accent, 1-5, keypad 1-5, Up and Down
// with Ctrl, and Ctrl+Alt+V), registered with the desktop services in Qt's keys and modifiers; whether the
// settings want them and whether they are registered.
//
// Threads: the UI thread only.
#pragma once

#include "platform/com/hresult.h"

// Hot key 6, Ctrl+Alt+V, toggles the compact view in the frame; the others go to the shown panel.
inline constexpr int kCompactViewHotKey = 6;

class CFrameHotKeys {
public:
    // Registers (on) or unregisters ids 1-14; the last service status as a failure code (S_OK when all went).
    HRESULT Set(bool on);
    bool Wanted() const { return m_wanted; }
    void SetWanted(bool wanted) { m_wanted = wanted; }
    bool Registered() const { return m_registered; }

private:
    bool m_wanted = true;
    bool m_registered = false;
};
