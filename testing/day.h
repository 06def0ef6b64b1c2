// A date and time of day as a DATE, for tests and test data: Day(2002, 1, 5, 13, 30) is 5 January 2002,
// 13:30:00. A date that does not exist is a mistake of the caller: it stops the program. Header only: link
// vyk_platform_locale (or a library that links it).
#pragma once

#include "platform/locale/system_time.h"

#include <cstdio>
#include <cstdlib>

inline DATE Day(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
{
    const auto date = platform::variantTimeOf(year, month, day, hour, minute, second);
    if (!date) {
        std::fprintf(stderr, "no such date: %d-%d-%d %d:%d:%d\n", year, month, day, hour, minute, second);
        std::abort();
    }
    return *date;
}
