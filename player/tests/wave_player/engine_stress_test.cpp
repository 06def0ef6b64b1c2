// The player engine under random transport calls, speed, volume and output-channel changes and source
// hand-overs from several threads at once, on the fast WAV capture device, with a watchdog that aborts
// loudly when the calls stop making progress (a deadlock).
#include "platform/kernel/event.h"
#include "platform/kernel/wait.h"
#include "platform/media/wave_out_backend.h"
#include "player/player_engine.h"
#include "player/tests/player_test_support.h"
#include "testing/fake_block_audio.h"
#include "testing/log_recorder.h"

#include <QTemporaryDir>

#include <sched.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <thread>
#include <vector>

namespace {

using fakes::FakeRangeAudio;

constexpr auto kRunTime = std::chrono::milliseconds(2000);
constexpr int kWorkers = 4;
constexpr DWORD kWatchdogMs = 30000;

// Counts the events; never calls back into the engine.
struct CountingEvents : IPlayerEngineEvents {
    std::atomic<int> started{0}, paused{0}, stopped{0}, positions{0}, errors{0}, other{0};
    std::shared_ptr<platform::Event> pausedEvent = platform::Event::create(true, false);
    void PlayStarted() override { ++started; }
    void PlayPaused() override
    {
        ++paused;
        pausedEvent->set();
    }
    void PlayStopped() override { ++stopped; }
    void PlayPosition(LONG) override { ++positions; }
    void RewindStarted() override { ++other; }
    void FastForwardStarted() override { ++other; }
    void VolumeChanged(LONG) override { ++other; }
    void ChannelVolumeChanged(SHORT, LONG) override { ++other; }
    void PlaybackSpeedChanged(float) override { ++other; }
    void PlayBackModeChanged(SHORT) override { ++other; }
    void NumberOfChannelsChanged(SHORT) override { ++other; }
    void PlayerError(HRESULT, const QString&, const QString&, DWORD) override { ++errors; }
};

bool expected(HRESULT hr)
{
    return SUCCEEDED(hr) || hr == VYK_E_NO_AUDIO || hr == E_INVALIDARG;
}

TEST(EngineStress, RandomTransportFromSeveralThreadsNeitherDeadlocksNorCorrupts)
{
    platform::waveOutFaults().clear();
    QTemporaryDir dir;
    platform::setWaveOutDeviceName("file-fast:" + dir.filePath("capture.wav").toStdString());

    std::vector<ComPtr<FakeRangeAudio>> sources(3);
    for (auto& s : sources)
        ASSERT_EQ(FakeRangeAudio::create(s), S_OK);
    sources[0]->blocks = 48; // 3 s
    sources[1]->blocks = 24;
    sources[1]->rangeStart = 300;
    sources[1]->bufferCount = 3;
    sources[1]->bufferingAt = 5;
    sources[1]->bufferingCount = 4;
    sources[2]->blocks = 32;
    sources[2]->formatChangeAt = 8; // mono 11025 Hz from 500 ms on

    auto events = std::make_shared<CountingEvents>();
    std::shared_ptr<CPlayerEngine> engine = CPlayerEngine::create(events);
    ASSERT_EQ(engine->SetSource(sources[0].get()), S_OK);

    std::atomic<long> progress{0};
    std::atomic<int> unexpected{0};
    const auto done = platform::Event::create(true, false);
    std::thread watchdog([&] {
        long last = -1;
        auto since = std::chrono::steady_clock::now();
        while (platform::waitForSingle(*done, 100) == WAIT_TIMEOUT) {
            const long now = progress.load();
            if (now != last) {
                last = now;
                since = std::chrono::steady_clock::now();
            } else if (std::chrono::steady_clock::now() - since > std::chrono::milliseconds(kWatchdogMs)) {
                std::fprintf(stderr, "engine stress: no call returned for %u ms: deadlock\n", kWatchdogMs);
                std::abort();
            }
        }
    });

    const unsigned seed = unsigned(std::random_device{}());
    std::printf("engine stress seed %u\n", seed);
    const auto end = std::chrono::steady_clock::now() + kRunTime;
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w) {
        workers.emplace_back([&, w] {
            std::mt19937 random(seed + unsigned(w));
            const auto pick = [&](int n) { return int(random() % unsigned(n)); };
            while (std::chrono::steady_clock::now() < end) {
                HRESULT hr = S_OK;
                switch (pick(16)) {
                case 0:
                case 1:
                    hr = engine->Play();
                    break;
                case 2:
                    hr = engine->Pause();
                    break;
                case 3:
                    hr = engine->Stop();
                    break;
                case 4:
                    hr = engine->Seek(LONG(pick(3500)));
                    break;
                case 5:
                    hr = engine->Rewind();
                    break;
                case 6:
                    hr = engine->FastForward();
                    break;
                case 7:
                    hr = engine->SetPlayState(SHORT(pick(6) - 1));
                    break;
                case 8: {
                    static constexpr float speeds[] = {0.5f, 1.0f, 1.5f, 2.0f, 2.5f, 3.0f, 8.0f};
                    hr = engine->SetSpeed(speeds[pick(7)]);
                    break;
                }
                case 9:
                    hr = engine->SetMasterVolume(pick(256));
                    break;
                case 10:
                    hr = engine->SetChannelVolume(pick(4), pick(4097));
                    break;
                case 11:
                    hr = engine->SetOutputChannels(SHORT(1 + pick(2)));
                    break;
                case 12:
                    if (pick(4) == 0) {
                        const int which = pick(4);
                        hr = engine->SetSource(which < 3 ? sources[std::size_t(which)].get() : nullptr);
                    }
                    break;
                case 13: {
                    LONG t = 0;
                    hr = engine->GetPlayTime(&t);
                    break;
                }
                case 14: {
                    SHORT c = 0;
                    hr = engine->GetInputChannels(&c);
                    break;
                }
                default:
                    if (const int s = engine->GetState(); s < Paused || s > Rewinding) hr = E_UNEXPECTED;
                    break;
                }
                if (!expected(hr)) {
                    std::fprintf(stderr, "engine stress: unexpected result %#x\n", unsigned(hr));
                    ++unexpected;
                }
                ++progress;
            }
        });
    }
    for (std::thread& t : workers)
        t.join();

    // Still whole: a source played to its end pauses there.
    ASSERT_EQ(engine->SetSource(sources[0].get()), S_OK);
    ++progress;
    EXPECT_EQ(engine->GetState(), Paused);
    ASSERT_EQ(engine->SetSpeed(1.0f), S_OK);
    ASSERT_EQ(engine->Seek(2500), S_OK);
    events->pausedEvent->reset();
    ASSERT_EQ(engine->Play(), S_OK);
    EXPECT_EQ(platform::waitForSingle(*events->pausedEvent, 10000), WAIT_OBJECT_0);
    EXPECT_EQ(engine->GetState(), Paused);
    engine->Shutdown();
    EXPECT_FALSE(engine->IsLoaded());
    done->set();
    watchdog.join();

    EXPECT_EQ(unexpected.load(), 0);
    EXPECT_GT(progress.load(), 100);
    EXPECT_GT(events->started.load(), 0);
    EXPECT_GT(events->positions.load(), 0);
    std::printf("engine stress: %ld calls, %d plays, %d positions, %d errors\n", progress.load(),
                events->started.load(), events->positions.load(), events->errors.load());
    platform::setWaveOutDeviceName("");
}

// Keeps the calling thread, and the threads it starts, on one core while it lives.
class OneCore {
public:
    OneCore()
    {
        if (sched_getaffinity(0, sizeof m_all, &m_all) != 0) return;
        cpu_set_t one;
        CPU_ZERO(&one);
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
            if (CPU_ISSET(cpu, &m_all)) {
                CPU_SET(cpu, &one);
                break;
            }
        m_pinned = sched_setaffinity(0, sizeof one, &one) == 0;
    }
    ~OneCore()
    {
        if (m_pinned) sched_setaffinity(0, sizeof m_all, &m_all);
    }
    OneCore(const OneCore&) = delete;
    OneCore& operator=(const OneCore&) = delete;
    bool pinned() const { return m_pinned; }

private:
    cpu_set_t m_all{};
    bool m_pinned = false;
};

// Sources handed over while other threads keep asking for play. A hand-over pauses, then stops the player
// thread; a play that comes in between lets the thread queue blocks before it sees the stop, and above 2x the
// device holds them until its start-after count. Once the thread (and with it the buffer-done thread) had
// ended, nothing took them back: the device's release waited its 5 s and they were lost. On one core the
// hand-over is preempted in that window about once in a hundred hand-overs, as under load.
TEST(EngineStress, AHandOverRacingPlayLeavesNoBufferOnTheDevice)
{
    platform::waveOutFaults().clear();
    platform::setWaveOutDeviceName("null");
    std::vector<ComPtr<FakeRangeAudio>> sources(2);
    for (auto& s : sources) {
        ASSERT_EQ(FakeRangeAudio::create(s), S_OK);
        s->blocks = 400; // 25 s
        s->bufferCount = 8;
    }
    const OneCore core; // before the engine: its threads inherit the core
    ASSERT_TRUE(core.pinned());
    std::shared_ptr<CPlayerEngine> engine = CPlayerEngine::create(std::make_shared<CountingEvents>());
    ASSERT_EQ(engine->SetSource(sources[0].get()), S_OK);
    ASSERT_EQ(engine->SetSpeed(8.0f), S_OK);

    std::atomic<bool> stop{false};
    std::vector<std::thread> players;
    for (int p = 0; p < 3; ++p)
        players.emplace_back([&] {
            while (!stop.load())
                engine->Play();
        });
    const LogRecorder log;
    for (int i = 1; i <= 200; ++i)
        ASSERT_EQ(engine->SetSource(sources[std::size_t(i % 2)].get()), S_OK);
    stop = true;
    for (auto& t : players)
        t.join();
    engine->Shutdown();
    // A hand-over that met buffers nobody takes back waited 5 s for them, said so and lost them.
    EXPECT_EQ(LogRecorder::warnings().filter(QStringLiteral("did not come back")), QStringList{});
    platform::setWaveOutDeviceName("");
}

} // namespace
