// The suite's time values: CVykFileTime (a FILETIME, 100-ns units since 1601-01-01, read as unsigned),
// CVykFileTimeSpan (a signed 100-ns span) and CVykDateTime (an OLE DATE with a status). No conversion applies
// a time zone: all three hold the local clock time.
#pragma once

#include "platform/base/types.h"
#include "platform/locale/system_time.h"

#include <QString>

class CVykFileTimeSpan;

class CVykFileTime : public FILETIME {
public:
    CVykFileTime() = default;
    CVykFileTime(const FILETIME& value) : FILETIME(value) {}
    explicit CVykFileTime(std::uint64_t value) : FILETIME(FILETIME::fromValue(value)) {}

    CVykFileTime& operator=(const FILETIME& value)
    {
        static_cast<FILETIME&>(*this) = value;
        return *this;
    }
    void CopyTo(FILETIME& target) const { target = *this; }
    void Clear() { *this = FILETIME{}; }

    // Comparisons by value come from FILETIME; these take a pointer.
    bool operator==(const FILETIME* other) const { return other && value() == other->value(); }
    bool operator<(const FILETIME* other) const { return other && value() < other->value(); }
    bool operator>(const FILETIME* other) const { return other && value() > other->value(); }
    bool operator!=(const FILETIME* other) const { return !(*this == other); }
    bool operator<=(const FILETIME* other) const { return other && value() <= other->value(); }
    bool operator>=(const FILETIME* other) const { return other && value() >= other->value(); }

    // Adds or subtracts a 64-bit amount given as two 32-bit halves, with carry.
    void Add(DWORD low, DWORD high) { *this = CVykFileTime(value() + (std::uint64_t(high) << 32 | low)); }
    void Subtract(DWORD low, DWORD high)
    {
        *this = CVykFileTime(value() - (std::uint64_t(high) << 32 | low));
    }
    CVykFileTime& operator+=(const FILETIME& amount)
    {
        Add(amount.dwLowDateTime, amount.dwHighDateTime);
        return *this;
    }
    CVykFileTime& operator-=(const FILETIME& amount)
    {
        Subtract(amount.dwLowDateTime, amount.dwHighDateTime);
        return *this;
    }
    CVykFileTime operator+(const CVykFileTimeSpan& span) const;
    // The span from other to this.
    CVykFileTimeSpan operator-(const FILETIME& other) const;

    ULONGLONG GetValue() const { return value(); }

    // DATE to SYSTEMTIME to FILETIME; the value becomes 0 when a conversion fails.
    void FromDate(DATE date);
    void FromSystemTime(const SYSTEMTIME& time);
    // The SYSTEMTIME of the value; all zero when it cannot be converted.
    SYSTEMTIME GetSystemTime() const;
    // The DATE of the value (whole seconds); 0.0 when a conversion fails.
    DATE ToDate() const;
    void GetCurrentLocal();
};

class CVykFileTimeSpan {
public:
    CVykFileTimeSpan() = default;
    explicit CVykFileTimeSpan(LONGLONG value) : m_value(value) {}
    // (seconds x 1000 + |milliseconds|) x 10000, negated for negative milliseconds; the sum is unsigned
    // 32-bit.
    CVykFileTimeSpan(LONG seconds, LONG milliseconds);
    CVykFileTimeSpan(LONG days, LONG hours, LONG minutes, LONG seconds, LONG milliseconds);

    LONGLONG GetValue() const { return m_value; }
    // Milliseconds truncated toward zero, held to the 32-bit range.
    LONG GetTotalMilliseconds() const;
    // The parts of a span; all 0 for a negative span.
    void GetParts(LONG& days, int& hours, int& minutes, int& seconds, int& milliseconds) const;

    // Writes the span by a picture: %D days, %H hours, %M minutes, %S seconds (two digits), %X milliseconds;
    // "%" before any other character gives that character. The text is cut to size - 1 characters and
    // terminated.
    int Format(const QString& picture, char16_t* buffer, int size) const;
    // The same, at most 260 characters.
    QString FormatString(const QString& picture) const;

    friend bool operator==(const CVykFileTimeSpan&, const CVykFileTimeSpan&) = default;
    friend auto operator<=>(const CVykFileTimeSpan&, const CVykFileTimeSpan&) = default;

private:
    LONGLONG m_value = 0;
};

// An OLE DATE with a status, as the platform's date-time class keeps it.
class CVykDateTime {
public:
    enum DateTimeStatus { valid = 0, invalid = 1, null = 2 };

    CVykDateTime() = default;
    CVykDateTime(DATE date) : m_dt(date) {}
    // FILETIME to SYSTEMTIME to DATE; value 0 and status invalid when a conversion fails.
    explicit CVykDateTime(const FILETIME& time);
    explicit CVykDateTime(const SYSTEMTIME& time) { *this = time; }
    virtual ~CVykDateTime() = default;
    CVykDateTime(const CVykDateTime&) = default;
    CVykDateTime& operator=(const CVykDateTime&) = default;

    CVykDateTime& operator=(DATE date);
    // Whole seconds; status invalid when the time cannot be converted.
    CVykDateTime& operator=(const SYSTEMTIME& time);

    DateTimeStatus GetStatus() const { return m_status; }
    void SetStatus(DateTimeStatus status) { m_status = status; }
    DATE GetDate() const { return m_dt; }
    operator DATE() const { return m_dt; }
    // False when the value cannot be converted or the status is not valid.
    bool GetAsSystemTime(SYSTEMTIME& time) const;

    DATE m_dt = 0;
    DateTimeStatus m_status = valid;
};
