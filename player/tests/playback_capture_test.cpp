// Blocks processed and played through the device into a WAV capture: at normal speed the capture holds
// exactly the processed samples, at other speeds the length the rate change gives.
#include "player/sound_processor.h"
#include "player/tests/player_test_support.h"

#include <QFile>
#include <QTemporaryDir>

#include <cmath>

using namespace player_test;

namespace {

// Five blocks of 1000 frames at 8000 Hz make 5000 frames, which is 625 ms of sound.
constexpr int kCaptureBlocks = 5;
constexpr int kCaptureFrames = 1000;

// Sample of input channel ch (0..3) at frame f: a different tone per channel.
short inputSample(int ch, int f)
{
    // Channel ch is a sine advancing 0.01 * (ch + 1) radians per frame, shifted by ch radians so
    // the four channels already differ at frame 0. For example, inputSample(1, 0) = lround(9000 *
    // sin 1) = 7573.
    return short(std::lround(9000.0 * std::sin(0.01 * (ch + 1) * f + ch)));
}

// Plays kCaptureBlocks blocks of two stereo sub-streams through a processor (gain 200/256 on channel 1) at
// `speed` into a fast WAV capture; gives the captured samples.
std::vector<short> playCaptured(float speed, const QString& path)
{
    // This device name sends the output into the WAV file at path. TearDown resets it to empty.
    platform::setWaveOutDeviceName("file-fast:" + path.toStdString());
    HandBackThread done;
    const WAVEFORMATEX f = pcm16(8000, 2);
    auto processor = CSoundProcessor::Create(&f, 2);
    EXPECT_TRUE(processor);
    processor->SetGain(1, 200);
    EXPECT_EQ(processor->SetSpeed(speed), 0);
    {
        auto device = CWaveOutDevice::Open(done.function(), processor->GetOutputFormat(), 0);
        EXPECT_TRUE(device);
        if (!device) return {};
        done.attach(device.get());
        for (int b = 0; b < kCaptureBlocks; ++b) {
            std::vector<short> s0, s1;
            for (int i = 0; i < kCaptureFrames; ++i) {
                const int frame = b * kCaptureFrames + i;
                s0.insert(s0.end(), {inputSample(0, frame), inputSample(1, frame)});
                s1.insert(s1.end(), {inputSample(2, frame), inputSample(3, frame)});
            }
            VYKAUDIODATA block;
            block.dwCount = 2;
            block.pBuffers = static_cast<VYKBUFFER*>(CoTaskMemAlloc(2 * sizeof(VYKBUFFER)));
            block.pBuffers[0] = taskBuffer(s0);
            block.pBuffers[1] = taskBuffer(s1);
            block.dwBytes = block.pBuffers[0].dwSize;
            EXPECT_EQ(processor->Process(&block), 0);
            // Each processed block goes out as its single buffer with dwUser b, so the hand-back
            // thread records b. The third argument grows by 125 per block, the length in
            // milliseconds of 1000 frames at 8000 Hz.
            EXPECT_EQ(device->Write(&block.pBuffers[0], reinterpret_cast<void*>(std::intptr_t(b)), b * 125),
                      MMSYSERR_NOERROR);
            FreeAudioData(block);
        }
        const auto order = done.waitDone(kCaptureBlocks);
        EXPECT_EQ(order, (std::vector<LONG>{0, 1, 2, 3, 4}));
    }
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // Samples are read from byte 44 on, the size of a plain PCM WAV header. A shorter file gives
    // no samples.
    if (bytes.size() < 44) return {};
    std::vector<short> samples(std::size_t(bytes.size() - 44) / 2);
    std::memcpy(samples.data(), bytes.constData() + 44, samples.size() * 2);
    return samples;
}

class PlaybackCapture : public PlayerEngineTest {};

TEST_F(PlaybackCapture, NormalSpeedCapturesTheProcessedSamplesExactly)
{
    QTemporaryDir dir;
    const std::vector<short> captured = playCaptured(1.0f, dir.filePath("normal.wav"));
    std::vector<short> expected;
    for (int f = 0; f < kCaptureBlocks * kCaptureFrames; ++f) {
        const int a = inputSample(0, f);
        const int b = int(200.0f / 256.0f * float(inputSample(1, f)));
        const int c = inputSample(2, f);
        const int d = inputSample(3, f);
        // Output 0 weights channels 0, 1, 2 by 256, 192, 64 and output 1 weights 1, 2, 3 by 64,
        // 192, 256, each over 512 with truncation toward zero. At frame 0, a = 0, b = int(0.78125
        // * 7573) = 5916 and c = 8184, so left = 1659648 / 512 = 3241.
        expected.push_back(short((256 * a + 192 * b + 64 * c) / 512));
        expected.push_back(short((64 * b + 192 * c + 256 * d) / 512));
    }
    ASSERT_EQ(captured.size(), expected.size());
    EXPECT_EQ(captured, expected);
}

TEST_F(PlaybackCapture, OtherSpeedsCaptureTheResampledLength)
{
    QTemporaryDir dir;
    for (float speed : {0.5f, 1.5f, 4.0f}) {
        SCOPED_TRACE(speed);
        const std::vector<short> captured = playCaptured(speed, dir.filePath("speed.wav"));
        // The converted rate is floor(8000 / speed), so at 1.5 it is 5333 and 5000 frames become
        // about 3333. Speed 0.5 gives 10000 frames and speed 4 gives 1250.
        const double expectedFrames = kCaptureBlocks * kCaptureFrames * std::floor(8000.0f / speed) / 8000.0;
        // Up to about one frame of rounding per block, plus one, is allowed.
        EXPECT_NEAR(double(captured.size() / 2), expectedFrames, kCaptureBlocks + 1.0);
    }
}

} // namespace
