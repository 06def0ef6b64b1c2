// The locale items that the components read by number (pictures, separators, designators, day and month
// names), taken from the user's locale: QLocale() at the time of the call, so QLocale::setDefault chooses it.
// Pictures use the Windows picture letters: d M y for dates, H (24-hour) h (12-hour) m s for times, tt for
// the AM/PM designator, quoted literals in single quotes.
#pragma once

#include "platform/base/types.h"

#include <QLocale>
#include <QString>

using LCTYPE = DWORD;

inline constexpr LCTYPE LOCALE_SLIST = 0x000C;
inline constexpr LCTYPE LOCALE_SDECIMAL = 0x000E;
inline constexpr LCTYPE LOCALE_STHOUSAND = 0x000F;
inline constexpr LCTYPE LOCALE_SDATE = 0x001D;
inline constexpr LCTYPE LOCALE_STIME = 0x001E;
inline constexpr LCTYPE LOCALE_SSHORTDATE = 0x001F;
inline constexpr LCTYPE LOCALE_SLONGDATE = 0x0020;
inline constexpr LCTYPE LOCALE_ITIME = 0x0023;
inline constexpr LCTYPE LOCALE_S1159 = 0x0028;
inline constexpr LCTYPE LOCALE_S2359 = 0x0029;
inline constexpr LCTYPE LOCALE_SDAYNAME1 = 0x002A; // Monday; ..7 Sunday
inline constexpr LCTYPE LOCALE_SABBREVDAYNAME1 = 0x0031;
inline constexpr LCTYPE LOCALE_SMONTHNAME1 = 0x0038; // January; ..12 December
inline constexpr LCTYPE LOCALE_SABBREVMONTHNAME1 = 0x0044;
inline constexpr LCTYPE LOCALE_SNEGATIVESIGN = 0x0051;
inline constexpr LCTYPE LOCALE_SSHORTTIME = 0x0079;
inline constexpr LCTYPE LOCALE_STIMEFORMAT = 0x1003;
inline constexpr LCTYPE LOCALE_IFIRSTDAYOFWEEK = 0x100C; // "0" Monday .. "6" Sunday

namespace platform {

// The item of the user's locale; an empty text for an item it does not know.
QString localeInfo(LCTYPE type);
QString localeInfo(const QLocale& locale, LCTYPE type);

// A Qt date or time format written with the Windows picture letters: "AP"/"ap"/"A"/"a" become "tt", "h"
// becomes "H" when the format has no AM/PM marker, time zones ("t") and milliseconds ("z") are dropped with
// the separator before them; with expandYear a lone "yy" becomes "yyyy".
QString pictureFromQtFormat(const QString& format, bool expandYear = false);

} // namespace platform
