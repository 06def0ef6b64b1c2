// The frames a decoder is fed before the frame a seek needs: the synthesis history of each layer, layer III's
// overlap and bit reservoir, a target inside a frame or past the last one, and junk before the stream.
#include "shared/convert/mpeg_frames.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Bytes = std::vector<BYTE>;

// Mono frames at 48 kHz without a check word: layer III at 128 kbit/s (384 bytes, 17 bytes of side
// information), layer II at 128 kbit/s (384 bytes), layer I at 128 kbit/s (128 bytes); MPEG-2 layer III at
// 24 kHz and 32 kbit/s (96 bytes, 9 bytes of side information).
struct Layer {
    BYTE b1, b2;
    DWORD length;
    bool mpeg1;
};
constexpr Layer kLayer3{0xFB, 0x94, 384, true};
constexpr Layer kLayer2{0xFD, 0x84, 384, true};
constexpr Layer kLayer1{0xFF, 0x44, 128, true};
constexpr Layer kLow3{0xF3, 0x44, 96, false};

// Frames of the layer, each with its main data begin (layer III), after `junk` bytes.
Bytes stream(const Layer& layer, const std::vector<DWORD>& mainDataBegin, const Bytes& junk = {})
{
    Bytes out = junk;
    for (DWORD begin : mainDataBegin) {
        Bytes frame(layer.length, 0x55);
        frame[0] = 0xFF;
        frame[1] = layer.b1;
        frame[2] = layer.b2;
        frame[3] = 0xC4;
        if (layer.mpeg1) {
            frame[4] = BYTE(begin >> 1);
            frame[5] = BYTE((begin & 1) << 7);
        } else {
            frame[4] = BYTE(begin);
        }
        out.insert(out.end(), frame.begin(), frame.end());
    }
    return out;
}

TEST(MpegSettleFrames, FeedsTheFramesTheDecoderNeedsBeforeTheTarget)
{
    // A header that no second frame follows: taken for junk.
    const Bytes falseStart = {0x00, 0xFF, 0xFB, 0x94, 0xC4, 0x01, 0x02, 0x03, 0x04, 0x05};
    struct Case {
        const char* what;
        Bytes data;
        DWORD target;
        DWORD from;
        DWORD resume;
    };
    const Case cases[] = {
        {"layer I: the two frames before", stream(kLayer1, {0, 0, 0, 0, 0}), 3 * 128, 128, 3 * 128},
        {"layer II: the frame before", stream(kLayer2, {0, 0, 0, 0, 0}), 3 * 384, 2 * 384, 3 * 384},
        {"layer III without reservoir: the frame before", stream(kLayer3, {0, 0, 0, 0, 0, 0}), 5 * 384,
         4 * 384, 5 * 384},
        // 363 bytes of main data a frame: 400 reach through frame 3 into frame 2.
        {"layer III: the frames the frame before reaches back into", stream(kLayer3, {0, 0, 0, 0, 400, 0}),
         5 * 384, 2 * 384, 5 * 384},
        {"layer III: a reach past the first frame starts there", stream(kLayer3, {0, 511, 0}), 2 * 384, 0,
         2 * 384},
        {"layer III: a target inside a frame needs the next one", stream(kLayer3, {0, 0, 0, 0, 0, 0, 0}),
         5 * 384 + 100, 5 * 384, 6 * 384},
        // 83 bytes of main data a frame: the two frames before, and 200 bytes back from the first of them.
        {"MPEG-2 layer III: the two frames before and their reservoir",
         stream(kLow3, {0, 0, 0, 0, 0, 200, 0, 0, 0}), 7 * 96, 2 * 96, 7 * 96},
        {"a target in the last frame: nothing left", stream(kLayer3, {0, 0, 0}), 2 * 384 + 10, 3 * 384,
         3 * 384},
        {"junk and a false header before the stream", stream(kLayer2, {0, 0, 0, 0}, falseStart), 10 + 2 * 384,
         10 + 384, 10 + 2 * 384},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DWORD from = 0;
        DWORD resume = 0;
        ASSERT_TRUE(MpegSettleFrames(c.data.data(), DWORD(c.data.size()), c.target, &from, &resume));
        EXPECT_EQ(from, c.from);
        EXPECT_EQ(resume, c.resume);
    }
}

TEST(MpegSettleFrames, NoStreamBeforeTheTargetSettlesNothing)
{
    const Bytes junk(2000, 0x55);
    DWORD from = 7;
    DWORD resume = 7;
    EXPECT_FALSE(MpegSettleFrames(junk.data(), DWORD(junk.size()), 1000, &from, &resume));
    EXPECT_EQ(from, 7u);
    EXPECT_EQ(resume, 7u);
    // A stream broken by junk before the target: the walk does not reach it.
    Bytes broken = stream(kLayer3, {0, 0, 0});
    broken.insert(broken.end(), 500, 0x00);
    const Bytes more = stream(kLayer3, {0, 0, 0});
    broken.insert(broken.end(), more.begin(), more.end());
    EXPECT_FALSE(MpegSettleFrames(broken.data(), DWORD(broken.size()), 3 * 384 + 600, &from, &resume));
}

} // namespace
