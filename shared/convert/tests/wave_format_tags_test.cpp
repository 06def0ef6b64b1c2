/*
 * Tests for the wave-format record helpers. They build an interleaved record from a per-stream one
 * and back, read stream counts, block sizes and byte rates, and describe records as text. They
 * also reduce extensible PCM and float records to plain ones. Each test builds records in place
 * with the two helpers below and checks the helpers' results field by field.
 */
#include "shared/convert/wave_format_tags.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

WAVEFORMATEX format(WORD tag, WORD channels, DWORD rate, DWORD avg, WORD block, WORD bits = 4)
{
    // cbSize is 0, so these records carry no extension.
    return WAVEFORMATEX{tag, channels, rate, avg, block, bits, 0};
}

MPEGLAYER3WAVEFORMAT mp3(WORD channels)
{
    MPEGLAYER3WAVEFORMAT f{};
    // The extension is MPEGLAYER3_WFX_EXTRA_BYTES long, so nBlockSize (384) falls within the
    // record, while nBlockAlign stays 1.
    f.wfx = WAVEFORMATEX{WAVE_FORMAT_MPEGLAYER3, channels, 48000, 16000, 1, 0, MPEGLAYER3_WFX_EXTRA_BYTES};
    f.wID = MPEGLAYER3_ID_MPEG;
    f.nBlockSize = 384;
    f.nFramesPerBlock = 1;
    return f;
}

} // namespace

TEST(WaveFormatTags, InterleavedAndStreamFormatsRoundTrip)
{
    const WAVEFORMATEX stereo = format(0x0011, 2, 8000, 8110, 512);
    const WaveFormatBuffer quad = CreateInterleavedFormat(&stereo, 2);
    ASSERT_TRUE(quad);
    EXPECT_EQ(quad->wFormatTag, 0x8011);
    EXPECT_EQ(quad->nChannels, 4);
    // Byte rate and block align double for two streams: 8110 × 2 = 16220 and 512 × 2 = 1024. The
    // sample rate stays unchanged.
    EXPECT_EQ(quad->nAvgBytesPerSec, 16220u);
    EXPECT_EQ(quad->nBlockAlign, 1024);
    EXPECT_EQ(quad->nSamplesPerSec, 8000u);
    EXPECT_TRUE(IsInterleavedFormat(quad.get()));
    EXPECT_EQ(WaveStreamCount(quad.get()), 2);

    const WaveFormatBuffer single = CreateStreamFormat(quad.get());
    ASSERT_TRUE(single);
    // Going back from the interleaved record restores the original stereo record byte for byte.
    EXPECT_EQ(std::memcmp(single.get(), &stereo, sizeof stereo), 0);

    // A plain format gives a plain copy.
    const WaveFormatBuffer copy = CreateStreamFormat(&stereo);
    EXPECT_EQ(std::memcmp(copy.get(), &stereo, sizeof stereo), 0);
}

TEST(WaveFormatTags, StreamCountsAboveTwoAreWrittenButReadAsOneOrTwo)
{
    const WAVEFORMATEX mono = format(0x0011, 1, 8000, 4055, 256);
    const struct {
        int count;
        WORD tag;
        int readBack;
    } rows[] = {{1, 0x0011, 1}, {2, 0x8011, 2}, {3, 0x4011, 1}, {4, 0xC011, 2}, {9, 0x1011, 1}};
    for (const auto& row : rows) {
        const WaveFormatBuffer f = CreateInterleavedFormat(&mono, row.count);
        ASSERT_TRUE(f);
        EXPECT_EQ(f->wFormatTag, row.tag) << row.count;
        EXPECT_EQ(WaveStreamCount(f.get()), row.readBack) << row.count;
        EXPECT_EQ(WaveFormatCodec(f->wFormatTag), 0x0011);
    }
    // A count of 0 or a null source yields no record.
    EXPECT_FALSE(CreateInterleavedFormat(&mono, 0));
    EXPECT_FALSE(CreateInterleavedFormat(nullptr, 2));
    EXPECT_FALSE(CreateStreamFormat(nullptr));
}

TEST(WaveFormatTags, BlockSizesAndRatesOfConversions)
{
    const MPEGLAYER3WAVEFORMAT layer3 = mp3(2);
    // For layer 3, the block size comes from nBlockSize (384), not from nBlockAlign (1).
    EXPECT_EQ(WaveBlockAlign(&layer3.wfx), 384u);
    const WaveFormatBuffer twice = CreateInterleavedFormat(&layer3.wfx, 2);
    ASSERT_TRUE(twice);
    // Interleaving doubles nBlockSize to 768 and leaves nBlockAlign at 1.
    EXPECT_EQ(reinterpret_cast<const MPEGLAYER3WAVEFORMAT*>(twice.get())->nBlockSize, 768);
    EXPECT_EQ(twice->nBlockAlign, 1);
    const WaveFormatBuffer back = CreateStreamFormat(twice.get());
    EXPECT_EQ(WaveBlockAlign(back.get()), 384u);

    // A layer 3 record too short to hold its block size keeps to nBlockAlign.
    WAVEFORMATEX cut = layer3.wfx;
    // With cbSize 0, the nBlockSize field is outside the record, so the value falls back to
    // nBlockAlign.
    cut.cbSize = 0;
    EXPECT_EQ(WaveBlockAlign(&cut), 1u);

    const WAVEFORMATEX aac = format(WAVE_FORMAT_MPEG2_AAC, 2, 44100, 16000, 1, 16);
    EXPECT_EQ(WaveBytesPerSecond(&aac), 16018u);
    const WAVEFORMATEX pcm = format(WAVE_FORMAT_PCM, 2, 8000, 32000, 4, 16);
    EXPECT_EQ(WaveBytesPerSecond(&pcm), 32000u);
    EXPECT_EQ(WaveBlockAlign(&pcm), 4u);
    // A null record gives 0 and false, not a fault.
    EXPECT_EQ(WaveBytesPerSecond(nullptr), 0u);
    EXPECT_EQ(WaveBlockAlign(nullptr), 0u);
    EXPECT_EQ(WaveStreamCount(nullptr), 0);
    EXPECT_FALSE(IsInterleavedFormat(nullptr));
}

TEST(WaveFormatTags, Descriptions)
{
    const MPEGLAYER3WAVEFORMAT layer3 = mp3(1);
    const struct {
        WAVEFORMATEX format;
        const char* text;
    } rows[] = {
        {format(0x8011, 4, 8000, 16000, 1024), "IMA ADPCM Quad, 8000 Hz, 128 kBits/s"},
        {format(0x00C6, 2, 8000, 8110, 512), "IMA ADPCM Stereo, 8000 Hz, 64 kBits/s"},
        {format(WAVE_FORMAT_PCM, 1, 8000, 16000, 2, 16), "PCM Mono, 8000 Hz, 128 kBits/s"},
        {format(WAVE_FORMAT_MPEG, 2, 32000, 24000, 1), "MPEG Stereo, 32000 Hz, 192 kBits/s"},
        {layer3.wfx, "MP3 Mono, 48000 Hz, 128 kBits/s"},
        {format(WAVE_FORMAT_MPEG2_AAC, 3, 44100, 0xE0000000u + 16000, 1, 16),
         "MPEG-2 AAC Unknown, 44100 Hz, 128 kBits/s"},
        {format(0x0F0F, 2, 8000, 1000, 1), "Stereo, 8000 Hz, 8 kBits/s"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(WaveFormatDescription(&row.format), QString::fromLatin1(row.text)) << row.text;
    EXPECT_TRUE(WaveFormatDescription(nullptr).isEmpty());
}

// The extensible form is read as the plain record of its sub-format where that is PCM or float; other
// sub-formats, a short extension and plain records are left as they are.
TEST(WaveFormatTags, ExtensiblePcmAndFloatAreReadPlain)
{
    const auto extensible = [](WORD subTag, WORD cbSize, BYTE lastGuidByte = 0x71) {
        WAVEFORMATEXTENSIBLE x{};
        x.Format = format(WAVE_FORMAT_EXTENSIBLE, 2, 48000, 288000, 6, 24);
        x.Format.cbSize = cbSize;
        x.wValidBitsPerSample = 24;
        const BYTE guid[16] = {
            BYTE(subTag), BYTE(subTag >> 8), 0, 0, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38,
            0x9B,         lastGuidByte};
        std::memcpy(x.SubFormat, guid, sizeof guid);
        return x;
    };
    const struct {
        const char* what;
        WAVEFORMATEXTENSIBLE record;
        bool changed;
        WORD tag, cbSize;
    } rows[] = {
        {"PCM", extensible(WAVE_FORMAT_PCM, 22), true, WAVE_FORMAT_PCM, 0},
        {"float", extensible(WAVE_FORMAT_IEEE_FLOAT, 22), true, WAVE_FORMAT_IEEE_FLOAT, 0},
        {"IMA ADPCM", extensible(WAVE_FORMAT_IMA_ADPCM, 22), false, WAVE_FORMAT_EXTENSIBLE, 22},
        {"another base GUID", extensible(WAVE_FORMAT_PCM, 22, 0x72), false, WAVE_FORMAT_EXTENSIBLE, 22},
        {"a short extension", extensible(WAVE_FORMAT_PCM, 2), false, WAVE_FORMAT_EXTENSIBLE, 2},
    };
    for (auto row : rows) {
        EXPECT_EQ(ReadExtensibleAsPlain(&row.record.Format), row.changed) << row.what;
        EXPECT_EQ(row.record.Format.wFormatTag, row.tag) << row.what;
        EXPECT_EQ(row.record.Format.cbSize, row.cbSize) << row.what;
        // wBitsPerSample stays 24 in every row, whether or not the record was changed.
        EXPECT_EQ(row.record.Format.wBitsPerSample, 24) << row.what;
    }
    WAVEFORMATEX plain = format(WAVE_FORMAT_PCM, 1, 8000, 16000, 2, 16);
    // A plain record or a null pointer is not changed, and the call returns false.
    EXPECT_FALSE(ReadExtensibleAsPlain(&plain));
    EXPECT_FALSE(ReadExtensibleAsPlain(nullptr));
}
