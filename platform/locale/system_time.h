// SYSTEMTIME and OLE DATE, and the calendar conversions between them and FILETIME (proleptic Gregorian
// calendar). No conversion applies a time zone: the three forms hold the same clock time. localTime() reads
// the local clock.
#pragma once

#include "platform/base/types.h"

#include <optional>

// Days since 1899-12-30; the fraction is the time of day (for days before that date, the fraction is still
// added to the time of day: -1.25 is 1899-12-29 06:00).
using DATE = double;

struct SYSTEMTIME {
    WORD wYear = 0;
    WORD wMonth = 0;
    WORD wDayOfWeek = 0; // 0 = Sunday
    WORD wDay = 0;
    WORD wHour = 0;
    WORD wMinute = 0;
    WORD wSecond = 0;
    WORD wMilliseconds = 0;

    friend bool operator==(const SYSTEMTIME&, const SYSTEMTIME&) = default;
};

namespace platform {

// False for values of 2^63 and above; the day of the week is filled in.
bool fileTimeToSystemTime(const FILETIME& fileTime, SYSTEMTIME& systemTime);
// False for fields out of range (years 1601 to 30827); the day of the week is not read.
bool systemTimeToFileTime(const SYSTEMTIME& systemTime, FILETIME& fileTime);
// Rounds to the nearest whole second; false outside the years 100 to 9999 or for a value that is not a
// number.
bool variantTimeToSystemTime(DATE date, SYSTEMTIME& systemTime);
// Whole seconds (the milliseconds are not read); false for fields out of range (years 100 to 9999).
bool systemTimeToVariantTime(const SYSTEMTIME& systemTime, DATE& date);
// The DATE of a clock time given by its fields; none for fields out of range, as above.
std::optional<DATE> variantTimeOf(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);
// The local clock's date and time.
SYSTEMTIME localTime();

// True for years divisible by 4 and not by 100, or by 400.
bool isLeapYear(int year);
int daysInMonth(int year, int month);

} // namespace platform
