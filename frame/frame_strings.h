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
