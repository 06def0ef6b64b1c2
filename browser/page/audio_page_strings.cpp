/*
 * Maps each of the page's string ids to its text, using %1-style placeholders for QString::arg.
 */
#include "browser/page/audio_page_strings.h"

QString AudioPageString(UINT id)
{
    switch (id) {
    case IDS_RANGE:
        return QStringLiteral("Range: %1 -> %2.\n");
    case IDS_CONTAINS_APPROX:
        return QStringLiteral("Contains approx %1:%2 (hrs/mins) of audio. ");
    case IDS_AUDIO_SHORTCUT:
        return QStringLiteral("Audio Shortcut.\nRange Start: %1");
    case IDS_SWITCH_SORT_ORDER:
        return QStringLiteral("Switch sort order");
    case IDS_SORT_BY_LOCATION:
        return QStringLiteral("&Location / Days");
    case IDS_SORT_BY_DAY:
        return QStringLiteral("&Day / Locations");
    case IDS_PLAYBACK_HELP:
        return QStringLiteral("Playback.hlp");
    default:
        // Any other id gives an empty string.
        return {};
    }
}
