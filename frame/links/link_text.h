// The link check value: the standard CRC-32 (ISO 3309, as zlib computes it) of a link text's bytes
// (shared/credentials/link_bytes.h).
#pragma once

#include "shared/credentials/link_bytes.h"

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>

// The reflected CRC-32 of polynomial 0x04C11DB7 (0xEDB88320 reflected), initial value and final complement
// 0xFFFFFFFF, with its table built from the polynomial when the object is made.
class CLinkCrc32 {
public:
    CLinkCrc32();
    std::uint32_t Compute(const QByteArray& bytes) const;
    std::uint32_t Compute(const QString& text) const { return Compute(LinkTextBytes(text)); }

private:
    std::array<std::uint32_t, 256> m_table;
};
