// Frame headers: the numbers of the standard's tables, invalid headers, and syncword search.
#include "decoder/mpeg_decoder_codes.h"
#include "decoder/mpeg_header.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Each case holds the three bytes that follow 0xFF, together with the values the standard's tables
// give for them. Every field is checked, so a wrong table row shows up under the case's
// description.
TEST(MpegHeader, ParsesTheStandardsTables)
{
    struct Case {
        const char* what;
        BYTE b1, b2, b3;
        int option, rate, channels, samples;
        DWORD bitRate, frameLength;
    };
    const Case cases[] = {
        {"layer II stereo 48 kHz 192 kbit/s", 0xFD, 0xA4, 0x00, 2, 48000, 2, 1152, 192000, 576},
        {"layer III 44.1 kHz 128 kbit/s", 0xFB, 0x90, 0x40, 1, 44100, 2, 1152, 128000, 417},
        {"layer III 44.1 kHz padded", 0xFB, 0x92, 0x40, 1, 44100, 2, 1152, 128000, 418},
        {"layer III MPEG-2 22.05 kHz 64 kbit/s", 0xF3, 0x80, 0x40, 1, 22050, 2, 576, 64000, 208},
        {"layer III extension 8 kHz 24 kbit/s mono", 0xE3, 0x38, 0xC0, 1, 8000, 1, 576, 24000, 216},
        {"layer III extension 11.025 kHz", 0xE3, 0x30, 0xC0, 1, 11025, 1, 576, 24000, 156},
        {"layer II MPEG-2 16 kHz 32 kbit/s mono", 0xF5, 0x48, 0xC0, 2, 16000, 1, 1152, 32000, 288},
        {"layer I 32 kHz 384 kbit/s", 0xFF, 0xC8, 0x00, 3, 32000, 2, 384, 384000, 576},
        {"free format has no length", 0xFB, 0x00, 0x00, 1, 44100, 2, 1152, 0, 0},
    };
    for (const Case& c : cases) {
        // Only 0xFF is fixed here, and the case supplies the rest of the four header bytes.
        const BYTE bytes[4] = {0xFF, c.b1, c.b2, c.b3};
        mpeg::FrameHeader f;
        ASSERT_TRUE(mpeg::parseHeaderAt(bytes, f)) << c.what;
        EXPECT_EQ(f.head.option, c.option) << c.what;
        EXPECT_EQ(mpeg::sampleRate(f.head), c.rate) << c.what;
        EXPECT_EQ(mpeg::channelCount(f.head), c.channels) << c.what;
        EXPECT_EQ(mpeg::samplesPerFrame(f.head), c.samples) << c.what;
        EXPECT_EQ(f.bitRate, c.bitRate) << c.what;
        EXPECT_EQ(f.frameLength, c.frameLength) << c.what;
    }
}

TEST(MpegHeader, SampleRateByVersionAndIndex)
{
    struct Case {
        int sync, id, srIndex, rate;
    };
    // The version and the index choose the rate. Id 1 gives the 44.1/48/32 kHz row, id 0 halves
    // it, and sync 0xFFE with id 0 halves it again. Index 3 and the out-of-range -1 both yield 0.
    const Case cases[] = {{0xFFF, 1, 0, 44100}, {0xFFF, 1, 1, 48000}, {0xFFF, 1, 2, 32000},
                          {0xFFF, 0, 0, 22050}, {0xFFF, 0, 1, 24000}, {0xFFF, 0, 2, 16000},
                          {0xFFE, 0, 0, 11025}, {0xFFE, 0, 1, 12000}, {0xFFE, 0, 2, 8000},
                          {0xFFF, 1, 3, 0},     {0xFFE, 0, -1, 0}};
    for (const Case& c : cases) {
        VYKMPEG_HEAD h;
        h.sync = c.sync;
        h.id = c.id;
        h.sr_index = c.srIndex;
        EXPECT_EQ(mpeg::sampleRate(h), c.rate) << c.sync << " " << c.id << " " << c.srIndex;
    }
}

TEST(MpegHeader, RefusesReservedFields)
{
    // Each entry holds the four bytes of one header, and each one differs from a valid header in a
    // single field or in the syncword.
    const std::vector<std::vector<BYTE>> invalid = {
        {0xFF, 0xEB, 0x90, 0x00}, // reserved version
        {0xFF, 0xF9, 0x90, 0x00}, // layer 0
        {0xFF, 0xFB, 0xF0, 0x00}, // bit-rate index 15
        {0xFF, 0xFB, 0x9C, 0x00}, // sample-rate index 3
        {0xFF, 0xDB, 0x90, 0x00}, // not a syncword
        {0xFE, 0xFB, 0x90, 0x00},
    };
    for (const auto& bytes : invalid) {
        mpeg::FrameHeader f;
        EXPECT_FALSE(mpeg::parseHeaderAt(bytes.data(), f)) << int(bytes[1]) << " " << int(bytes[2]);
    }
    // The first valid header after them is found, with its offset.
    const std::vector<BYTE> data = {0xFF, 0xF9, 0x90, 0x00, 0x00, 0xFF, 0xFD, 0xA4, 0x00};
    mpeg::FrameHeader f;
    DWORD ahead = 0;
    // The invalid header at offset 0 is passed over, and the valid one at offset 5 is found and
    // its offset is reported.
    ASSERT_TRUE(mpeg::parseFirstHeader(data.data(), data.size(), f, ahead));
    EXPECT_EQ(ahead, 5u);
    // Cut to 8 bytes, the header at offset 5 lacks its last byte, so no header is found.
    EXPECT_FALSE(mpeg::parseFirstHeader(data.data(), 8, f, ahead));
}

TEST(MpegHeader, FindAndSkipToSync)
{
    struct Case {
        const char* what;
        std::vector<BYTE> data;
        HRESULT find;
        std::size_t offset;
        std::size_t skipped;
    };
    // A syncword is 0xFF followed by a byte of at least 0xE0, and it counts only with two more
    // bytes after it. Without one, skipToSync reports how many bytes it drops. Trailing zeros are
    // dropped, but a non-zero byte among the last three stays with the bytes after it. Under four
    // bytes, only leading zeros are dropped.
    const Case cases[] = {
        {"at the start", {0xFF, 0xFB, 0x90, 0x00}, S_OK, 0, 0},
        {"after junk", {1, 2, 0xFF, 0xE0, 0, 0}, S_OK, 2, 2},
        {"needs two bytes after it", {0, 0, 0, 0xFF, 0xE0}, MPEGDEC_E_NOSYNC, 0, 3},
        {"0xFF then less than 0xE0", {0xFF, 0xDF, 0, 0, 0}, MPEGDEC_E_NOSYNC, 0, 5},
        {"trailing zeros are skipped", {1, 2, 3, 0, 0}, MPEGDEC_E_NOSYNC, 0, 5},
        {"a trailing non-zero byte stays", {1, 2, 3, 0, 7}, MPEGDEC_E_NOSYNC, 0, 4},
        {"the last two stay when the first is not zero", {1, 2, 3, 7, 0}, MPEGDEC_E_NOSYNC, 0, 3},
        {"under 4 bytes: leading zeros only", {0, 0, 0xFF}, MPEGDEC_E_NOSYNC, 0, 2},
        {"nothing", {}, MPEGDEC_E_NOSYNC, 0, 0},
    };
    for (const Case& c : cases) {
        // The offset is compared only when a sync is found, so the 99 placeholder goes unchecked
        // on failure.
        std::size_t offset = 99;
        EXPECT_EQ(mpeg::findSync(c.data.data(), c.data.size(), offset), c.find) << c.what;
        if (c.find == S_OK) {
            EXPECT_EQ(offset, c.offset) << c.what;
        }
        // The skipped count is compared in both outcomes, so a call that never writes it leaves 99
        // and fails.
        std::size_t skipped = 99;
        EXPECT_EQ(mpeg::skipToSync(c.data.data(), c.data.size(), skipped), c.find) << c.what;
        // On success, skipToSync skips exactly to the offset findSync reports.
        EXPECT_EQ(skipped, c.find == S_OK ? c.offset : c.skipped) << c.what;
    }
}

TEST(MpegDecoderCodes, TextsAndResults)
{
    struct Case {
        std::uint32_t code;
        const char* text;
        HRESULT result;
    };
    // Each code is checked for both its text and its result. The last two codes get empty text.
    const Case cases[] = {
        {0xE00FA007, "The audio you are attempting to play is corrupted.", S_OK},
        {0xE00FA004,
         "There is an audio problem.  If restarting the VYK program fails to fix the problem restart your "
         "computer.",
         S_OK},
        {0xE00FA008,
         "Insufficient memory.  If closing other programs does not fix the problem then restart your "
         "computer.",
         S_OK},
        {0xE00FA009, "", S_OK},
        {0x80004005, "", 16385},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(mpegDecoderErrorText(HRESULT(c.code)), QString::fromLatin1(c.text)) << std::hex << c.code;
        EXPECT_EQ(mpegDecoderErrorResult(HRESULT(c.code)), c.result) << std::hex << c.code;
    }
    EXPECT_EQ(mpegDecoderErrorSource(), QStringLiteral("VYK Xing Mpeg Decoder"));
}

} // namespace
