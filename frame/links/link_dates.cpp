#include "frame/links/link_dates.h"

#include "platform/com/variant.h"

#include <QRegularExpression>

namespace {

// Written from this table, never from the locale.
const char* const kEnglishMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// "%d-%b-%Y" with the English abbreviations in any case, or "%H:%M:%S"; blanks around are allowed.
std::optional<DATE> ReadFixedForm(const QString& text)
{
    static const QRegularExpression day(QStringLiteral(R"(^\s*(\d{1,2})-([A-Za-z]{3})-(\d{4})\s*$)"));
    static const QRegularExpression time(QStringLiteral(R"(^\s*(\d{1,2}):(\d{2}):(\d{2})\s*$)"));
    if (const auto match = day.match(text); match.hasMatch()) {
        for (int month = 1; month <= 12; ++month) {
            if (match.captured(2).compare(QLatin1String(kEnglishMonths[month - 1]), Qt::CaseInsensitive) == 0)
                return platform::variantTimeOf(match.captured(3).toInt(), month, match.captured(1).toInt());
        }
        return std::nullopt;
    }
    if (const auto match = time.match(text); match.hasMatch())
        return platform::variantTimeOf(1899, 12, 30, match.captured(1).toInt(), match.captured(2).toInt(),
                                       match.captured(3).toInt());
    return std::nullopt;
}

std::optional<DATE> ReadInUserLocale(const QString& text)
{
    Variant value(text);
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
        remaining.truncate(blank < 0 ? 0 : blank);
    }
    return std::nullopt;
}
