// Fixed-width names of the Windows integer types the components' interfaces are written in,
// and FILETIME, the 64-bit count of 100-nanosecond intervals since 1601-01-01 UTC.
#pragma once

#include <compare>
#include <cstdint>

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using UINT = std::uint32_t;
using ULONG = std::uint32_t;
using LONG = std::int32_t;
using INT = std::int32_t;
using SHORT = std::int16_t;
using USHORT = std::uint16_t;
using LONGLONG = std::int64_t;
using ULONGLONG = std::uint64_t;
using BOOL = std::int32_t;
inline constexpr BOOL TRUE = 1;
inline constexpr BOOL FALSE = 0;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;

struct FILETIME {
    DWORD dwLowDateTime = 0;
    DWORD dwHighDateTime = 0;

    constexpr std::uint64_t value() const { return (std::uint64_t(dwHighDateTime) << 32) | dwLowDateTime; }
    static constexpr FILETIME fromValue(std::uint64_t v) { return {DWORD(v & 0xFFFFFFFFu), DWORD(v >> 32)}; }
    friend constexpr bool operator==(const FILETIME& a, const FILETIME& b) { return a.value() == b.value(); }
    friend constexpr auto operator<=>(const FILETIME& a, const FILETIME& b)
    {
        return a.value() <=> b.value();
    }
};
