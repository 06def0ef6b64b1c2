#include "shared/credentials/link_bytes.h"

#include <gtest/gtest.h>

namespace {

struct EncodingCase {
    const char* name;
    QString text;
    QByteArray bytes;
};

TEST(LinkBytesTest, TextIsWindows1252WhenItFitsElseUtf8)
{
    const EncodingCase cases[] = {
        {"ASCII", u"Room 1"_qs, QByteArray("Room 1")},
        {"Latin letters", u"Z\u00fcrich"_qs, QByteArray("Z\xfcrich")},
        {"the euro sign and quotes of the 0x80 row", u"\u20ac\u201c\u0178"_qs, QByteArray("\x80\x93\x9f")},
        {"an undefined byte's C1 code point", u"\u0081"_qs, QByteArray("\x81")},
        {"a letter outside the code page", u"\u0141\u00f3d\u017a"_qs,
         QByteArray("\xc5\x81\xc3\xb3\x64\xc5\xba")},
        {"a C1 code point the code page gives a letter", u"\u0080"_qs, QByteArray("\xc2\x80")},
        {"a character beyond the basic plane", u"\U0001F3B5"_qs, QByteArray("\xf0\x9f\x8e\xb5")},
    };
    for (const EncodingCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LinkTextBytes(c.text), c.bytes);
        EXPECT_EQ(LinkTextFromBytes(c.bytes), c.text);
    }
}

TEST(LinkBytesTest, Windows1252BytesReadBackAsTheyWereWritten)
{
    QByteArray every;
    for (int b = 0; b < 256; ++b)
        every.append(char(b));
    const auto again = ToWindows1252(FromWindows1252(every));
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, every);
}

} // namespace
