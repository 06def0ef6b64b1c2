/*
 * Checks that GUID text in registry form survives makeGuid, toString and GUID::parse, that parse
 * also takes lowercase text without braces, and that it refuses empty, short, unbalanced, wrongly
 * separated, non-hex, trailing and non-ASCII text.
 */
#include "platform/com/guid.h"

#include <gtest/gtest.h>

namespace {

TEST(Guid, ParsesAndFormatsRegistryForm)
{
    constexpr GUID g = makeGuid("{3080A1A0-82C3-11D3-A454-00104B116793}");
    static_assert(g.Data1 == 0x3080A1A0 && g.Data2 == 0x82C3 && g.Data3 == 0x11D3);
    EXPECT_EQ(g.Data4[0], 0xA4);
    EXPECT_EQ(g.Data4[7], 0x93);
    EXPECT_EQ(g.toString(), "{3080A1A0-82C3-11D3-A454-00104B116793}");
    EXPECT_EQ(GUID::parse(QString("3080a1a0-82c3-11d3-a454-00104b116793")), g);
}

TEST(Guid, RejectsMalformedText)
{
    const char* cases[] = {"",
                           "{}",
                           "3080A1A0-82C3-11D3-A454-00104B11679",
                           "{3080A1A0-82C3-11D3-A454-00104B116793",
                           "3080A1A0x82C3-11D3-A454-00104B116793",
                           "3080A1A0-82C3-11D3-A454-00104B11679G",
                           "{3080A1A0-82C3-11D3-A454-00104B116793}x"};
    for (const char* text : cases)
        EXPECT_FALSE(GUID::parse(std::string_view(text))) << text;
    // The QString overload must refuse a non-ASCII character where the last hex digit belongs.
    EXPECT_FALSE(GUID::parse(QString::fromUtf8("{3080A1A0-82C3-11D3-A454-00104B11679\xC3\xA9}")));
}

} // namespace
