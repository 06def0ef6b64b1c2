#include "frame/links/link_text.h"

#include <gtest/gtest.h>
#include <zlib.h>

namespace {

std::uint32_t ZlibCrc(const QByteArray& bytes)
{
    return std::uint32_t(crc32(0L, reinterpret_cast<const Bytef*>(bytes.constData()), uInt(bytes.size())));
}

TEST(LinkTextTest, CheckValueIsTheStandardCrc32)
{
    const CLinkCrc32 crc;
    EXPECT_EQ(crc.Compute(QByteArray("123456789")), 0xCBF43926u);
    const QByteArray inputs[] = {QByteArray(), QByteArray(1, '\0'), QByteArray("vyk://?location=A"),
                                 QByteArray(1000, '\xFF'), QByteArray("\x80\x81\x9f\xa0\xff", 5)};
    for (const QByteArray& bytes : inputs)
        EXPECT_EQ(crc.Compute(bytes), ZlibCrc(bytes)) << bytes.toHex().toStdString();
}

} // namespace
