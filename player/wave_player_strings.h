// The wave player's own texts (its module's string table, ids in player_codes.h); the shared texts
// (VYK_NO_AUDIO, VYK_BUFFERING, VYK_END_OF_RANGE, VYK_INVALID_SOURCE ...) come after them.
#pragma once

#include "platform/base/types.h"
#include "player/player_codes.h"

#include <QString>

// Adds the player's texts to its module's string table (once; any thread).
void InitWavePlayerStrings();
// A text of the module's string table (a language library's wording when one is loaded).
QString WavePlayerText(UINT id);
