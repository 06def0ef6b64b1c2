// The texts of the audio page base, by the ids its string table gives them.
#pragma once

#include "platform/base/types.h"

#include <QString>

inline constexpr UINT IDS_RANGE = 10003;           // "Range: %s -> %s.\n"
inline constexpr UINT IDS_CONTAINS_APPROX = 10005; // "Contains approx %d:%02d (hrs/mins) of audio. "
inline constexpr UINT IDS_AUDIO_SHORTCUT = 10006;  // "Audio Shortcut.\nRange Start: %s"
inline constexpr UINT IDS_SWITCH_SORT_ORDER = 10020;
inline constexpr UINT IDS_SORT_BY_LOCATION = 10021;
inline constexpr UINT IDS_SORT_BY_DAY = 10022;
inline constexpr UINT IDS_PLAYBACK_HELP = 106; // the help file

// The text of an id above (empty for another id).
QString AudioPageString(UINT id);
