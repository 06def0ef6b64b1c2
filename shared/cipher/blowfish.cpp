/*
 * Implements Blowfish. The constructor mixes the key into copies of the initial tables. Encipher
 * and Decipher then run the 16-round Feistel network over those tables through Round.
 * TransformString fills a byte string with zeros to whole 8-byte blocks and applies either block
 * function to each block, converting the halves to and from little-endian words.
 */
#include "shared/cipher/blowfish.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <utility>

CBlowfish::CBlowfish(const std::uint8_t* key, std::uint16_t keyLength)
{
    assert(key && keyLength > 0 && "a Blowfish key holds at least one byte");
    std::memcpy(m_p, kInitialP, sizeof m_p);
    std::memcpy(m_s, kInitialS, sizeof m_s);

    // Key bytes wrap around: a 1-byte key q XORs every P entry with the word qqqq, and a 5-byte
    // key abcde gives the words abcd, eabc, deab and so on.
    int at = 0;
    for (std::uint32_t& entry : m_p) {
        std::uint32_t word = 0;
        for (int i = 0; i < 4; ++i) {
            word = word << 8 | key[at];
            at = (at + 1) % keyLength;
        }
        entry ^= word;
    }

    // The running block starts at zero and is enciphered under the tables as changed so far, and
    // each result replaces the next pair of entries. It covers all 18 P entries and then the four
    // S-boxes in order, 521 encipherments in all.
    std::uint32_t left = 0;
    std::uint32_t right = 0;
    for (int i = 0; i < kPEntries; i += 2) {
        Encipher(left, right);
        m_p[i] = left;
        m_p[i + 1] = right;
    }
    for (auto& box : m_s) {
        for (int i = 0; i < kSBoxEntries; i += 2) {
            Encipher(left, right);
            box[i] = left;
            box[i + 1] = right;
        }
    }
}

CBlowfish::CBlowfish(const QByteArray& key)
    : CBlowfish(reinterpret_cast<const std::uint8_t*>(key.constData()),
                std::uint16_t(std::min<qsizetype>(key.size(), kUsedKeyBytes)))
{
}

std::uint32_t CBlowfish::Round(std::uint32_t half) const
{
    // The sums wrap modulo 2^32 through uint32 arithmetic. The order (S0 + S1) XOR S2, then + S3,
    // is part of the cipher.
    return ((m_s[0][half >> 24] + m_s[1][(half >> 16) & 0xFF]) ^ m_s[2][(half >> 8) & 0xFF]) +
           m_s[3][half & 0xFF];
}

void CBlowfish::Encipher(std::uint32_t& left, std::uint32_t& right) const
{
    std::uint32_t l = left;
    std::uint32_t r = right;
    for (int i = 0; i < 16; ++i) {
        l ^= m_p[i];
        r ^= Round(l);
        std::swap(l, r);
    }
    // Undoes the loop's last swap before the final whitening with P16 and P17.
    std::swap(l, r);
    right = r ^ m_p[16];
    left = l ^ m_p[17];
}

void CBlowfish::Decipher(std::uint32_t& left, std::uint32_t& right) const
{
    std::uint32_t l = left;
    std::uint32_t r = right;
    // Uses P17 down to P2 and then whitens with P1 and P0, the reverse of Encipher's order.
    for (int i = 17; i > 1; --i) {
        l ^= m_p[i];
        r ^= Round(l);
        std::swap(l, r);
    }
    std::swap(l, r);
    right = r ^ m_p[1];
    left = l ^ m_p[0];
}

namespace {

std::uint32_t ReadLittleEndian(const char* bytes)
{
    std::uint32_t word = 0;
    // The bytes 01 02 03 04 give the word 0x04030201.
    for (int i = 3; i >= 0; --i)
        word = word << 8 | std::uint8_t(bytes[i]);
    return word;
}

void WriteLittleEndian(std::uint32_t word, char* bytes)
{
    for (int i = 0; i < 4; ++i, word >>= 8)
        bytes[i] = char(word & 0xFF);
}

} // namespace

template <class BlockOperation>
QByteArray CBlowfish::TransformString(const QByteArray& bytes, BlockOperation op) const
{
    // Rounds up to a multiple of 8: 9 bytes give 16, and 0 gives 0, with no block transformed.
    const qsizetype filled = (bytes.size() + kBlockBytes - 1) / kBlockBytes * kBlockBytes;
    QByteArray buffer = bytes;
    buffer.append(filled - bytes.size(), '\0');
    char* data = buffer.data();
    for (qsizetype at = 0; at < filled; at += kBlockBytes) {
        std::uint32_t left = ReadLittleEndian(data + at);
        std::uint32_t right = ReadLittleEndian(data + at + 4);
        (this->*op)(left, right);
        WriteLittleEndian(left, data + at);
        WriteLittleEndian(right, data + at + 4);
    }
    return buffer;
}

QByteArray CBlowfish::EncryptString(const QByteArray& text) const
{
    return TransformString(text, &CBlowfish::Encipher);
}

QByteArray CBlowfish::DecryptString(const QByteArray& bytes) const
{
    return TransformString(bytes, &CBlowfish::Decipher);
}
