// The dialogs library's string table (its own texts; the shared texts come after them).
#pragma once

#include "platform/com/unknown.h"

// The search paths page's title.
inline constexpr UINT IDS_SEARCH_PATHS_TITLE = 105;
// The title of the search paths page's folder dialog.
inline constexpr UINT IDS_ADD_FOLDER_TITLE = 109;
// The property frame found no page to show.
inline constexpr UINT IDS_NO_PROPERTY_PAGES = 107;
// The property frame's caption when it was given no title.
inline constexpr UINT IDS_DEFAULT_FRAME_TITLE = 65089;

#include <QString>

// Makes the library's table the module's own (once; any thread).
void InitDialogsStrings();
// A string of the library (through its resource instance: the language library's when one is loaded).
QString DialogsString(UINT id);
