#include "frame/links/link_text.h"

#include <QStringDecoder>

namespace {

// The characters of the bytes 0x80-0x9F; the five undefined bytes keep their C1 code points.
constexpr char16_t kWindows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

constexpr std::uint32_t kReflectedPolynomial = 0xEDB88320u;

std::optional<char> Windows1252Byte(char16_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return char(c);
    for (int i = 0; i < 32; ++i) {
        if (kWindows1252High[i] == c) return char(0x80 + i);
    }
    return std::nullopt;
}

} // namespace

std::optional<QByteArray> ToWindows1252(const QString& text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    for (const QChar c : text) {
        const auto byte = Windows1252Byte(c.unicode());
        if (!byte) return std::nullopt;
        bytes.append(*byte);
    }
    return bytes;
}

QString FromWindows1252(const QByteArray& bytes)
{
    QString text(bytes.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto b = std::uint8_t(bytes[i]);
        text[i] = QChar(b >= 0x80 && b <= 0x9F ? kWindows1252High[b - 0x80] : char16_t(b));
    }
    return text;
}

QByteArray LinkTextBytes(const QString& text)
{
    if (auto bytes = ToWindows1252(text)) return *bytes;
    return text.toUtf8();
}

QString LinkTextFromBytes(const QByteArray& bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(bytes);
    if (!utf8.hasError() && !ToWindows1252(text)) return text;
    return FromWindows1252(bytes);
}

CLinkCrc32::CLinkCrc32()
{
    for (std::uint32_t n = 0; n < m_table.size(); ++n) {
        std::uint32_t value = n;
        for (int bit = 0; bit < 8; ++bit)
            value = value & 1 ? kReflectedPolynomial ^ (value >> 1) : value >> 1;
        m_table[n] = value;
    }
}

std::uint32_t CLinkCrc32::Compute(const QByteArray& bytes) const
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char byte : bytes)
        crc = m_table[(crc ^ std::uint8_t(byte)) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}
