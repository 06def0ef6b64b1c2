// The conversions of the listing parser: the date words and the size word of a listing line.
//
// The date words the default patterns collect are read first, the same in every locale: "Mon D HH:MM" (the
// given year), "Mon D YYYY", and "MM-DD-YY HH:MM" or "MM-DD-YYYY HH:MM" on a 24-hour clock or with AM or PM
// (two-digit years 00-29 are 20xx, 30-99 19xx), English month names in any case. Any other text goes through
// the locale-aware conversion of Variant::changeType(VT_DATE). Sizes are decimal digits with blanks around
// them and no sign, below 2^32.
//
// Threads: functions of their arguments only, any thread.
#pragma once

#include "platform/com/variant.h"

#include <QString>
#include <cstdint>
#include <optional>

namespace ftp {

// The text of a listing line's bytes: UTF-8 (the system code page here), or Windows-1252 when the bytes are
// not valid UTF-8.
QString listingText(const QByteArray& bytes);
// The date of the date words; `currentYear` is the year of a date without one. Nothing when refused.
std::optional<DATE> listingDate(const QString& text, int currentYear);
// The size of the size word; nothing when refused.
std::optional<std::uint32_t> listingSize(const QString& text);

} // namespace ftp
