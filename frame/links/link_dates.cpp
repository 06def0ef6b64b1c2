/*
 * Writes link dates and times in fixed English forms and reads them back. FormReader walks a text
 * from the left, and each call either consumes a piece or fails. ReadFixedForm tries the day form,
 * then the time form with a fresh reader, and ReadInUserLocale leaves the text to a VARIANT
 * conversion. ReadLinkDate repeats both on ever shorter prefixes cut at blanks.
 */
#include "frame/links/link_dates.h"

#include "platform/com/variant.h"

#include <QStringView>

#include <algorithm>

namespace {

// Written from this table, never from the locale.
const char* const kEnglishMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Reads a fixed form from the left, one piece at a time.
class FormReader {
public:
    explicit FormReader(QStringView text) : m_text(text) {}

    // A number of `least` to `most` ASCII digits.
    std::optional<int> number(int least, int most)
    {
        int value = 0;
        int count = 0;
        // Stops at most digits, so "123" read with number(1, 2) gives 12 and leaves "3" to fail
        // the next mark or atEnd.
        for (; count < most && m_at < m_text.size() && isDigit(m_text[m_at]); ++count, ++m_at)
            value = value * 10 + (m_text[m_at].unicode() - u'0');
        return count >= least ? std::optional<int>(value) : std::nullopt;
    }
    bool mark(char16_t wanted)
    {
        if (m_at >= m_text.size() || m_text[m_at] != wanted) return false;
        ++m_at;
        return true;
    }
    // The month of three ASCII letters naming it in English, in any case; 0 for other letters.
    std::optional<int> month()
    {
        const QStringView name = m_text.mid(m_at, 3);
        if (name.size() < 3 || !std::all_of(name.begin(), name.end(), isLetter)) return std::nullopt;
        m_at += 3;
        for (int month = 1; month <= 12; ++month)
            if (name.compare(QLatin1String(kEnglishMonths[month - 1]), Qt::CaseInsensitive) == 0)
                return month;
        // The result is 0 rather than nothing, so the optional still holds a value. The day form
        // then matches, and ReadFixedForm returns nothing without trying the time form.
        return 0;
    }
    bool atEnd() const { return m_at == m_text.size(); }

private:
    static bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }
    static bool isLetter(QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

    QStringView m_text;
    qsizetype m_at = 0;
};

// "%d-%b-%Y" with the English abbreviations in any case, or "%H:%M:%S"; blanks around are allowed.
std::optional<DATE> ReadFixedForm(const QString& text)
{
    // Trimming drops blanks at both ends, so " 5-mar-2002 " reads as 5 March 2002.
    const QStringView form = QStringView(text).trimmed();
    FormReader day(form);
    std::optional<int> dayOfMonth, month, year;
    if ((dayOfMonth = day.number(1, 2)) && day.mark(u'-') && (month = day.month()) && day.mark(u'-') &&
        (year = day.number(4, 4)) && day.atEnd()) {
        if (*month == 0) return std::nullopt; // the day's form with a month of no English name
        return platform::variantTimeOf(*year, *month, *dayOfMonth);
    }
    FormReader time(form);
    std::optional<int> hour, minute, second;
    // The hour takes one or two digits and the minutes and seconds two each, so "9:05:00" reads
    // but "9:5:00" does not.
    if ((hour = time.number(1, 2)) && time.mark(u':') && (minute = time.number(2, 2)) && time.mark(u':') &&
        (second = time.number(2, 2)) && time.atEnd())
        return platform::variantTimeOf(1899, 12, 30, *hour, *minute, *second);
    return std::nullopt;
}

std::optional<DATE> ReadInUserLocale(const QString& text)
{
    Variant value(text);
    // A failed conversion gives nothing, and ReadLinkDate then tries a shorter text.
    if (FAILED(value.changeType(VT_DATE))) return std::nullopt;
    return value.date();
}

std::optional<DATE> ReadOnce(const QString& text)
{
    if (auto date = ReadFixedForm(text)) return date;
    return ReadInUserLocale(text);
}

} // namespace

QString FormatLinkDate(DATE date)
{
    SYSTEMTIME time;
    // A DATE the platform cannot convert gives the empty text.
    if (!platform::variantTimeToSystemTime(date, time)) return QString();
    return QStringLiteral("%1-%2-%3")
        .arg(time.wDay, 2, 10, QLatin1Char('0'))
        .arg(QLatin1String(kEnglishMonths[time.wMonth - 1]))
        .arg(time.wYear, 4, 10, QLatin1Char('0'));
}

QString FormatLinkTime(DATE date)
{
    SYSTEMTIME time;
    if (!platform::variantTimeToSystemTime(date, time)) return QString();
    return QStringLiteral("%1:%2:%3")
        .arg(time.wHour, 2, 10, QLatin1Char('0'))
        .arg(time.wMinute, 2, 10, QLatin1Char('0'))
        .arg(time.wSecond, 2, 10, QLatin1Char('0'));
}

std::optional<DATE> ReadLinkDate(const QString& text)
{
    QString remaining = text;
    while (!remaining.isEmpty()) {
        if (auto date = ReadOnce(remaining)) return date;
        const qsizetype blank = remaining.indexOf(QLatin1Char(' '));
        // When "05-Mar-2002 10:15" reads neither way, "05-Mar-2002" is tried next. A text with no
        // blank empties, which ends the loop.
        remaining.truncate(blank < 0 ? 0 : blank);
    }
    return std::nullopt;
}
