/*
 * Checks SYSTEMTIME, FILETIME and DATE against fixed instants, DATE rounding to whole seconds, the
 * range of each conversion and variantTimeOf's checks on int fields. Each instant is converted
 * both ways, so one row tests an encoder and its decoder against the same numbers.
 */
#include "platform/locale/system_time.h"

#include <gtest/gtest.h>
#include <limits>

using namespace platform;

namespace {

// Each int is cast to WORD, and the day of the week stays 0 because conversion to FILETIME or DATE
// does not read it.
SYSTEMTIME st(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0)
{
    SYSTEMTIME t;
    t.wYear = WORD(y);
    t.wMonth = WORD(mo);
    t.wDay = WORD(d);
    t.wHour = WORD(h);
    t.wMinute = WORD(mi);
    t.wSecond = WORD(s);
    t.wMilliseconds = WORD(ms);
    return t;
}

} // namespace

// The rows agree with each other: 1601-01-01 is FILETIME 0 and DATE -109205, so DATE 0 lies 109205
// × 86400 × 10^7 = 94353120000000000 hundred-nanosecond units later. DATE 61 = 1 + 31 + 28 + 1
// days puts 1900-03-01 after a 28-day February.
TEST(SystemTime, KnownInstantsInAllThreeForms)
{
    const struct {
        SYSTEMTIME time;
        WORD dayOfWeek;
        std::uint64_t fileTime;
        DATE date;
    } rows[] = {
        {st(1601, 1, 1), 1, 0, -109205.0},
        {st(1899, 12, 30), 6, 94353120000000000ull, 0.0},
        {st(1899, 12, 29, 6), 5, 94352472000000000ull, -1.25},
        {st(1900, 3, 1), 4, 94405824000000000ull, 61.0},
        {st(2000, 2, 29, 12), 2, 125962992000000000ull, 36585.5},
        {st(2026, 12, 13, 10, 0, 0), 0, 134416296000000000ull, 46369 + 10.0 / 24},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.time.wYear);
        FILETIME ft;
        ASSERT_TRUE(systemTimeToFileTime(row.time, ft));
        EXPECT_EQ(ft.value(), row.fileTime);
        SYSTEMTIME back;
        ASSERT_TRUE(fileTimeToSystemTime(ft, back));
        SYSTEMTIME expected = row.time;
        // Only the conversions back fill in the day of the week, so the expected value takes it
        // from the row.
        expected.wDayOfWeek = row.dayOfWeek;
        EXPECT_EQ(back, expected);

        DATE date = -1;
        ASSERT_TRUE(systemTimeToVariantTime(row.time, date));
        EXPECT_DOUBLE_EQ(date, row.date);
        ASSERT_TRUE(variantTimeToSystemTime(date, back));
        EXPECT_EQ(back, expected);
    }
}

TEST(SystemTime, DatesCarryWholeSecondsRoundedToTheNearest)
{
    DATE date = 0;
    // The 999 milliseconds are not read, so the DATE holds 10:00:01 exactly.
    ASSERT_TRUE(systemTimeToVariantTime(st(2026, 12, 13, 10, 0, 1, 999), date));
    SYSTEMTIME back;
    ASSERT_TRUE(variantTimeToSystemTime(date, back));
    EXPECT_EQ(back.wSecond, 1);
    EXPECT_EQ(back.wMilliseconds, 0);

    // Just before midnight rounds into the next day.
    ASSERT_TRUE(variantTimeToSystemTime(46369.0 + 86399.7 / 86400.0, back));
    // 86399.7 seconds rounds to 86400, giving 2026-12-14 00:00; the braced order is year, month,
    // day of week, day, so 1 is the day of week.
    EXPECT_EQ(back, (SYSTEMTIME{2026, 12, 1, 14, 0, 0, 0, 0}));
    // Day -1 is 1899-12-29 and its fraction is added to the time of day, so this rounds up to
    // 1899-12-30 00:00, a Saturday.
    ASSERT_TRUE(variantTimeToSystemTime(-1.0 - 86399.7 / 86400.0, back));
    EXPECT_EQ(back, (SYSTEMTIME{1899, 12, 6, 30, 0, 0, 0, 0}));
}

TEST(SystemTime, OutOfRangeValuesFail)
{
    SYSTEMTIME out;
    FILETIME ft;
    DATE date;
    EXPECT_FALSE(fileTimeToSystemTime(FILETIME::fromValue(0x8000000000000000ull), out));
    EXPECT_TRUE(fileTimeToSystemTime(FILETIME::fromValue(0x7FFFFFFFFFFFFFFFull), out));
    // The largest value below 2^63 still converts, landing in year 30828.
    EXPECT_EQ(out.wYear, 30828);
    EXPECT_FALSE(variantTimeToSystemTime(2958466.0, out));
    EXPECT_FALSE(variantTimeToSystemTime(-657435.0, out));
    EXPECT_FALSE(variantTimeToSystemTime(std::numeric_limits<double>::quiet_NaN(), out));
    // One day after the failing -657435, this converts to year 100.
    EXPECT_TRUE(variantTimeToSystemTime(-657434.0, out));
    EXPECT_EQ(out.wYear, 100);

    // Each entry breaks one field: a year before 1601, February 29 in the common year 2026, month
    // 13, day 0, hour 24, minute 60, second 60, 1000 milliseconds.
    const SYSTEMTIME bad[] = {
        st(1600, 12, 31),   st(2026, 2, 29),       st(2026, 13, 1),          st(2026, 1, 0),
        st(2026, 1, 1, 24), st(2026, 1, 1, 0, 60), st(2026, 1, 1, 0, 0, 60), st(2026, 1, 1, 0, 0, 0, 1000)};
    for (const SYSTEMTIME& t : bad)
        EXPECT_FALSE(systemTimeToFileTime(t, ft)) << t.wYear << "-" << t.wMonth << "-" << t.wDay;
    EXPECT_FALSE(systemTimeToVariantTime(st(99, 12, 31), date));
    EXPECT_FALSE(systemTimeToVariantTime(st(10000, 1, 1), date));
    // DATE reaches back to year 100, so this date, rejected for FILETIME above, converts.
    EXPECT_TRUE(systemTimeToVariantTime(st(1600, 12, 31), date));
}

// Fields given as numbers read from text: out of range, they have no DATE, even where a 16-bit field would
// wrap into a valid one.
TEST(SystemTime, VariantTimeOfFields)
{
    DATE date = 0;
    ASSERT_TRUE(systemTimeToVariantTime(st(2026, 12, 13, 10, 0, 1), date));
    EXPECT_EQ(variantTimeOf(2026, 12, 13, 10, 0, 1), date);
    ASSERT_TRUE(systemTimeToVariantTime(st(2024, 2, 29), date));
    EXPECT_EQ(variantTimeOf(2024, 2, 29), date);
    struct Case {
        int year, month, day, hour, minute, second;
    };
    // As a WORD, month 65537 would wrap to 1 and hour -65536 to 0; variantTimeOf takes ints and
    // rejects them.
    const Case bad[] = {{2026, 2, 29, 0, 0, 0},    {2026, 13, 1, 0, 0, 0},    {2026, 1, 0, 0, 0, 0},
                        {2026, 1, 1, 24, 0, 0},    {2026, 1, 1, 0, 60, 0},    {2026, 1, 1, 0, 0, 60},
                        {99, 12, 31, 0, 0, 0},     {2026, 65537, 1, 0, 0, 0}, {2026, -1, 1, 0, 0, 0},
                        {2026, 1, 1, -65536, 0, 0}};
    for (const Case& c : bad)
        EXPECT_FALSE(variantTimeOf(c.year, c.month, c.day, c.hour, c.minute, c.second))
            << c.year << "-" << c.month << "-" << c.day << " " << c.hour << ":" << c.minute << ":"
            << c.second;
}

TEST(SystemTime, LocalTimeIsAValidInstant)
{
    const SYSTEMTIME now = localTime();
    FILETIME ft;
    EXPECT_TRUE(systemTimeToFileTime(now, ft));
    // Converting succeeds only with every field in range; the year bound also rejects a
    // zero-filled result.
    EXPECT_GE(now.wYear, 2024);
}
