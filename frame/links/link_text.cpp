#include "frame/links/link_text.h"

#include "platform/locale/windows_1252.h"

#include <QStringDecoder>

namespace {

constexpr std::uint32_t kReflectedPolynomial = 0xEDB88320u;

} // namespace

std::optional<QByteArray> ToWindows1252(const QString& text)
{
    return platform::toWindows1252(text);
}

QString FromWindows1252(const QByteArray& bytes)
{
    return platform::fromWindows1252(bytes);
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
