// GUID (IID, CLSID, CATID): parsed at compile time from the registry form
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (braces optional) and formatted back.
#pragma once

#include "platform/base/types.h"

#include <QString>
#include <array>
#include <compare>
#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>

struct GUID {
    DWORD Data1 = 0;
    WORD Data2 = 0;
    WORD Data3 = 0;
    std::array<BYTE, 8> Data4{};

    friend constexpr bool operator==(const GUID&, const GUID&) = default;
    friend constexpr auto operator<=>(const GUID&, const GUID&) = default;

    // Parses the registry form, with or without braces; empty on malformed text.
    static constexpr std::optional<GUID> parse(std::string_view text);
    static std::optional<GUID> parse(const QString& text);

    // "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in upper case, as the registry stores it.
    QString toString() const;
    bool isNull() const { return *this == GUID{}; }
};

using IID = GUID;
using CLSID = GUID;
using CATID = GUID;
using REFIID = const IID&;
using REFCLSID = const CLSID&;
using REFGUID = const GUID&;

inline constexpr GUID GUID_NULL{};

namespace guid_detail {
constexpr int hexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
} // namespace guid_detail

constexpr std::optional<GUID> GUID::parse(std::string_view text)
{
    if (text.size() == 38 && text.front() == '{' && text.back() == '}') text = text.substr(1, 36);
    if (text.size() != 36 || text[8] != '-' || text[13] != '-' || text[18] != '-' || text[23] != '-')
        return std::nullopt;
    std::array<BYTE, 16> bytes{};
    std::size_t b = 0;
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] == '-') {
            ++i;
            continue;
        }
        const int hi = guid_detail::hexValue(text[i]);
        const int lo = i + 1 < text.size() ? guid_detail::hexValue(text[i + 1]) : -1;
        if (hi < 0 || lo < 0) return std::nullopt;
        bytes[b++] = BYTE(hi << 4 | lo);
        i += 2;
    }
    GUID g;
    g.Data1 = DWORD(bytes[0]) << 24 | DWORD(bytes[1]) << 16 | DWORD(bytes[2]) << 8 | bytes[3];
    g.Data2 = WORD(bytes[4] << 8 | bytes[5]);
    g.Data3 = WORD(bytes[6] << 8 | bytes[7]);
    for (std::size_t i = 0; i < 8; ++i)
        g.Data4[i] = bytes[8 + i];
    return g;
}

// A GUID constant from its text; a malformed literal fails to compile.
consteval GUID makeGuid(const char* text)
{
    std::string_view view(text);
    const auto parsed = GUID::parse(view);
    if (!parsed) throw "malformed GUID literal";
    return *parsed;
}

template <> struct std::hash<GUID> {
    std::size_t operator()(const GUID& g) const noexcept
    {
        std::size_t h = g.Data1;
        h = h * 1315423911u + (std::size_t(g.Data2) << 16 | g.Data3);
        for (BYTE b : g.Data4)
            h = h * 31 + b;
        return h;
    }
};
