// Store file names for the page tests: location, a date text, the start's sixteen hexadecimal digits.
#pragma once

#include "platform/locale/system_time.h"

#include <QString>

// Turns calendar fields into a FILETIME through the platform's conversion, with minute and second
// defaulting to 0.
inline FILETIME StartOf(int year, int month, int day, int hour, int minute = 0, int second = 0)
{
    SYSTEMTIME time;
    time.wYear = WORD(year);
    time.wMonth = WORD(month);
    time.wDay = WORD(day);
    time.wHour = WORD(hour);
    time.wMinute = WORD(minute);
    time.wSecond = WORD(second);
    FILETIME start{};
    platform::systemTimeToFileTime(time, start);
    return start;
}

inline QString StoreName(const QString& location, const FILETIME& start, const QString& extension = "wav")
{
    // The high and low 32-bit words, each as eight zero-padded upper-case hex digits, give the
    // sixteen the store name needs; the date text is fixed and does not follow start.
    const QString digits = QStringLiteral("%1%2")
                               .arg(start.dwHighDateTime, 8, 16, QLatin1Char('0'))
                               .arg(start.dwLowDateTime, 8, 16, QLatin1Char('0'))
                               .toUpper();
    return location + QStringLiteral("_20261214_") + digits + QLatin1Char('.') + extension;
}
