// The listing parser's conversions: the date words the default patterns collect are read the same in every
// locale; other texts go through the locale-aware conversion; sizes are unsigned 32-bit decimal numbers.
#include "ftp/listing/listing_convert.h"

#include "platform/locale/system_time.h"

#include <QLocale>
#include <gtest/gtest.h>

namespace {

// Builds the expected DATE through the platform's SYSTEMTIME conversion, a separate route from the
// one listingDate takes.
DATE dateOf(int year, int month, int day, int hour = 0, int minute = 0)
{
    SYSTEMTIME time;
    time.wYear = WORD(year);
    time.wMonth = WORD(month);
    time.wDay = WORD(day);
    time.wHour = WORD(hour);
    time.wMinute = WORD(minute);
    DATE date = 0;
    EXPECT_TRUE(platform::systemTimeToVariantTime(time, date));
    return date;
}

struct DateCase {
    const char* text;
    std::optional<DATE> date;
};

// Every case is read with current year 2026, so dates without a year expect 2026. The refused ones
// are impossible dates or times: 30 February, 24:00, minute 60, month 13, and hour 13 or 0 with AM
// or PM. The rest are texts that neither fixed form nor the locale conversion accepts.
std::vector<DateCase> dateCases()
{
    return {
        {"Jan 3 12:00", dateOf(2026, 1, 3, 12, 0)},
        {"dec 14 07:57", dateOf(2026, 12, 14, 7, 57)},
        {"MAR 14 1999", dateOf(1999, 3, 14)},
        {"Feb 29 2000", dateOf(2000, 2, 29)},
        {"03-14-99 10:22AM", dateOf(1999, 3, 14, 10, 22)},
        {"03-14-99 10:22PM", dateOf(1999, 3, 14, 22, 22)},
        {"12-31-29 12:05AM", dateOf(2029, 12, 31, 0, 5)},
        {"01-01-30 12:00pm", dateOf(1930, 1, 1, 12, 0)},
        {"07-04-05 23:59", dateOf(2005, 7, 4, 23, 59)},
        {"07-04-05 11:30 PM", dateOf(2005, 7, 4, 23, 30)},
        {"12-16-2026 05:01PM", dateOf(2026, 12, 16, 17, 1)},
        {"12-16-2026  17:01", dateOf(2026, 12, 16, 17, 1)},
        {"01-02-1999 12:00AM", dateOf(1999, 1, 2, 0, 0)},
        {"02-30-2026 10:00", std::nullopt},
        {"Feb 30 2000", std::nullopt},
        {"Jan 3 24:00", std::nullopt},
        {"Jan 3 12:60", std::nullopt},
        {"13-01-99 10:22AM", std::nullopt},
        {"03-14-99 13:22PM", std::nullopt},
        {"03-14-99 00:22AM", std::nullopt},
        {"drwxr-xr-x 2", std::nullopt},
        {"<DIR>", std::nullopt},
        {"", std::nullopt},
    };
}

// Sets Qt's default locale from the test parameter and restores the saved one afterwards, so each
// run of the forms sees a different locale.
class ListingDate : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        m_saved = QLocale();
        QLocale::setDefault(QLocale(QString::fromLatin1(GetParam())));
    }
    void TearDown() override { QLocale::setDefault(m_saved); }

private:
    QLocale m_saved;
};

TEST_P(ListingDate, ReadsTheListingFormsInEveryLocale)
{
    for (const DateCase& c : dateCases()) {
        const auto date = ftp::listingDate(QString::fromLatin1(c.text), 2026);
        ASSERT_EQ(date.has_value(), c.date.has_value()) << c.text;
        if (date) {
            EXPECT_DOUBLE_EQ(*date, *c.date) << c.text;
        }
    }
}

// The two locales differ in day-month order and in month names.
INSTANTIATE_TEST_SUITE_P(Locales, ListingDate, ::testing::Values("en_US", "de_DE"));

TEST(ListingDate, OtherTextsGoThroughTheLocaleConversion)
{
    // The expectation comes from the same locale conversion, so the test holds in whatever locale
    // it runs.
    Variant value(QStringLiteral("1999-03-14"));
    ASSERT_EQ(value.changeType(VT_DATE), S_OK);
    EXPECT_EQ(ftp::listingDate(QStringLiteral("1999-03-14"), 2026), value.date());
}

TEST(ListingSize, AcceptsUnsignedDecimalsBelowTwoToTheThirtyTwo)
{
    struct Case {
        const char* text;
        std::optional<std::uint32_t> size;
    };
    // The range is 0 to 4294967295. Leading zeros and blanks or tabs around the number are
    // accepted; a sign, comma, hex prefix or inner blank is refused.
    const Case cases[] = {
        {"0", 0u},
        {"512", 512u},
        {" 4096 ", 4096u},
        {"\t17\t", 17u},
        {"000123", 123u},
        {"2147483648", 2147483648u},
        {"4294967295", 4294967295u},
        {"4294967296", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"-1", std::nullopt},
        {"+1", std::nullopt},
        {"<DIR>", std::nullopt},
        {"1 2", std::nullopt},
        {"1,024", std::nullopt},
        {"0x10", std::nullopt},
        {"", std::nullopt},
        {"  ", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ftp::listingSize(QString::fromLatin1(c.text)), c.size) << c.text;
}

TEST(ListingText, LinesThatAreNotUtf8AreWindows1252)
{
    EXPECT_EQ(ftp::listingText(QByteArray("a b.wav")), "a b.wav");
    EXPECT_EQ(ftp::listingText(QByteArray("caf\xC3\xA9.wav")), QString::fromUtf8("caf\xC3\xA9.wav"));
    // E9 and 80 are not valid UTF-8, so the whole line is read as Windows-1252, where they are the
    // two characters the expected UTF-8 bytes spell.
    EXPECT_EQ(ftp::listingText(QByteArray("caf\xE9 \x80.wav")),
              QString::fromUtf8("caf\xC3\xA9 \xE2\x82\xAC.wav"));
}

} // namespace
