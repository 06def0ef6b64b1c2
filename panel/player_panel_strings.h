// The player panel's own texts (ids in player_panel_codes.h); the shared texts come after them.
#pragma once

#include "panel/player_panel_codes.h"

#include <QString>

// Adds the panel's texts to its module's string table (once; any thread).
void InitPlayerPanelStrings();
// A text of the module's string table (a language library's wording when one is loaded).
QString PlayerPanelText(UINT id);
