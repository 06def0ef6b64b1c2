// The main window's chrome: the ids of its pictures and of the chrome buttons' tool texts, and the items of
// template 102 the skin makes (chrome buttons, the caption strip, the logo button).
#pragma once

#include "platform/base/types.h"
#include "platform/ui/dialog_template.h"

class QIcon;
class QWidget;

// Pictures: the program's icon, the logo, the chrome buttons' faces; textures 131 and 130 and palette
// IDB_PANEL_PALETTE are the panel widgets' own.
inline constexpr UINT IDI_FRAME_PROGRAM = 128;
inline constexpr UINT IDB_FRAME_LOGO = 133;
inline constexpr UINT IDI_SWITCH_PANELS = 134;
inline constexpr UINT IDI_COMPACT_VIEW = 135;
inline constexpr UINT IDI_PROPERTIES = 136;
inline constexpr UINT IDI_HELP = 137;
inline constexpr UINT IDI_MINIMIZE = 138;
inline constexpr UINT IDI_CLOSE = 139;
inline constexpr UINT IDI_ALWAYS_ON_TOP = 140;

// Tool texts of the chrome buttons.
inline constexpr UINT IDS_TIP_SWITCH_PANELS = 534;
inline constexpr UINT IDS_TIP_PROPERTIES = 536;
inline constexpr UINT IDS_TIP_HELP = 537;
inline constexpr UINT IDS_TIP_MINIMIZE = 538;
inline constexpr UINT IDS_TIP_CLOSE = 539;
inline constexpr UINT IDS_TIP_ENABLE_ON_TOP = 540;
inline constexpr UINT IDS_TIP_COMPACT_VIEW = 541;
inline constexpr UINT IDS_TIP_DISABLE_ON_TOP = 542;

// The widget of a chrome item of template 102, or null for the others.
QWidget* MakeFrameChromeItem(const platform::ui::DialogItem& item, QWidget* parent);
// Icon IDI_FRAME_PROGRAM, the program's.
QIcon FrameProgramIcon();
