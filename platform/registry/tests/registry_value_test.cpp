/*
 * Checks that each RegistryValue factory yields the registry type and the exact bytes stored for
 * it: UTF-16 little-endian text with its zero unit, little-endian integers, and zero-separated
 * string lists. It also checks that each accessor reads back only its own type, returns nullopt
 * for any other, and copes with data of the wrong size or framing.
 */
#include "platform/registry/registry_value.h"

#include <gtest/gtest.h>

using platform::RegistryValue;

namespace {

// Each int becomes one byte, so zero bytes stay in the array where a C string would end at the
// first one.
QByteArray byteString(std::initializer_list<int> list)
{
    QByteArray out;
    for (int b : list)
        out.append(char(b));
    return out;
}

} // namespace

// The stored bytes are what the wide registry calls store, so sizes agree with callers' buffers.
TEST(RegistryValue, EncodesAsTheRegistryStoresData)
{
    struct Case {
        const char* what;
        RegistryValue value;
        DWORD type;
        QByteArray data;
    };
    const Case cases[] = {
        {"text with its terminating zero", RegistryValue::fromString(QStringLiteral("Ab")), REG_SZ,
         byteString({'A', 0, 'b', 0, 0, 0})},
        {"empty text is the zero alone", RegistryValue::fromString(QString()), REG_SZ, byteString({0, 0})},
        {"expandable text", RegistryValue::fromString(QStringLiteral("%"), REG_EXPAND_SZ), REG_EXPAND_SZ,
         byteString({'%', 0, 0, 0})},
        {"DWORD little-endian", RegistryValue::fromDword(0x01020304), REG_DWORD, byteString({4, 3, 2, 1})},
        {"QWORD little-endian", RegistryValue::fromQword(0x0102030405060708ull), REG_QWORD,
         byteString({8, 7, 6, 5, 4, 3, 2, 1})},
        {"texts each ended, then an empty one", RegistryValue::fromMultiString({"a", "b"}), REG_MULTI_SZ,
         byteString({'a', 0, 0, 0, 'b', 0, 0, 0, 0, 0})},
        {"no texts", RegistryValue::fromMultiString({}), REG_MULTI_SZ, byteString({0, 0})},
    };
    // SCOPED_TRACE puts the case's label on any failure, since every case runs through the same
    // two checks.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.value.type, c.type);
        EXPECT_EQ(c.value.data, c.data);
    }
}

TEST(RegistryValue, ReadsBackOnlyItsOwnType)
{
    // U+1F3B5 lies outside the basic plane, so this round trip also covers a surrogate pair.
    const RegistryValue text = RegistryValue::fromString(QStringLiteral("caf\u00e9 \U0001F3B5"));
    EXPECT_EQ(text.toString(), QStringLiteral("caf\u00e9 \U0001F3B5"));
    EXPECT_EQ(text.toDword(), std::nullopt);
    EXPECT_EQ(text.toMultiString(), std::nullopt);

    EXPECT_EQ(RegistryValue::fromDword(0xFFFFFFFFu).toDword(), 0xFFFFFFFFu);
    EXPECT_EQ(RegistryValue::fromDword(7).toQword(), std::nullopt);
    EXPECT_EQ(RegistryValue::fromQword(1ull << 40).toQword(), 1ull << 40);
    EXPECT_EQ(RegistryValue::fromDword(7).toString(), std::nullopt);
    EXPECT_EQ(RegistryValue::fromMultiString({"x", "yz"}).toMultiString(), QStringList({"x", "yz"}));

    // Data written by others: a DWORD of the wrong size, a string without its zero, an odd last byte.
    EXPECT_EQ((RegistryValue{REG_DWORD, byteString({1, 2})}).toDword(), std::nullopt);
    EXPECT_EQ((RegistryValue{REG_SZ, byteString({'h', 0, 'i', 0})}).toString(), QStringLiteral("hi"));
    // Reading ends at the first zero unit, so the 'x' after it and the odd seventh byte are
    // dropped.
    EXPECT_EQ((RegistryValue{REG_SZ, byteString({'h', 0, 0, 0, 'x', 0, 0})}).toString(), QStringLiteral("h"));
    // The empty string after 'a' ends the list, so 'b' is not returned.
    EXPECT_EQ((RegistryValue{REG_MULTI_SZ, byteString({'a', 0, 0, 0, 0, 0, 'b', 0, 0, 0})}).toMultiString(),
              QStringList({"a"}));
}
