/*
 * Checks that all 256 bytes decode to 256 characters and encode back unchanged, that text with a
 * character outside the code page has no bytes, and that fromUtf8OrWindows1252 keeps valid UTF-8
 * but rereads invalid input as Windows-1252.
 */
#include "platform/locale/windows_1252.h"

#include <gtest/gtest.h>

namespace {

TEST(Windows1252, EveryByteComesBack)
{
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    const QString text = platform::fromWindows1252(all);
    ASSERT_EQ(text.size(), 256);
    EXPECT_EQ(text[0x80], QChar(0x20AC));
    EXPECT_EQ(text[0x81], QChar(0x0081)); // undefined: its C1 code point
    EXPECT_EQ(text[0x9F], QChar(0x0178));
    EXPECT_EQ(text[0xE9], QChar(0x00E9));
    EXPECT_EQ(platform::toWindows1252(text), all);
}

TEST(Windows1252, TextsOutsideTheCodePageHaveNoBytes)
{
    struct Case {
        QString text;
        std::optional<QByteArray> bytes;
    };
    // An empty text gives an empty byte array rather than nothing; one character outside the code
    // page leaves no bytes at all.
    const Case cases[] = {
        {QString(), QByteArray()},
        {QStringLiteral("abc"), QByteArray("abc")},
        {QString(QChar(0x20AC)), QByteArray("\x80")},
        {QString(QChar(0x0100)), std::nullopt},
        {QString(QChar(0x4E2D)), std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::toWindows1252(c.text), c.bytes) << c.text.toStdString();
}

TEST(Windows1252, Utf8IsReadFirstAndInvalidUtf8AsWindows1252)
{
    EXPECT_EQ(platform::fromUtf8OrWindows1252(QByteArray("caf\xC3\xA9")), QString::fromUtf8("caf\xC3\xA9"));
    EXPECT_EQ(platform::fromUtf8OrWindows1252(QByteArray("caf\xE9")), QString::fromUtf8("caf\xC3\xA9"));
    EXPECT_EQ(platform::fromUtf8OrWindows1252(QByteArray("\x80 5")), QString::fromUtf8("\xE2\x82\xAC 5"));
}

} // namespace
