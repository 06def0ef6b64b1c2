/*
 * Checks the three time classes: unsigned comparison and carrying arithmetic of CVykFileTime, its
 * conversions with their zero fallbacks, how CVykFileTimeSpan builds values from parts with 32-bit
 * wrapping and clamping, its parts and pictures, and the status of CVykDateTime.
 */
#include "shared/time/vyk_date_time.h"

#include <gtest/gtest.h>

namespace {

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

TEST(VykFileTime, ComparesAsUnsignedAndAddsWithCarry)
{
    // With the top bit set the value compares above 0x7FFF…, so the comparison is unsigned.
    const CVykFileTime high(0x8000000000000000ull);
    const CVykFileTime low(0x7FFFFFFFFFFFFFFFull);
    EXPECT_TRUE(high > low);
    EXPECT_TRUE(low < high);
    EXPECT_TRUE(high > &static_cast<const FILETIME&>(low));
    EXPECT_TRUE(high >= &static_cast<const FILETIME&>(high));
    // A null pointer makes the pointer comparisons false.
    EXPECT_FALSE(high < static_cast<const FILETIME*>(nullptr));

    CVykFileTime t(0x00000001FFFFFFFFull);
    // Adding 1 to the low half carries into the high half: 0x1FFFFFFFF + 1 = 0x200000000.
    t.Add(1, 0);
    EXPECT_EQ(t.GetValue(), 0x0000000200000000ull);
    t.Subtract(1, 0);
    EXPECT_EQ(t.GetValue(), 0x00000001FFFFFFFFull);
    t += FILETIME::fromValue(0x100000001ull);
    EXPECT_EQ(t.GetValue(), 0x0000000300000000ull);

    const CVykFileTime a(1000);
    const CVykFileTime b(250);
    EXPECT_EQ((a - b).GetValue(), 750);
    // The unsigned difference read as signed gives a negative span when the left side is earlier.
    EXPECT_EQ((b - a).GetValue(), -750);
    EXPECT_EQ((b + CVykFileTimeSpan(750)).GetValue(), 1000u);
    t.Clear();
    EXPECT_EQ(t.GetValue(), 0u);
}

TEST(VykFileTime, ConvertsToAndFromDatesInWholeSeconds)
{
    CVykFileTime t;
    t.FromSystemTime(st(2026, 12, 13, 10, 0, 1, 500));
    EXPECT_EQ(t.GetSystemTime(), (SYSTEMTIME{2026, 12, 0, 13, 10, 0, 1, 500}));
    const DATE date = t.ToDate();
    // DATE keeps whole seconds, so the 500 ms are lost.
    EXPECT_DOUBLE_EQ(date, 46369.0 + (10 * 3600 + 1) / 86400.0);
    CVykFileTime back;
    back.FromDate(date);
    // Going back comes up short by 500 ms, which is 5,000,000 ticks.
    EXPECT_EQ(back.GetValue(), t.GetValue() - 5000000);

    // Values that do not convert.
    const CVykFileTime tooLarge(0x8000000000000000ull);
    // Each failed conversion gives zero: a DATE of 0.0, an all-zero SYSTEMTIME, or a CVykDateTime
    // with value 0 and status invalid.
    EXPECT_EQ(tooLarge.ToDate(), 0.0);
    EXPECT_EQ(tooLarge.GetSystemTime(), SYSTEMTIME{});
    back.FromDate(-700000.0);
    EXPECT_EQ(back.GetValue(), 0u);
    EXPECT_EQ(CVykDateTime(static_cast<const FILETIME&>(tooLarge)).GetStatus(), CVykDateTime::invalid);
    EXPECT_EQ(CVykDateTime(static_cast<const FILETIME&>(tooLarge)).m_dt, 0.0);
    const CVykDateTime valid(static_cast<const FILETIME&>(t));
    EXPECT_EQ(valid.GetStatus(), CVykDateTime::valid);
    EXPECT_DOUBLE_EQ(valid.m_dt, date);

    CVykFileTime now;
    now.GetCurrentLocal();
    // Only checks that the current local time lies above a fixed count.
    EXPECT_GT(now.GetValue(), CVykFileTime(0x01DD000000000000ull).GetValue());
}

TEST(VykFileTimeSpan, ConstructionFromParts)
{
    // 2 s + 250 ms is 2250 ms, or 22,500,000 ticks. 1000 ms + (−1) wraps to 999 in 32 bits.
    // 4,294,968 × 1000 wraps to 704. 30 days is 2,592,000,000 ms, above INT_MAX, so the total is
    // clamped.
    const struct {
        CVykFileTimeSpan span;
        LONGLONG value;
        LONG totalMs;
    } rows[] = {
        {CVykFileTimeSpan(0, -500), -5000000, -500},
        {CVykFileTimeSpan(2, 250), 22500000, 2250},
        {CVykFileTimeSpan(1, 2, 0, 0, 0), 936000000000, 93600000},
        {CVykFileTimeSpan(0, 0, 0, 1, -1), 9990000, 999},
        // The sum of seconds and milliseconds is an unsigned 32-bit number.
        {CVykFileTimeSpan(4294968, 0), LONGLONG(std::uint32_t(4294968000u)) * 10000, 704},
        {CVykFileTimeSpan(30, 0, 0, 0, 0), 25920000000000, 2147483647},
        {CVykFileTimeSpan(2147483648LL * 10000), 2147483648LL * 10000, 2147483647},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(row.span.GetValue(), row.value);
        EXPECT_EQ(row.span.GetTotalMilliseconds(), row.totalMs) << row.value;
    }
}

TEST(VykFileTimeSpan, PartsAndPictures)
{
    const CVykFileTimeSpan span(1, 2, 0, 0, 0);
    LONG days;
    int hours, minutes, seconds, ms;
    span.GetParts(days, hours, minutes, seconds, ms);
    EXPECT_EQ(days, 1);
    EXPECT_EQ(hours, 2);
    EXPECT_EQ(minutes + seconds + ms, 0);
    // %H pads to two digits, while %D does not pad.
    EXPECT_EQ(span.FormatString("%D days %H:%M"), "1 days 02:00");

    const CVykFileTimeSpan exact(400, 23, 59, 58, 7);
    exact.GetParts(days, hours, minutes, seconds, ms);
    EXPECT_EQ(days, 400);
    // %X is not padded, "%%" gives "%", "%q" gives "q", and a lone % at the end is kept.
    EXPECT_EQ(exact.FormatString("%D/%H/%M/%S/%X %% %q%"), "400/23/59/58/7 % q%");

    // A negative span gives zero for every part.
    CVykFileTimeSpan(0, -1).GetParts(days, hours, minutes, seconds, ms);
    EXPECT_EQ(days + hours + minutes + seconds + ms, 0);

    // The text is cut to the buffer and always terminated.
    char16_t buffer[6];
    std::fill(std::begin(buffer), std::end(buffer), u'x');
    // A size of 4 keeps 3 characters and puts the terminator at index 3, leaving index 4
    // untouched.
    EXPECT_EQ(span.Format("%D days", buffer, 4), 3);
    EXPECT_EQ(QString::fromUtf16(buffer), "1 d");
    EXPECT_EQ(buffer[4], u'x');
    // A size of 0 writes nothing and returns 0.
    EXPECT_EQ(span.Format("%D", buffer, 0), 0);
    // The 261-character buffer inside FormatString holds at most 260 characters.
    EXPECT_EQ(span.FormatString(QString(300, u'a')).size(), 260);
}

TEST(VykDateTime, StatusFollowsConversion)
{
    CVykDateTime t(st(2026, 12, 13, 12));
    EXPECT_EQ(t.GetStatus(), CVykDateTime::valid);
    EXPECT_DOUBLE_EQ(DATE(t), 46369.5);
    SYSTEMTIME back;
    ASSERT_TRUE(t.GetAsSystemTime(back));
    EXPECT_EQ(back.wHour, 12);
    // February 30 does not convert, so the status becomes invalid.
    t = st(2026, 2, 30);
    EXPECT_EQ(t.GetStatus(), CVykDateTime::invalid);
    EXPECT_FALSE(t.GetAsSystemTime(back));
    // Assigning a DATE always sets the status to valid.
    t = 1.25;
    EXPECT_EQ(t.GetStatus(), CVykDateTime::valid);
}
