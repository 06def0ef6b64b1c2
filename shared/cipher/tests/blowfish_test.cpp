/*
 * Checks CBlowfish against published block vectors, whose halves are read big-endian from hex. It
 * then checks the string form: its little-endian half order, zero filling to whole blocks, zero
 * bytes inside text and result, round trips, and the cyclic use and 72-byte limit of keys.
 */
#include "shared/cipher/blowfish.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace {

// Reads the first 8 hex digits as the left half. Bad digits give 0 and would only show up as a
// mismatch.
std::uint32_t HighWord(const QByteArray& block)
{
    return block.left(8).toUInt(nullptr, 16);
}
std::uint32_t LowWord(const QByteArray& block)
{
    return block.mid(8, 8).toUInt(nullptr, 16);
}

// Enciphers a block written as 16 hexadecimal digits, the halves big-endian as the published vectors give
// them.
QByteArray EncipherHex(const CBlowfish& cipher, const QByteArray& plain)
{
    std::uint32_t left = HighWord(plain);
    std::uint32_t right = LowWord(plain);
    cipher.Encipher(left, right);
    // Pads each half to 8 upper-case digits so the result compares as text with the vectors'
    // spelling.
    return QByteArray::number(left, 16).rightJustified(8, '0').toUpper() +
           QByteArray::number(right, 16).rightJustified(8, '0').toUpper();
}

struct Vector {
    const char* key;
    const char* plain;
    const char* cipher;
};

// The published electronic-codebook vectors (8-byte keys).
const Vector kEcbVectors[] = {
    {"0000000000000000", "0000000000000000", "4EF997456198DD78"},
    {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A"},
    {"3000000000000000", "1000000000000001", "7D856F9A613063F2"},
    {"1111111111111111", "1111111111111111", "2466DD878B963C9D"},
    {"0123456789ABCDEF", "1111111111111111", "61F9C3802281B096"},
    {"1111111111111111", "0123456789ABCDEF", "7D0CC630AFDA1EC7"},
    {"FEDCBA9876543210", "0123456789ABCDEF", "0ACEAB0FC6A0A28D"},
    {"7CA110454A1A6E57", "01A1D6D039776742", "59C68245EB05282B"},
    {"0131D9619DC1376E", "5CD54CA83DEF57DA", "B1B8CC0B250F09A0"},
    {"07A1133E4A0B2686", "0248D43806F67172", "1730E5778BEA1DA4"},
    {"584023641ABA6176", "004BD6EF09176062", "452031C1E4FADA8E"},
    {"0101010101010101", "0123456789ABCDEF", "FA34EC4847B268B2"},
    {"E0FEE0FEF1FEF1FE", "0123456789ABCDEF", "C39E072D9FAC631D"},
    {"0000000000000000", "FFFFFFFFFFFFFFFF", "014933E0CDAFF6E4"},
    {"FFFFFFFFFFFFFFFF", "0000000000000000", "F21E9A77B71C49BC"},
    {"FEDCBA9876543210", "FFFFFFFFFFFFFFFF", "6B5C5A9C5D9E0A5A"},
};

// Each vector is checked both ways under the same object. Deciphering starts from the published
// ciphertext, not from EncipherHex's output.
TEST(BlowfishTest, PublishedVectorsEncipherAndDecipher)
{
    for (const Vector& v : kEcbVectors) {
        SCOPED_TRACE(std::string(v.key) + " " + v.plain);
        const CBlowfish cipher(QByteArray::fromHex(v.key));
        EXPECT_EQ(EncipherHex(cipher, v.plain), QByteArray(v.cipher));
        std::uint32_t left = HighWord(v.cipher);
        std::uint32_t right = LowWord(v.cipher);
        cipher.Decipher(left, right);
        EXPECT_EQ(left, HighWord(v.plain));
        EXPECT_EQ(right, LowWord(v.plain));
    }
}

TEST(BlowfishTest, PublishedVectorsOfEveryKeyLengthFromOneToTwentyFourBytes)
{
    // Keys of 1 to 24 bytes are prefixes of this key, all enciphering the same block, so
    // expected[length - 1] belongs to the prefix of that length.
    const QByteArray fullKey = QByteArray::fromHex("F0E1D2C3B4A5968778695A4B3C2D1E0F0011223344556677");
    const char* expected[] = {
        "F9AD597C49DB005E", "E91D21C1D961A6D6", "E9C2B70A1BC65CF3", "BE1E639408640F05", "B39E44481BDB1E6E",
        "9457AA83B1928C0D", "8BB77032F960629D", "E87A244E2CC85E82", "15750E7A4F4EC577", "122BA70B3AB64AE0",
        "3A833C9AFFC537F6", "9409DA87A90F6BF2", "884F80625060B8B4", "1F85031C19E11968", "79D9373A714CA34F",
        "93142887EE3BE15C", "03429E838CE2D14B", "A4299E27469FF67B", "AFD5AED1C1BC96A8", "10851C0E3858DA9F",
        "E6F51ED79B9DB21F", "64A6E14AFD36B46F", "80C7D7D45A5479AD", "05044B62FA52D080",
    };
    for (int length = 1; length <= 24; ++length) {
        SCOPED_TRACE(length);
        const CBlowfish cipher(fullKey.left(length));
        EXPECT_EQ(EncipherHex(cipher, "FEDCBA9876543210"), QByteArray(expected[length - 1]));
    }
}

TEST(BlowfishTest, StringFormReadsEachHalfLittleEndian)
{
    // The vector 0123456789ABCDEF -> 0ACEAB0FC6A0A28D under key FEDCBA9876543210, each word's bytes reversed.
    const CBlowfish cipher(QByteArray::fromHex("FEDCBA9876543210"));
    // Read little-endian, the bytes 67452301 EFCDAB89 are the words 0x01234567 and 0x89ABCDEF, the
    // vector's plain block. The expected output is the vector's ciphertext with each 4-byte word
    // reversed.
    EXPECT_EQ(cipher.EncryptString(QByteArray::fromHex("67452301EFCDAB89")).toHex().toUpper(),
              QByteArray("0FABCE0A8DA2A0C6"));
    EXPECT_EQ(cipher.DecryptString(QByteArray::fromHex("0FABCE0A8DA2A0C6")).toHex().toUpper(),
              QByteArray("67452301EFCDAB89"));
}

TEST(BlowfishTest, StringFormFillsToWholeBlocks)
{
    const CBlowfish cipher(QByteArrayLiteral("QAL#MIRE#+few widgets"));
    const struct {
        int textLength;
        qsizetype resultLength;
    } cases[] = {{0, 0}, {1, 8}, {7, 8}, {8, 8}, {9, 16}, {11, 16}, {16, 16}, {17, 24}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.textLength);
        const QByteArray text(c.textLength, 'x');
        const QByteArray enciphered = cipher.EncryptString(text);
        EXPECT_EQ(enciphered.size(), c.resultLength);
        // Deciphering returns the text followed by the filling zeros, so 11 bytes come back as 16
        // with five zeros.
        EXPECT_EQ(cipher.DecryptString(enciphered), text + QByteArray(c.resultLength - c.textLength, '\0'));
    }
}

TEST(BlowfishTest, TrailingZeroBytesInTheLastBlockEncipherAlike)
{
    const CBlowfish cipher(QByteArrayLiteral("account key"));
    const QByteArray text("user:pw", 7);
    // Seven bytes, and the same seven plus one zero, both fill to the same single block. Eight
    // added zeros make a second block, so the lengths differ.
    EXPECT_EQ(cipher.EncryptString(text), cipher.EncryptString(text + QByteArray(1, '\0')));
    EXPECT_NE(cipher.EncryptString(text), cipher.EncryptString(text + QByteArray(8, '\0')));
}

TEST(BlowfishTest, ZeroBytesInsideTextAndResultSurvive)
{
    const CBlowfish cipher(QByteArrayLiteral("k"));
    // A text with a zero inside, and a block whose enciphered bytes hold a zero.
    const QByteArray inside("ab\0cd\0ef\0g", 10);
    EXPECT_EQ(cipher.DecryptString(cipher.EncryptString(inside)).left(10), inside);

    QByteArray withZero;
    // Searches 0 to 9999, each written in decimal and dot-padded to one block, for a block whose
    // ciphertext holds a zero byte. The assertion below fails if none is found.
    for (std::uint32_t n = 0; n < 10000 && withZero.isEmpty(); ++n) {
        const QByteArray block = QByteArray::number(n).leftJustified(8, '.');
        if (cipher.EncryptString(block).contains('\0')) withZero = block;
    }
    ASSERT_FALSE(withZero.isEmpty());
    const QByteArray enciphered = cipher.EncryptString(withZero);
    EXPECT_EQ(enciphered.size(), 8);
    EXPECT_EQ(cipher.DecryptString(enciphered), withZero);
}

TEST(BlowfishTest, DecipherUndoesEncipherForEveryKeyAndBlock)
{
    // Keys of 1, 21, 56 and 80 bytes. The last is longer than 72, so the QByteArray constructor
    // cuts it.
    const QByteArray keys[] = {QByteArray(1, '\0'), QByteArrayLiteral("QAL#MIRE#+few widgets"),
                               QByteArray(56, '\xA5'), QByteArray(80, '\x5A')};
    const std::uint32_t blocks[][2] = {{0, 0}, {0xFFFFFFFF, 0xFFFFFFFF}, {0x01234567, 0x89ABCDEF}, {1, 0}};
    for (const QByteArray& key : keys) {
        const CBlowfish cipher(key);
        for (const auto& block : blocks) {
            std::uint32_t left = block[0];
            std::uint32_t right = block[1];
            cipher.Encipher(left, right);
            // Also checks that enciphering changes each of these blocks.
            EXPECT_FALSE(left == block[0] && right == block[1]);
            cipher.Decipher(left, right);
            EXPECT_EQ(left, block[0]);
            EXPECT_EQ(right, block[1]);
        }
    }
}

TEST(BlowfishTest, KeyBytesAreUsedCyclically)
{
    // One byte keys like the same byte four times; bytes past the 72nd take no part.
    const QByteArray text("cyclic key bytes");
    // A 1-byte key gives the same P-entry words as four equal bytes, so both objects encipher
    // alike.
    EXPECT_EQ(CBlowfish(QByteArray(1, 'q')).EncryptString(text),
              CBlowfish(QByteArray(4, 'q')).EncryptString(text));
    const QByteArray key72 = QByteArrayLiteral("0123456789abcdef").repeated(5).left(72);
    // The QByteArray constructor cuts everything past the 72nd byte, so "tail" changes nothing.
    // Dropping the 72nd byte changes the key cycle and therefore the result.
    EXPECT_EQ(CBlowfish(key72).EncryptString(text), CBlowfish(key72 + "tail").EncryptString(text));
    EXPECT_NE(CBlowfish(key72.left(71)).EncryptString(text), CBlowfish(key72).EncryptString(text));
}

} // namespace
