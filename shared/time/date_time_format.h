// Texts of times and dates for display, written by the pictures of the user's locale (QLocale() at the time
// of the call; see platform/locale/locale_info.h).
#pragma once

#include "platform/locale/system_time.h"

#include <QString>

// Styles of FormatSystemTime.
enum VykTimeStyle {
    VYK_TIME = 0,              // the locale's time picture
    VYK_TIME_NO_SECONDS = 1,   // the time picture without its seconds
    VYK_LONG_DATE = 2,         // the long date picture
    VYK_SHORT_DATE = 3,        // the short date picture
    VYK_DURATION = 4,          // "H<sep>mm<sep>ss", hours counted over the days of the month
    VYK_LONG_DATE_TIME = 5,    // long date, a blank, time
    VYK_SHORT_DATE_TIME = 6,   // short date, a blank, time without seconds
    VYK_NUMERIC_DATE_TIME = 7, // FormatNumericDateTime, at most 14 characters
    VYK_CLOCK = 8,             // FormatClockText
};

// Results of FormatTimeFields.
inline constexpr int VYK_CLOCK_24_HOUR = 0;
inline constexpr int VYK_CLOCK_AM = 40;
inline constexpr int VYK_CLOCK_PM = 41;

QString FormatDateTime(DATE date, int style);
QString FormatFileTime(const FILETIME& time, int style);
QString FormatSystemTime(const SYSTEMTIME& time, int style);

// The numeric date and time: the short date and time pictures without literals, seconds and AM/PM marker,
// every field a number; cut to maxLength characters.
QString FormatNumericDateTime(const SYSTEMTIME& time, int maxLength);
QString FormatNumericDateTime(const FILETIME& time, int maxLength);

// Nine characters: "'" for a PM hour of a 12-hour picture, else a blank, then three two-character fields of
// the locale's time picture joined by ":".
QString FormatClockText(const SYSTEMTIME& time);

// The two-character fields of the H, h, m and s tokens of the locale's time picture, whole fields only, at
// most maxChars characters. VYK_CLOCK_AM or VYK_CLOCK_PM when the picture has an h token, else
// VYK_CLOCK_24_HOUR.
int FormatTimeFields(const SYSTEMTIME& time, QString& fields, int maxChars);

// "%02d" with twoDigits, else "%d".
QString FormatNumber(int value, bool twoDigits);

// The name of day 1 (Sunday) to 7 (Saturday) or month 1 to 12, long or abbreviated; false when there is none.
bool DayName(int day, bool longName, QString& name);
bool MonthName(int month, bool longName, QString& name);

// Removes the first token from a picture and gives it: a quoted literal (with its opening quote, without its
// closing one, a doubled quote inside standing for one quote, an unclosed literal running to the end), or a
// run of one repeated character. An empty picture gives an empty token.
QString NextPictureToken(QString& picture);
