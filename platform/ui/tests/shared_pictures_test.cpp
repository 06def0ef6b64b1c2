#include "platform/ui/shared_pictures.h"

#include <QBuffer>

#include <gtest/gtest.h>

namespace {

using platform::ui::readPicture;
using platform::ui::sharedPicture;

// Each module decoding the same resource gets the first one's image data, not a copy.
TEST(SharedPictures, EqualBytesShareOneDecodedPicture)
{
    int decodes = 0;
    const auto decode = [&](const QByteArray& bytes) {
        ++decodes;
        QImage image(64, 32, QImage::Format_RGB32);
        image.fill(QColor::fromRgb(uchar(bytes.at(0)), 0, 0));
        return image;
    };
    const QByteArray bytes("\x11 shared pictures test: one");
    const auto first = sharedPicture(bytes, decode);
    const auto second = sharedPicture(QByteArray(bytes.constData(), bytes.size()), decode); // a copy
    EXPECT_EQ(decodes, 1);
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(first.constBits(), second.constBits());

    const auto other = sharedPicture(QByteArray("\x22 shared pictures test: two"), decode);
    EXPECT_EQ(decodes, 2);
    EXPECT_NE(other.constBits(), first.constBits());
    EXPECT_EQ(other.pixel(0, 0), qRgb(0x22, 0, 0));

    // Bytes that do not decode give a null picture, and are not decoded again.
    const auto none = [&](const QByteArray&) {
        ++decodes;
        return QImage();
    };
    EXPECT_TRUE(sharedPicture(QByteArray("shared pictures test: none"), none).isNull());
    EXPECT_TRUE(sharedPicture(QByteArray("shared pictures test: none"), none).isNull());
    EXPECT_EQ(decodes, 3);
}

// A picture is read in the format named and in no other.
TEST(SharedPictures, APictureIsReadInTheFormatNamedOnly)
{
    QImage picture(5, 3, QImage::Format_RGB32);
    picture.fill(qRgb(10, 200, 30));
    QByteArray png;
    QByteArray bmp;
    for (auto [bytes, format] : {std::pair{&png, "PNG"}, std::pair{&bmp, "BMP"}}) {
        QBuffer buffer(bytes);
        ASSERT_TRUE(buffer.open(QIODevice::WriteOnly));
        ASSERT_TRUE(picture.save(&buffer, format));
    }
    for (auto [bytes, format] : {std::pair{png, "PNG"}, std::pair{bmp, "BMP"}}) {
        const QImage read = readPicture(bytes, format);
        ASSERT_EQ(read.size(), QSize(5, 3)) << format;
        EXPECT_EQ(read.pixel(4, 2), qRgb(10, 200, 30)) << format;
    }
    EXPECT_TRUE(readPicture(png, "BMP").isNull());
    EXPECT_TRUE(readPicture(bmp, "PNG").isNull());
    EXPECT_TRUE(readPicture(QByteArray(), "PNG").isNull());
}

} // namespace
