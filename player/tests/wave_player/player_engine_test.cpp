// The player thread and transport states, driven by a fake audio source on the fast WAV capture backend.
#include "platform/base/win_error.h"
#include "platform/com/com_object.h"
#include "platform/com/task_memory.h"
#include "platform/kernel/event.h"
#include "platform/kernel/wait.h"
#include "platform/media/wave_out_backend.h"
#include "player/player_engine.h"
#include "player/tests/player_test_support.h"
#include "player/tests/wave_player/engine_transport_fixture.h"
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

using namespace player_engine_test;

// Collects the engine's callbacks for the tests to inspect. Every field is written under mutex by
// the callbacks and read under it by the test thread. PlayPaused and PlayerError also set an event
// that a test can wait on.
struct Recorder : IPlayerEngineEvents {
    std::mutex mutex;
    std::vector<LONG> positions;
    std::vector<HRESULT> errors;
    QString helpFile;
    int started = 0, paused = 0, stopped = 0;
    // These are set by PlayPaused and PlayerError. A test that plays more than once resets them
    // first, as the step failure cases do.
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
        // The event is set after the lock is released and the count raised, so a test that wakes
        // on it already sees paused incremented.
        pausedEvent->set();
    }
    void PlayPosition(LONG p) override
    {
        std::lock_guard l(mutex);
        positions.push_back(p);
    }
    // Only the code and the help file are kept. The text and the last argument are ignored here.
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

// Each test gets a fresh temporary capture file, a fresh FakeBlockAudio and an engine that reports
// to its own Recorder.
class PlayerEngine : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Clears any backend faults left configured by another test, so this test plays on a
        // device without them.
        platform::waveOutFaults().clear();
        path = dir.filePath("capture.wav");
        // Routes the engine's output to the fast WAV capture at path. It is set before the engine
        // is created and plays.
        platform::setWaveOutDeviceName("file-fast:" + path.toStdString());
        ASSERT_EQ(FakeBlockAudio::create(audio), S_OK);
        engine = CPlayerEngine::create(events);
    }
    void TearDown() override
    {
        // Stops the engine before the members it uses (audio, events, the temporary directory) are
        // destroyed. The device name is then cleared so a later test cannot write into this test's
        // deleted directory.
        engine->Shutdown();
        platform::setWaveOutDeviceName("");
    }

    QTemporaryDir dir;
    QString path;
    ComPtr<FakeBlockAudio> audio;
    std::shared_ptr<Recorder> events = std::make_shared<Recorder>();
    std::shared_ptr<CPlayerEngine> engine;
};

TEST_F(PlayerEngine, PlaysTheRangeWithTheGainsAndPausesWhenTheLastBufferIsBack)
{
    // Buffering settings on the fake. The test expects them to produce neither an error nor an
    // early pause.
    audio->bufferingAt = 2;
    audio->bufferingCount = 3;
    // Channel 1 at 128 of 256 is half gain, as the loop below checks.
    ASSERT_EQ(engine->SetChannelVolume(1, 128), S_OK);
    ASSERT_EQ(engine->SetSource(audio.get()), S_OK);
    // The source here gives no buffer count, and the engine reports 10. With bufferCount set, the
    // engine reports that value instead (TransportMembers).
    EXPECT_EQ(engine->GetBufferCount(), 10);
    ASSERT_EQ(engine->Play(), S_OK);
    // The engine pauses by itself once the last buffer comes back from the device, so this wait
    // covers the whole range.
    ASSERT_EQ(platform::waitForSingle(*events->pausedEvent, 10000), WAIT_OBJECT_0);
    EXPECT_EQ(engine->GetState(), Paused);
    {
        std::lock_guard l(events->mutex);
        EXPECT_TRUE(events->errors.empty()); // "Buffering" is no error
        EXPECT_EQ(events->started, 1);
        EXPECT_EQ(events->paused, 1);
        // Exactly one position is reported per block played.
        ASSERT_EQ(events->positions.size(), std::size_t(audio->blocks));
        // The last position is the end of the range in milliseconds: every block's frames
        // converted at kRate.
        EXPECT_EQ(events->positions.back(), audio->blocks * kFrames * 1000 / LONG(kRate));
    }
    const std::vector<short> captured = readCapture(path);
    // Two interleaved 16-bit samples per frame.
    ASSERT_EQ(captured.size(), std::size_t(audio->blocks * kFrames * 2));
    // Channel 1 at half gain; the device's software volume (master 128: 0x8000 / 0x10000) on both.
    const auto volume = [](short s) { return short(LONG(s) * 0x8000 / 65536); };
    for (int f = 0; f < audio->blocks * kFrames; ++f) {
        ASSERT_EQ(captured[std::size_t(2 * f)], volume(blockSample(0, f))) << f;
        // Channel 1 gets the half gain first and then the device volume, the same order the engine
        // applies.
        ASSERT_EQ(captured[std::size_t(2 * f + 1)], volume(short(128.0f / 256.0f * float(blockSample(1, f)))))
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
    // The frame at 250 ms; the capture must begin exactly there.
    const int first = 250 * int(kRate) / 1000;
    ASSERT_EQ(captured.size(), std::size_t((audio->blocks * kFrames - first) * 2));
    const auto volume = [](short s) { return short(LONG(s) * 0x8000 / 65536); };
    for (int f = 0; f < int(captured.size() / 2); ++f)
        ASSERT_EQ(captured[std::size_t(2 * f)], volume(blockSample(0, first + f))) << f;
    std::lock_guard l(events->mutex);
    // The first report is the seek target itself, not the end of the first block played.
    EXPECT_EQ(events->positions.front(), 250); // the seek's own position
}

TEST_F(PlayerEngine, StepFailureFiresPlayerErrorAndPauses)
{
    struct Case {
        HRESULT failure;
        const char* helpFile;
    };
    // Each failure is paired with the help file the engine must report for it; the second expects
    // none.
    for (const Case c : {Case{HRESULT(0xE0050057), "Playback.hlp"}, Case{HRESULT(0xE0150040), ""}}) {
        SCOPED_TRACE(c.failure);
        ComPtr<FakeBlockAudio> source;
        ASSERT_EQ(FakeBlockAudio::create(source), S_OK);
        // The fresh source fails its third read with the case's code.
        source->failAt = 3;
        source->failure = c.failure;
        // Both events are still set from the previous case, so without the resets the waits below
        // would return at once.
        events->errorEvent->reset();
        events->pausedEvent->reset();
        ASSERT_EQ(engine->SetSource(source.get()), S_OK);
        ASSERT_EQ(engine->Play(), S_OK);
        ASSERT_EQ(platform::waitForSingle(*events->errorEvent, 10000), WAIT_OBJECT_0);
        // The error is reported and the engine then pauses.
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
    // The fake blocks inside its third read, signalling entered, until release is set.
    audio->holdAt = 3;
    audio->blocks = 20;
    ASSERT_EQ(engine->SetSource(audio.get()), S_OK);
    ASSERT_EQ(engine->Play(), S_OK);
    // Waits until the read is actually blocked, so Pause lands in the middle of it.
    ASSERT_EQ(platform::waitForSingle(*audio->entered, 10000), WAIT_OBJECT_0);
    ASSERT_EQ(engine->Pause(), S_OK);
    // released still false shows Pause returned while the read was held.
    EXPECT_FALSE(audio->released.load()); // the pause did not wait for the read
    LONG paused = -1;
    ASSERT_EQ(engine->GetPlayTime(&paused), S_OK);
    audio->release->set();
    // Once released, the engine discards the block and seeks the source back; this waits for that
    // seek.
    ASSERT_EQ(platform::waitForSingle(*audio->seekedAfterRelease, 10000), WAIT_OBJECT_0);
    LONG after = -1;
    ASSERT_EQ(engine->GetPlayTime(&after), S_OK);
    // The play time is unchanged by the dropped block, so resuming replays it rather than skipping
    // it.
    EXPECT_EQ(after, paused);
    EXPECT_EQ(engine->GetState(), Paused);
}

TEST_F(PlayerEngine, KeepsAtMostTheSourcesBufferCountQueued)
{
    // The paced device keeps buffers queued for a while, so the in-flight count can actually reach
    // its limit.
    platform::setWaveOutDeviceName("file:" + path.toStdString()); // paced: buffers stay queued a while
    audio->blocks = 30;
    audio->bufferCount = 3;
    std::atomic<long> most{0};
    audio->onRead = [&] {
        std::lock_guard l(events->mutex);
        // Reads minus positions reported is the number of blocks read but not yet heard; the
        // largest value seen is kept.
        most = std::max(most.load(), long(audio->reads) - long(events->positions.size()));
    };
    ASSERT_EQ(engine->SetSource(audio.get()), S_OK);
    // With no loop delay, reads follow as fast as buffer slots free up, which pushes against the
    // limit.
    engine->SetPlayLoopDelay(0);
    ASSERT_EQ(engine->Play(), S_OK);
    ASSERT_EQ(platform::waitForSingle(*events->pausedEvent, 10000), WAIT_OBJECT_0);
    EXPECT_EQ(audio->reads, 30);
    // Never more than the source's bufferCount of 3 is in flight.
    EXPECT_LE(most.load(), 3);
    std::lock_guard l(events->mutex);
    EXPECT_EQ(events->positions.size(), std::size_t(30));
}

// The play loop delay keeps blocks apart when the next could start at once (free buffer slots on a device
// that plays at once); a thread that waits for a slot anyway does not rest again after it.
TEST_F(PlayerEngine, PlayLoopDelaySpacesTheBlocks)
{
    constexpr auto kDelay = std::chrono::milliseconds(40);
    audio->blocks = 6;
    std::vector<std::chrono::steady_clock::time_point> reads;
    audio->onRead = [&] { reads.push_back(std::chrono::steady_clock::now()); };
    ASSERT_EQ(engine->SetSource(audio.get()), S_OK);
    engine->SetPlayLoopDelay(DWORD(kDelay.count()));
    ASSERT_EQ(engine->Play(), S_OK);
    ASSERT_EQ(platform::waitForSingle(*events->pausedEvent, 10000), WAIT_OBJECT_0);
    ASSERT_GE(reads.size(), 6u);
    // Every gap between consecutive reads is at least the 40 ms delay.
    for (std::size_t i = 1; i < 6; ++i)
        EXPECT_GE(reads[i] - reads[i - 1], kDelay) << "block " << i;
}

TEST_F(PlayerEngine, TransportMembers)
{
    // With no source, Play and Seek both fail with VYK_E_NO_AUDIO.
    EXPECT_EQ(engine->Play(), VYK_E_NO_AUDIO);
    EXPECT_EQ(engine->Seek(0), VYK_E_NO_AUDIO);
    audio->bufferCount = 3;
    ASSERT_EQ(engine->SetSource(audio.get()), S_OK);
    // The buffer count follows the source's bufferCount.
    EXPECT_EQ(engine->GetBufferCount(), 3);
    // A newly set source leaves the engine paused. Pause then succeeds without a PlayPaused event,
    // as paused == 0 below confirms.
    EXPECT_EQ(engine->Pause(), S_OK); // paused already: no event
    EXPECT_EQ(engine->Seek(500), S_OK);
    LONG t = -1;
    EXPECT_EQ(engine->GetPlayTime(&t), S_OK);
    EXPECT_EQ(t, 500);
    EXPECT_EQ(engine->Play(), S_OK);
    // A second Play while already playing succeeds but fires no second PlayStarted (started stays
    // 1).
    EXPECT_EQ(engine->Play(), S_OK);
    EXPECT_EQ(engine->Stop(), S_OK);
    // Stop leaves the state Paused and fires PlayStopped rather than PlayPaused.
    EXPECT_EQ(engine->GetState(), Paused);
    EXPECT_EQ(engine->GetPlayTime(&t), S_OK);
    EXPECT_EQ(t, 0); // stop sets the source to the start
    {
        std::lock_guard l(events->mutex);
        EXPECT_EQ(events->started, 1);
        EXPECT_EQ(events->stopped, 1);
        EXPECT_EQ(events->paused, 0);
    }
    // Speed must be above 0 and at most 20.
    EXPECT_EQ(engine->SetSpeed(0.0f), E_INVALIDARG);
    EXPECT_EQ(engine->SetSpeed(20.5f), E_INVALIDARG);
    EXPECT_EQ(engine->SetSpeed(20.0f), S_OK);
    // Channel 4 is rejected, and so is gain 4097 on a valid channel.
    EXPECT_EQ(engine->SetChannelVolume(4, 256), E_INVALIDARG);
    EXPECT_EQ(engine->SetChannelVolume(0, 4097), E_INVALIDARG);
    // The master volume accepts 255 and rejects 256.
    EXPECT_EQ(engine->SetMasterVolume(256), E_INVALIDARG);
    EXPECT_EQ(engine->SetMasterVolume(255), S_OK);
    EXPECT_EQ(engine->SetOutputChannels(3), E_INVALIDARG);
    // A null source is accepted and unloads the audio, after which GetPlayTime fails again.
    EXPECT_EQ(engine->SetSource(nullptr), S_OK);
    EXPECT_FALSE(engine->IsLoaded());
    EXPECT_EQ(engine->GetPlayTime(&t), VYK_E_NO_AUDIO);
}

} // namespace
