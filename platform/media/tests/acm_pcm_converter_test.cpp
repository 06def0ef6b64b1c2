// The PCM converter: bits and channel changes, and a rate change that is continuous across blocks.
#include "platform/media/tests/acm_test_support.h"

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <numbers>

using namespace acm_test;

namespace {

// A sweep on the left channel and a tone on the right, as 16-bit samples.
std::vector<std::int16_t> signal(DWORD rate, WORD channels, std::size_t frames)
{
    std::vector<std::int16_t> s(frames * channels);
    for (std::size_t i = 0; i < frames; ++i) {
        // The left channel is a chirp whose phase is (100 + 2000t)t cycles. The right tone exists
        // only in stereo. Both stay well inside the 16-bit range.
        const double t = double(i) / rate;
        s[i * channels] = std::int16_t(12000 * std::sin(2 * std::numbers::pi * (100 + 2000 * t) * t));
        if (channels == 2)
            s[i * channels + 1] = std::int16_t(9000 * std::sin(2 * std::numbers::pi * 440 * t));
    }
    return s;
}

// Converts src in blocks of blockBytes (all at once for 0), the last call with the end flag.
std::vector<BYTE> convertInBlocks(Stream& stream, const std::vector<BYTE>& src, std::size_t blockBytes)
{
    std::vector<BYTE> out;
    std::size_t pos = 0;
    std::vector<BYTE> pending;
    if (blockBytes == 0) blockBytes = src.size();
    // Bytes the stream did not consume are carried in pending and offered again before new ones.
    // The call that reaches the end of src carries the end flag.
    while (pos < src.size() || !pending.empty()) {
        const std::size_t take = std::min(blockBytes, src.size() - pos);
        pending.insert(pending.end(), src.begin() + long(pos), src.begin() + long(pos + take));
        pos += take;
        const bool last = pos == src.size();
        std::vector<BYTE> dst;
        DWORD used = 0;
        // The capacity is what the stream itself reports for the pending bytes.
        const DWORD capacity = stream.destinationSize(DWORD(pending.size()));
        EXPECT_EQ(stream.convert(pending, dst, capacity, used,
                                 ACM_STREAMCONVERTF_BLOCKALIGN | (last ? ACM_STREAMCONVERTF_END : 0)),
                  MMSYSERR_NOERROR);
        out.insert(out.end(), dst.begin(), dst.end());
        // used counts whole input frames only, so a frame split across blocks is completed by the
        // next block.
        pending.erase(pending.begin(), pending.begin() + used);
        if (last) {
            EXPECT_TRUE(pending.empty()) << "the end flag leaves nothing behind";
            break;
        }
    }
    return out;
}

struct RateCase {
    DWORD from, to;
    WORD channels;
};

class PcmRateChange : public ::testing::TestWithParam<RateCase> {};

TEST_P(PcmRateChange, BlocksGiveTheBytesOfOneCall)
{
    const auto [from, to, channels] = GetParam();
    // A fifth of a second of input.
    const std::size_t frames = from / 5;
    const std::vector<BYTE> src = toBytes(signal(from, channels, frames));

    Stream once(pcm(channels, from), pcm(channels, to));
    ASSERT_EQ(once.result, MMSYSERR_NOERROR);
    const std::vector<BYTE> whole = convertInBlocks(once, src, 0);
    // Every output frame lies within the input's time span.
    const std::size_t outFrames = whole.size() / (2 * channels);
    // The tolerance is about one input frame's worth of output either way: 22050 to 14700 Hz with
    // 4410 frames expects 2940 outputs, give or take 1.67.
    EXPECT_NEAR(double(outFrames), double(frames) * to / from, 1.0 + double(to) / from);

    // Block sizes from 1 to 4099 frames, in bytes of 16-bit samples. The small and odd sizes split
    // the input at many phases of the rate ratio.
    for (std::size_t frameBlock : {1u, 7u, 417u, 1000u, 4099u}) {
        Stream blocks(pcm(channels, from), pcm(channels, to));
        EXPECT_EQ(convertInBlocks(blocks, src, frameBlock * 2 * channels), whole)
            << from << " -> " << to << " in blocks of " << frameBlock << " frames";
    }
}

// 8000 and 5333 share no common factor, so the phase differs at nearly every output. 16000 to
// 16000 takes the copy path.
INSTANTIATE_TEST_SUITE_P(Rates, PcmRateChange,
                         ::testing::Values(RateCase{22050, 14700, 2}, // the player's speed 1.5
                                           RateCase{8000, 16000, 1}, RateCase{44100, 48000, 2},
                                           RateCase{48000, 44100, 1}, RateCase{8000, 5333, 1},
                                           RateCase{16000, 16000, 2}));

TEST(PcmConverter, SameRateCopiesAndInterpolationStaysBetweenNeighbours)
{
    const std::vector<std::int16_t> ramp = {0, 1000, 2000, 3000, 4000, 5000, 6000, 7000};
    {
        // The same format and rate copies the frames: 8 samples of 2 bytes, so used is 16.
        Stream s(pcm(1, 8000), pcm(1, 8000));
        std::vector<BYTE> out;
        DWORD used = 0;
        ASSERT_EQ(s.convert(toBytes(ramp), out, 64, used), MMSYSERR_NOERROR);
        EXPECT_EQ(out, toBytes(ramp));
        EXPECT_EQ(used, 16u);
    }
    {
        // Doubling the rate puts the midpoints between the samples.
        Stream s(pcm(1, 8000), pcm(1, 16000));
        std::vector<BYTE> out;
        DWORD used = 0;
        // Output n sits at input n / 2, so odd outputs are midpoints. The last output falls after
        // input 7, and with the end flag that frame is held, which gives 7000 twice.
        ASSERT_EQ(s.convert(toBytes(ramp), out, 64, used, ACM_STREAMCONVERTF_END), MMSYSERR_NOERROR);
        EXPECT_EQ(out, toBytes({0, 500, 1000, 1500, 2000, 2500, 3000, 3500, 4000, 4500, 5000, 5500, 6000,
                                6500, 7000, 7000}));
    }
}

TEST(PcmConverter, BitsAndChannels)
{
    struct Case {
        const char* what;
        WAVEFORMATEX from, to;
        std::vector<BYTE> in, out;
    };
    // 16 to 8 bits keeps the high byte and adds 128: -32768 becomes 0x00, 32767 becomes 0xFF and 0
    // becomes 0x80. 8 to 16 bits subtracts 128 and multiplies by 256, so 0xFF gives 32512
    // (0x7F00). Mono to stereo repeats the sample. Stereo to mono halves the sum: (0x1000 +
    // 0x3000) / 2 = 0x2000.
    const Case cases[] = {
        {"16 to 8 bits",
         pcm(1, 8000),
         pcm(1, 8000, 8),
         {0x00, 0x80, 0xFF, 0x7F, 0x00, 0x00},
         {0x00, 0xFF, 0x80}},
        {"8 to 16 bits",
         pcm(1, 8000, 8),
         pcm(1, 8000),
         {0x00, 0xFF, 0x80},
         {0x00, 0x80, 0x00, 0x7F, 0x00, 0x00}},
        {"mono to stereo", pcm(1, 8000), pcm(2, 8000), {0x34, 0x12}, {0x34, 0x12, 0x34, 0x12}},
        {"stereo to mono averages", pcm(2, 8000), pcm(1, 8000), {0x00, 0x10, 0x00, 0x30}, {0x00, 0x20}},
        {"stereo 16 to mono 8", pcm(2, 8000), pcm(1, 8000, 8), {0x00, 0x80, 0x00, 0x80}, {0x00}},
    };
    for (const Case& c : cases) {
        Stream s(c.from, c.to);
        ASSERT_EQ(s.result, MMSYSERR_NOERROR) << c.what;
        std::vector<BYTE> out;
        DWORD used = 0;
        ASSERT_EQ(s.convert(c.in, out, 64, used), MMSYSERR_NOERROR) << c.what;
        EXPECT_EQ(out, c.out) << c.what;
        EXPECT_EQ(used, c.in.size()) << c.what;
    }
}

// Samples of more than 16 bits and float samples come out rounded to the nearest 16-bit step and held to the
// range; a float of full scale 1.0 is 32768, and NaN is silence.
TEST(PcmConverter, WideAndFloatSamplesRoundToSixteenBits)
{
    const auto bytesOf = [](auto value) {
        std::vector<BYTE> b(sizeof value);
        std::memcpy(b.data(), &value, sizeof value);
        return b;
    };
    const auto join = [](std::initializer_list<std::vector<BYTE>> parts) {
        std::vector<BYTE> all;
        for (const auto& p : parts)
            all.insert(all.end(), p.begin(), p.end());
        return all;
    };
    WAVEFORMATEX f32 = pcm(1, 8000, 32), f64 = pcm(1, 8000, 64);
    f32.wFormatTag = f64.wFormatTag = WAVE_FORMAT_IEEE_FLOAT;
    struct Case {
        const char* what;
        WAVEFORMATEX from;
        std::vector<BYTE> in;
        std::vector<std::int16_t> out;
    };
    // 24 bits add half a step (128) and drop 8 bits: 0x127F gives 0x12, 0x1280 gives 0x13, -128
    // gives 0, and 0x7FFFFF gives 32768, which is held to 32767. 32 bits drop 16: 0x92340000 is
    // negative and gives 0x9234 = -28108, 0x00017FFF gives 1, and 0xFFFF8000 (-32768) rounds up to
    // 0.
    const Case cases[] = {
        {"24 bits: below half a step down, half a step up, the extremes",
         pcm(1, 8000, 24),
         {0x7F, 0x12, 0x00, 0x80, 0x12, 0x00, 0x80, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0x00, 0x00, 0x80},
         {0x12, 0x13, 0, 32767, -32768}},
        {"32 bits: the sign of the top byte, just below half a step, half a step below 0",
         pcm(1, 8000, 32),
         {0x00, 0x00, 0x34, 0x92, 0xFF, 0x7F, 0x01, 0x00, 0x00, 0x80, 0xFF, 0xFF},
         {-28108, 1, 0}},
        {"32 bits stereo to mono averages",
         pcm(2, 8000, 32),
         {0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x30},
         {0x2000}},
        {"float: full scale, beyond it, a fraction, NaN",
         f32,
         join({bytesOf(1.0f), bytesOf(-1.0f), bytesOf(-3.5f), bytesOf(0.25f), bytesOf(std::nanf(""))}),
         {32767, -32768, -32768, 8192, 0}},
        {"double: a step and a half rounds to even",
         f64,
         join({bytesOf(1.5 / 32768), bytesOf(-0.5), bytesOf(2.0)}),
         {2, -16384, 32767}},
    };
    // Floats are scaled by 32768 and rounded in the current rounding mode. 1.5 / 32768 becomes 1.5
    // and rounds to 2, and 1.0 becomes 32768, which is held to 32767.
    for (const Case& c : cases) {
        Stream s(c.from, pcm(1, 8000));
        ASSERT_EQ(s.result, MMSYSERR_NOERROR) << c.what;
        std::vector<BYTE> out;
        DWORD used = 0;
        ASSERT_EQ(s.convert(c.in, out, 64, used), MMSYSERR_NOERROR) << c.what;
        EXPECT_EQ(out, toBytes(c.out)) << c.what;
        EXPECT_EQ(used, c.in.size()) << c.what;
    }
    // What no stream reads or writes: float of 16 bits, 24 bits written, float written.
    WAVEFORMATEX f16 = pcm(1, 8000, 16);
    f16.wFormatTag = WAVE_FORMAT_IEEE_FLOAT;
    EXPECT_EQ(Stream(f16, pcm(1, 8000)).result, ACMERR_NOTPOSSIBLE);
    EXPECT_EQ(Stream(pcm(1, 8000), pcm(1, 8000, 24)).result, ACMERR_NOTPOSSIBLE);
    EXPECT_EQ(Stream(pcm(1, 8000), f32).result, ACMERR_NOTPOSSIBLE);
}

TEST(PcmConverter, TakesWholeFramesOnlyAndWhatFitsTheDestination)
{
    Stream s(pcm(2, 8000), pcm(2, 8000));
    std::vector<BYTE> out;
    DWORD used = 0;
    // 2.5 frames: the half frame stays.
    ASSERT_EQ(s.convert(std::vector<BYTE>(10, 1), out, 64, used), MMSYSERR_NOERROR);
    // Stereo 16-bit frames are 4 bytes, so 10 bytes hold two frames and leave 2.
    EXPECT_EQ(used, 8u);
    EXPECT_EQ(out.size(), 8u);
    // A destination of one frame takes one frame.
    ASSERT_EQ(s.convert(std::vector<BYTE>(16, 1), out, 6, used), MMSYSERR_NOERROR);
    // A capacity of 6 bytes has room for one 4-byte frame. After the first call the output and
    // input counts are equal, so this call takes the copy path too.
    EXPECT_EQ(used, 4u);
    EXPECT_EQ(out.size(), 4u);
}

TEST(PcmConverter, StartFlagForgetsTheEarlierStream)
{
    // Stream a is left mid-stream without the end flag. The start flag resets its counts of
    // outputs and consumed frames, so its second pass equals a fresh stream's.
    const std::vector<BYTE> src = toBytes(signal(8000, 1, 300));
    Stream a(pcm(1, 8000), pcm(1, 5333));
    Stream b(pcm(1, 8000), pcm(1, 5333));
    std::vector<BYTE> first, again, fresh;
    DWORD used = 0;
    a.convert(src, first, a.destinationSize(DWORD(src.size())), used);
    a.convert(src, again, a.destinationSize(DWORD(src.size())), used,
              ACM_STREAMCONVERTF_BLOCKALIGN | ACM_STREAMCONVERTF_START);
    b.convert(src, fresh, b.destinationSize(DWORD(src.size())), used);
    EXPECT_EQ(again, fresh);
}

} // namespace
