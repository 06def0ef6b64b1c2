// The sound processor: creation, mixing, gains, speed, statistics and the activity detector.
#include "player/sound_processor.h"
#include "player/tests/player_test_support.h"

#include <cmath>

using namespace player_test;

namespace {

using Buffers = std::vector<std::vector<short>>;

// A block of `buffers` task-memory buffers, each with the interleaved samples given.
struct Block {
    VYKAUDIODATA data;

    explicit Block(const std::vector<std::vector<short>>& buffers)
    {
        data.dwCount = DWORD(buffers.size());
        // At least one VYKBUFFER is allocated, so an empty buffer list still gets a nonzero
        // allocation.
        data.pBuffers = static_cast<VYKBUFFER*>(
            CoTaskMemAlloc(sizeof(VYKBUFFER) * std::max<std::size_t>(1, buffers.size())));
        for (std::size_t b = 0; b < buffers.size(); ++b) {
            data.pBuffers[b] = taskBuffer(buffers[b]);
            // dwBytes ends up as the size of the largest buffer.
            data.dwBytes = std::max(data.dwBytes, data.pBuffers[b].dwSize);
        }
    }
    ~Block() { FreeAudioData(data); }

    std::vector<short> samples(DWORD buffer = 0) const
    {
        const VYKBUFFER& b = data.pBuffers[buffer];
        std::vector<short> s(b.dwSize / 2);
        if (!s.empty()) std::memcpy(s.data(), b.pBuffer, b.dwSize);
        return s;
    }
};

// This converter factory always fails: it reports VYK_SOUND_NO_CONVERTER and returns null, and
// SetSpeed then gives that code back.
CStreamConverterAcm* failingConverter(const WAVEFORMATEX*, const WAVEFORMATEX*, HRESULT* code)
{
    *code = VYK_SOUND_NO_CONVERTER;
    return nullptr;
}

class SoundProcessor : public PlayerEngineTest {};

TEST_F(SoundProcessor, CreateTakesSixteenBitPcmOnly)
{
    // Only the sample width differs from stereo 16-bit: 8 bits, with the block align of two 8-bit
    // channels.
    WAVEFORMATEX eightBit = pcm16(8000, 2);
    eightBit.wBitsPerSample = 8;
    eightBit.nBlockAlign = 2;
    WAVEFORMATEX adpcm = pcm16(8000, 2);
    adpcm.wFormatTag = WAVE_FORMAT_IMA_ADPCM;
    const WAVEFORMATEX stereo = pcm16(8000, 2);
    EXPECT_EQ(CSoundProcessor::Create(&eightBit, 1), nullptr);
    EXPECT_EQ(CSoundProcessor::Create(&adpcm, 1), nullptr);
    EXPECT_EQ(CSoundProcessor::Create(nullptr, 1), nullptr);
    EXPECT_EQ(CSoundProcessor::Create(&stereo, 0), nullptr);
    auto p = CSoundProcessor::Create(&stereo, 2);
    ASSERT_TRUE(p);
    // Two buffers of two channels give N = 4 input channels, and the output count starts at min(4,
    // 2) = 2.
    EXPECT_EQ(p->GetInputChannels(), 4);
    EXPECT_EQ(p->GetOutputChannels(), 2);
    // The output block align is 2 channels * 2 bytes = 4, so 8000 frames per second make 32000
    // bytes.
    EXPECT_EQ(DWORD(p->GetOutputFormat().nBlockAlign), 4);
    EXPECT_EQ(DWORD(p->GetOutputFormat().nAvgBytesPerSec), 32000u);
    EXPECT_FALSE(p->IsResampling());
    EXPECT_EQ(p->GetAlgorithm(), 1);
    // 3 is above min(N, 2) and 0 is below 1.
    EXPECT_EQ(p->SetOutputChannels(3), VYK_CONV_BAD_ARGUMENTS);
    EXPECT_EQ(p->SetOutputChannels(0), VYK_CONV_BAD_ARGUMENTS);
}

TEST_F(SoundProcessor, MixesInputChannelsDownToTheOutputChannels)
{
    // Each case gives one frame per buffer. Two stereo streams {1000, 1000}, {0, 0} give left
    // (256*1000 + 192*1000) / 512 = 875 and right 64*1000 / 512 = 125. The negative four-to-two
    // case gives left -512 / 512 = -1 and right -256 / 512, which truncates to 0.
    struct Case {
        const char* what;
        WORD channelsPerBuffer;
        std::vector<std::vector<short>> buffers; // one frame per buffer
        int outputs;
        std::vector<short> expected;
    } cases[] = {
        {"stereo to mono", 2, {{1, 2}}, 1, {1}},
        {"stereo to mono, negative", 2, {{-1, -2}}, 1, {-1}},
        {"two stereo streams to stereo", 2, {{1000, 1000}, {0, 0}}, 2, {875, 125}},
        {"four to two, far channels", 2, {{0, 0}, {0, 512}}, 2, {0, 256}},
        {"four to two, negative sums truncate toward zero", 2, {{-1, -1}, {-1, 0}}, 2, {-1, 0}},
        {"four to mono", 2, {{1, 2}, {3, 5}}, 1, {2}},
        {"three to two drops the third", 1, {{7}, {9}, {11}}, 2, {7, 9}},
        {"three to mono", 1, {{1}, {1}, {2}}, 1, {1}},
        {"two mono streams interleaved", 1, {{100}, {-200}}, 2, {100, -200}},
        {"stereo kept", 2, {{5, -6}}, 2, {5, -6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const WAVEFORMATEX f = pcm16(8000, c.channelsPerBuffer);
        auto p = CSoundProcessor::Create(&f, int(c.buffers.size()));
        ASSERT_TRUE(p);
        ASSERT_EQ(p->SetOutputChannels(c.outputs), 0);
        // Two frames each, the second a copy of the first.
        std::vector<std::vector<short>> twoFrames;
        for (const auto& b : c.buffers) {
            twoFrames.push_back(b);
            // A wrong frame stride or frame count would show up as a second half that differs from
            // the first.
            twoFrames.back().insert(twoFrames.back().end(), b.begin(), b.end());
        }
        Block block(twoFrames);
        ASSERT_EQ(p->Process(&block.data), 0);
        std::vector<short> expected = c.expected;
        expected.insert(expected.end(), c.expected.begin(), c.expected.end());
        // Mixing leaves one interleaved buffer of frames * outputs * 2 bytes.
        EXPECT_EQ(block.data.dwCount, 1u);
        EXPECT_EQ(block.data.dwBytes, expected.size() * 2);
        EXPECT_EQ(block.samples(), expected);
    }
}

TEST_F(SoundProcessor, GainsScaleTruncateAndClamp)
{
    // Gain v becomes clamp(v, 0, 4096) / 256, applied with truncation toward zero and then clamped
    // to 16 bits. So 4096 gives 16 and 3000 * 16 = 48000 clamps to 32767; 128 gives 0.5 and -1.5
    // becomes -1; 384 gives 1.5 and 4.5 becomes 4; 5000 clamps to 4096; -5 clamps to 0.
    struct Case {
        long value;
        short in, out;
    } cases[] = {
        {4096, 3000, 32767},   {128, -3, -1},     {4096, -32768, -32768}, {256, 1234, 1234},
        {512, -20000, -32768}, {5000, 100, 1600}, {-5, 100, 0},           {384, 3, 4},
    };
    // With one mono buffer the single output is channel 0 itself, so only the gain shapes the
    // sample.
    const WAVEFORMATEX f = pcm16(8000, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        auto p = CSoundProcessor::Create(&f, 1);
        ASSERT_TRUE(p->SetGain(0, c.value));
        Block block(Buffers{{c.in}});
        ASSERT_EQ(p->Process(&block.data), 0);
        EXPECT_EQ(block.samples()[0], c.out);
    }
    const WAVEFORMATEX stereo = pcm16(8000, 2);
    auto p = CSoundProcessor::Create(&stereo, 2);
    // N is 4 here, so channels 4 and 5 are both out of range.
    EXPECT_FALSE(p->SetGain(5, 256));
    EXPECT_FALSE(p->SetGain(4, 256));
    // A gain on the second stream's first channel only.
    ASSERT_TRUE(p->SetGain(2, 128));
    // 2 is already the output count, so this call changes nothing and gives 0.
    ASSERT_EQ(p->SetOutputChannels(2), 0);
    Block block(Buffers{{512, 512}, {512, 512}});
    ASSERT_EQ(p->Process(&block.data), 0);
    // left (256*512 + 192*512 + 64*256) / 512, right (64*512 + 192*256 + 256*512) / 512
    EXPECT_EQ(block.samples(), (std::vector<short>{480, 416}));
}

TEST_F(SoundProcessor, SpeedSetsTheConvertedRate)
{
    // The converted rate is the input rate divided by the clamped speed, without the fraction. So
    // 1.5 gives 5333, 0.2 clamps to 0.5 for 16000, and 10 clamps to 8 for 1000. A NaN speed leaves
    // speed 1 and no resampling.
    struct Case {
        float speed;
        bool resampling;
        DWORD rate;
        float effective;
    } cases[] = {
        {1.0f, false, 8000, 1.0f}, {1.5f, true, 5333, 1.5f}, {0.2f, true, 16000, 0.5f},
        {10.0f, true, 1000, 8.0f}, {2.0f, true, 4000, 2.0f}, {std::nanf(""), false, 8000, 1.0f},
    };
    const WAVEFORMATEX f = pcm16(8000, 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.speed);
        auto p = CSoundProcessor::Create(&f, 1);
        EXPECT_EQ(p->SetSpeed(c.speed), 0);
        EXPECT_EQ(p->IsResampling(), c.resampling);
        EXPECT_EQ(DWORD(p->GetConvertedFormat().nSamplesPerSec), c.rate);
        // The byte rate follows the converted rate at 4 bytes per stereo frame.
        EXPECT_EQ(DWORD(p->GetConvertedFormat().nAvgBytesPerSec), c.rate * 4);
        EXPECT_EQ(p->GetSpeed(), c.effective);
    }
}

TEST_F(SoundProcessor, ResamplingShortensTheBlockBySpeed)
{
    const WAVEFORMATEX f = pcm16(8000, 2);
    auto p = CSoundProcessor::Create(&f, 1);
    ASSERT_EQ(p->SetSpeed(1.5f), 0);
    Block block(Buffers{std::vector<short>(2 * 3000, 100)});
    ASSERT_EQ(p->Process(&block.data), 0);
    const DWORD frames = block.data.dwBytes / 4;
    // At speed 1.5, 3000 frames at 8000 Hz become 3000 * 5333 / 8000, about 2000 frames, within 2.
    EXPECT_NEAR(double(frames), 3000.0 * 5333 / 8000, 2.0);
    // The one output buffer and dwBytes must agree on the size.
    EXPECT_EQ(block.data.pBuffers[0].dwSize, block.data.dwBytes);
}

TEST_F(SoundProcessor, FailingConverterLeavesResamplingOffAndTheMixCorrect)
{
    const WAVEFORMATEX f = pcm16(8000, 2);
    auto p = CSoundProcessor::Create(&f, 2, failingConverter);
    ASSERT_EQ(p->SetOutputChannels(1), 0);
    // The factory's code comes back from SetSpeed, and resampling stays off.
    EXPECT_EQ(p->SetSpeed(1.5f), VYK_SOUND_NO_CONVERTER);
    EXPECT_FALSE(p->IsResampling());
    // The output count grows while the speed still fails: the matrix must follow it.
    EXPECT_EQ(p->SetOutputChannels(2), VYK_SOUND_NO_CONVERTER);
    // This is the same mix as two stereo streams to 2 outputs (875, 125), so the matrix was
    // rebuilt for 2 outputs although the speed failed again.
    Block block(Buffers{{1000, 1000}, {0, 0}});
    ASSERT_EQ(p->Process(&block.data), 0);
    EXPECT_EQ(block.samples(), (std::vector<short>{875, 125}));
}

TEST_F(SoundProcessor, BlockWithOtherChannelCountIsRefused)
{
    const WAVEFORMATEX f = pcm16(8000, 2);
    auto p = CSoundProcessor::Create(&f, 2);
    // The processor expects two buffers (4 channels), but this block has one stereo buffer (2
    // channels).
    Block block(Buffers{{1, 2}});
    EXPECT_EQ(p->Process(&block.data), VYK_SOUND_CHANNEL_MISMATCH);
    EXPECT_EQ(p->Process(nullptr), VYK_CONV_BAD_ARGUMENTS);
}

TEST_F(SoundProcessor, StatisticsOfTheInputChannels)
{
    // With step 2 only frames 0, 2, 4, … are analysed. The mean square of 30 and 40 is (900 +
    // 1600) / 2 = 1250. The mean absolute of 10, 20, 30 is 20, with the 99s skipped. The
    // alternating case sees only +1000 on the left and -1000 on the right. An empty block gives 0
    // but still one entry per channel.
    struct Case {
        const char* what;
        long algorithm;
        std::vector<short> left, right; // frames of one stereo buffer
        LONG expectedLeft, expectedRight;
    } cases[] = {
        {"rms of a constant", 2, std::vector<short>(64, 1000), std::vector<short>(64, -1000), 1000, 1000},
        {"mean absolute of alternating",
         0,
         {1000, -1000, 1000, -1000},
         {-1000, 1000, -1000, 1000},
         1000,
         1000},
        {"mean square", 1, {30, 7, 40, 7}, {0, 0, 0, 0}, 1250, 0},
        {"every second frame", 0, {10, 99, 20, 99, 30}, {0, 0, 0, 0, 0}, 20, 0},
        {"empty block", 2, {}, {}, 0, 0},
    };
    const WAVEFORMATEX f = pcm16(8000, 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto p = CSoundProcessor::Create(&f, 1);
        ASSERT_TRUE(p->SetAlgorithm(c.algorithm));
        p->SetStatisticsStep(2);
        std::vector<short> frames;
        for (std::size_t i = 0; i < c.left.size(); ++i) {
            frames.push_back(c.left[i]);
            frames.push_back(c.right[i]);
        }
        Block block(Buffers{frames});
        ASSERT_EQ(p->Process(&block.data), 0);
        std::unique_ptr<platform::SafeArray> array;
        ASSERT_EQ(p->GetStatistics(&array), 0);
        ASSERT_TRUE(array);
        // There is one value per input channel.
        ASSERT_EQ(array->count(), 2u);
        EXPECT_EQ(array->data<LONG>()[0], c.expectedLeft);
        EXPECT_EQ(array->data<LONG>()[1], c.expectedRight);
    }
}

TEST_F(SoundProcessor, StatisticsSettings)
{
    const WAVEFORMATEX f = pcm16(8000, 1);
    auto p = CSoundProcessor::Create(&f, 1);
    // An out-of-range algorithm is refused, and the previous one, 1, is kept.
    EXPECT_FALSE(p->SetAlgorithm(4));
    EXPECT_EQ(p->GetAlgorithm(), 1);
    EXPECT_FALSE(p->SetAlgorithm(-1));
    // The array starts filled so that the call can be seen to clear it, because the statistics
    // step starts at 0.
    std::unique_ptr<platform::SafeArray> array = std::make_unique<platform::SafeArray>(VT_I4, 1);
    EXPECT_EQ(p->GetStatistics(&array), 0); // statistics off: no array
    EXPECT_FALSE(array);
    EXPECT_EQ(p->GetStatistics(nullptr), VYK_CONV_BAD_ARGUMENTS);
}

TEST_F(SoundProcessor, ActivityDetectorMarksToneBlocksAfterSilenceOnTheirChannelOnly)
{
    // Left: silence, a 300 Hz tone, silence again; right: silence throughout.
    const WAVEFORMATEX f = pcm16(8000, 2);
    auto p = CSoundProcessor::Create(&f, 1);
    ASSERT_TRUE(p->SetAlgorithm(3));
    p->SetStatisticsStep(2);
    // Each call processes 2000 stereo frames (250 ms at 8000 Hz), holding a 300 Hz tone of
    // amplitude 8000 on the left only when tone is set. It gives the left and right statistics.
    auto decide = [&](bool tone, int b) {
        std::vector<short> s(2 * 2000, 0);
        // The time index b * 2000 + i keeps the tone's phase continuous from one tone block to the
        // next.
        for (std::size_t i = 0; tone && i < 2000; ++i)
            s[2 * i] = short(std::lround(
                8000.0 * std::sin(6.283185307179586 * 300.0 * double(b * 2000 + int(i)) / 8000.0)));
        Block block(Buffers{s});
        EXPECT_EQ(p->Process(&block.data), 0);
        std::unique_ptr<platform::SafeArray> array;
        p->GetStatistics(&array);
        return std::pair(array->data<LONG>()[0], array->data<LONG>()[1]);
    };
    // Ten silent blocks, 2.5 s, come before the tone starts.
    for (int b = 0; b < 10; ++b)
        EXPECT_EQ(decide(false, b), std::pair(0, 0)) << "silence " << b;
    // Only the left channel, which carries the tone, reads 1; the silent right stays 0.
    for (int b = 0; b < 5; ++b)
        EXPECT_EQ(decide(true, b), std::pair(1, 0)) << "tone " << b;
    for (int b = 0; b < 3; ++b)
        EXPECT_EQ(decide(false, b), std::pair(0, 0)) << "silence after " << b;
}

} // namespace
