/*
 * Builds the 256-entry CRC-32 table for each object and computes the CRC one table lookup per
 * byte.
 */
#include "frame/links/link_text.h"

namespace {

constexpr std::uint32_t kReflectedPolynomial = 0xEDB88320u;

} // namespace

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
    // The low byte of crc combined with the input byte picks the entry.
    for (const char byte : bytes)
        crc = m_table[(crc ^ std::uint8_t(byte)) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}
