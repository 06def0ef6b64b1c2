/*
 * Checks that localeInfo answers follow the Qt default locale for en_US and de_DE, and how
 * pictureFromQtFormat rewrites Qt formats into pictures. The default locale is process-wide, so
 * the first test changes it only through DefaultLocale, which puts the earlier one back when the
 * loop moves on.
 */
#include "platform/locale/locale_info.h"

#include <gtest/gtest.h>

using platform::localeInfo;

namespace {

// Sets the process-wide Qt default locale for its own lifetime only.
class DefaultLocale {
public:
    explicit DefaultLocale(const char* name) { QLocale::setDefault(QLocale(QString::fromLatin1(name))); }
    ~DefaultLocale() { QLocale::setDefault(m_saved); }

private:
    // Members are built before the constructor body runs, so this default-constructed QLocale
    // copies the default in force before setDefault replaces it.
    QLocale m_saved;
};

} // namespace

TEST(LocaleInfo, ItemsFollowTheDefaultLocale)
{
    struct Row {
        LCTYPE type;
        const char* enUS;
        const char* deDE;
    };
    // A null cell skips that item for that locale. Day names start at Monday, so LOCALE_SDAYNAME1
    // + 6 is Sunday; the last row expects an empty string in both locales.
    const Row rows[] = {
        {LOCALE_SSHORTDATE, "M/d/yyyy", "dd.MM.yyyy"},
        {LOCALE_SLONGDATE, "dddd, MMMM d, yyyy", "dddd, d. MMMM yyyy"},
        {LOCALE_STIMEFORMAT, "h:mm:ss tt", "HH:mm:ss"},
        {LOCALE_SSHORTTIME, "h:mm tt", "HH:mm"},
        {LOCALE_SDATE, "/", "."},
        {LOCALE_STIME, ":", ":"},
        {LOCALE_ITIME, "0", "1"},
        {LOCALE_SDECIMAL, ".", ","},
        {LOCALE_S1159, "AM", nullptr},
        {LOCALE_S2359, "PM", nullptr},
        {LOCALE_SDAYNAME1, "Monday", "Montag"},
        {LOCALE_SDAYNAME1 + 6, "Sunday", "Sonntag"},
        {LOCALE_SABBREVDAYNAME1 + 2, "Wed", nullptr},
        {LOCALE_SMONTHNAME1, "January", "Januar"},
        {LOCALE_SMONTHNAME1 + 11, "December", "Dezember"},
        {LOCALE_SABBREVMONTHNAME1 + 2, "Mar", nullptr},
        {LOCALE_IFIRSTDAYOFWEEK, "6", "0"},
        {0x7777, "", ""},
    };
    for (const char* locale : {"en_US", "de_DE"}) {
        DefaultLocale chosen(locale);
        for (const Row& row : rows) {
            const char* expected = QByteArray(locale) == "en_US" ? row.enUS : row.deDE;
            if (expected) {
                EXPECT_EQ(localeInfo(row.type), QString::fromUtf8(expected))
                    << locale << " item " << row.type;
            }
        }
    }
}

// Per the rows, AP and ap become tt, a lone t and the zzz milliseconds are dropped, h without an
// AM/PM marker becomes H, yy widens only with expandYear, and quoted text is copied as it stands.
TEST(LocaleInfo, QtFormatsBecomePictures)
{
    const struct {
        const char* qt;
        bool expandYear;
        const char* picture;
    } rows[] = {
        {"h:mm:ss AP t", false, "h:mm:ss tt"},
        {"HH:mm:ss t", false, "HH:mm:ss"},
        {"h:mm:ss", false, "H:mm:ss"},
        {"hh:mm:ss.zzz ap", false, "hh:mm:ss tt"},
        {"dd.MM.yy", true, "dd.MM.yyyy"},
        {"dd.MM.yy", false, "dd.MM.yy"},
        {"yyyy-MM-dd", true, "yyyy-MM-dd"},
        {"d 'de' MMMM 'o''clock' h", false, "d 'de' MMMM 'o''clock' H"},
        {"", false, ""},
    };
    for (const auto& row : rows)
        EXPECT_EQ(platform::pictureFromQtFormat(QString::fromUtf8(row.qt), row.expandYear),
                  QString::fromUtf8(row.picture))
            << row.qt;
}
