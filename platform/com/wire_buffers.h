// Little-endian writing and bounds-checked reading of wire format fields (wire_format.cpp's own helpers).
#pragma once

#include "platform/com/guid.h"

#include <QByteArray>
#include <QString>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace platform::wire {

// Appends little-endian values to a frame under construction.
class Writer {
public:
    // Holds a reference, so the QByteArray must outlive the Writer.
    explicit Writer(QByteArray& out) : m_out(out) {}

    // Writes the low byte first by shifting the unsigned form, so signed values keep their
    // two's-complement bits. Example: std::int16_t(-2) appends 0xFE and then 0xFF.
    template <class T> void integer(T value)
    {
        static_assert(std::is_integral_v<T>);
        using U = std::make_unsigned_t<T>;
        const U bits = U(value);
        for (std::size_t i = 0; i < sizeof(T); ++i)
            m_out.append(char((bits >> (8 * i)) & 0xFF));
    }
    // Floats cross as their IEEE bit pattern, written through the unsigned integer of the same
    // width.
    void real4(float value) { integer(std::bit_cast<std::uint32_t>(value)); }
    void real8(double value) { integer(std::bit_cast<std::uint64_t>(value)); }
    void guid(const GUID& g)
    {
        integer(g.Data1);
        integer(g.Data2);
        integer(g.Data3);
        for (BYTE b : g.Data4)
            integer(b);
    }
    // Null and empty text stay distinct.
    void text(const QString& s)
    {
        // Layout: a presence byte (0 for null, 1 for present), then a 32-bit count of UTF-16
        // units, then two bytes per unit. For example, "ab" becomes 01, 02 00 00 00, 61 00, 62 00.
        integer(std::uint8_t(s.isNull() ? 0 : 1));
        if (s.isNull()) return;
        integer(std::uint32_t(s.size()));
        for (QChar c : s)
            integer(c.unicode());
    }

private:
    QByteArray& m_out;
};

// Reads little-endian values, failing (and staying failed) at the first read beyond the end.
class Reader {
public:
    // Does not own data, so the buffer must outlive the Reader.
    Reader(const char* data, std::size_t size) : m_data(data), m_left(size) {}

    bool ok() const { return m_ok; }
    bool atEnd() const { return m_left == 0; }
    std::size_t left() const { return m_left; }
    // Always returns false, so callers can write return in.fail().
    bool fail() { return m_ok = false; }

    template <class T> T integer()
    {
        static_assert(std::is_integral_v<T>);
        using U = std::make_unsigned_t<T>;
        // A failed take yields zero and leaves m_at where it was. A successful one lowers m_left,
        // and m_at then advances by the same amount.
        if (!take(sizeof(T))) return T{};
        U bits = 0;
        for (std::size_t i = 0; i < sizeof(T); ++i)
            bits |= U(U(std::uint8_t(m_data[m_at + i])) << (8 * i));
        m_at += sizeof(T);
        return T(bits);
    }
    float real4() { return std::bit_cast<float>(integer<std::uint32_t>()); }
    double real8() { return std::bit_cast<double>(integer<std::uint64_t>()); }
    GUID guid()
    {
        GUID g;
        g.Data1 = integer<DWORD>();
        g.Data2 = integer<WORD>();
        g.Data3 = integer<WORD>();
        for (BYTE& b : g.Data4)
            b = integer<BYTE>();
        return g;
    }
    QString text()
    {
        const auto present = integer<std::uint8_t>();
        if (present > 1) fail();
        if (!m_ok || present == 0) return {};
        const auto count = integer<std::uint32_t>();
        // Checks the count against the bytes left, at two per unit, before allocating. A claimed
        // length of four billion with 10 bytes left therefore fails without any large allocation.
        if (!m_ok || count > m_left / 2) {
            fail();
            return {};
        }
        QString s(qsizetype(count), Qt::Uninitialized);
        for (std::uint32_t i = 0; i < count; ++i)
            s[qsizetype(i)] = QChar(integer<char16_t>());
        return s;
    }
    // A count of items that each take at least `minItemSize` bytes: checked against the bytes left.
    std::uint32_t count(std::size_t minItemSize)
    {
        const auto n = integer<std::uint32_t>();
        // Example: 1000 items of at least 8 bytes need 8000 bytes left. With fewer, the reader
        // fails and 0 is returned.
        if (m_ok && std::size_t(n) * minItemSize > m_left) fail();
        return m_ok ? n : 0;
    }
    template <class E> E enumeration(E last)
    {
        const auto raw = integer<std::uint8_t>();
        // Zero and anything above last are rejected, so valid values run from 1 to last.
        if (raw == 0 || raw > std::uint8_t(last)) fail();
        return E(raw);
    }

private:
    bool take(std::size_t n)
    {
        if (!m_ok || n > m_left) {
            m_ok = false;
            return false;
        }
        m_left -= n;
        return true;
    }

    const char* m_data;
    std::size_t m_left;
    std::size_t m_at = 0;
    bool m_ok = true;
};

} // namespace platform::wire
