/*
 * Checks the store-name helpers against tables of cases. BuildStoreName joins a cleaned location,
 * the locale's short date and time made file-safe, and the start FILETIME as sixteen hex digits.
 * FindInvalidNameChar and SanitizeStoreName judge and clean single names, and CheckLocationName
 * applies the location rule with its error texts. Tests that depend on date text set the default
 * QLocale through DefaultLocale, which puts the previous default back when it leaves scope, so one
 * test's locale does not carry into the next.
 */
#include "savers/disk/writer/store_names.h"

#include "interfaces/vyk_error_codes.h"

#include <gtest/gtest.h>

#include <QLocale>

namespace {

// Scoped override of the process-wide default QLocale, whose date format BuildStoreName's date
// text follows.
class DefaultLocale {
public:
    explicit DefaultLocale(const char* name) { QLocale::setDefault(QLocale(QString::fromLatin1(name))); }
    ~DefaultLocale() { QLocale::setDefault(m_saved); }

private:
    // Default-constructed before the constructor body runs, so it holds the default that was in
    // force before the override.
    QLocale m_saved;
};

// Builds a FILETIME from wall-clock fields through a zeroed SYSTEMTIME, with milliseconds left at
// zero; the conversion's result is not checked.
FILETIME at(int year, int month, int day, int hour, int minute, int second)
{
    SYSTEMTIME time{};
    time.wYear = WORD(year);
    time.wMonth = WORD(month);
    time.wDay = WORD(day);
    time.wHour = WORD(hour);
    time.wMinute = WORD(minute);
    time.wSecond = WORD(second);
    FILETIME fileTime{};
    platform::systemTimeToFileTime(time, fileTime);
    return fileTime;
}

// The first field is the low part and the second the high part; the name prints the high part
// first, which gives the digits 01c2b1d012345678.
constexpr FILETIME kStart{0x12345678, 0x01C2B1D0};

} // namespace

TEST(StoreNames, BuildsLocationDateTextAndHexDigits)
{
    DefaultLocale locale("en_GB");
    // In each name, %1 stands for the date text. The test reads it back from the built name and
    // substitutes it, so the table holds whatever the locale's exact format is.
    struct Case {
        const char* location;
        FILETIME start;
        bool extension;
        const char* name; // empty: no name
    } cases[] = {
        {"Court 1", kStart, true, "Court 1_%1_01c2b1d012345678.wav"},
        {"Court 1", kStart, false, "Court 1_%1_01c2b1d012345678"},
        {"Court_1", kStart, false, "Court-1_%1_01c2b1d012345678"},
        {"  Court\t1 ", kStart, false, "Court-1_%1_01c2b1d012345678"},
        {"abcdefghijklmnopqrstuvwxyz1234", kStart, false, "abcdefghijklmnopqrstuvwxyz12_%1_01c2b1d012345678"},
        {"Caf\u00e9", kStart, false, "Caf-_%1_01c2b1d012345678"},
        {"", kStart, true, ""},
        {"Court 1", FILETIME{0, 0}, true, ""},
        {"Court 1", FILETIME{1, 0}, false, "Court 1_%1_0000000000000001"},
        // Blank only: nothing is left to name the files by.
        {"   ", kStart, true, ""},
    };
    // The cases show the location rules. Spaces inside are kept, while '_' and tab become '-'.
    // Outer blanks are trimmed, and more than 28 characters are cut to 28. A non-ASCII letter
    // becomes '-'. An empty or blank location, or a zero start, gives no name at all. A start of
    // FILETIME{1, 0} gives 0000000000000001.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.location);
        const QString name = BuildStoreName(QString::fromUtf8(c.location), c.start, c.extension);
        if (!*c.name) {
            EXPECT_TRUE(name.isEmpty()) << name.toStdString();
            continue;
        }
        // The date is the second '_'-separated field. Exactly two underscores show that neither
        // the location nor the date text holds one, so the split is unambiguous. The date must
        // also pass the check that refuses underscores.
        const QString date = name.section(QLatin1Char('_'), 1, 1);
        EXPECT_EQ(name, QString::fromUtf8(c.name).arg(date));
        EXPECT_EQ(name.count(QLatin1Char('_')), 2);
        EXPECT_EQ(FindInvalidNameChar(date, true), -1);
    }
}

TEST(StoreNames, DateTextFollowsTheLocaleAndIsSanitised)
{
    struct Case {
        const char* locale;
        FILETIME start;
        const char* date;
    } cases[] = {
        {"en_GB", at(2002, 12, 31, 23, 59, 30), "31-12-02 23-59"},
        {"en_US", at(2002, 12, 31, 23, 59, 30), "12-31-02 11-59"},
        {"en_US", at(2002, 12, 31, 11, 59, 30), "12-31-02 11-59"},
        {"de_DE", at(2002, 12, 31, 23, 59, 30), "31.12.02 23-59"},
    };
    // The locale's '/' and ':' become '-', while the German '.' is kept. en_US shows a 12-hour
    // time with no AM/PM marker, so the evening and the morning time give the same text.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.locale << " " << c.date);
        DefaultLocale locale(c.locale);
        const QString name = BuildStoreName(QStringLiteral("Court 1"), c.start, true);
        EXPECT_EQ(name.section(QLatin1Char('_'), 1, 1), QString::fromLatin1(c.date));
    }
    // The date text alone cannot tell those two starts apart, so the names must still differ
    // through the start's hex digits.
    DefaultLocale locale("en_US");
    EXPECT_NE(BuildStoreName(QStringLiteral("A"), at(2002, 12, 31, 23, 59, 30), false),
              BuildStoreName(QStringLiteral("A"), at(2002, 12, 31, 11, 59, 30), false))
        << "morning and evening differ in their digits";
}

TEST(StoreNames, DateFormTakesNoTimeZone)
{
    // An OLE DATE start must give the same name as the FILETIME of the same wall-clock moment, so
    // the DATE form is read with no time-zone shift.
    DefaultLocale locale("en_GB");
    // 13 December 2026 12:00 as an OLE DATE, and the same as a FILETIME.
    EXPECT_EQ(BuildStoreName(QStringLiteral("A"), DATE(46369.5), true),
              BuildStoreName(QStringLiteral("A"), at(2026, 12, 13, 12, 0, 0), true));
}

TEST(StoreNames, InvalidCharacters)
{
    struct Case {
        const char* text;
        bool refuseUnderscore;
        int index;
    } cases[] = {
        {"Court 1", true, -1},    {"!$`() +,-.=[]^'{}", true, -1},
        {"a_b", true, 1},         {"a_b", false, -1},
        {"a/b", false, 1},        {"a:b", false, 1},
        {"a\tb", false, 1},       {"\xc3\xa9t\xc3\xa9", false, 0},
        {"ab\xc2\xa0", false, 2}, {"", true, -1},
    };
    // FindInvalidNameChar gives the index of the first refused character, or -1. '_' is refused
    // only when refuseUnderscore is set. '/', ':', tab and non-ASCII characters are refused: after
    // UTF-8 decoding, é is at index 0 and the no-break space at index 2. Space and the listed
    // punctuation pass.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(FindInvalidNameChar(QString::fromUtf8(c.text), c.refuseUnderscore), c.index);
    }
    // Trims the outer blanks and turns each refused character, underscore included, into '-': here
    // '_', '/' and é each give '-'.
    EXPECT_EQ(SanitizeStoreName(QStringLiteral("  a_b/c\u00e9 ")), QStringLiteral("a-b-c-"));
}

TEST(StoreNames, LocationRuleForDestinations)
{
    const HRESULT invalid = MakeVykError(FACILITY_VYK_SAVERS, VYK_INVALID_LOCATION_NAME);
    struct Case {
        const char* location;
        HRESULT result;
        const char* stored;
        const char* description;
    } cases[] = {
        {"Court 1", S_OK, "Court 1", ""},
        {"  Court 1 ", S_OK, "Court 1", ""},
        {"   ", S_OK, "", ""},
        {"abcdefghijklmnopqrstuvwxyz12", S_OK, "abcdefghijklmnopqrstuvwxyz12", ""},
        {"abcdefghijklmnopqrstuvwxyz1234", invalid, "",
         "Location name is not valid. It must not be longer than 28 characters."},
        {"Court_1", invalid, "",
         "The character \"_\" is not legal for the Save As location name.  Choose another name."},
        // A name that starts with "." makes hidden files ("." and ".." would too).
        {".", invalid, "", "Location name is not valid. It must not start with \".\"."},
        {" .. ", invalid, "", "Location name is not valid. It must not start with \".\"."},
        {".hidden", invalid, "", "Location name is not valid. It must not start with \".\"."},
        {"Court.1.", S_OK, "Court.1.", ""},
    };
    // The location is trimmed first, and a blank one is accepted as empty. The 28-character limit
    // counts after trimming. A leading '.' is refused even behind blanks, while inner and trailing
    // dots pass.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.location);
        // Seeded so the test shows that a refused location leaves the output as it was, and that a
        // success leaves the description empty.
        QString stored = QStringLiteral("unchanged");
        QString description;
        EXPECT_EQ(
            CheckLocationName(FACILITY_VYK_SAVERS, QString::fromUtf8(c.location), &stored, &description),
            c.result);
        EXPECT_EQ(stored, c.result == S_OK ? QString::fromUtf8(c.stored) : QStringLiteral("unchanged"));
        EXPECT_EQ(description, QString::fromUtf8(c.description));
    }
}
