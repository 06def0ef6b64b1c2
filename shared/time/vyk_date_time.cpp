/*
 * Holds the out-of-line members of the three time classes. Conversions chain the platform helpers
 * between FILETIME, SYSTEMTIME and DATE, and a failed step gives zero, plus the invalid status for
 * CVykDateTime. Spans are built from parts in wrapping 32-bit arithmetic, report milliseconds
 * clamped to the 32-bit range, split into parts, and are written by a % picture into a caller's
 * buffer.
 */
#include "shared/time/vyk_date_time.h"

#include <climits>
#include <cstdlib>

using namespace platform;

CVykFileTime CVykFileTime::operator+(const CVykFileTimeSpan& span) const
{
    // Adding the span as an unsigned 64-bit value makes a negative span subtract by wraparound.
    return CVykFileTime(value() + std::uint64_t(span.GetValue()));
}

CVykFileTimeSpan CVykFileTime::operator-(const FILETIME& other) const
{
    // Reads the unsigned difference as signed, so 250 − 1000 gives −750.
    return CVykFileTimeSpan(LONGLONG(value() - other.value()));
}

void CVykFileTime::FromDate(DATE date)
{
    SYSTEMTIME st;
    FILETIME ft;
    // Both steps must succeed, or the value becomes 0.
    if (variantTimeToSystemTime(date, st) && systemTimeToFileTime(st, ft))
        *this = ft;
    else
        Clear();
}

void CVykFileTime::FromSystemTime(const SYSTEMTIME& time)
{
    FILETIME ft;
    if (systemTimeToFileTime(time, ft))
        *this = ft;
    else
        Clear();
}

SYSTEMTIME CVykFileTime::GetSystemTime() const
{
    SYSTEMTIME st;
    if (!fileTimeToSystemTime(*this, st)) return SYSTEMTIME{};
    return st;
}

DATE CVykFileTime::ToDate() const
{
    SYSTEMTIME st;
    DATE date = 0;
    // Either step failing gives 0.0.
    if (!fileTimeToSystemTime(*this, st) || !systemTimeToVariantTime(st, date)) return 0.0;
    return date;
}

void CVykFileTime::GetCurrentLocal()
{
    // Reads the local clock; no time zone is applied.
    FromSystemTime(localTime());
}

CVykFileTimeSpan::CVykFileTimeSpan(LONG seconds, LONG milliseconds)
{
    // The sum is taken in 32 bits and wraps, and its sign comes only from milliseconds. (0, −500)
    // gives 500 ms, which is negated to −5,000,000 ticks.
    const std::uint32_t ms = std::uint32_t(seconds) * 1000u + std::uint32_t(std::abs(LONGLONG(milliseconds)));
    m_value = LONGLONG(ms) * 10000;
    if (milliseconds < 0) m_value = -m_value;
}

CVykFileTimeSpan::CVykFileTimeSpan(LONG days, LONG hours, LONG minutes, LONG seconds, LONG milliseconds)
{
    // The hours through milliseconds wrap together in 32 bits, so (0, 0, 0, 1, −1) gives 1000 +
    // 0xFFFFFFFF = 999. Days are added in 64 bits.
    const std::uint32_t rest = std::uint32_t(hours) * 3600000u + std::uint32_t(minutes) * 60000u +
                               std::uint32_t(seconds) * 1000u + std::uint32_t(milliseconds);
    m_value = (LONGLONG(days) * 86400000 + LONGLONG(rest)) * 10000;
}

LONG CVykFileTimeSpan::GetTotalMilliseconds() const
{
    // Integer division truncates toward zero, so −9,999 ticks give 0 ms.
    const LONGLONG ms = m_value / 10000;
    if (ms > INT_MAX) return INT_MAX;
    if (ms < INT_MIN) return INT_MIN;
    return LONG(ms);
}

void CVykFileTimeSpan::GetParts(LONG& days, int& hours, int& minutes, int& seconds, int& milliseconds) const
{
    days = 0;
    hours = minutes = seconds = milliseconds = 0;
    if (m_value < 0) return;
    // The day count of the span read as a date from 1601-01-01, which is the whole days of the span.
    constexpr LONGLONG ticksPerDay = 864000000000;
    // For 1 day and 2 hours, 936,000,000,000 ticks give 1 day with 72,000,000,000 left over, which
    // is 2 hours.
    const LONGLONG inDay = m_value % ticksPerDay;
    days = LONG(m_value / ticksPerDay);
    hours = int(inDay / 36000000000);
    minutes = int(inDay / 600000000 % 60);
    seconds = int(inDay / 10000000 % 60);
    milliseconds = int(inDay / 10000 % 1000);
}

QString CVykFileTimeSpan::FormatString(const QString& picture) const
{
    // The 261 slots leave room for 260 characters and the terminator.
    char16_t buffer[261];
    Format(picture, buffer, 261);
    return QString::fromUtf16(buffer);
}

int CVykFileTimeSpan::Format(const QString& picture, char16_t* buffer, int size) const
{
    // A null buffer or a size of 0 or less writes nothing.
    if (!buffer || size <= 0) return 0;
    LONG days;
    int hours, minutes, seconds, milliseconds;
    GetParts(days, hours, minutes, seconds, milliseconds);
    QString text;
    for (int i = 0; i < picture.size(); ++i) {
        const QChar c = picture[i];
        // A % that ends the picture is copied as it is.
        if (c != u'%' || i + 1 >= picture.size()) {
            text += c;
            continue;
        }
        const QChar code = picture[++i];
        switch (code.unicode()) {
        case u'D':
            text += QString::number(days);
            break;
        case u'H':
            text += QStringLiteral("%1").arg(hours, 2, 10, QLatin1Char('0'));
            break;
        case u'M':
            text += QStringLiteral("%1").arg(minutes, 2, 10, QLatin1Char('0'));
            break;
        case u'S':
            text += QStringLiteral("%1").arg(seconds, 2, 10, QLatin1Char('0'));
            break;
        case u'X':
            text += QString::number(milliseconds);
            break;
        default:
            // An unknown code writes itself, so "%%" gives "%".
            text += code;
            break;
        }
    }
    // Cuts the text to size − 1 characters so the terminator always fits.
    const int count = std::min<int>(int(text.size()), size - 1);
    for (int i = 0; i < count; ++i)
        buffer[i] = text[i].unicode();
    buffer[count] = 0;
    return count;
}

CVykDateTime::CVykDateTime(const FILETIME& time)
{
    SYSTEMTIME st;
    if (!fileTimeToSystemTime(time, st)) {
        m_dt = 0;
        m_status = invalid;
        return;
    }
    *this = st;
}

CVykDateTime& CVykDateTime::operator=(DATE date)
{
    m_dt = date;
    // The DATE is not range-checked before the status is set to valid.
    m_status = valid;
    return *this;
}

CVykDateTime& CVykDateTime::operator=(const SYSTEMTIME& time)
{
    DATE date = 0;
    if (systemTimeToVariantTime(time, date)) {
        m_dt = date;
        m_status = valid;
    } else {
        m_dt = 0;
        m_status = invalid;
    }
    return *this;
}

bool CVykDateTime::GetAsSystemTime(SYSTEMTIME& time) const
{
    // The status is checked first, so an invalid value never reaches the conversion.
    return m_status == valid && variantTimeToSystemTime(m_dt, time);
}
