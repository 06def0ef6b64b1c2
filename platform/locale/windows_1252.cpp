/*
 * Converts between Windows-1252 bytes and Qt text one unit per byte: bytes below 0x80 and from
 * 0xA0 keep their value, bytes 0x80 to 0x9F go through kHigh, which byteOf searches in reverse.
 */
#include "platform/locale/windows_1252.h"

#include <QStringDecoder>

namespace platform {

namespace {

// The characters of the bytes 0x80-0x9F; the others are Latin-1.
constexpr char16_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Characters in kHigh map back to 0x80 plus their index; any other character in neither range has
// no byte.
std::optional<char> byteOf(char16_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return char(c);
    for (int i = 0; i < 32; ++i) {
        if (kHigh[i] == c) return char(0x80 + i);
    }
    return std::nullopt;
}

} // namespace

QString fromWindows1252(const QByteArray& bytes)
{
    // Each byte gives exactly one UTF-16 unit, so every position of the uninitialised text is
    // written.
    QString text(bytes.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto b = std::uint8_t(bytes[i]);
        text[i] = QChar(b >= 0x80 && b <= 0x9F ? kHigh[b - 0x80] : char16_t(b));
    }
    return text;
}

std::optional<QByteArray> toWindows1252(const QString& text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    for (const QChar c : text) {
        const auto byte = byteOf(c.unicode());
        if (!byte) return std::nullopt;
        bytes.append(*byte);
    }
    return bytes;
}

QString fromUtf8OrWindows1252(const QByteArray& bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    // One invalid sequence sends the whole input to Windows-1252, not only the bad bytes.
    return utf8.hasError() ? fromWindows1252(bytes) : text;
}

} // namespace platform
