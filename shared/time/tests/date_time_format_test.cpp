/*
 * Checks the date and time texts under fixed default locales: every style in two locales, numeric
 * cuts in a day-first locale, the zero-time fallback for values that fail to convert, the room
 * limit of FormatTimeFields, day and month names, and the token splitter.
 */
#include "shared/time/date_time_format.h"
#include "shared/time/vyk_date_time.h"

#include <QLocale>
#include <gtest/gtest.h>

namespace {

// m_saved is built as a default QLocale before the constructor body runs, so it holds the previous
// default, which the destructor puts back at the end of the scope.
class DefaultLocale {
public:
    explicit DefaultLocale(const char* name) { QLocale::setDefault(QLocale(QString::fromLatin1(name))); }
    ~DefaultLocale() { QLocale::setDefault(m_saved); }

private:
    QLocale m_saved;
};

// The day of the week starts at 0 and is only set by the round trip through FILETIME, which the
// long-date rows need.
SYSTEMTIME at(int y, int mo, int d, int h, int mi, int s)
{
    FILETIME ft;
    SYSTEMTIME t{WORD(y), WORD(mo), 0, WORD(d), WORD(h), WORD(mi), WORD(s), 0};
    platform::systemTimeToFileTime(t, ft);
    platform::fileTimeToSystemTime(ft, t); // fills the day of the week
    return t;
}

} // namespace

TEST(DateTimeFormat, StylesUnderTwoLocales)
{
    const SYSTEMTIME afternoon = at(2026, 12, 13, 14, 5, 9);
    // Day 2 adds 24 hours to the duration, so 03:04:05 shows as 27:04:05.
    const SYSTEMTIME duration = at(1601, 1, 2, 3, 4, 5);
    // Style 9 checks that an unknown style gives empty text. The 0:30 and 12:30 clock rows check
    // that a 12-hour picture shows 12 for hour 0 and marks noon as PM.
    const struct {
        int style;
        SYSTEMTIME time;
        const char* enUS;
        const char* deDE;
    } rows[] = {
        {VYK_TIME, afternoon, "2:05:09 PM", "14:05:09"},
        {VYK_TIME_NO_SECONDS, afternoon, "2:05 PM", "14:05"},
        {VYK_LONG_DATE, afternoon, "Sunday, December 13, 2026", "Sonntag, 13. Dezember 2026"},
        {VYK_SHORT_DATE, afternoon, "12/13/2026", "13.12.2026"},
        {VYK_DURATION, duration, "27:04:05", "27:04:05"},
        {VYK_LONG_DATE_TIME, afternoon, "Sunday, December 13, 2026 2:05:09 PM",
         "Sonntag, 13. Dezember 2026 14:05:09"},
        {VYK_SHORT_DATE_TIME, afternoon, "12/13/2026 2:05 PM", "13.12.2026 14:05"},
        {VYK_NUMERIC_DATE_TIME, afternoon, "12/13/26 2:05", "13.12.26 14:05"},
        {VYK_CLOCK, afternoon, "' 2:05:09", " 14:05:09"},
        {VYK_CLOCK, at(2026, 12, 13, 0, 30, 0), " 12:30:00", " 00:30:00"},
        {VYK_CLOCK, at(2026, 12, 13, 12, 30, 0), "'12:30:00", " 12:30:00"},
        {VYK_SHORT_DATE, at(2000, 1, 2, 0, 0, 0), "1/2/2000", "02.01.2000"},
        {9, afternoon, "", ""},
    };
    for (const char* name : {"en_US", "de_DE"}) {
        // The guard lives for one pass, so each locale is set and then undone before the next.
        DefaultLocale locale(name);
        const bool english = QByteArray(name) == "en_US";
        for (const auto& row : rows)
            EXPECT_EQ(FormatSystemTime(row.time, row.style), QString::fromUtf8(english ? row.enUS : row.deDE))
                << name << " style " << row.style;
    }
}

TEST(DateTimeFormat, NumericDateTimeWithADayFirstLocale)
{
    // Short date dd/MM/yyyy and time HH:mm:ss.
    DefaultLocale locale("en_GB");
    // The date, the blank and HH:mm fill exactly 14 characters, and a length of 8 keeps only the
    // date.
    EXPECT_EQ(FormatNumericDateTime(at(2000, 1, 2, 3, 4, 5), 14), "02/01/00 03:04");
    EXPECT_EQ(FormatNumericDateTime(at(2000, 1, 2, 3, 4, 5), 8), "02/01/00");
    // A maxLength of 20 is above the 14-character text, so nothing is cut; this overload converts
    // the FILETIME first.
    EXPECT_EQ(FormatNumericDateTime(FILETIME::fromValue(125911584000000000ull + 1), 20), "01/01/00 00:00");
}

TEST(DateTimeFormat, DatesAndFileTimesThatDoNotConvertGiveAZeroTime)
{
    DefaultLocale locale("en_US");
    // 1e9 does not convert, so month, day and year are all 0.
    EXPECT_EQ(FormatDateTime(1e9, VYK_SHORT_DATE), "0/0/0");
    // A FILETIME with the top bit set does not convert, so the hour is 0 and shows as 12 AM.
    EXPECT_EQ(FormatFileTime(FILETIME::fromValue(0x8000000000000000ull), VYK_TIME), "12:00:00 AM");
    EXPECT_EQ(FormatDateTime(46369.5, VYK_TIME), "12:00:00 PM");
    CVykFileTime noon;
    // Half a day goes through CVykFileTime and still formats as noon.
    noon.FromDate(46369.5);
    EXPECT_EQ(FormatFileTime(noon, VYK_SHORT_DATE_TIME), "12/13/2026 12:00 PM");
}

TEST(DateTimeFormat, TimeFieldsStopAtTheirRoom)
{
    DefaultLocale locale("en_US");
    QString fields;
    // "h:mm:ss" at 9:08:07 gives " 9", "08" and "07", and the hour sets AM.
    EXPECT_EQ(FormatTimeFields(at(2026, 1, 1, 9, 8, 7), fields, 6), VYK_CLOCK_AM);
    EXPECT_EQ(fields, " 90807");
    EXPECT_EQ(FormatTimeFields(at(2026, 1, 1, 21, 8, 7), fields, 5), VYK_CLOCK_PM);
    EXPECT_EQ(fields, " 908");
    // No field fits in one character, yet the h token still sets PM.
    EXPECT_EQ(FormatTimeFields(at(2026, 1, 1, 21, 8, 7), fields, 1), VYK_CLOCK_PM);
    EXPECT_EQ(fields, "");
    // This nested guard restores en_US first, and the outer guard then restores the previous
    // default.
    DefaultLocale german("de_DE");
    // HH gives a zero-padded 24-hour field and no AM/PM result.
    EXPECT_EQ(FormatTimeFields(at(2026, 1, 1, 21, 8, 7), fields, 6), VYK_CLOCK_24_HOUR);
    EXPECT_EQ(fields, "210807");
}

TEST(DateTimeFormat, NamesAndNumbers)
{
    DefaultLocale locale("de_DE");
    QString name;
    EXPECT_TRUE(DayName(1, true, name));
    EXPECT_EQ(name, "Sonntag");
    EXPECT_TRUE(DayName(2, true, name));
    EXPECT_EQ(name, "Montag");
    EXPECT_TRUE(MonthName(3, true, name));
    EXPECT_EQ(name, "März");
    EXPECT_FALSE(DayName(0, true, name));
    EXPECT_FALSE(DayName(8, false, name));
    EXPECT_FALSE(MonthName(13, false, name));
    EXPECT_EQ(FormatNumber(5, true), "05");
    EXPECT_EQ(FormatNumber(5, false), "5");
    // Two-digit padding never cuts a longer number.
    EXPECT_EQ(FormatNumber(123, true), "123");
}

TEST(DateTimeFormat, PictureTokens)
{
    // The rows cover a run ending at a new character, a lone separator, a doubled quote inside a
    // literal, an unclosed literal, an empty literal and an empty picture.
    const struct {
        const char* picture;
        const char* token;
        const char* rest;
    } rows[] = {
        {"dd.MM.yyyy", "dd", ".MM.yyyy"}, {".MM", ".", "MM"}, {"'o''clock' h", "'o'clock", " h"},
        {"'unclosed", "'unclosed", ""},   {"''", "'", ""},    {"", "", ""},
    };
    for (const auto& row : rows) {
        QString picture = QString::fromUtf8(row.picture);
        EXPECT_EQ(NextPictureToken(picture), QString::fromUtf8(row.token)) << row.picture;
        EXPECT_EQ(picture, QString::fromUtf8(row.rest)) << row.picture;
    }
}
