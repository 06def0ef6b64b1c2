// The transport of the player engine over a fake source with a range: the members and their events, winding,
// the range end, buffering, format changes and speeds above 2.0.
#include "platform/base/win_error.h"
#include "platform/kernel/event.h"
#include "platform/kernel/wait.h"
#include "platform/media/wave_out_backend.h"
#include "player/player_engine.h"
#include "player/tests/wave_player/engine_transport_fixture.h"
#include "player/wave_player_strings.h"
#include "shared/errors/error_text.h"
#include "shared/errors/system_messages.h"

#include <QtEndian>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace {

using namespace player_engine_test;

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

    ComPtr<FakeBlockAudio> plain; // no IVYKAudioInfo
    ASSERT_EQ(FakeBlockAudio::create(plain), S_OK);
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

// Play that reached the range end leaves the source there, also when the last block ends short of it (a
// compressed format's whole blocks): PlayTime gives the range end, and a play from there ends at once.
TEST_F(EngineTransport, AtTheRangeEndThePlayerPausesWithTheSourceAtTheEnd)
{
    for (const LONG shortOfEnd : {0, 20}) {
        SCOPED_TRACE(shortOfEnd);
        ComPtr<FakeRangeAudio> source;
        ASSERT_EQ(FakeRangeAudio::create(source), S_OK);
        source->blocks = 16; // 1 s
        source->rangeEnd = 500;
        source->shortOfEnd = shortOfEnd;
        captureFast();
        ASSERT_EQ(engine->SetSource(source.get()), S_OK);
        log->take();
        log->takePositions();
        ASSERT_EQ(engine->Play(), S_OK);
        ASSERT_TRUE(log->waitForEntry("paused"));
        EXPECT_EQ(log->takePositions().back(), 500 - shortOfEnd); // the last block heard
        EXPECT_EQ(playTime(), 500);
        LONG p = -1;
        ASSERT_EQ(source->get_Position(&p), S_OK);
        EXPECT_EQ(p, 500);
        std::lock_guard l(log->mutex);
        EXPECT_TRUE(log->errors.empty());
    }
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

// Play over a damaged file: the source hands out the little audio the file gave and reads on into the next
// file, blocks ahead of what is heard. The play time is where play stands (where it began until the first
// buffer is heard, then the last one heard), never where reading has got to: it never runs back.
TEST_F(EngineTransport, PlayTimeOverADamagedFileNeverRunsBack)
{
    audio->frames = 2000; // 250 ms blocks, as a store file's
    audio->blocks = 6;
    audio->shortAt = 1; // the damaged file: 24 ms of audio for its 250 ms
    audio->shortFrames = 192;
    audio->holdMovedAt = 0; // the first read, the source already at its end
    const auto readPastIt = platform::Event::create(true, false);
    FakeRangeAudio* source = audio.get(); // not the reference: the source keeps the function
    audio->onRead = [source, readPastIt] {
        if (source->reads >= 3) readPastIt->set();
    };
    ASSERT_EQ(engine->SetSource(audio.get()), S_OK);
    ASSERT_EQ(engine->Play(), S_OK);
    ASSERT_EQ(platform::waitForSingle(*audio->entered, 10000), WAIT_OBJECT_0);
    std::vector<LONG> times{playTime()};
    EXPECT_EQ(times.back(), 0); // nothing was queued yet
    audio->release->set();
    ASSERT_EQ(platform::waitForSingle(*readPastIt, 10000), WAIT_OBJECT_0);
    // Three blocks were read (750 ms); of them at most the first can have been heard.
    times.push_back(playTime());
    EXPECT_LE(times.back(), 250);
    // Then at each position reported, to the end of the range.
    std::size_t seen = 0;
    bool paused = false;
    while (!paused) {
        ASSERT_TRUE(log->waitFor([&](EngineLog& l) {
            paused = std::find(l.entries.begin(), l.entries.end(), "paused") != l.entries.end();
            return paused || l.positions.size() > seen;
        }));
        {
            std::lock_guard l(log->mutex);
            seen = log->positions.size();
        }
        times.push_back(playTime());
    }
    EXPECT_TRUE(std::is_sorted(times.begin(), times.end())) << ::testing::PrintToString(times);
    EXPECT_EQ(times.back(), 1500);
    EXPECT_EQ(log->takePositions(), (std::vector<LONG>{250, 500, 750, 1000, 1250, 1500}));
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

} // namespace
