// The frame program's string table (the texts of its codes, its boxes and its window), in the language
// library's wording once one is loaded (Language-VykFrame.so, through CMfcLanguageDll).
#pragma once

#include "frame/links/frame_codes.h"

#include <QString>

// Makes the frame's table the module's own; idempotent. Every entry point of the frame calls it first.
void InitFrameStrings();
// The text of a string id (empty when the table has none).
QString FrameText(UINT id);
// "%s (%#010x)" of string `id` and `code` (the form of the Quorrel client's last-error texts).
QString FormatStringError(UINT id, HRESULT code);

// Tool texts of the chrome buttons.
inline constexpr UINT IDS_TIP_SWITCH_PANELS = 534;
inline constexpr UINT IDS_TIP_PROPERTIES = 536;
inline constexpr UINT IDS_TIP_HELP = 537;
inline constexpr UINT IDS_TIP_MINIMIZE = 538;
inline constexpr UINT IDS_TIP_CLOSE = 539;
inline constexpr UINT IDS_TIP_ENABLE_ON_TOP = 540;
inline constexpr UINT IDS_TIP_COMPACT_VIEW = 541;
inline constexpr UINT IDS_TIP_DISABLE_ON_TOP = 542;
