// CBlowfish: the Blowfish block cipher (64-bit blocks, 16 rounds, key of 1 to 72 bytes used cyclically) and
// its string form, which enciphers a byte string in electronic-codebook mode after filling it with zero bytes
// to whole blocks. The link code keeps its credentials in links and the FTP library its passwords through it.
//
// Threads: a keyed object never changes again, so any number of threads may encipher and decipher with one
// object at once.
#pragma once

#include <QByteArray>
#include <cstdint>

class CBlowfish {
public:
    static constexpr int kPEntries = 18;
    static constexpr int kSBoxes = 4;
    static constexpr int kSBoxEntries = 256;
    static constexpr int kBlockBytes = 8;
    // Key bytes past this many never take part in the key schedule.
    static constexpr int kUsedKeyBytes = 72;

    // Loads the initial tables and runs the key schedule over the key's bytes, used cyclically (bytes past
    // the 72nd take no part). The key must hold at least one byte (asserted).
    CBlowfish(const std::uint8_t* key, std::uint16_t keyLength);
    // The key's first kUsedKeyBytes bytes (the rest would take no part).
    explicit CBlowfish(const QByteArray& key);

    // One block as two words (left half, right half), in place: the standard cipher, whose published
    // vectors read each half big-endian from the block's bytes.
    void Encipher(std::uint32_t& left, std::uint32_t& right) const;
    void Decipher(std::uint32_t& left, std::uint32_t& right) const;

    // The string form: the bytes filled with zero bytes to a multiple of 8 (0 stays 0), each 8-byte block
    // read as two little-endian words (bytes 0-3 the left half, bytes 4-7 the right half), enciphered and
    // written back the same way. Zero bytes inside the text count; the result may hold zero bytes.
    QByteArray EncryptString(const QByteArray& text) const;
    // The same with Decipher. The result keeps the full filled length: a caller that enciphered a text
    // takes it up to its first zero byte.
    QByteArray DecryptString(const QByteArray& bytes) const;

private:
    std::uint32_t Round(std::uint32_t half) const;
    template <class BlockOperation>
    QByteArray TransformString(const QByteArray& bytes, BlockOperation op) const;

    static const std::uint32_t kInitialP[kPEntries];
    static const std::uint32_t kInitialS[kSBoxes][kSBoxEntries];

    std::uint32_t m_p[kPEntries];
    std::uint32_t m_s[kSBoxes][kSBoxEntries];
};
