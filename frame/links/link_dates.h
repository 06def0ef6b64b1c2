// The date and time values of links. Links are written in fixed forms that no locale changes: the day as
// "%d-%b-%Y" with English month abbreviations (05-Mar-2002), times of day as "%H:%M:%S". Reading tries
// those forms first and then the user's locale (QLocale() at the time of the call), so a link made under
// one locale reads under any other.
#pragma once

#include "platform/locale/system_time.h"

#include <QString>
#include <optional>

// "05-Mar-2002"; the empty text for a DATE that names no day.
QString FormatLinkDate(DATE date);
// "10:15:30", the DATE's time of day (its day is not written); the empty text for a DATE that is no time.
QString FormatLinkTime(DATE date);

// A link's date or time value as a DATE (a time alone gives a DATE below 1, a time of day): the fixed forms
// above, then the user's locale as the platform converts text to dates. When neither reads the text, it is
// cut at its first blank and tried once more; nothing when no try reads it.
std::optional<DATE> ReadLinkDate(const QString& text);
