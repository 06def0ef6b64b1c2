// The main window's chrome: the ids of template 102's items and of the window's commands, the product bits,
// the ids of its pictures, and the items of template 102 the skin makes (chrome buttons, the caption strip,
// the logo button). The chrome buttons' tool texts are the string table's (frame_strings.h).
#pragma once

#include "frame/resources/frame_bitmaps.h"
#include "platform/base/types.h"
#include "platform/ui/dialog_template.h"

#include <cstdint>

class QIcon;
class QWidget;

// The template's ids of the main window's items and its commands.
enum FrameItem : int {
    IDC_CAPTION_STRIP = 1002,
    IDC_SWITCH_PANELS = 1003,
    IDC_COMPACT_VIEW = 1004,
    IDC_PROPERTIES = 1005,
    IDC_HELP = 1006,
    IDC_MINIMIZE = 1007,
    IDC_CLOSE = 1008,
    IDC_LOGO = 1010,
    IDC_ALWAYS_ON_TOP = 1024,
    IDC_PANEL_AREA = 1033,
    IDC_PLAYER_PANEL = 1002,
    IDC_RECORDER_PANEL = 1003,
    IDC_QUORREL_CLIENT = 1005,
    ID_MONO = 32844,
    ID_STEREO = 32845,
};

// Bits of the Products value.
inline constexpr std::uint32_t ProductPlayer = 0x1;
inline constexpr std::uint32_t ProductRecorder = 0x2;

// Pictures: the program's icon, the chrome buttons' faces (the logo, IDB_FRAME_LOGO, is in frame_bitmaps.h);
// textures 131 and 130 and palette IDB_PANEL_PALETTE are the panel widgets' own.
inline constexpr UINT IDI_FRAME_PROGRAM = 128;
inline constexpr UINT IDI_SWITCH_PANELS = 134;
inline constexpr UINT IDI_COMPACT_VIEW = 135;
inline constexpr UINT IDI_PROPERTIES = 136;
inline constexpr UINT IDI_HELP = 137;
inline constexpr UINT IDI_MINIMIZE = 138;
inline constexpr UINT IDI_CLOSE = 139;
inline constexpr UINT IDI_ALWAYS_ON_TOP = 140;

// The widget of a chrome item of template 102, or null for the others.
QWidget* MakeFrameChromeItem(const platform::ui::DialogItem& item, QWidget* parent);
// Icon IDI_FRAME_PROGRAM, the program's.
QIcon FrameProgramIcon();
