#include "frame/links/link_dates.h"
#include "testing/day.h"

#include <QLocale>
#include <gtest/gtest.h>

#include <optional>

namespace {

// Sets the user's locale for one scope.
class DefaultLocale {
public:
    explicit DefaultLocale(const char* name) { QLocale::setDefault(QLocale(QString::fromLatin1(name))); }
    ~DefaultLocale() { QLocale::setDefault(m_saved); }

private:
    QLocale m_saved;
};

TEST(LinkDatesTest, DaysAreWrittenWithEnglishMonthsWhateverTheLocale)
{
    const DefaultLocale german("de_DE");
    const char* expected[] = {"05-Jan-2002", "05-Feb-2002", "05-Mar-2002", "05-Apr-2002",
                              "05-May-2002", "05-Jun-2002", "05-Jul-2002", "05-Aug-2002",
                              "05-Sep-2002", "05-Oct-2002", "05-Nov-2002", "05-Dec-2002"};
    for (int month = 1; month <= 12; ++month)
        EXPECT_EQ(FormatLinkDate(Day(2002, month, 5, 13, 45)), QLatin1String(expected[month - 1]));
    EXPECT_EQ(FormatLinkDate(Day(1999, 12, 31)), u"31-Dec-1999"_qs);
}

TEST(LinkDatesTest, TimesAreWrittenAsTheTimeOfDayOnly)
{
    EXPECT_EQ(FormatLinkTime(Day(1899, 12, 30, 10, 15, 30)), u"10:15:30"_qs);
    EXPECT_EQ(FormatLinkTime(Day(2002, 3, 5, 23, 5, 9)), u"23:05:09"_qs);
    EXPECT_EQ(FormatLinkTime(Day(2002, 3, 5)), u"00:00:00"_qs);
}

struct ReadCase {
    const char* name;
    const char* locale;
    QString text;
    std::optional<DATE> expected;
};

TEST(LinkDatesTest, ReadsTheFixedFormsFirstThenTheUserLocale)
{
    const ReadCase cases[] = {
        {"an English day", "en_US", u"05-Mar-2002"_qs, Day(2002, 3, 5)},
        {"month abbreviations in any case", "en_US", u"5-mAR-2002"_qs, Day(2002, 3, 5)},
        {"a German locale reads an English day", "de_DE", u"24-Dec-2002"_qs, Day(2002, 12, 24)},
        {"a German locale reads English May and October", "de_DE", u"01-May-2003"_qs, Day(2003, 5, 1)},
        {"the locale's own short date still reads", "de_DE", u"24.12.2002"_qs, Day(2002, 12, 24)},
        {"a time alone is a time of day", "en_US", u"10:15:30"_qs, Day(1899, 12, 30, 10, 15, 30)},
        {"a time alone under a German locale", "de_DE", u"10:15:30"_qs, Day(1899, 12, 30, 10, 15, 30)},
        {"a month foreign to the locale and to English", "en_US", u"24-Dez-2002"_qs, std::nullopt},
        {"a day the month does not have", "en_US", u"31-Feb-2002"_qs, std::nullopt},
        {"text after a blank is cut once", "en_US", u"05-Mar-2002 and more"_qs, Day(2002, 3, 5)},
        {"a blank at the end", "en_US", u"05-Mar-2002 "_qs, Day(2002, 3, 5)},
        {"blanks before a day", "en_US", u"  5-Mar-2002"_qs, Day(2002, 3, 5)},
        {"blanks around a time", "de_DE", u" 10:15:30 "_qs, Day(1899, 12, 30, 10, 15, 30)},
        {"a letter that folds to English is no month", "en_US", u"05-\u017Fep-2002"_qs, std::nullopt},
        {"nothing readable", "en_US", u"soon"_qs, std::nullopt},
        {"empty", "en_US", u""_qs, std::nullopt},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        const DefaultLocale locale(c.locale);
        const auto date = ReadLinkDate(c.text);
        EXPECT_EQ(date.has_value(), c.expected.has_value());
        if (date && c.expected) {
            EXPECT_DOUBLE_EQ(*date, *c.expected);
        }
    }
}

TEST(LinkDatesTest, TimeOfDayReadsBelowOne)
{
    const auto date = ReadLinkDate(u"10:15:30"_qs);
    ASSERT_TRUE(date);
    EXPECT_NEAR(*date, 0.4274305555, 1e-9);
}

} // namespace
