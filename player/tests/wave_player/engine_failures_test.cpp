// Failures of the player engine over a fake source with a range: the source's and the device's, when they are
// reported, where play resumes after them, and the member failure records.
#include "platform/base/win_error.h"
#include "platform/kernel/event.h"
#include "platform/kernel/wait.h"
#include "platform/media/wave_out_backend.h"
#include "player/player_engine.h"
#include "player/tests/wave_player/engine_transport_fixture.h"
#include "player/wave_player_strings.h"
#include "shared/errors/error_text.h"
#include "shared/errors/system_messages.h"
#include "testing/log_recorder.h"

#include <QtEndian>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace {

using namespace player_engine_test;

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
    ComPtr<FakeBlockAudio> source;
    ASSERT_EQ(FakeBlockAudio::create(source), S_OK);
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

// Device failures: opening refused as allocated or finding no device, and a device that vanishes while it
// plays (after the first two blocks were heard). The next Play starts at the first block not heard: nothing
// read is lost.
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
        {MMSYSERR_NODRIVER, -1, HRESULT(0xE0050006), IDS_PLAYER_NO_DEVICE, 0},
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
        // The failed device's buffers came back: its release does not sit out its wait for them.
        const LogRecorder released;
        EXPECT_EQ(engine->SetSource(nullptr), S_OK);
        EXPECT_EQ(LogRecorder::warnings().filter(QStringLiteral("did not come back")), QStringList{});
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
