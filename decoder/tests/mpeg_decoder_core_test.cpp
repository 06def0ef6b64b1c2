// The decoding core: PCM equal to libmpg123's decode of the whole stream, however the stream is cut
// into blocks; junk, cut frames, trailing bytes, stream changes and the object's codes.
#include "decoder/tests/decoder_test_support.h"

#include <random>

using namespace decoder_test;

namespace {

// Layers II and III, sample rates from 8 to 44.1 kHz, mono and stereo, and one stream of variable
// bit rate, each made of whole frames, as frameOffsets checks.
const char* const kFixtures[] = {"sweep_8k_mono.mp3",    "sweep_16k_mono.mp3",       "sweep_22k_stereo.mp3",
                                 "sweep_44k_stereo.mp3", "sweep_44k_stereo_vbr.mp3", "sweep_44k_stereo.mp2",
                                 "sweep_22k_mono.mp2",   "sweep_16k_mono.mp2"};

class MpegFixture : public ::testing::TestWithParam<const char*> {};

TEST_P(MpegFixture, BlocksOfAnySizeGiveTheReferencePcm)
{
    const std::vector<BYTE> stream = fixture(GetParam());
    const std::vector<BYTE> reference = referenceDecode(stream);
    ASSERT_FALSE(reference.empty());
    // Block sizes run from one byte to the whole stream, so frames are cut at many places; each
    // size gets a fresh object, so nothing carries over between sizes.
    for (const std::size_t block : {stream.size(), std::size_t(1), std::size_t(7), std::size_t(417),
                                    std::size_t(418), std::size_t(1237), std::size_t(4099)}) {
        CMpegDecoderCore decoder;
        EXPECT_EQ(decodeInBlocks(decoder, stream, block), reference)
            << GetParam() << " in blocks of " << block;
    }
}

TEST_P(MpegFixture, OneCallDecodesEveryFrameAndReadsAll)
{
    const std::vector<BYTE> stream = fixture(GetParam());
    // frameOffsets also fails the test when the fixture is not whole frames, so its count is the
    // number of frames.
    const auto frames = frameOffsets(stream);
    CMpegDecoderCore decoder;
    std::vector<BYTE> pcm;
    const DecodeResult r = decode(decoder, stream, &pcm);
    EXPECT_EQ(r.hr, S_OK);
    EXPECT_EQ(r.bytesRead, stream.size());
    EXPECT_EQ(decoder.framesDecoded(), frames.size());
    mpeg::FrameHeader first;
    ASSERT_TRUE(mpeg::parseHeaderAt(stream.data(), first));
    // Each frame gives samplesPerFrame samples per channel at 2 bytes each; a 44.1 kHz stereo
    // layer III frame gives 1152 × 2 × 2 = 4608 bytes.
    EXPECT_EQ(pcm.size(),
              frames.size() * mpeg::samplesPerFrame(first.head) * mpeg::channelCount(first.head) * 2);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, MpegFixture, ::testing::ValuesIn(kFixtures));

// Blocks cut at frame boundaries, so that many start with a padded frame or a frame of another bit
// rate than the first: each block gives all of its frames.
TEST(MpegDecoderCore, BlocksStartingWithPaddedOrOtherRateFramesDecodeWhole)
{
    for (const char* name : {"sweep_44k_stereo.mp3", "sweep_44k_stereo_vbr.mp3", "sweep_22k_mono.mp2"}) {
        const std::vector<BYTE> stream = fixture(name);
        auto offsets = frameOffsets(stream);
        // The stream's end is appended so that the last block, which holds fewer than three frames
        // when the count is not a multiple of three, still has an end; with 10 frames, blocks
        // start at frames 0, 3, 6 and 9, and the last ends at the stream's end.
        offsets.push_back(stream.size());
        CMpegDecoderCore decoder;
        std::vector<BYTE> pcm;
        for (std::size_t i = 0; i + 1 < offsets.size(); i += 3) {
            const std::size_t end = offsets[std::min(i + 3, offsets.size() - 1)];
            const std::vector<BYTE> block(stream.begin() + long(offsets[i]), stream.begin() + long(end));
            const DecodeResult r = decode(decoder, block, &pcm);
            EXPECT_EQ(r.hr, S_OK) << name << " block at frame " << i;
            EXPECT_EQ(r.bytesRead, block.size()) << name << " block at frame " << i;
        }
        // Blocks decoded one after another on one object join up to the reference decode of the
        // whole stream.
        EXPECT_EQ(pcm, referenceDecode(stream)) << name;
    }
}

TEST(MpegDecoderCore, LeadingZerosAreReadAndTrailingBytesWaitForTheirFrame)
{
    const std::vector<BYTE> stream = fixture("sweep_44k_stereo.mp2");
    const auto offsets = frameOffsets(stream);
    // offsets[4] is where the fifth frame starts, so four holds frames 0 to 3.
    const std::size_t whole = offsets[4]; // four whole frames
    const std::vector<BYTE> four(stream.begin(), stream.begin() + long(whole));
    const std::vector<BYTE> fourPcm = referenceDecode(four);

    struct Case {
        const char* what;
        std::vector<BYTE> before, after;
        std::size_t unread;
    };
    const std::vector<BYTE> nextFrame(stream.begin() + long(whole), stream.begin() + long(offsets[5]));
    // unread is how many trailing bytes are left for the next call: bytes that could begin the
    // next frame (a 0xFF, a syncword start, a cut frame) stay, while zeros and junk with no
    // syncword start are read.
    const Case cases[] = {
        {"leading zeros", std::vector<BYTE>(100, 0), {}, 0},
        {"trailing zeros", {}, {0, 0, 0}, 0},
        {"1 byte of the next frame", {}, {0xFF}, 1},
        {"2 bytes of the next frame", {}, {0xFF, 0xFD}, 2},
        {"3 bytes of the next frame", {}, {0xFF, 0xFD, 0xA4}, 3},
        {"a cut frame of 4 bytes", {}, std::vector<BYTE>(nextFrame.begin(), nextFrame.begin() + 4), 4},
        {"a cut frame short of one byte",
         {},
         std::vector<BYTE>(nextFrame.begin(), nextFrame.end() - 1),
         nextFrame.size() - 1},
        {"junk of two bytes", {}, {0x12, 0x34}, 0},
        {"junk before a 0xFF", {}, {0x12, 0xFF}, 1},
        {"0xFF and a byte that starts no frame", {}, {0xFF, 0x12, 0x34}, 0},
        {"junk of 20 bytes ending in a syncword start",
         {},
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 0xFF, 0xFD},
         2},
    };
    for (const Case& c : cases) {
        std::vector<BYTE> input = c.before;
        input.insert(input.end(), four.begin(), four.end());
        input.insert(input.end(), c.after.begin(), c.after.end());
        CMpegDecoderCore decoder;
        std::vector<BYTE> pcm;
        const DecodeResult r = decode(decoder, input, &pcm);
        EXPECT_EQ(r.hr, S_OK) << c.what;
        // The reader hands the bytes left unread back at the start of its next block.
        EXPECT_EQ(r.bytesRead, input.size() - c.unread) << c.what;
        // Whatever surrounds the four frames, only they give PCM.
        EXPECT_EQ(pcm, fourPcm) << c.what;
    }
}

// Zero bytes right after the first frame a new object meets are junk, not a frame: its header cache, which
// holds no header yet, once answered for four zero bytes with a frame of no length, and the call never ended.
TEST(MpegDecoderCore, ZeroBytesAfterTheFirstFrameAreJunkNotAFrameOfNoLength)
{
    const std::vector<BYTE> stream = fixture("sweep_44k_stereo.mp2");
    const auto offsets = frameOffsets(stream);
    // first is the stream's first frame, and second the frame after it.
    const std::vector<BYTE> first(stream.begin(), stream.begin() + long(offsets[1]));
    const std::vector<BYTE> second(stream.begin() + long(offsets[1]), stream.begin() + long(offsets[2]));
    struct Case {
        const char* what;
        std::size_t zeros;
        bool nextFrame;
    };
    const Case cases[] = {
        {"four zero bytes at the end", 4, false},
        {"100 zero bytes at the end", 100, false},
        {"four zero bytes before the next frame", 4, true},
        {"100 zero bytes before the next frame", 100, true},
    };
    for (const Case& c : cases) {
        std::vector<BYTE> input = first;
        input.resize(input.size() + c.zeros, 0);
        // frames is the input without its zeros: the bytes the reference decodes.
        std::vector<BYTE> frames = first;
        if (c.nextFrame) {
            input.insert(input.end(), second.begin(), second.end());
            frames.insert(frames.end(), second.begin(), second.end());
        }
        CMpegDecoderCore decoder;
        std::vector<BYTE> pcm;
        const DecodeResult r = decode(decoder, input, &pcm);
        EXPECT_EQ(r.hr, S_OK) << c.what;
        // Every zero byte is read, so none of them is kept as a possible frame start.
        EXPECT_EQ(r.bytesRead, input.size()) << c.what;
        EXPECT_EQ(pcm, referenceDecode(frames)) << c.what;
    }
}

// The data of the store files the decoding fuzzer found hanging the decoder (a frame of silence, then zero
// bytes and junk), handed over as the reader does: every call reads on or fails, the frame's samples come
// out, and what stays unread is a frame cut off at the data's end.
TEST(MpegDecoderCore, StoreFilesThatOnceHungTheDecoderGiveTheirFrameAndReadTheRest)
{
    const struct {
        const char* name;
        std::size_t unread;
    } cases[] = {
        {kZerosAfterFirstFrame[0], 368}, {kZerosAfterFirstFrame[1], 0}, {kZerosAfterFirstFrame[2], 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the data chunk of the store file goes to the decoder, as the reader hands it over.
        std::vector<BYTE> pending = storeData(corpusFile(c.name));
        ASSERT_FALSE(pending.empty());
        CMpegDecoderCore decoder;
        std::vector<BYTE> pcm;
        // At most four calls, and a call that reads nothing ends the loop, so the loop itself
        // cannot run on forever.
        for (int call = 0; call < 4 && !pending.empty(); ++call) {
            const DecodeResult r = decode(decoder, pending, &pcm);
            EXPECT_TRUE(r.hr == S_OK || r.hr == MPEGDEC_E_FRAMETOOLONG) << std::hex << r.hr;
            pending.erase(pending.begin(), pending.begin() + r.bytesRead);
            if (r.bytesRead == 0) break;
        }
        // The first file ends in a cut frame of 368 bytes that starts at a syncword; the others
        // are read to the end.
        EXPECT_EQ(pending.size(), c.unread);
        if (!pending.empty()) {
            EXPECT_EQ(pending[0], 0xFF);
        }
        EXPECT_EQ(decoder.framesDecoded(), 1u);
        // One frame of silence: 1152 × 2 = 2304 zero bytes.
        EXPECT_EQ(pcm, std::vector<BYTE>(1152 * 2, 0));
    }
}

TEST(MpegDecoderCore, FramesOfAnotherStreamAreNotDecodedIntoThisOne)
{
    const std::vector<BYTE> layer2 = fixture("sweep_44k_stereo.mp2");
    const std::vector<BYTE> layer3 = fixture("sweep_22k_stereo.mp3");
    std::vector<BYTE> both = layer2;
    both.insert(both.end(), layer3.begin(), layer3.end());

    CMpegDecoderCore decoder;
    std::vector<BYTE> pcm;
    DecodeResult r = decode(decoder, both, &pcm);
    EXPECT_EQ(r.hr, S_OK);
    // The other stream's bytes are searched through; what looks like a cut frame of this stream stays
    // unread, starting at a syncword.
    EXPECT_GE(r.bytesRead, layer2.size());
    if (r.bytesRead < both.size()) {
        EXPECT_EQ(both[r.bytesRead], 0xFF);
    }
    EXPECT_EQ(pcm, referenceDecode(layer2));
    // The object keeps the layer II header it met first: option 2 is layer 4 - 2 = 2.
    EXPECT_EQ(decoder.firstHeader().option, 2);

    // A block of the other stream alone holds no whole frame of this one.
    pcm.clear();
    r = decode(decoder, layer3, &pcm);
    // The call fails with one of the two codes that a block without a whole frame gives, and no
    // PCM comes out.
    EXPECT_TRUE(r.hr == MPEGDEC_E_TOOSHORT || r.hr == MPEGDEC_E_FRAMETOOLONG) << std::hex << r.hr;
    EXPECT_TRUE(pcm.empty());
}

TEST(MpegDecoderCore, BadInputGivesTheCodesAndReadsNothingBeyond)
{
    // A fixed seed makes the noise the same on every run, so a failure can be repeated.
    std::mt19937 random(1234);
    auto noise = [&](std::size_t n) {
        std::vector<BYTE> v(n);
        for (auto& b : v)
            b = BYTE(random());
        return v;
    };
    const std::vector<BYTE> stream = fixture("sweep_44k_stereo.mp3");
    // A real header followed by 413 random bytes: a frame whose body is noise, which still
    // decodes.
    std::vector<BYTE> bodyNoise(stream.begin(), stream.begin() + 4);
    const auto noiseBody = noise(413);
    bodyNoise.insert(bodyNoise.end(), noiseBody.begin(), noiseBody.end());

    struct Case {
        const char* what;
        std::vector<BYTE> input;
        std::vector<HRESULT> allowed;
    };
    // Fewer than 4 bytes are too short; zeros hold no syncword; all 0xFF has syncwords but no
    // valid header; a header with too few bytes behind it is a frame longer than the data; a
    // free-format first frame, whose header gives no length, is refused.
    const Case cases[] = {
        {"one byte", {0xFF}, {MPEGDEC_E_TOOSHORT}},
        {"three bytes", {0xFF, 0xFB, 0x90}, {MPEGDEC_E_TOOSHORT}},
        {"zeros", std::vector<BYTE>(64, 0), {MPEGDEC_E_NOSYNC}},
        {"all 0xFF", std::vector<BYTE>(64, 0xFF), {MPEGDEC_E_BADHEADER}},
        {"a header alone", std::vector<BYTE>(stream.begin(), stream.begin() + 4), {MPEGDEC_E_FRAMETOOLONG}},
        {"a frame cut short",
         std::vector<BYTE>(stream.begin(), stream.begin() + 200),
         {MPEGDEC_E_FRAMETOOLONG}},
        {"a header over noise", bodyNoise, {S_OK}},
        {"free format first", {0xFF, 0xFB, 0x00, 0x00, 0, 0, 0, 0}, {MPEGDEC_E_BADHEADER}},
    };
    for (const Case& c : cases) {
        CMpegDecoderCore decoder;
        const DecodeResult r = decode(decoder, c.input);
        // The result must be one of the case's allowed codes.
        EXPECT_NE(std::find(c.allowed.begin(), c.allowed.end(), r.hr), c.allowed.end())
            << c.what << ": " << std::hex << r.hr;
        EXPECT_LE(r.bytesRead, c.input.size()) << c.what;
    }
    // Noise of many lengths: one of the object's codes or success, never a read past the input.
    for (std::size_t n : {4u, 5u, 17u, 100u, 1000u, 5000u}) {
        for (int round = 0; round < 20; ++round) {
            CMpegDecoderCore decoder;
            const std::vector<BYTE> input = noise(n);
            const DecodeResult r = decode(decoder, input);
            // Any failure must be one of the object's codes, which share the top 16 bits 0xE00F,
            // as 0xE00FA007 does.
            EXPECT_TRUE(SUCCEEDED(r.hr) || (std::uint32_t(r.hr) >> 16) == 0xE00F) << std::hex << r.hr;
            EXPECT_LE(r.bytesRead, n);
        }
    }
    // Noise after good frames: the frames' PCM comes out.
    CMpegDecoderCore decoder;
    std::vector<BYTE> input = stream;
    const auto tail = noise(3000);
    input.insert(input.end(), tail.begin(), tail.end());
    std::vector<BYTE> pcm;
    decode(decoder, input, &pcm);
    // At least the frames' PCM comes out, since the noise may pass for further frames.
    EXPECT_GE(pcm.size(), referenceDecode(stream).size());
}

TEST(MpegDecoderCore, EmptyInputAndMissingPointers)
{
    CMpegDecoderCore decoder;
    BYTE byte = 0;
    VYKBUFFER out;
    DWORD read = 7;
    // A zero size counts as missing input, like a null buffer or a null output pointer, and none
    // of them gives an output buffer.
    EXPECT_EQ(decoder.Decode({0, &byte}, &out, &read), E_POINTER);
    EXPECT_EQ(decoder.Decode({1, nullptr}, &out, &read), E_POINTER);
    EXPECT_EQ(decoder.Decode({1, &byte}, nullptr, &read), E_POINTER);
    EXPECT_EQ(out.pBuffer, nullptr);
}

// A first input of one short frame (72 bytes of silence at 8 kHz, 8 kbit/s) gives one frame's PCM
// into a buffer that has room for it.
TEST(MpegDecoderCore, TinyFirstInputThenLargeInputs)
{
    std::vector<BYTE> tiny(72, 0);
    tiny[0] = 0xFF;
    tiny[1] = 0xE3;
    tiny[2] = 0x18;
    // Traced through parseHeaderAt: 0xE3 has bits 4 and 3 clear, so sync is 0xFFE and id 0, the
    // extension; option 1 is layer III, which gives 576 samples; 0xC0 gives mode 3, a single
    // channel, so the frame gives 576 × 2 bytes.
    tiny[3] = 0xC0;
    CMpegDecoderCore decoder;
    std::vector<BYTE> pcm;
    DecodeResult r = decode(decoder, tiny, &pcm);
    EXPECT_EQ(r.hr, S_OK);
    EXPECT_EQ(r.bytesRead, 72u);
    EXPECT_EQ(pcm.size(), 576u * 2);
    std::vector<BYTE> many;
    for (int i = 0; i < 200; ++i)
        many.insert(many.end(), tiny.begin(), tiny.end());
    pcm.clear();
    // The second call has 200 frames, far more output than the single frame of the first call, so
    // the output buffer has to grow.
    r = decode(decoder, many, &pcm);
    EXPECT_EQ(r.hr, S_OK);
    // 200 frames of 576 samples at 2 bytes each.
    EXPECT_EQ(pcm.size(), 200u * 576 * 2);
}

// Silent frames (a header over zero bytes) of each layer and version: the object makes the layer
// decoder its first header names, and each frame gives its samples of every channel.
TEST(MpegDecoderCore, EveryLayerAndVersionDecodesItsFrames)
{
    struct Case {
        const char* what;
        BYTE b1, b2, b3;
        std::size_t frameBytes, pcmBytes;
    };
    const Case cases[] = {
        {"layer I 44.1 kHz stereo", 0xFF, 0x10, 0x00, 32, 384 * 2 * 2},
        {"layer II 48 kHz mono", 0xFD, 0x14, 0xC0, 96, 1152 * 2},
        {"layer III 32 kHz mono", 0xFB, 0x18, 0xC0, 144, 1152 * 2},
        {"layer III MPEG-2 16 kHz mono", 0xF3, 0x18, 0xC0, 36, 576 * 2},
        {"layer III extension 8 kHz mono", 0xE3, 0x18, 0xC0, 72, 576 * 2},
    };
    for (const Case& c : cases) {
        std::vector<BYTE> frame(c.frameBytes, 0);
        frame[0] = 0xFF;
        frame[1] = c.b1;
        frame[2] = c.b2;
        frame[3] = c.b3;
        std::vector<BYTE> three;
        // Three frames, so the frames after the first go through the layer decoder the first one
        // set up.
        for (int i = 0; i < 3; ++i)
            three.insert(three.end(), frame.begin(), frame.end());
        CMpegDecoderCore decoder;
        std::vector<BYTE> pcm;
        const DecodeResult r = decode(decoder, three, &pcm);
        EXPECT_EQ(r.hr, S_OK) << c.what;
        EXPECT_EQ(r.bytesRead, three.size()) << c.what;
        EXPECT_EQ(pcm.size(), 3 * c.pcmBytes) << c.what;
        EXPECT_EQ(pcm, std::vector<BYTE>(3 * c.pcmBytes, 0)) << c.what;
        // decoderReady shows that the layer decoder named by the first header was made.
        EXPECT_TRUE(decoder.decoderReady()) << c.what;
    }
}

TEST(MpegDecoderCore, InfoAndCanDecode)
{
    CMpegDecoderCore decoder;
    std::vector<BYTE> frame(576, 0);
    frame[0] = 0xFF;
    frame[1] = 0xFD;
    frame[2] = 0xA4;
    std::vector<BYTE> data = {0, 0, 0};
    // Three zero bytes come before the frame, so the header is found 3 bytes in.
    data.insert(data.end(), frame.begin(), frame.end());

    VYKDEC_INFO info;
    ASSERT_EQ(decoder.GetInfo({DWORD(data.size()), data.data()}, &info), S_OK);
    EXPECT_EQ(info.channels, 2);
    EXPECT_EQ(info.samprate, 48000);
    EXPECT_EQ(info.bits, 192000);
    EXPECT_EQ(info.framebytes, 576);
    EXPECT_EQ(info.outvalues, 0);
    // With 3 bytes GetInfo gives MPEGDEC_E_BADHEADER, where CanDecode gives MPEGDEC_E_TOOSHORT for
    // the same size.
    EXPECT_EQ(decoder.GetInfo({3, data.data()}, &info), MPEGDEC_E_BADHEADER);
    EXPECT_EQ(decoder.GetInfo({3, nullptr}, &info), E_POINTER);

    VYKMPEG_HEAD head;
    std::int32_t bitRate = 0;
    DWORD ahead = 0, frameBytes = 0;
    struct Case {
        const char* what;
        DWORD size;
        HRESULT result;
    };
    // The 576-byte frame at offset 3 needs 579 bytes, so sizes 500 and 578 both end inside it.
    const Case cases[] = {{"whole frame after 3 bytes", DWORD(data.size()), S_OK},
                          {"fewer than 4 bytes", 3, MPEGDEC_E_TOOSHORT},
                          {"frame longer than the data", 500, MPEGDEC_E_FRAMETOOLONG},
                          {"frame cut by one byte", DWORD(data.size() - 1), MPEGDEC_E_FRAMETOOLONG}};
    for (const Case& c : cases) {
        EXPECT_EQ(decoder.CanDecode(c.size, data.data(), &head, &bitRate, &ahead, &frameBytes), c.result)
            << c.what;
        // CanDecode2 gives the same result as CanDecode for each size.
        EXPECT_EQ(decoder.CanDecode2({c.size, data.data()}), c.result) << c.what;
    }
    // These outputs, written by the calls in the loop, describe the frame found 3 bytes in.
    EXPECT_EQ(ahead, 3u);
    EXPECT_EQ(frameBytes, 576u);
    EXPECT_EQ(bitRate, 192000);
    EXPECT_EQ(head.option, 2);
    EXPECT_EQ(decoder.CanDecode(DWORD(data.size()), data.data(), nullptr, &bitRate, &ahead, &frameBytes),
              E_POINTER);
    const std::vector<BYTE> zeros(16, 0);
    // Sixteen zero bytes give CanDecode2 MPEGDEC_E_BADHEADER, where Decode gives MPEGDEC_E_NOSYNC
    // for zeros.
    EXPECT_EQ(decoder.CanDecode2({16, const_cast<BYTE*>(zeros.data())}), MPEGDEC_E_BADHEADER);
}

TEST(MpegDecoderCore, WithoutAHolderEveryCallSaysSo)
{
    CMpegDecoderCore decoder;
    // With the holder dropped, every entry reports MPEGDEC_E_NOHOLDER whatever its data.
    decoder.dropHolderForTest();
    std::vector<BYTE> data(16, 0);
    VYKDEC_INFO info;
    VYKBUFFER out;
    VYKMPEG_HEAD head;
    std::int32_t bitRate = 0;
    DWORD ahead = 0, frameBytes = 0;
    EXPECT_EQ(decoder.GetInfo({16, data.data()}, &info), MPEGDEC_E_NOHOLDER);
    EXPECT_EQ(decoder.CanDecode(16, data.data(), &head, &bitRate, &ahead, &frameBytes), MPEGDEC_E_NOHOLDER);
    EXPECT_EQ(decoder.CanDecode2({16, data.data()}), MPEGDEC_E_NOHOLDER);
    EXPECT_EQ(decoder.Decode({16, data.data()}, &out, nullptr), MPEGDEC_E_NOHOLDER);
}

} // namespace
