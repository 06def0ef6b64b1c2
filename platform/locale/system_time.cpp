/*
 * Converts between SYSTEMTIME fields and two counts: FILETIME ticks of 100 ns from 1601-01-01, and
 * DATE, days from 1899-12-30 with the time of day as a fraction. Both conversions go through a day
 * number counted from 1970-01-01. daysFromCivil and civilFromDays convert that day number to and
 * from calendar dates in 400-year eras of 146097 days, with years starting in March so the leap
 * day comes last. Each conversion checks its own year range and reports failure by returning false
 * or nullopt.
 */
#include "platform/locale/system_time.h"

#include <QDateTime>
#include <cmath>

namespace platform {

namespace {

constexpr std::int64_t kTicksPerSecond = 10'000'000;
constexpr std::int64_t kSecondsPerDay = 86'400;

// Days from 1970-01-01 of a proleptic Gregorian date.
constexpr std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d)
{
    // January and February count as months of the previous year. 2000-03-01 gives era 5, yoe 0,
    // doy 0, which is 730485 - 719468 = 11017 days, and 1970-01-01 gives 0.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + std::int64_t(doe) - 719468;
}

struct Civil {
    std::int64_t year;
    unsigned month;
    unsigned day;
};

// The inverse of daysFromCivil: 11017 gives back 2000-03-01.
constexpr Civil civilFromDays(std::int64_t z)
{
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t y = std::int64_t(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    return {y + (m <= 2), m, d};
}

// Epoch offsets as day numbers, so each conversion is a single addition or subtraction.
constexpr std::int64_t kDays1601 = daysFromCivil(1601, 1, 1);
constexpr std::int64_t kDays1899 = daysFromCivil(1899, 12, 30);

// wDayOfWeek is not checked.
bool validFields(const SYSTEMTIME& st, int minYear, int maxYear)
{
    return st.wYear >= minYear && st.wYear <= maxYear && st.wMonth >= 1 && st.wMonth <= 12 && st.wDay >= 1 &&
           st.wDay <= daysInMonth(st.wYear, st.wMonth) && st.wHour < 24 && st.wMinute < 60 &&
           st.wSecond < 60 && st.wMilliseconds < 1000;
}

// Fills the date fields and the day of the week from days since 1970-01-01.
void setDate(SYSTEMTIME& st, std::int64_t days)
{
    const Civil c = civilFromDays(days);
    st.wYear = WORD(c.year);
    st.wMonth = WORD(c.month);
    st.wDay = WORD(c.day);
    // 1970-01-01 was a Thursday.
    st.wDayOfWeek = WORD(((days % 7) + 7 + 4) % 7);
}

} // namespace

bool isLeapYear(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int daysInMonth(int year, int month)
{
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 0;
    return days[month - 1] + (month == 2 && isLeapYear(year));
}

bool fileTimeToSystemTime(const FILETIME& fileTime, SYSTEMTIME& st)
{
    const std::uint64_t value = fileTime.value();
    // Larger values would turn negative as int64.
    if (value > std::uint64_t(INT64_MAX)) return false;
    const std::int64_t totalSeconds = std::int64_t(value) / kTicksPerSecond;
    const std::int64_t secondOfDay = totalSeconds % kSecondsPerDay;
    // 864,000,000,000 ticks is one day, which gives 1601-01-02 00:00:00.
    setDate(st, kDays1601 + totalSeconds / kSecondsPerDay);
    st.wHour = WORD(secondOfDay / 3600);
    st.wMinute = WORD(secondOfDay / 60 % 60);
    st.wSecond = WORD(secondOfDay % 60);
    // Ticks below a millisecond are truncated.
    st.wMilliseconds = WORD(std::int64_t(value) % kTicksPerSecond / 10000);
    return true;
}

bool systemTimeToFileTime(const SYSTEMTIME& st, FILETIME& fileTime)
{
    // The year range keeps the tick count within int64.
    if (!validFields(st, 1601, 30827)) return false;
    const std::int64_t days = daysFromCivil(st.wYear, st.wMonth, st.wDay) - kDays1601;
    const std::int64_t seconds = days * kSecondsPerDay + st.wHour * 3600 + st.wMinute * 60 + st.wSecond;
    fileTime = FILETIME::fromValue(std::uint64_t(seconds * kTicksPerSecond + st.wMilliseconds * 10000));
    return true;
}

bool variantTimeToSystemTime(DATE date, SYSTEMTIME& st)
{
    // The years 100 to 9999.
    if (!(date > -657435.0 && date < 2958466.0)) return false;
    // DATE keeps the time fraction positive even for negative days: -1.25 is day -1 at 06:00, that
    // is 1899-12-29 06:00.
    std::int64_t days = std::int64_t(std::trunc(date));
    std::int64_t seconds = std::llround(std::fabs(date - double(days)) * double(kSecondsPerDay));
    if (seconds >= kSecondsPerDay) {
        // Rounded up to the next midnight, which lies forward in time for negative days as well.
        seconds -= kSecondsPerDay;
        days += 1;
    }
    // Checked again after a round-up, which can move the day past a bound.
    if (days < -657434 || days > 2958465) return false;
    setDate(st, kDays1899 + days);
    st.wHour = WORD(seconds / 3600);
    st.wMinute = WORD(seconds / 60 % 60);
    st.wSecond = WORD(seconds % 60);
    // Zero because the time was rounded to whole seconds.
    st.wMilliseconds = 0;
    return true;
}

bool systemTimeToVariantTime(const SYSTEMTIME& st, DATE& date)
{
    SYSTEMTIME fields = st;
    // Milliseconds are cleared before validation, so any value is accepted and then ignored.
    fields.wMilliseconds = 0;
    if (!validFields(fields, 100, 9999)) return false;
    const std::int64_t days = daysFromCivil(st.wYear, st.wMonth, st.wDay) - kDays1899;
    const double fraction = double(st.wHour * 3600 + st.wMinute * 60 + st.wSecond) / double(kSecondsPerDay);
    // Mirrors the decoding: 1899-12-29 06:00 gives days -1 and fraction 0.25, so -1.25.
    date = days >= 0 ? double(days) + fraction : double(days) - fraction;
    return true;
}

std::optional<DATE> variantTimeOf(int year, int month, int day, int hour, int minute, int second)
{
    for (const int field : {year, month, day, hour, minute, second}) {
        if (field < 0 || field > 0xFFFF) return std::nullopt; // would wrap into a valid field
    }
    // Only the six fields are set. The callee ignores milliseconds and the weekday, and checks
    // every other field's range.
    SYSTEMTIME fields;
    fields.wYear = WORD(year);
    fields.wMonth = WORD(month);
    fields.wDay = WORD(day);
    fields.wHour = WORD(hour);
    fields.wMinute = WORD(minute);
    fields.wSecond = WORD(second);
    DATE date = 0;
    if (!systemTimeToVariantTime(fields, date)) return std::nullopt;
    return date;
}

SYSTEMTIME localTime()
{
    const QDateTime now = QDateTime::currentDateTime();
    const QDate d = now.date();
    const QTime t = now.time();
    SYSTEMTIME st;
    st.wYear = WORD(d.year());
    st.wMonth = WORD(d.month());
    st.wDay = WORD(d.day());
    // Qt numbers Sunday as 7, so % 7 makes it 0, the same numbering as setDate.
    st.wDayOfWeek = WORD(d.dayOfWeek() % 7);
    st.wHour = WORD(t.hour());
    st.wMinute = WORD(t.minute());
    st.wSecond = WORD(t.second());
    st.wMilliseconds = WORD(t.msec());
    return st;
}

} // namespace platform
