/*
 * Checks the store fixture writer against the parsers and decoder it feeds. Names it makes
 * round-trip through the store name functions. Its IMA ADPCM data decodes, through the platform
 * block decoder, back to within a bound of the sine tones it was made from. Its file bytes carry
 * the RIFF header, MP3 frame bytes and, for an unclosed file, zeroed sizes.
 */
#include "testing/storegen/store_writer.h"

#include "platform/media/ima_adpcm.h"
#include "shared/store/velm_file.h"

#include <cmath>
#include <gtest/gtest.h>
#include <numbers>
#include <vector>

using namespace store_fixture;

namespace {

// The expected sample is a 440 Hz sine times the channel number plus one, at amplitude 16000. Each
// channel therefore has its own pitch, and a swapped channel fails the comparison.
double tone(int channel, int sample, DWORD rate)
{
    return 16000.0 * std::sin(2 * std::numbers::pi * 440.0 * (channel + 1) * sample / double(rate));
}

// The largest distance of the decoded block's samples from the writer's tones of those channels.
double decodeError(const QByteArray& block, int channels, int firstChannel, DWORD rate, int firstSample)
{
    // The samples a block holds follow from its byte size and channel count. For a 512-byte stereo
    // block that is (512 − 8) × 8 / 8 + 1 = 505.
    const DWORD perBlock = platform::imaAdpcmSamplesPerBlock(DWORD(block.size()), DWORD(channels));
    std::vector<std::int16_t> pcm(perBlock * DWORD(channels));
    platform::decodeImaAdpcmBlock(
        std::span(reinterpret_cast<const BYTE*>(block.constData()), size_t(block.size())), DWORD(channels),
        pcm.data());
    double worst = 0;
    for (DWORD s = 8; s < perBlock; ++s)
        for (int c = 0; c < channels; ++c)
            worst = std::max(worst, std::fabs(pcm[s * DWORD(channels) + DWORD(c)] -
                                              tone(firstChannel + c, firstSample + int(s), rate)));
    return worst;
}

} // namespace

TEST(StoreWriter, NamesInTheStoreForm)
{
    const FILETIME start = fileTime(2026, 12, 13, 10, 0, 1, 500);
    const QString name = storeFileName("Front Desk", start);
    EXPECT_TRUE(name.startsWith("Front Desk_13-12-2026_"));
    EXPECT_TRUE(name.endsWith(".wav"));
    EXPECT_EQ(StartTimeFromName(name), start.value());
    EXPECT_TRUE(IsStoreFileName(storeFileName("Gate", start, "tmp")));
    // FILETIME counts 100 ns ticks, so 1500 ms is 15,000,000 ticks.
    EXPECT_EQ(addMilliseconds(start, 1500).value(), start.value() + 15000000);
}

TEST(StoreWriter, ImaAdpcmDecodesToTheTestTones)
{
    const StoreFormat stereo = StoreFormat::imaAdpcm(2, 8000);
    const QByteArray data = audioData(stereo, 200);
    // 200 ms of stereo at 8000 Hz fills at least two 512-byte blocks. The second block starts at
    // sample 505, the count per block.
    ASSERT_GE(data.size(), 1024);
    // The second block, once the steps have adapted to the tones.
    EXPECT_LT(decodeError(data.mid(512, 512), 2, 0, 8000, 505), 2500.0);

    // Four channels: two stereo sub-streams dealt in units of 8 bytes.
    const StoreFormat quad = StoreFormat::imaAdpcm(4, 8000);
    // Four channels are two stereo blocks side by side: 2 × 512 bytes per block, at twice the
    // stereo byte rate.
    EXPECT_EQ(quad.blockAlign, 1024u);
    EXPECT_EQ(quad.bytesPerSecond, 2 * stereo.bytesPerSecond);
    const QByteArray both = audioData(quad, 200).mid(1024, 1024);
    QByteArray first;
    QByteArray second;
    // Each 16-byte unit is 8 bytes of the first pair's stream, then 8 of the second's. Splitting
    // them rebuilds two plain stereo blocks, one for channels 0–1 and one for channels 2–3.
    for (int u = 0; u < both.size(); u += 16) {
        first += both.mid(u, 8);
        second += both.mid(u + 8, 8);
    }
    EXPECT_LT(decodeError(first, 2, 0, 8000, 505), 2500.0);
    EXPECT_LT(decodeError(second, 2, 2, 8000, 505), 2500.0);
}

TEST(StoreWriter, FilesOfEveryForm)
{
    StoreFile file{"Gate", fileTime(2026, 12, 13, 10), StoreFormat::mp3(1), 48};
    const QByteArray bytes = storeFileBytes(file);
    const DWORD start = dataStartOf(file);
    // The data after the header is exactly two frames of 384 bytes.
    ASSERT_EQ(bytes.size(), qsizetype(start + 2 * 384));
    EXPECT_EQ(bytes.mid(start - 8, 4), "data");
    EXPECT_EQ(BYTE(bytes[start]), 0xFF);
    EXPECT_EQ(BYTE(bytes[start + 1]), 0xFB);

    file.unclosed = true;
    const QByteArray unclosed = storeFileBytes(file);
    // An unclosed file leaves two sizes zero: the RIFF size at offset 4, and the data chunk's size
    // in the 4 bytes just before the data start.
    EXPECT_EQ(unclosed.mid(4, 4), QByteArray(4, '\0'));
    EXPECT_EQ(unclosed.mid(start - 4, 4), QByteArray(4, '\0'));
    // 16-bit stereo at 8000 Hz is 32000 bytes per second, so 1000 ms gives 32000 bytes.
    EXPECT_EQ(audioData(StoreFormat::pcm(2, 8000, 16), 1000).size(), 32000);
}
