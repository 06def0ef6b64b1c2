// The player thread and transport states, driven by a fake audio source on the fast WAV capture backend.
#include "platform/base/win_error.h"
#include "platform/com/com_object.h"
#include "platform/com/task_memory.h"
#include "platform/kernel/event.h"
#include "platform/kernel/wait.h"
#include "platform/media/wave_out_backend.h"
#include "player/player_engine.h"
#include "player/tests/player_test_support.h"
#include "player/wave_player_strings.h"
#include "shared/errors/error_text.h"
#include "shared/errors/system_messages.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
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
        if (index >= blocks) return HRESULT(0xE0150000 | VYK_END_OF_RANGE);
        if (index == bufferingAt && m_buffering < bufferingCount) {
            ++m_buffering;
            return HRESULT(0xE0150000 | VYK_BUFFERING);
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

// ---- transport, winding, range end, failures (a source with a range)

using player_test::FakeRangeAudio;

// Every event as text ("started", "position:500", "speed:1.5" ...), and the errors in full.
struct EngineLog : IPlayerEngineEvents {
    struct Error {
        HRESULT code;
        QString description, helpFile;
        DWORD context;
    };
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> entries;
    std::vector<LONG> positions;
    std::vector<Error> errors;
    std::size_t taken = 0;
    // Runs inside PlayStarted before it is logged (set while the engine fires nothing).
    std::function<void()> beforeStarted;

    void add(const std::string& entry)
    {
        std::lock_guard l(mutex);
        entries.push_back(entry);
        changed.notify_all();
    }
    void PlayStarted() override
    {
        if (beforeStarted) beforeStarted();
        add("started");
    }
    void RewindStarted() override { add("rewind"); }
    void FastForwardStarted() override { add("forward"); }
    void PlayStopped() override { add("stopped"); }
    void PlayPaused() override { add("paused"); }
    void PlayPosition(LONG p) override
    {
        std::lock_guard l(mutex);
        positions.push_back(p);
        changed.notify_all();
    }
    void VolumeChanged(LONG v) override { add("volume:" + std::to_string(v)); }
    void ChannelVolumeChanged(SHORT c, LONG v) override
    {
        add("channel:" + std::to_string(c) + ":" + std::to_string(v));
    }
    void PlaybackSpeedChanged(float s) override { add("speed:" + QString::number(s).toStdString()); }
    void PlayBackModeChanged(SHORT n) override { add("mode:" + std::to_string(n)); }
    void PlayerError(HRESULT hr, const QString& d, const QString& help, DWORD context) override
    {
        {
            std::lock_guard l(mutex);
            errors.push_back({hr, d, help, context});
        }
        add("error");
    }

    // Waits (bounded) until the log satisfies f.
    template <class F> bool waitFor(F f, int ms = 10000)
    {
        std::unique_lock l(mutex);
        const bool r = changed.wait_for(l, std::chrono::milliseconds(ms), [&] { return f(*this); });
        return r;
    }
    bool waitForEntry(const std::string& entry, int ms = 10000)
    {
        return waitFor(
            [&](EngineLog& log) {
                return std::find(log.entries.begin() + std::ptrdiff_t(log.taken), log.entries.end(), entry) !=
                       log.entries.end();
            },
            ms);
    }
    // The entries since the last call.
    std::vector<std::string> take()
    {
        std::lock_guard l(mutex);
        std::vector<std::string> r(entries.begin() + std::ptrdiff_t(taken), entries.end());
        taken = entries.size();
        return r;
    }
    std::vector<LONG> takePositions()
    {
        std::lock_guard l(mutex);
        return std::exchange(positions, {});
    }
};

class EngineTransport : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::waveOutFaults().clear();
        path = dir.filePath("capture.wav");
        useDevice("null");
        ASSERT_EQ(FakeRangeAudio::create(audio), S_OK);
        engine = CPlayerEngine::create(log);
    }
    void TearDown() override
    {
        engine->Shutdown();
        platform::setWaveOutDeviceName("");
        platform::waveOutFaults().clear();
    }
    void useDevice(const std::string& name) { platform::setWaveOutDeviceName(name); }
    void captureFast() { useDevice("file-fast:" + path.toStdString()); }
    LONG playTime()
    {
        LONG t = -2;
        EXPECT_EQ(engine->GetPlayTime(&t), S_OK);
        return t;
    }
    QByteArray captureHeader()
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.read(44) : QByteArray();
    }

    QTemporaryDir dir;
    QString path;
    ComPtr<FakeRangeAudio> audio;
    std::shared_ptr<EngineLog> log = std::make_shared<EngineLog>();
    std::shared_ptr<CPlayerEngine> engine;
};

TEST_F(EngineTransport, TransportTable)
{
    audio->blocks = 160; // 10 s on the paced device: play never reaches the end here
    ASSERT_EQ(engine->SetSource(audio.get()), S_OK);
    struct Row {
        const char* what;
        std::function<HRESULT()> call;
        HRESULT result;
        PlayState state;
        std::vector<std::string> events;
        LONG playTime; // -2: not checked
    };
    const std::vector<Row> rows = {
        {"play", [&] { return engine->Play(); }, S_OK, Playing, {"started"}, -2},
        {"play again", [&] { return engine->Play(); }, S_OK, Playing, {}, -2},
        {"pause", [&] { return engine->Pause(); }, S_OK, Paused, {"paused"}, -2},
        {"pause again", [&] { return engine->Pause(); }, S_OK, Paused, {}, -2},
        {"seek paused", [&] { return engine->Seek(1000); }, S_OK, Paused, {}, 1000},
        {"play from there", [&] { return engine->Play(); }, S_OK, Playing, {"started"}, -2},
        {"stop", [&] { return engine->Stop(); }, S_OK, Paused, {"stopped"}, 0},
        {"stop again", [&] { return engine->Stop(); }, S_OK, Paused, {}, 0},
        {"state 4", [&] { return engine->SetPlayState(4); }, E_INVALIDARG, Paused, {}, 0},
        {"state -1", [&] { return engine->SetPlayState(-1); }, E_INVALIDARG, Paused, {}, 0},
        {"state 2", [&] { return engine->SetPlayState(2); }, S_OK, FastForwarding, {"forward"}, -2},
        {"forward again", [&] { return engine->FastForward(); }, S_OK, FastForwarding, {}, -2},
        {"state 3", [&] { return engine->SetPlayState(3); }, S_OK, Rewinding, {"rewind"}, -2},
        {"state 0", [&] { return engine->SetPlayState(0); }, S_OK, Paused, {"paused"}, -2},
        {"state 1", [&] { return engine->SetPlayState(1); }, S_OK, Playing, {"started"}, -2},
        {"speed 1.5", [&] { return engine->SetSpeed(1.5f); }, S_OK, Playing, {"speed:1.5"}, -2},
        {"speed unchanged", [&] { return engine->SetSpeed(1.5f); }, S_OK, Playing, {}, -2},
        {"speed 3", [&] { return engine->SetSpeed(3.0f); }, S_OK, Playing, {"speed:3"}, -2},
        {"speed 1", [&] { return engine->SetSpeed(1.0f); }, S_OK, Playing, {"speed:1"}, -2},
        {"speed 0", [&] { return engine->SetSpeed(0.0f); }, E_INVALIDARG, Playing, {}, -2},
        {"volume 200", [&] { return engine->SetMasterVolume(200); }, S_OK, Playing, {"volume:200"}, -2},
        {"volume unchanged", [&] { return engine->SetMasterVolume(200); }, S_OK, Playing, {}, -2},
        {"channel 1", [&] { return engine->SetChannelVolume(1, 128); }, S_OK, Playing, {"channel:1:128"}, -2},
        {"channel unchanged", [&] { return engine->SetChannelVolume(1, 128); }, S_OK, Playing, {}, -2},
        {"mono", [&] { return engine->SetOutputChannels(1); }, S_OK, Playing, {"mode:1"}, -2},
        {"mono again", [&] { return engine->SetOutputChannels(1); }, S_OK, Playing, {}, -2},
        {"forward while playing",
         [&] { return engine->FastForward(); },
         S_OK,
         FastForwarding,
         {"forward"},
         -2},
        {"stop winding", [&] { return engine->Stop(); }, S_OK, Paused, {"stopped"}, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(row.call(), row.result);
        EXPECT_EQ(engine->GetState(), row.state);
        EXPECT_EQ(log->take(), row.events);
        if (row.playTime != -2) {
            EXPECT_EQ(playTime(), row.playTime);
        }
    }
    EXPECT_GE(audio->closes.load(), 4); // every pause and stop closes the source's file
    EXPECT_FLOAT_EQ(engine->GetSpeed(), 1.0f);
    std::lock_guard l(log->mutex);
    EXPECT_TRUE(log->errors.empty());
}

// A wind steps 1000 ms every 250 ms through the range, reports where each step began and pauses at the
// edge; the source then stands there.
TEST_F(EngineTransport, WindingStepsThroughTheRangeAndPausesAtItsEdge)
{
    struct Case {
        const char* what;
        LONG rangeStart, from;
        bool rewind;
        std::vector<LONG> positions;
    };
    const Case cases[] = {
        {"rewind to the start", 0, 1500, true, {1500, 500, 0}},
        {"rewind to a range start of 300", 300, 1500, true, {1500, 500, 300}},
        {"forward to the end", 0, 1800, false, {1800, 2500}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ComPtr<FakeRangeAudio> source;
        ASSERT_EQ(FakeRangeAudio::create(source), S_OK);
        source->blocks = 40; // 2500 ms
        source->rangeStart = c.rangeStart;
        ASSERT_EQ(engine->SetSource(source.get()), S_OK);
        ASSERT_EQ(engine->Seek(c.from), S_OK);
        log->take();
        log->takePositions();
        ASSERT_EQ(c.rewind ? engine->Rewind() : engine->FastForward(), S_OK);
        ASSERT_TRUE(log->waitForEntry("paused"));
        EXPECT_EQ(log->take(), (std::vector<std::string>{c.rewind ? "rewind" : "forward", "paused"}));
        EXPECT_EQ(log->takePositions(), c.positions);
        EXPECT_EQ(engine->GetState(), Paused);
        EXPECT_EQ(playTime(), c.positions.back());
        LONG p = -1;
        source->get_Position(&p);
        EXPECT_EQ(p, c.positions.back()); // play resumes at the wind's place
    }
}

// Play after a paused wind resumes at the wind's place (where PlayTime says); after a stopped wind, at the
// range start.
TEST_F(EngineTransport, PlayAfterAWindResumesWhereThePauseOrStopLeftIt)
{
    captureFast();
    for (const bool stop : {false, true}) {
        SCOPED_TRACE(stop ? "stop" : "pause");
        ComPtr<FakeRangeAudio> source;
        ASSERT_EQ(FakeRangeAudio::create(source), S_OK);
        source->blocks = 160; // 10 s
        source->rangeStart = 300;
        ASSERT_EQ(engine->SetSource(source.get()), S_OK);
        log->takePositions();
        ASSERT_EQ(engine->FastForward(), S_OK);
        ASSERT_TRUE(log->waitFor([](EngineLog& l) { return l.positions.size() >= 2; })); // 300, 1300
        ASSERT_EQ(stop ? engine->Stop() : engine->Pause(), S_OK);
        const LONG place = playTime();
        if (stop) {
            EXPECT_EQ(place, 300);
        } else { // the place the last step moved to, 1000 ms on from where it began
            EXPECT_TRUE(log->waitFor([&](EngineLog& l) {
                return std::find(l.positions.begin(), l.positions.end(), place - 1000) != l.positions.end();
            }));
        }
        log->takePositions();
        ASSERT_EQ(engine->Play(), S_OK);
        ASSERT_TRUE(log->waitFor([](EngineLog& l) { return !l.positions.empty(); }));
        EXPECT_EQ(log->takePositions().front(), place + 62); // the end of the first block played
        ASSERT_EQ(engine->Pause(), S_OK);
    }
}

TEST_F(EngineTransport, SeekWhileWindingClampsIntoTheRangeAndMovesOnlyThePositionField)
{
    audio->blocks = 160; // 10 s
    audio->rangeStart = 300;
    ASSERT_EQ(engine->SetSource(audio.get()), S_OK);
    ASSERT_EQ(engine->Seek(5000), S_OK);
    ASSERT_EQ(engine->FastForward(), S_OK);
    ASSERT_EQ(engine->Seek(99999), S_OK); // past the end: the range end
    EXPECT_EQ(playTime(), 10000);
    LONG source = -1;
    audio->get_Position(&source);
    EXPECT_EQ(source, 5000);
    ASSERT_TRUE(log->waitForEntry("paused"));
    EXPECT_EQ(log->takePositions().back(), 10000);
    EXPECT_EQ(playTime(), 10000);

    log->take();
    ASSERT_EQ(engine->Seek(2000), S_OK);
    ASSERT_EQ(engine->Rewind(), S_OK);
    ASSERT_EQ(engine->Seek(-5), S_OK); // before the start: the range start
    EXPECT_EQ(playTime(), 300);
    ASSERT_TRUE(log->waitForEntry("paused"));
    EXPECT_EQ(playTime(), 300);
}

TEST_F(EngineTransport, WindingNeedsTheAudioInformation)
{
    EXPECT_EQ(engine->Rewind(), VYK_E_NO_AUDIO);
    EXPECT_EQ(CPlayerEngine::LastMemberFailure().description, QStringLiteral("No audio specified."));
    EXPECT_EQ(engine->FastForward(), VYK_E_NO_AUDIO);

    ComPtr<CFakeAudio> plain; // no IVYKAudioInfo
    ASSERT_EQ(CFakeAudio::create(plain), S_OK);
    ASSERT_EQ(engine->SetSource(plain.get()), S_OK);
    ASSERT_EQ(engine->FastForward(), S_OK);
    EXPECT_EQ(engine->Seek(100), VYK_E_INVALID_AUDIO);
    EXPECT_EQ(CPlayerEngine::LastMemberFailure().description,
              QStringLiteral("Audio source specified is not valid."));
    ASSERT_TRUE(log->waitForEntry("paused"));
    std::lock_guard l(log->mutex);
    ASSERT_EQ(log->errors.size(), 1u);
    EXPECT_EQ(log->errors[0].code, VYK_E_INVALID_AUDIO);
    EXPECT_EQ(log->errors[0].description, QStringLiteral("Audio source specified is not valid."));
    EXPECT_EQ(log->errors[0].helpFile, QStringLiteral("Playback.hlp"));
    EXPECT_EQ(log->errors[0].context, 0x20005u);
}

// The range end moved before the playing position: the buffer-done thread drops the queue at the first
// buffer past it, so no later position is reported, and the player pauses.
TEST_F(EngineTransport, RangeEndMovedBeforeThePlayingPositionPauses)
{
    audio->blocks = 160; // 10 s on the paced device, 10 buffers (625 ms) queued
    ASSERT_EQ(engine->SetSource(audio.get()), S_OK);
    ASSERT_EQ(engine->Play(), S_OK);
    ASSERT_TRUE(log->waitFor([](EngineLog& l) { return !l.positions.empty() && l.positions.back() >= 500; }));
    audio->setRangeEnd(250);
    const std::size_t before = log->takePositions().size();
    ASSERT_GT(before, 0u);
    ASSERT_TRUE(log->waitForEntry("paused", 5000));
    EXPECT_LE(log->takePositions().size(), 1u); // at most one that was being reported
    EXPECT_EQ(engine->GetState(), Paused);
    std::lock_guard l(log->mutex);
    EXPECT_TRUE(log->errors.empty());
}

// The range end extended while the last buffers play out: play goes on to the new end and pauses there.
TEST_F(EngineTransport, RangeEndExtendedWhileDrainingPlaysOn)
{
    audio->blocks = 16;    // 1 s
    audio->rangeEnd = 500; // 8 blocks, all queued at once on the paced device
    ASSERT_EQ(engine->SetSource(audio.get()), S_OK);
    ASSERT_EQ(engine->Play(), S_OK);
    ASSERT_EQ(platform::waitForSingle(*audio->endAnswered, 10000), WAIT_OBJECT_0);
    audio->setRangeEnd(-1);
    ASSERT_TRUE(log->waitForEntry("paused"));
    const std::vector<LONG> positions = log->takePositions();
    ASSERT_EQ(positions.size(), 16u);
    EXPECT_EQ(positions.back(), 1000);
    std::lock_guard l(log->mutex);
    EXPECT_TRUE(log->errors.empty());
}

// "Buffering" keeps the player playing without an error; above speed 2.0 the device, waiting for its
// buffer count, is started meanwhile so that what was queued is heard.
TEST_F(EngineTransport, BufferingSourceStaysPlaying)
{
    for (const float speed : {1.0f, 3.0f}) {
        SCOPED_TRACE(speed);
        ComPtr<FakeRangeAudio> source;
        ASSERT_EQ(FakeRangeAudio::create(source), S_OK);
        source->bufferingAt = 2;
        source->bufferingCount = -1;
        captureFast();
        ASSERT_EQ(engine->SetSource(source.get()), S_OK);
        ASSERT_EQ(engine->SetSpeed(speed), S_OK);
        log->takePositions();
        ASSERT_EQ(engine->Play(), S_OK);
        ASSERT_EQ(platform::waitForSingle(*source->bufferedThrice, 10000), WAIT_OBJECT_0); // retried
        ASSERT_TRUE(log->waitFor([](EngineLog& l) { return l.positions.size() == 2; }));
        EXPECT_EQ(engine->GetState(), Playing);
        ASSERT_EQ(engine->Pause(), S_OK);
        std::lock_guard l(log->mutex);
        EXPECT_TRUE(log->errors.empty());
    }
}

// A failing step reaches PlayerError with the source's own description and help (even an empty help file),
// or with the player's help for facility 5; the player then pauses.
TEST_F(EngineTransport, SourceFailureMidReadGivesPlayerErrorAndPauses)
{
    struct Case {
        HRESULT failure;
        const char* helpFile;
        ULONG context;
        const char* expectedHelp;
        DWORD expectedContext;
    };
    const Case cases[] = {
        {HRESULT(0xE0150040), "", 0, "", 0},
        {HRESULT(0xE0150041), "Disk.hlp", 0x1234, "Disk.hlp", 0x1234},
        {HRESULT(0xE0050057), "", 0, "Playback.hlp", 0x20005},
    };
    captureFast();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failure);
        ComPtr<FakeRangeAudio> source;
        ASSERT_EQ(FakeRangeAudio::create(source), S_OK);
        source->failAt = 3;
        source->failure = c.failure;
        source->errorHelpFile = QString::fromUtf8(c.helpFile);
        source->errorHelpContext = c.context;
        ASSERT_EQ(engine->SetSource(source.get()), S_OK);
        log->take();
        ASSERT_EQ(engine->Play(), S_OK);
        ASSERT_TRUE(log->waitForEntry("paused"));
        EXPECT_EQ(log->take(), (std::vector<std::string>{"started", "error", "paused"}));
        std::lock_guard l(log->mutex);
        const EngineLog::Error e = log->errors.back();
        EXPECT_EQ(e.code, c.failure);
        EXPECT_EQ(e.description, QStringLiteral("The fake source failed."));
        EXPECT_EQ(e.helpFile, QString::fromUtf8(c.expectedHelp));
        EXPECT_EQ(e.context, c.expectedContext);
    }
}

// Play of a source that fails at once: the player thread's error and pause may come while Play is still
// reporting the start (the sink waits in PlayStarted until the failing read began), yet the sink sees
// them after the start, so it ends up knowing the player is paused.
TEST_F(EngineTransport, EventsOfAFailingPlayFollowItsStart)
{
    ComPtr<CFakeAudio> source;
    ASSERT_EQ(CFakeAudio::create(source), S_OK);
    source->failAt = 0;
    const auto read = platform::Event::create(true, false);
    source->onRead = [read] { read->set(); };
    log->beforeStarted = [read] { platform::waitForSingle(*read, 5000); };
    ASSERT_EQ(engine->SetSource(source.get()), S_OK);
    engine->SetPlayLoopDelay(0);
    for (int cycle = 0; cycle < 300; ++cycle) {
        SCOPED_TRACE(cycle);
        read->reset();
        ASSERT_EQ(engine->Play(), S_OK);
        ASSERT_TRUE(log->waitFor([](EngineLog& l) { return l.entries.size() >= l.taken + 3; }));
        ASSERT_EQ(log->take(), (std::vector<std::string>{"started", "error", "paused"}));
        ASSERT_EQ(engine->GetState(), Paused);
    }
    log->beforeStarted = nullptr;
}

// Device failures: opening refused as allocated, and a device that vanishes while it plays (after the
// first two blocks were heard). The next Play starts at the first block not heard: nothing read is lost.
TEST_F(EngineTransport, DeviceFailureGivesPlayerErrorWithThePlayersHelp)
{
    struct Case {
        MMRESULT openResult;
        long long failAfterBytes;
        HRESULT code;
        UINT text;
        LONG heardMs; // where the next Play resumes
    };
    const Case cases[] = {
        {MMSYSERR_ALLOCATED, -1, HRESULT(0xE0050004), IDS_PLAYER_DEVICE_ALLOCATED, 0},
        {MMSYSERR_NOERROR, 4000, HRESULT(0xE0050006), IDS_PLAYER_WRITE_FAILED, 125},
    };
    useDevice("fault");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        platform::waveOutFaults().clear();
        platform::waveOutFaults().openResult = c.openResult;
        platform::waveOutFaults().failAfterBytes = c.failAfterBytes;
        ComPtr<FakeRangeAudio> source;
        ASSERT_EQ(FakeRangeAudio::create(source), S_OK);
        ASSERT_EQ(engine->SetSource(source.get()), S_OK);
        log->take();
        ASSERT_EQ(engine->Play(), S_OK);
        ASSERT_TRUE(log->waitForEntry("paused"));
        {
            std::lock_guard l(log->mutex);
            ASSERT_FALSE(log->errors.empty());
            const EngineLog::Error e = log->errors.back();
            EXPECT_EQ(e.code, c.code);
            EXPECT_EQ(e.description, WavePlayerText(c.text));
            EXPECT_EQ(e.helpFile, QStringLiteral("Playback.hlp"));
            EXPECT_EQ(e.context, 0x20005u);
        }

        platform::waveOutFaults().clear();
        log->takePositions();
        ASSERT_EQ(engine->Play(), S_OK);
        ASSERT_TRUE(log->waitFor([](EngineLog& l) { return !l.positions.empty(); }));
        const LONG resumed = log->takePositions().front(); // the end of the first block heard
        EXPECT_GT(resumed, c.heardMs);
        EXPECT_LE(resumed, c.heardMs + 63);
    }
}

// A device whose reset keeps failing: every member that stops or moves play still does so, the device is
// dropped with all its buffers back (LeakSanitizer sees none lost), its failure comes as PlayerError, and
// unloading does not wait for buffers that never return.
TEST_F(EngineTransport, DeviceWhoseResetKeepsFailingStillStops)
{
    struct Case {
        const char* member;
        std::function<HRESULT(CPlayerEngine&)> call;
        PlayState state;
    };
    const Case cases[] = {
        {"Pause", [](CPlayerEngine& e) { return e.Pause(); }, Paused},
        {"Stop", [](CPlayerEngine& e) { return e.Stop(); }, Paused},
        {"Rewind", [](CPlayerEngine& e) { return e.Rewind(); }, Rewinding},
        {"Seek", [](CPlayerEngine& e) { return e.Seek(0); }, Playing},
    };
    useDevice("fault");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.member);
        platform::waveOutFaults().clear();
        platform::waveOutFaults().paced = true; // buffers stay queued
        ComPtr<FakeRangeAudio> source;
        ASSERT_EQ(FakeRangeAudio::create(source), S_OK);
        source->blocks = 160;
        ASSERT_EQ(engine->SetSource(source.get()), S_OK);
        log->take();
        log->takePositions();
        ASSERT_EQ(engine->Play(), S_OK);
        ASSERT_TRUE(log->waitFor([](EngineLog& l) { return !l.positions.empty(); }));
        platform::waveOutFaults().dropResult = MMSYSERR_ERROR;
        {
            std::lock_guard l(log->mutex);
            log->errors.clear();
        }
        EXPECT_EQ(c.call(*engine), S_OK);
        EXPECT_EQ(engine->GetState(), c.state);
        ASSERT_TRUE(log->waitForEntry("error"));
        {
            std::lock_guard l(log->mutex);
            ASSERT_FALSE(log->errors.empty());
            const EngineLog::Error e = log->errors.front();
            EXPECT_EQ(e.code, HRESULT(0xE0050000 | MMSYSERR_ERROR));
            EXPECT_EQ(e.description, CWaveOutDevice::WaveOutErrorText(MMSYSERR_ERROR));
            EXPECT_EQ(e.helpFile, QStringLiteral("Playback.hlp"));
        }
        const auto before = std::chrono::steady_clock::now();
        EXPECT_EQ(engine->SetSource(nullptr), S_OK);
        EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(2));
        EXPECT_EQ(engine->GetState(), Paused);
    }
}

// A device that fails with audio queued ahead: the buffers it hands back unplayed count for nothing, so
// the play time and the place the next Play starts from are what it reported as heard.
TEST_F(EngineTransport, DeviceFailureCountsOnlyTheHeardAudioAsPlayed)
{
    constexpr LONG kHeardMs = 1000;                 // 16 blocks of 62.5 ms at 8000 Hz, 2 channels
    constexpr long long kHeardBytes = 16 * 500 * 4; // it fails once more than this was heard
    useDevice("fault");
    platform::waveOutFaults().paced = true; // buffers queue up ahead of what is heard
    platform::waveOutFaults().failAfterBytes = kHeardBytes + 1;
    audio->blocks = 160;
    ASSERT_EQ(engine->SetSource(audio.get()), S_OK);
    ASSERT_EQ(engine->Play(), S_OK);
    ASSERT_TRUE(log->waitForEntry("paused"));
    const LONG heard = playTime();
    EXPECT_GE(heard, kHeardMs - 63);
    EXPECT_LE(heard, kHeardMs);
    for (const LONG p : log->takePositions())
        EXPECT_LE(p, kHeardMs);
    log->take();

    platform::waveOutFaults().failAfterBytes = -1;
    ASSERT_EQ(engine->Play(), S_OK);
    ASSERT_TRUE(log->waitFor([](EngineLog& l) { return !l.positions.empty(); }));
    const LONG resumed = log->takePositions().front(); // the end of the first block heard again
    EXPECT_GT(resumed, heard);
    EXPECT_LE(resumed, heard + 63);
}

// A device that fails inside a buffer: the play time and the place the next Play starts from are where the
// device reports it stopped, not the end of the last buffer it played whole.
TEST_F(EngineTransport, DeviceFailingInsideABufferResumesWhereItStopped)
{
    constexpr long long kHeardBytes = 16 * 500 * 4 + 250 * 4; // 16 blocks and half the next: 1031 ms
    useDevice("fault");
    platform::waveOutFaults().paced = true;
    platform::waveOutFaults().failAfterBytes = kHeardBytes;
    audio->blocks = 160;
    ASSERT_EQ(engine->SetSource(audio.get()), S_OK);
    ASSERT_EQ(engine->Play(), S_OK);
    ASSERT_TRUE(log->waitForEntry("paused"));
    EXPECT_EQ(playTime(), 1031);
    log->take();
    log->takePositions();

    platform::waveOutFaults().failAfterBytes = -1;
    ASSERT_EQ(engine->Play(), S_OK);
    ASSERT_TRUE(log->waitFor([](EngineLog& l) { return !l.positions.empty(); }));
    EXPECT_EQ(log->takePositions().front(), 1093); // the first block from 1031 on
}

// A source that fails ahead of play (a bad file further on): the audio read before it is heard in full and
// the failure comes where the bad data starts, not when it was read. The failure is read once and held, so
// a source that passes over bad data once it has reported it (as the disk source does) is not read past it
// before the failure is told; the next Play goes on after the bad data.
TEST_F(EngineTransport, SourceFailureAheadPlaysWhatWasReadFirst)
{
    audio->blocks = 40;
    audio->failAt = 8; // 500 ms in
    audio->passOverFailure = true;
    ASSERT_EQ(engine->SetSource(audio.get()), S_OK);
    ASSERT_EQ(engine->Play(), S_OK);
    ASSERT_TRUE(log->waitForEntry("paused"));
    EXPECT_EQ(log->take(), (std::vector<std::string>{"started", "error", "paused"}));
    {
        std::lock_guard l(log->mutex);
        ASSERT_EQ(log->errors.size(), 1u);
        EXPECT_EQ(log->errors.front().code, audio->failure);
        ASSERT_FALSE(log->positions.empty());
        EXPECT_EQ(log->positions.back(), 500);
    }
    EXPECT_EQ(audio->failures, 1);
    EXPECT_EQ(playTime(), 500);

    ASSERT_EQ(engine->Play(), S_OK);
    ASSERT_TRUE(log->waitForEntry("paused"));
    EXPECT_EQ(log->take(), (std::vector<std::string>{"started", "paused"}));
    const std::vector<LONG> positions = log->takePositions();
    const auto resumed = std::find(positions.begin(), positions.end(), 500);
    ASSERT_NE(resumed, positions.end());
    ASSERT_NE(resumed + 1, positions.end());
    EXPECT_EQ(*(resumed + 1), 625); // the block after the bad one
    EXPECT_EQ(positions.back(), 2500);
}

// A new block format mid-play: the old device plays out, a processor and device for the new format follow.
TEST_F(EngineTransport, FormatChangeMidPlayRebuildsProcessorAndDevice)
{
    captureFast();
    audio->formatChangeAt = 4; // mono at 11025 Hz from 250 ms on
    ASSERT_EQ(engine->SetSource(audio.get()), S_OK);
    SHORT channels = 0;
    ASSERT_EQ(engine->GetInputChannels(&channels), S_OK);
    EXPECT_EQ(channels, 2);
    ASSERT_EQ(engine->Play(), S_OK);
    ASSERT_TRUE(log->waitForEntry("paused"));
    EXPECT_EQ(log->takePositions().size(), 8u);
    ASSERT_EQ(engine->GetInputChannels(&channels), S_OK);
    EXPECT_EQ(channels, 1);
    const QByteArray header = captureHeader(); // the capture of the last device
    ASSERT_EQ(header.size(), 44);
    EXPECT_EQ(qFromLittleEndian<quint16>(header.constData() + 22), 1);
    EXPECT_EQ(qFromLittleEndian<quint32>(header.constData() + 24), 11025u);
    EXPECT_EQ(readCapture(path).size(), std::size_t(4 * (500 * 11025 / 8000)));
    std::lock_guard l(log->mutex);
    EXPECT_TRUE(log->errors.empty());
}

// Above speed 2.0 the device plays at its best rate and the processor resamples for it; with fewer blocks
// than the buffer count the device, waiting for that count, is started at the end, and play ends paused.
TEST_F(EngineTransport, SpeedAboveTwoPlaysTheRangeAtTheDevicesBestRate)
{
    captureFast();
    ASSERT_EQ(engine->SetSource(audio.get()), S_OK); // 8 blocks, 10 buffers
    ASSERT_EQ(engine->SetSpeed(3.0f), S_OK);
    ASSERT_EQ(engine->Play(), S_OK);
    ASSERT_TRUE(log->waitForEntry("paused"));
    EXPECT_EQ(log->takePositions().size(), 8u);
    const QByteArray header = captureHeader();
    ASSERT_EQ(header.size(), 44);
    EXPECT_EQ(qFromLittleEndian<quint32>(header.constData() + 24), 44100u);
    // 4000 frames at 8000 Hz heard in a third of their time at 44100 Hz: about 7350 frames.
    const double frames = double(readCapture(path).size()) / 2;
    EXPECT_NEAR(frames, 4000.0 * 44100 / 8000 / 3, 4000.0 * 44100 / 8000 / 3 * 0.02);
}

TEST_F(EngineTransport, MemberFailuresAreRecordedAndSuccessClearsThem)
{
    EXPECT_EQ(engine->Play(), VYK_E_NO_AUDIO);
    PlayerMemberFailure f = CPlayerEngine::LastMemberFailure();
    EXPECT_EQ(f.code, VYK_E_NO_AUDIO);
    EXPECT_EQ(f.description, QStringLiteral("No audio specified."));
    EXPECT_FALSE(f.fromSource);
    SHORT channels = 0;
    EXPECT_EQ(engine->GetInputChannels(&channels), VYK_E_NO_AUDIO);
    EXPECT_EQ(engine->SetSpeed(-1.0f), E_INVALIDARG);
    EXPECT_EQ(CPlayerEngine::LastMemberFailure().code, E_INVALIDARG);
    EXPECT_EQ(engine->Pause(), S_OK);
    EXPECT_EQ(CPlayerEngine::LastMemberFailure().code, S_OK);

    // The buffer count: out of range becomes 10; 0 makes no semaphore and the hand-over fails.
    struct Count {
        SHORT given;
        HRESULT result;
        SHORT buffers;
    };
    for (const Count c : {Count{-1, S_OK, 10}, Count{25, S_OK, 10}, Count{3, S_OK, 3}, Count{10, S_OK, 10},
                          Count{0, HRESULT(0xE0050057), -1}}) {
        SCOPED_TRACE(c.given);
        audio->bufferCount = c.given;
        EXPECT_EQ(engine->SetSource(audio.get()), c.result);
        EXPECT_EQ(engine->GetBufferCount(), c.buffers);
        EXPECT_EQ(engine->IsLoaded(), SUCCEEDED(c.result));
        f = CPlayerEngine::LastMemberFailure();
        EXPECT_EQ(f.code, SUCCEEDED(c.result) ? S_OK : c.result);
        if (FAILED(c.result)) {
            EXPECT_EQ(f.description, WavePlayerText(IDS_PLAYER_RESOURCES_LOW) + QStringLiteral("\n") +
                                         SystemMessageForError(ERROR_INVALID_PARAMETER));
        }
    }
    EXPECT_EQ(engine->Play(), VYK_E_NO_AUDIO); // unloaded
}

} // namespace
