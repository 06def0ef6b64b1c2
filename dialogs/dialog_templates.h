// The dialogs library's dialog templates, in dialog units.
#pragma once

#include "platform/ui/dialog_template.h"

// Template 201, the property frame: a tab control over the page area and the buttons OK, Cancel, Apply and
// Help below it.
inline constexpr int IDD_PROPERTY_FRAME = 201;
inline constexpr int IDC_FRAME_OK = 1;
inline constexpr int IDC_FRAME_CANCEL = 2;
inline constexpr int IDC_FRAME_HELP = 9;
inline constexpr int IDC_FRAME_APPLY = 204;
inline constexpr int IDC_FRAME_TABS = 201;
inline constexpr int IDC_FRAME_PAGE_AREA = 202; // hidden: where a tabbed frame's pages go
// The class name of the tab control item, made by the frame itself.
inline constexpr const char* FrameTabControlClass = "SysTabControl32";

const platform::ui::DialogTemplate& PropertyFrameTemplate();
