/*
 * Turns listing bytes into text, date words into a DATE and the size word into an unsigned 32-bit
 * value. listingDate tries two anchored forms in order, the Unix month-name form and then the DOS
 * numeric form. Only when neither form fits does it fall back to the locale conversion of Variant.
 * A form that fits but gives an impossible date is refused outright rather than handed on.
 * listingSize checks the digits itself, so a sign, separator or inner blank is refused.
 */
#include "ftp/listing/listing_convert.h"

#include "platform/locale/system_time.h"
#include "platform/locale/windows_1252.h"

#include <QRegularExpression>

namespace ftp {

namespace {

constexpr const char* kEnglishMonths[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                          "jul", "aug", "sep", "oct", "nov", "dec"};

// Gives 1 to 12 for an English three-letter month in any case, for example "MAR" gives 3, and 0
// for any other word.
int monthOfName(const QString& name)
{
    for (int month = 1; month <= 12; ++month) {
        if (name.compare(QLatin1String(kEnglishMonths[month - 1]), Qt::CaseInsensitive) == 0) return month;
    }
    return 0;
}

// "Mon D HH:MM" and "Mon D YYYY".
std::optional<DATE> readUnixDate(const QString& text, int currentYear, bool& matched)
{
    // Groups 3 and 4 hold a time and group 5 holds a year, and only one of the two branches is
    // ever captured. "Jan 3 12:00" takes its year from currentYear, while "Mar 14 1999" brings its
    // own year.
    static const QRegularExpression form(
        QStringLiteral("^([A-Za-z]{3}) +(\\d{1,2}) +(?:(\\d{1,2}):(\\d{2})|(\\d{4}))$"));
    const auto match = form.match(text);
    matched = match.hasMatch();
    if (!matched) return std::nullopt;
    const int month = monthOfName(match.captured(1));
    // A three-letter word that is no month fits the pattern, so matched is cleared here to let the
    // DOS form and the locale conversion still try the text.
    if (month == 0) {
        matched = false;
        return std::nullopt;
    }
    const int day = match.captured(2).toInt();
    if (match.hasCaptured(5)) return platform::variantTimeOf(match.captured(5).toInt(), month, day, 0, 0, 0);
    return platform::variantTimeOf(currentYear, month, day, match.captured(3).toInt(),
                                   match.captured(4).toInt(), 0);
}

// "MM-DD-YY HH:MM" or "MM-DD-YYYY HH:MM", with an optional AM or PM attached to the time or after a blank.
std::optional<DATE> readDosDate(const QString& text, bool& matched)
{
    static const QRegularExpression form(
        QStringLiteral("^(\\d{2})-(\\d{2})-(\\d{2}|\\d{4}) +(\\d{1,2}):(\\d{2}) *([AaPp][Mm])?$"));
    const auto match = form.match(text);
    matched = match.hasMatch();
    if (!matched) return std::nullopt;
    int year = match.captured(3).toInt();
    // Two-digit years are windowed: "29" gives 2029, "30" gives 1930 and "99" gives 1999.
    if (match.capturedLength(3) == 2) year += year < 30 ? 2000 : 1900;
    int hour = match.captured(4).toInt();
    if (match.hasCaptured(6)) {
        // With AM or PM the hour must be 1 to 12, so "13:22PM" and "00:22AM" are refused. Because
        // matched stays true, no later conversion is tried.
        if (hour < 1 || hour > 12) return std::nullopt;
        const bool pm = match.captured(6).front().toUpper() == QLatin1Char('P');
        // "12:05AM" gives 12 % 12 + 0 = 0, "12:00pm" gives 0 + 12 = 12, and "10:22PM" gives 10 +
        // 12 = 22.
        hour = hour % 12 + (pm ? 12 : 0);
    }
    return platform::variantTimeOf(year, match.captured(1).toInt(), match.captured(2).toInt(), hour,
                                   match.captured(5).toInt(), 0);
}

} // namespace

QString listingText(const QByteArray& bytes)
{
    return platform::fromUtf8OrWindows1252(bytes);
}

std::optional<DATE> listingDate(const QString& text, int currentYear)
{
    // Only the fixed forms see the trimmed words; the fallback gets the text as given.
    const QString words = text.trimmed();
    bool matched = false;
    auto date = readUnixDate(words, currentYear, matched);
    if (matched) return date;
    date = readDosDate(words, matched);
    if (matched) return date;
    Variant value(text);
    if (FAILED(value.changeType(VT_DATE))) return std::nullopt;
    return value.date();
}

std::optional<std::uint32_t> listingSize(const QString& text)
{
    const QString digits = text.trimmed();
    // Blanks alone trim to nothing and are refused, the same as an empty text.
    if (digits.isEmpty()) return std::nullopt;
    std::uint64_t value = 0;
    for (const QChar c : digits) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
        value = value * 10 + std::uint64_t(c.unicode() - '0');
        // The check runs after every digit, so the 64-bit total stays small even for twenty
        // digits. "4294967296" is refused on its last digit.
        if (value > 0xFFFFFFFFull) return std::nullopt;
    }
    return std::uint32_t(value);
}

} // namespace ftp
