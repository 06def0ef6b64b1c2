// Template 103, the player panel's face, in dialog units at the frame's font ("MS Sans Serif" 8), 401 x 111
// units so that it fills the frame's panel area at any base units. Items carry the widget class their
// owner makes for them (className); docs/player_panel_template.md shows the design.
#pragma once

#include "platform/ui/dialog_form.h"
#include "platform/ui/dialog_template.h"

inline constexpr int IDD_PLAYER_PANEL = 103;

// Item ids.
inline constexpr int IDC_PANEL_STOP = 203;
inline constexpr int IDC_PANEL_PLAY = 204;
inline constexpr int IDC_PANEL_SPEED = 205;
inline constexpr int IDC_PANEL_REWIND = 206;
inline constexpr int IDC_PANEL_FAST_FORWARD = 207;
inline constexpr int IDC_PANEL_OPEN = 208;
inline constexpr int IDC_PANEL_SAVE = 209;
inline constexpr int IDC_PANEL_MASTER_VOLUME = 214;
inline constexpr int IDC_PANEL_CHANNEL_SLIDER_FIRST = 215; // 215 .. 218
inline constexpr int IDC_PANEL_PLAY_TIME = 219;
inline constexpr int IDC_PANEL_NORMAL_VIEW = 228;
inline constexpr int IDC_PANEL_LOCATION_LINE = 231;
inline constexpr int IDC_PANEL_RANGE_END = 232;
inline constexpr int IDC_PANEL_RANGE_START = 233;
inline constexpr int IDC_PANEL_CHANNEL_BUTTON_FIRST = 234; // 234 .. 237
inline constexpr int IDC_PANEL_MESSAGE_LINE = 238;
inline constexpr int IDC_PANEL_RANGE = 247;
inline constexpr int IDC_PANEL_RANGE_START_SPIN = 258;
inline constexpr int IDC_PANEL_PLAY_TIME_SPIN = 259;
inline constexpr int IDC_PANEL_SPEED_FAST = 264;
inline constexpr int IDC_PANEL_SPEED_NORMAL = 265;
inline constexpr int IDC_PANEL_SPEED_SLOW = 266;
inline constexpr int IDC_PANEL_RANGE_END_SPIN = 1010;

inline constexpr int kPanelChannels = 4;

// The widget classes of the template's custom items.
inline constexpr const char* kPanelButtonClass = "VykButton";
inline constexpr const char* kPanelLedClass = "VykLed";
inline constexpr const char* kPanelLabelClass = "VykLabel";
inline constexpr const char* kPanelSpinClass = "VykSpin";
inline constexpr const char* kPanelRangeClass = "VykRange";
inline constexpr const char* kPanelMessageLineClass = "VykMessageLine";
inline constexpr const char* kPanelStaticClass = "VykStatic";
inline constexpr const char* kPanelSliderClass = "VykSlider"; // vertical when taller than wide
inline constexpr const char* kPanelEditTimeClass = "VykEditTime";

// Template 103.
const platform::ui::DialogTemplate& PlayerPanelTemplate();
// Makes the widget of each custom item by its class.
platform::ui::DialogForm::ItemFactory PlayerPanelItemFactory();
