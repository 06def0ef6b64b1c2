// Where the logon of a URL lies: one rule for the FTP path reader, which takes its logon there
// (shared/ftppath/ftp_path.h), and for everything that masks credentials in texts others see
// (credential_text.h, the frame's command line). The user information runs from the end of the URL's "://" to
// the last "@" before the first "/" after it (or before the text's end): the reader takes the host text up to
// its first "/", and the logon up to the host text's last "@", whatever else the logon holds ("?", "#", "\",
// quotes, more "@"). A link's own scheme ("vyk:", any case) is followed by its keys, never by a logon.
//
// Header only and without Qt: the program masks its command line with it before Qt is loaded.
//
// Threads: any thread.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

// What stands for a logon in a text shown to others: always the same, so that not even its length is told.
inline constexpr char kMaskedLogon[] = "xxxxxxxx";

namespace user_information_detail {

// A character as its code unit: a byte of a text (unsigned) or a QChar's UTF-16 unit.
template <class C> char16_t unitOf(C c)
{
    if constexpr (std::is_integral_v<C>)
        return char16_t(static_cast<std::make_unsigned_t<C>>(c));
    else
        return c.unicode();
}

} // namespace user_information_detail

// The position of the "@" that ends the user information of the URL whose "://" ends at `from`, or -1 when
// the URL has none. `Text`: any sequence of bytes or QChars with size() and operator[].
template <class Text> std::ptrdiff_t UserInformationEnd(const Text& text, std::ptrdiff_t from)
{
    using user_information_detail::unitOf;
    std::ptrdiff_t end = -1;
    for (std::ptrdiff_t at = from; at < std::ptrdiff_t(text.size()) && unitOf(text[at]) != u'/'; ++at)
        if (unitOf(text[at]) == u'@') end = at;
    return end;
}

// Calls found(begin, end) for the user information of every URL in the text (each "://" but a link's own).
template <class Text, class Found> void ForEachUrlLogon(const Text& text, Found found)
{
    using user_information_detail::unitOf;
    const auto size = std::ptrdiff_t(text.size());
    const auto isLinkScheme = [&](std::ptrdiff_t separator) {
        if (separator < 3) return false;
        const char16_t scheme[] = {u'v', u'y', u'k'};
        for (std::ptrdiff_t i = 0; i < 3; ++i) {
            char16_t c = unitOf(text[separator - 3 + i]);
            if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
            if (c != scheme[i]) return false;
        }
        return true;
    };
    for (std::ptrdiff_t at = 0; at + 3 <= size; ++at) {
        if (unitOf(text[at]) != u':' || unitOf(text[at + 1]) != u'/' || unitOf(text[at + 2]) != u'/')
            continue;
        if (isLinkScheme(at)) continue;
        const std::ptrdiff_t end = UserInformationEnd(text, at + 3);
        if (end > at + 3) found(at + 3, end);
    }
}

// Masks the spans [begin, end) of the NUL-terminated `text` in place (bytes that may overlap, in any order):
// each run of them becomes kMaskedLogon and the rest of the text moves up; the bytes freed at the end become
// NULs. A text that would grow (a logon shorter than the mask) is cut at its end: nothing of a logon stays.
inline void MaskSpans(char* text, std::vector<std::pair<std::size_t, std::size_t>> spans)
{
    if (!text || spans.empty()) return;
    const std::size_t size = std::strlen(text);
    std::sort(spans.begin(), spans.end());
    std::string masked;
    std::size_t copied = 0;
    for (std::size_t i = 0; i < spans.size();) {
        const std::size_t begin = std::max(spans[i].first, copied);
        std::size_t end = spans[i].second;
        for (++i; i < spans.size() && spans[i].first <= end; ++i)
            end = std::max(end, spans[i].second);
        if (end <= begin) continue;
        masked.append(text + copied, begin - copied);
        masked += kMaskedLogon;
        copied = end;
    }
    masked.append(text + copied, size - copied);
    masked.resize(std::min(masked.size(), size));
    std::memcpy(text, masked.data(), masked.size());
    std::memset(text + masked.size(), 0, size - masked.size());
}
