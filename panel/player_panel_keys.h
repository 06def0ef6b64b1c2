// The player panel's commands and the keys that run them: accelerator table IDR_PANEL_ACCELERATORS, the key
// the panel catches itself (Ctrl+`, by its symbol or as the key left of 1) and the program's hot keys.
#pragma once

#include "platform/ui/key_table.h"

// Commands of the face beside the buttons (IDC_PANEL_STOP, IDC_PANEL_PLAY, IDC_PANEL_REWIND,
// IDC_PANEL_FAST_FORWARD, IDC_PANEL_OPEN, IDC_PANEL_SAVE, player_panel_template.h).
inline constexpr int ID_PANEL_VOLUME_UP = 32770;
inline constexpr int ID_PANEL_VOLUME_DOWN = 32771;
inline constexpr int ID_PANEL_SPEED_UP = 32772;
inline constexpr int ID_PANEL_SPEED_DOWN = 32773;
inline constexpr int ID_PANEL_POSITION_FORWARD = 32774;
inline constexpr int ID_PANEL_POSITION_BACK = 32775;
inline constexpr int ID_PANEL_RANGE_START_EARLIER = 32776;
inline constexpr int ID_PANEL_RANGE_START_LATER = 32777;
inline constexpr int ID_PANEL_RANGE_END_EARLIER = 32778;
inline constexpr int ID_PANEL_RANGE_END_LATER = 32779;
inline constexpr int ID_PANEL_RANGE_EARLIER = 32780;
inline constexpr int ID_PANEL_RANGE_LATER = 32781;
inline constexpr int ID_PANEL_EDIT_PLAY_TIME = 32782;
inline constexpr int ID_PANEL_EDIT_RANGE_START = 32783;
inline constexpr int ID_PANEL_EDIT_RANGE_END = 32784;
inline constexpr int ID_PANEL_MESSAGE_HELP = 32785;
inline constexpr int ID_PANEL_CHANNEL_SOLO_FIRST = 32786; // 32786 .. 32789: channels 0 .. 3
inline constexpr int ID_PANEL_ALL_CHANNELS = 32790;
inline constexpr int ID_PANEL_FOLLOW_END = 32791;
inline constexpr int ID_PANEL_REFRESH_AUDIO = 32793;

inline constexpr int IDR_PANEL_ACCELERATORS = 2015;

// The physical key left of 1 (X11 keycode 49, also under Wayland): Ctrl with it is Ctrl+` in any layout.
inline constexpr std::uint32_t kKeyLeftOfOneScanCode = 49;

// Accelerator table IDR_PANEL_ACCELERATORS.
const platform::ui::KeyTable& PanelAcceleratorTable();
// The keys the panel catches before its table: Ctrl+`.
const platform::ui::KeyTable& PanelOwnKeys();
// The hot keys the container passes on (OnHotKey).
const platform::ui::KeyTable& PanelHotKeyTable();
