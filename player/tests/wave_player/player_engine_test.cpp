// The player thread and transport states, driven by a fake audio source on the fast WAV capture backend.
#include "platform/com/com_object.h"
#include "platform/com/task_memory.h"
#include "platform/kernel/event.h"
#include "platform/kernel/wait.h"
#include "platform/media/wave_out_backend.h"
#include "player/player_engine.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <mutex>
#include <vector>

namespace {

constexpr DWORD kRate = 8000;
constexpr int kFrames = 500; // 62.5 ms per block

short sampleAt(int channel, int frame)
{
    return short(std::lround(8000.0 * std::sin(0.013 * (channel + 1) * frame + channel)));
}

// Serves `blocks` stereo 16-bit blocks (one buffer each) and then "End of audio range.". Before block
// `bufferingAt` it answers "Buffering" `bufferingCount` times; at block `failAt` it fails with `failure`.
class CFakeAudio : public platform::ComObject<CFakeAudio, IVYKProvideAudio> {
public:
    int blocks = 8;
    int bufferingAt = -1, bufferingCount = 0;
    int failAt = -1;
    HRESULT failure = HRESULT(0xE0150040);
    SHORT bufferCount = -1;

    HRESULT ReadAudio(VYKAUDIODATA* data, WAVEFORMATEX** format, LONG* position) override
    {
        if (reads == holdAt) {
            entered->set();
            platform::waitForSingle(*release, 10000); // a slow source: the state mutex must not wait on it
            released = true;
        }
        if (onRead) onRead();
        std::lock_guard lock(m_mutex);
        const int index = m_frame / kFrames;
        if (index >= blocks) return HRESULT(0xE0150000 | IDS_AUDIO_END_OF_RANGE);
        if (index == bufferingAt && m_buffering < bufferingCount) {
            ++m_buffering;
            return HRESULT(0xE0150000 | IDS_AUDIO_BUFFERING);
        }
        if (index == failAt) return failure;
        data->dwCount = 1;
        data->pBuffers = static_cast<VYKBUFFER*>(CoTaskMemAlloc(sizeof(VYKBUFFER)));
        data->pBuffers[0].dwSize = kFrames * 4;
        auto* s = static_cast<short*>(CoTaskMemAlloc(kFrames * 4));
        for (int i = 0; i < kFrames; ++i) {
            s[2 * i] = sampleAt(0, m_frame + i);
            s[2 * i + 1] = sampleAt(1, m_frame + i);
        }
        data->pBuffers[0].pBuffer = reinterpret_cast<BYTE*>(s);
        data->dwBytes = kFrames * 4;
        *format = static_cast<WAVEFORMATEX*>(CoTaskMemAlloc(sizeof(WAVEFORMATEX)));
        **format = WAVEFORMATEX{WAVE_FORMAT_PCM, 2, kRate, kRate * 4, 4, 16, 0};
        const bool first = m_first;
        m_first = false;
        m_frame += kFrames;
        ++reads;
        *position = LONG(m_frame * 1000LL / kRate);
        return first ? VYK_S_FORMAT_CHANGED : S_OK;
    }
    HRESULT Seek(LONG position) override
    {
        if (released) seekedAfterRelease->set();
        std::lock_guard lock(m_mutex);
        m_frame = int(std::int64_t(std::max<LONG>(position, 0)) * kRate / 1000);
        return S_OK;
    }
    HRESULT CloseFile() override { return S_OK; }
    HRESULT SetOutputFormat(const WAVEFORMATEX*) override { return S_OK; }
    HRESULT GetFormat(WAVEFORMATEX**) override { return E_NOTIMPL; }
    HRESULT get_Channels(SHORT* v) override { return *v = 2, S_OK; }
    HRESULT get_Position(LONG* v) override
    {
        std::lock_guard lock(m_mutex);
        *v = LONG(m_frame * 1000LL / kRate);
        return S_OK;
    }
    HRESULT put_Position(LONG v) override { return Seek(v); }
    HRESULT get_BufferCount(SHORT* v) override { return *v = bufferCount, S_OK; }
    HRESULT get_BlockTime(LONG* v) override { return *v = 250, S_OK; }
    HRESULT put_BlockTime(LONG) override { return S_OK; }

    std::atomic<int> reads{0};
    std::function<void()> onRead;
    int holdAt = -1;
    std::atomic<bool> released{false};
    std::shared_ptr<platform::Event> entered = platform::Event::create(true, false);
    std::shared_ptr<platform::Event> release = platform::Event::create(true, false);
    std::shared_ptr<platform::Event> seekedAfterRelease = platform::Event::create(true, false);

private:
    std::mutex m_mutex;
    int m_frame = 0;
    int m_buffering = 0;
    bool m_first = true;
};

struct Recorder : IPlayerEngineEvents {
    std::mutex mutex;
    std::vector<LONG> positions;
    std::vector<HRESULT> errors;
    QString helpFile;
    int started = 0, paused = 0, stopped = 0;
    std::shared_ptr<platform::Event> pausedEvent = platform::Event::create(true, false);
    std::shared_ptr<platform::Event> errorEvent = platform::Event::create(true, false);

    void PlayStarted() override
    {
        std::lock_guard l(mutex);
        ++started;
    }
    void PlayStopped() override
    {
        std::lock_guard l(mutex);
        ++stopped;
    }
    void PlayPaused() override
    {
        {
            std::lock_guard l(mutex);
            ++paused;
        }
        pausedEvent->set();
    }
    void PlayPosition(LONG p) override
    {
        std::lock_guard l(mutex);
        positions.push_back(p);
    }
    void PlayerError(HRESULT hr, const QString&, const QString& help, DWORD) override
    {
        {
            std::lock_guard l(mutex);
            errors.push_back(hr);
            helpFile = help;
        }
        errorEvent->set();
    }
};

std::vector<short> readCapture(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray bytes = file.readAll();
    if (bytes.size() < 44) return {};
    std::vector<short> samples(std::size_t(bytes.size() - 44) / 2);
    std::memcpy(samples.data(), bytes.constData() + 44, samples.size() * 2);
    return samples;
}

class PlayerEngine : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::waveOutFaults().clear();
        path = dir.filePath("capture.wav");
        platform::setWaveOutDeviceName("file-fast:" + path.toStdString());
        ASSERT_EQ(CFakeAudio::create(audio), S_OK);
        engine = CPlayerEngine::create(events);
    }
    void TearDown() override
    {
        engine->Shutdown();
        platform::setWaveOutDeviceName("");
    }

    QTemporaryDir dir;
    QString path;
    ComPtr<CFakeAudio> audio;
    std::shared_ptr<Recorder> events = std::make_shared<Recorder>();
    std::shared_ptr<CPlayerEngine> engine;
};

TEST_F(PlayerEngine, PlaysTheRangeWithTheGainsAndPausesWhenTheLastBufferIsBack)
{
    audio->bufferingAt = 2;
    audio->bufferingCount = 3;
    ASSERT_EQ(engine->SetChannelVolume(1, 128), S_OK);
    ASSERT_EQ(engine->SetSource(audio.get()), S_OK);
    EXPECT_EQ(engine->GetBufferCount(), 10);
    ASSERT_EQ(engine->Play(), S_OK);
    ASSERT_EQ(platform::waitForSingle(*events->pausedEvent, 10000), WAIT_OBJECT_0);
    EXPECT_EQ(engine->GetState(), Paused);
    {
        std::lock_guard l(events->mutex);
        EXPECT_TRUE(events->errors.empty()); // "Buffering" is no error
        EXPECT_EQ(events->started, 1);
        EXPECT_EQ(events->paused, 1);
        ASSERT_EQ(events->positions.size(), std::size_t(audio->blocks));
        EXPECT_EQ(events->positions.back(), audio->blocks * kFrames * 1000 / LONG(kRate));
    }
    const std::vector<short> captured = readCapture(path);
    ASSERT_EQ(captured.size(), std::size_t(audio->blocks * kFrames * 2));
    // Channel 1 at half gain; the device's software volume (master 128: 0x8000 / 0x10000) on both.
    const auto volume = [](short s) { return short(LONG(s) * 0x8000 / 65536); };
    for (int f = 0; f < audio->blocks * kFrames; ++f) {
        ASSERT_EQ(captured[std::size_t(2 * f)], volume(sampleAt(0, f))) << f;
        ASSERT_EQ(captured[std::size_t(2 * f + 1)], volume(short(128.0f / 256.0f * float(sampleAt(1, f)))))
            << f;
    }
}

TEST_F(PlayerEngine, PlayAfterSeekStartsAtTheSeekPosition)
{
    ASSERT_EQ(engine->SetSource(audio.get()), S_OK);
    ASSERT_EQ(engine->Seek(250), S_OK); // block 4 of 8
    ASSERT_EQ(engine->Play(), S_OK);
    ASSERT_EQ(platform::waitForSingle(*events->pausedEvent, 10000), WAIT_OBJECT_0);
    const std::vector<short> captured = readCapture(path);
    const int first = 250 * int(kRate) / 1000;
    ASSERT_EQ(captured.size(), std::size_t((audio->blocks * kFrames - first) * 2));
    const auto volume = [](short s) { return short(LONG(s) * 0x8000 / 65536); };
    for (int f = 0; f < int(captured.size() / 2); ++f)
        ASSERT_EQ(captured[std::size_t(2 * f)], volume(sampleAt(0, first + f))) << f;
    std::lock_guard l(events->mutex);
    EXPECT_EQ(events->positions.front(), 250); // the seek's own position
}

TEST_F(PlayerEngine, StepFailureFiresPlayerErrorAndPauses)
{
    struct Case {
        HRESULT failure;
        const char* helpFile;
    };
    for (const Case c : {Case{HRESULT(0xE0050057), "Playback.hlp"}, Case{HRESULT(0xE0150040), ""}}) {
        SCOPED_TRACE(c.failure);
        ComPtr<CFakeAudio> source;
        ASSERT_EQ(CFakeAudio::create(source), S_OK);
        source->failAt = 3;
        source->failure = c.failure;
        events->errorEvent->reset();
        events->pausedEvent->reset();
        ASSERT_EQ(engine->SetSource(source.get()), S_OK);
        ASSERT_EQ(engine->Play(), S_OK);
        ASSERT_EQ(platform::waitForSingle(*events->errorEvent, 10000), WAIT_OBJECT_0);
        ASSERT_EQ(platform::waitForSingle(*events->pausedEvent, 10000), WAIT_OBJECT_0);
        std::lock_guard l(events->mutex);
        EXPECT_EQ(events->errors.back(), c.failure);
        EXPECT_EQ(events->helpFile, QString(c.helpFile));
        EXPECT_EQ(engine->GetState(), Paused);
    }
}

// Pause while the source is slow to read: it returns at once, and the block read meanwhile is dropped
// with the source put back where the pause left it (no audio skipped on resume).
TEST_F(PlayerEngine, PauseDuringASlowReadDoesNotWaitAndLosesNoAudio)
{
    audio->holdAt = 3;
    audio->blocks = 20;
    ASSERT_EQ(engine->SetSource(audio.get()), S_OK);
    ASSERT_EQ(engine->Play(), S_OK);
    ASSERT_EQ(platform::waitForSingle(*audio->entered, 10000), WAIT_OBJECT_0);
    ASSERT_EQ(engine->Pause(), S_OK);
    EXPECT_FALSE(audio->released.load()); // the pause did not wait for the read
    LONG paused = -1;
    ASSERT_EQ(engine->GetPlayTime(&paused), S_OK);
    audio->release->set();
    ASSERT_EQ(platform::waitForSingle(*audio->seekedAfterRelease, 10000), WAIT_OBJECT_0);
    LONG after = -1;
    ASSERT_EQ(engine->GetPlayTime(&after), S_OK);
    EXPECT_EQ(after, paused);
    EXPECT_EQ(engine->GetState(), Paused);
}

TEST_F(PlayerEngine, KeepsAtMostTheSourcesBufferCountQueued)
{
    platform::setWaveOutDeviceName("file:" + path.toStdString()); // paced: buffers stay queued a while
    audio->blocks = 30;
    audio->bufferCount = 3;
    std::atomic<long> most{0};
    audio->onRead = [&] {
        std::lock_guard l(events->mutex);
        most = std::max(most.load(), long(audio->reads) - long(events->positions.size()));
    };
    ASSERT_EQ(engine->SetSource(audio.get()), S_OK);
    engine->SetPlayLoopDelay(0);
    ASSERT_EQ(engine->Play(), S_OK);
    ASSERT_EQ(platform::waitForSingle(*events->pausedEvent, 10000), WAIT_OBJECT_0);
    EXPECT_EQ(audio->reads, 30);
    EXPECT_LE(most.load(), 3);
    std::lock_guard l(events->mutex);
    EXPECT_EQ(events->positions.size(), std::size_t(30));
}

TEST_F(PlayerEngine, TransportMembers)
{
    EXPECT_EQ(engine->Play(), VYK_E_NO_AUDIO);
    EXPECT_EQ(engine->Seek(0), VYK_E_NO_AUDIO);
    audio->bufferCount = 3;
    ASSERT_EQ(engine->SetSource(audio.get()), S_OK);
    EXPECT_EQ(engine->GetBufferCount(), 3);
    EXPECT_EQ(engine->Pause(), S_OK); // paused already: no event
    EXPECT_EQ(engine->Seek(500), S_OK);
    LONG t = -1;
    EXPECT_EQ(engine->GetPlayTime(&t), S_OK);
    EXPECT_EQ(t, 500);
    EXPECT_EQ(engine->Play(), S_OK);
    EXPECT_EQ(engine->Play(), S_OK);
    EXPECT_EQ(engine->Stop(), S_OK);
    EXPECT_EQ(engine->GetState(), Paused);
    EXPECT_EQ(engine->GetPlayTime(&t), S_OK);
    EXPECT_EQ(t, 0); // stop sets the source to the start
    {
        std::lock_guard l(events->mutex);
        EXPECT_EQ(events->started, 1);
        EXPECT_EQ(events->stopped, 1);
        EXPECT_EQ(events->paused, 0);
    }
    EXPECT_EQ(engine->SetSpeed(0.0f), E_INVALIDARG);
    EXPECT_EQ(engine->SetSpeed(20.5f), E_INVALIDARG);
    EXPECT_EQ(engine->SetSpeed(20.0f), S_OK);
    EXPECT_EQ(engine->SetChannelVolume(4, 256), E_INVALIDARG);
    EXPECT_EQ(engine->SetChannelVolume(0, 4097), E_INVALIDARG);
    EXPECT_EQ(engine->SetMasterVolume(256), E_INVALIDARG);
    EXPECT_EQ(engine->SetMasterVolume(255), S_OK);
    EXPECT_EQ(engine->SetOutputChannels(3), E_INVALIDARG);
    EXPECT_EQ(engine->SetSource(nullptr), S_OK);
    EXPECT_FALSE(engine->IsLoaded());
    EXPECT_EQ(engine->GetPlayTime(&t), VYK_E_NO_AUDIO);
}

} // namespace
