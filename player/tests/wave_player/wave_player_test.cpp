// The wave player object: the rules of its properties and their failure records, the audio hand-over and the
// events on the sink's apartment. Its settings and its interfaces: wave_player_interfaces_test.cpp.
#include "platform/com/apartment.h"
#include "platform/com/connection_points.h"
#include "platform/com/error_info.h"
#include "platform/com/tests/apartment_test_support.h"
#include "player/tests/wave_player/wave_player_fixture.h"

#include <functional>

using namespace wave_player_test;

namespace {

// The description the failing call left on this thread; empty when it left none.
QString takeErrorDescription()
{
    // GetErrorInfo hands over the thread's error object and clears it, so each call takes the
    // record only once. S_FALSE, meaning no object, gives an empty string.
    ComPtr<IErrorInfo> info;
    if (GetErrorInfo(0, info.put()) != S_OK || !info) return {};
    QString text;
    info->GetDescription(&text);
    return text;
}

TEST_F(WavePlayerTest, PropertyPutsFollowTheirRules)
{
    // The rows run in order on one player. Each holds predicate checks the state after its put, so
    // a refused put must leave the value that an earlier row set.
    struct Row {
        const char* what;
        std::function<HRESULT(CWavePlayer&)> put;
        HRESULT hr;
        std::function<bool(CWavePlayer&)> holds; // the state afterwards
    };
    // Each factory returns a predicate that reads the property back and compares it with the
    // captured value; a failing getter makes the predicate false.
    auto masterIs = [](LONG v) {
        return [v](CWavePlayer& p) {
            LONG got = -1;
            return p.get_MasterVolume(&got) == S_OK && got == v;
        };
    };
    auto channelIs = [](SHORT c, LONG v) {
        return [c, v](CWavePlayer& p) {
            LONG got = -1;
            return p.get_ChannelVolume(c, &got) == S_OK && got == v;
        };
    };
    auto speedIs = [](float v) {
        return [v](CWavePlayer& p) {
            float got = 0;
            return p.get_PlaySpeed(&got) == S_OK && got == v;
        };
    };
    auto outputsAre = [](SHORT v) {
        return [v](CWavePlayer& p) {
            SHORT got = 0;
            return p.get_OutputChannels(&got) == S_OK && got == v;
        };
    };
    // Worked through in order: MasterVolume takes 255, and 256 and -1 keep it. ChannelVolume takes
    // 4096 on channel 3; channel 4 is refused and channel 3 keeps 4096, while 4097 on channel 0
    // leaves that channel at 256. PlaySpeed takes 20 but refuses 20.5, 0 and -1. OutputChannels
    // takes 1 but refuses 3 and 0.
    const Row rows[] = {
        {"MasterVolume 255", [](CWavePlayer& p) { return p.put_MasterVolume(255); }, S_OK, masterIs(255)},
        {"MasterVolume 256", [](CWavePlayer& p) { return p.put_MasterVolume(256); }, E_INVALIDARG,
         masterIs(255)},
        {"MasterVolume -1", [](CWavePlayer& p) { return p.put_MasterVolume(-1); }, E_INVALIDARG,
         masterIs(255)},
        {"ChannelVolume (3, 4096)", [](CWavePlayer& p) { return p.put_ChannelVolume(3, 4096); }, S_OK,
         channelIs(3, 4096)},
        {"ChannelVolume (4, 256)", [](CWavePlayer& p) { return p.put_ChannelVolume(4, 256); }, E_INVALIDARG,
         channelIs(3, 4096)},
        {"ChannelVolume (0, 4097)", [](CWavePlayer& p) { return p.put_ChannelVolume(0, 4097); }, E_INVALIDARG,
         channelIs(0, 256)},
        {"PlaySpeed 20", [](CWavePlayer& p) { return p.put_PlaySpeed(20.0f); }, S_OK, speedIs(20.0f)},
        {"PlaySpeed 20.5", [](CWavePlayer& p) { return p.put_PlaySpeed(20.5f); }, E_INVALIDARG,
         speedIs(20.0f)},
        {"PlaySpeed 0", [](CWavePlayer& p) { return p.put_PlaySpeed(0.0f); }, E_INVALIDARG, speedIs(20.0f)},
        {"PlaySpeed -1", [](CWavePlayer& p) { return p.put_PlaySpeed(-1.0f); }, E_INVALIDARG, speedIs(20.0f)},
        {"OutputChannels 1", [](CWavePlayer& p) { return p.put_OutputChannels(1); }, S_OK, outputsAre(1)},
        {"OutputChannels 3", [](CWavePlayer& p) { return p.put_OutputChannels(3); }, E_INVALIDARG,
         outputsAre(1)},
        {"OutputChannels 0", [](CWavePlayer& p) { return p.put_OutputChannels(0); }, E_INVALIDARG,
         outputsAre(1)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Clearing the thread's error first means any description found after a refusal came from
        // that put.
        SetErrorInfo(0, nullptr);
        EXPECT_EQ(row.put(*player), row.hr);
        EXPECT_TRUE(row.holds(*player));
        if (FAILED(row.hr)) {
            EXPECT_FALSE(takeErrorDescription().isEmpty()) << "a refusal is raised";
        }
    }
    LONG value = 0;
    // The getter also checks the channel, refusing 4 and -1.
    EXPECT_EQ(player->get_ChannelVolume(4, &value), E_INVALIDARG);
    EXPECT_EQ(player->get_ChannelVolume(-1, &value), E_INVALIDARG);
    EXPECT_EQ(player->get_MasterVolume(nullptr), E_POINTER);
}

// Without audio the members that need it raise "No audio specified."; PlayTime get returns it bare.
TEST_F(WavePlayerTest, MembersThatNeedAudioRaiseNoAudio)
{
    // Each call must fail with kNoAudio, raise the description as error info and also keep it in
    // the player's own record under that code.
    const std::pair<const char*, std::function<HRESULT()>> calls[] = {
        {"InputChannels",
         [&] {
             SHORT n = 0;
             return player->get_InputChannels(&n);
         }},
        {"Audio get",
         [&] {
             ComPtr<IDispatch> a;
             return player->get_Audio(a.put());
         }},
        {"Play", [&] { return player->Play(); }},
        {"Seek", [&] { return player->Seek(100); }},
    };
    for (const auto& [what, call] : calls) {
        SCOPED_TRACE(what);
        SetErrorInfo(0, nullptr);
        EXPECT_EQ(call(), kNoAudio);
        EXPECT_EQ(takeErrorDescription(), QStringLiteral("No audio specified."));
        QString recorded;
        // ErrorDescription finds the record by its code, so the description is still there after
        // GetErrorInfo has taken the error object.
        EXPECT_EQ(player->ErrorDescription(kNoAudio, &recorded), S_OK);
        EXPECT_EQ(recorded, QStringLiteral("No audio specified."));
    }
    // PlayTime get behaves differently: it writes -1 and returns kNoAudio without raising error
    // info.
    SetErrorInfo(0, nullptr);
    LONG time = 0;
    EXPECT_EQ(player->get_PlayTime(&time), kNoAudio);
    EXPECT_EQ(time, -1);
    EXPECT_TRUE(takeErrorDescription().isEmpty());
}

TEST_F(WavePlayerTest, AudioHandOver)
{
    ASSERT_EQ(player->put_Audio(audioDispatch()), S_OK);
    ComPtr<IDispatch> held;
    // The returned IDispatch is compared through its IUnknown, since COM fixes identity only for
    // IUnknown, not for other interface pointers.
    ASSERT_EQ(player->get_Audio(held.put()), S_OK);
    ComPtr<IUnknown> heldIdentity, audioIdentity;
    held->QueryInterface(IID_IUnknown, heldIdentity.putVoid());
    audio->QueryInterface(IID_IUnknown, audioIdentity.putVoid());
    EXPECT_EQ(heldIdentity.get(), audioIdentity.get());
    SHORT state = -1;
    // Loading audio leaves the player Paused.
    EXPECT_EQ(player->get_PlayState(&state), S_OK);
    EXPECT_EQ(state, Paused);

    // Null unloads; Play then has nothing to play.
    EXPECT_EQ(player->put_Audio(nullptr), S_OK);
    EXPECT_EQ(player->Play(), kNoAudio);

    // An object that is no audio source leaves the player unloaded.
    ASSERT_EQ(player->put_Audio(audioDispatch()), S_OK);
    ComPtr<CPlayerEventLog> notAudio;
    ASSERT_EQ(CPlayerEventLog::create(notAudio), S_OK);
    SetErrorInfo(0, nullptr);
    // A log object offers no audio interface, so the put fails with kInvalidAudio and its
    // description.
    EXPECT_EQ(player->put_Audio(static_cast<_DVYKPlayerEvents*>(notAudio.get())), kInvalidAudio);
    EXPECT_EQ(takeErrorDescription(), QStringLiteral("Audio source specified is not valid."));
    held.reset();
    // The earlier audio is gone, so get_Audio now reports kNoAudio.
    EXPECT_EQ(player->get_Audio(held.put()), kNoAudio);
    EXPECT_EQ(player->get_Audio(nullptr), E_POINTER);
}

// Every event reaches a sink of a single-threaded apartment on that apartment's thread, with its
// arguments in order and typed as the event interface declares them.
TEST_F(WavePlayerTest, EventsArriveOnTheSinksApartmentTyped)
{
    // The sink is created and advised on this single-threaded apartment's thread, so it belongs to
    // that apartment. The events themselves are fired from the test thread.
    platform::testing::StaThread sta;
    auto apartment = sta.begin();
    ComPtr<CPlayerEventLog> log;
    DWORD cookie = 0;
    ASSERT_EQ(platform::Apartment::runOn(
                  apartment,
                  [&] {
                      RETURN_IF_FAILED(CPlayerEventLog::create(log));
                      ComPtr<IConnectionPoint> point;
                      RETURN_IF_FAILED(player->FindConnectionPoint(DIID__DVYKPlayerEvents, point.put()));
                      return point->Advise(static_cast<_DVYKPlayerEvents*>(log.get()), &cookie);
                  }),
              S_OK);

    // A two-element VT_I4 array, compared later with the argument AudioStatisticsChanged delivers.
    platform::SafeArray stats(VT_I4, 2);
    stats.data<LONG>()[0] = 11;
    stats.data<LONG>()[1] = 22;
    // The event sender is reached directly, so each Fire_ call sends exactly one event without
    // anything being played.
    auto& events = player->m_events;
    events.Fire_PlayStarted();
    events.Fire_RewindStarted();
    events.Fire_FastForwardStarted();
    events.Fire_PlayStopped();
    events.Fire_PlayPaused();
    events.Fire_PlayPosition(1234);
    events.Fire_VolumeChanged(200);
    events.Fire_ChannelVolumeChanged(3, 4096);
    events.Fire_PlaybackSpeedChanged(0.5f);
    events.Fire_NumberOfChannelsChanged(4);
    events.Fire_AudioStatisticsChanged(stats);
    events.Fire_PlayerError(HRESULT(0xE00500A4), QStringLiteral("Audio problem."),
                            QStringLiteral("Playback.hlp"), 0x20005);
    events.Fire_PlayBackModeChanged(1);
    // And one the engine reports: a speed change made through the object.
    ASSERT_EQ(player->put_PlaySpeed(1.5f), S_OK);
    ASSERT_TRUE(log->waitForCount(14));

    // PlaybackSpeedChanged is left out here because it arrives twice with different values; those
    // values are checked through speeds.
    const std::map<DISPID, std::vector<Variant>> expected = {
        {DISPID_PLAYEREVENTS_PLAYSTARTED, {}},
        {DISPID_PLAYEREVENTS_REWINDSTARTED, {}},
        {DISPID_PLAYEREVENTS_FASTFORWARDSTARTED, {}},
        {DISPID_PLAYEREVENTS_PLAYSTOPPED, {}},
        {DISPID_PLAYEREVENTS_PLAYPAUSED, {}},
        {DISPID_PLAYEREVENTS_PLAYPOSITION, {Variant(LONG(1234))}},
        {DISPID_PLAYEREVENTS_VOLUMECHANGED, {Variant(LONG(200))}},
        {DISPID_PLAYEREVENTS_CHANNELVOLUMECHANGED, {Variant(SHORT(3)), Variant(LONG(4096))}},
        {DISPID_PLAYEREVENTS_NUMBEROFCHANNELSCHANGED, {Variant(SHORT(4))}},
        {DISPID_PLAYEREVENTS_AUDIOSTATISTICSCHANGED, {Variant(stats)}},
        {DISPID_PLAYEREVENTS_PLAYERERROR,
         {Variant(LONG(0xE00500A4)), Variant(QStringLiteral("Audio problem.")),
          Variant(QStringLiteral("Playback.hlp")), Variant(LONG(0x20005))}},
        {DISPID_PLAYEREVENTS_PLAYBACKMODECHANGED, {Variant(SHORT(1))}},
    };
    const std::vector<PlayerEvent> got = log->events();
    std::vector<float> speeds;
    for (std::size_t i = 0; i < got.size(); ++i) {
        const PlayerEvent& e = got[i];
        SCOPED_TRACE(e.dispid);
        EXPECT_EQ(e.thread, sta.qThread()) << "delivered on the sink's apartment thread";
        // Event i must carry DISPID i + 1, so the fired events are numbered 1 to 13 in firing
        // order. For example, the ninth, PlaybackSpeedChanged, is 9, and the fourteenth is the
        // speed change from the put.
        EXPECT_EQ(e.dispid, i < 13 ? DISPID(i + 1) : DISPID_PLAYEREVENTS_PLAYBACKSPEEDCHANGED)
            << "in firing order";
        if (e.dispid == DISPID_PLAYEREVENTS_PLAYBACKSPEEDCHANGED) {
            ASSERT_EQ(e.args.size(), 1u);
            EXPECT_EQ(e.args[0].vt(), VT_R4);
            speeds.push_back(e.args[0].fltVal());
            continue;
        }
        const auto want = expected.find(e.dispid);
        ASSERT_NE(want, expected.end());
        ASSERT_EQ(e.args.size(), want->second.size());
        for (std::size_t a = 0; a < e.args.size(); ++a) {
            // The type is checked on its own, so an argument sent with another width fails even
            // when the numbers match.
            EXPECT_EQ(e.args[a].vt(), want->second[a].vt()) << "argument " << a;
            EXPECT_EQ(e.args[a], want->second[a]) << "argument " << a;
        }
    }
    // 0.5 from the direct fire must come before 1.5 from the put.
    EXPECT_EQ(speeds, (std::vector<float>{0.5f, 1.5f}));

    ComPtr<IConnectionPoint> point;
    ASSERT_EQ(player->FindConnectionPoint(DIID__DVYKPlayerEvents, point.put()), S_OK);
    EXPECT_EQ(point->Unadvise(cookie), S_OK);
    point.reset();
    player.reset();
    // The log was created on the apartment, so its last reference is released on that apartment's
    // thread, once the player holds none.
    platform::Apartment::runOn(apartment, [&] {
        log.reset();
        return S_OK;
    });
}

// Each setter that changes its value fires its event with the value put; putting the same value again
// fires nothing.
TEST_F(WavePlayerTest, SettersFireTheirEventsOnChange)
{
    ComPtr<CPlayerEventLog> log;
    ASSERT_EQ(CPlayerEventLog::create(log), S_OK);
    DWORD cookie = 0;
    // The sink is advised straight on the event sender from the test thread, with no apartment set
    // up.
    ASSERT_EQ(player->m_events.Advise(static_cast<_DVYKPlayerEvents*>(log.get()), &cookie), S_OK);
    struct Row {
        const char* what;
        std::function<HRESULT(CWavePlayer&)> put;
        DISPID dispid;
        std::vector<Variant> args;
    };
    // OutputChannels reports through PlayBackModeChanged with the new count, not through
    // NumberOfChannelsChanged.
    const Row rows[] = {
        {"MasterVolume",
         [](CWavePlayer& p) { return p.put_MasterVolume(200); },
         DISPID_PLAYEREVENTS_VOLUMECHANGED,
         {Variant(LONG(200))}},
        {"ChannelVolume",
         [](CWavePlayer& p) { return p.put_ChannelVolume(3, 4096); },
         DISPID_PLAYEREVENTS_CHANNELVOLUMECHANGED,
         {Variant(SHORT(3)), Variant(LONG(4096))}},
        {"OutputChannels",
         [](CWavePlayer& p) { return p.put_OutputChannels(1); },
         DISPID_PLAYEREVENTS_PLAYBACKMODECHANGED,
         {Variant(SHORT(1))}},
        {"PlaySpeed",
         [](CWavePlayer& p) { return p.put_PlaySpeed(0.5f); },
         DISPID_PLAYEREVENTS_PLAYBACKSPEEDCHANGED,
         {Variant(0.5f)}},
    };
    // Each put runs twice with the same value, and only the first may fire an event.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ASSERT_EQ(row.put(*player), S_OK);
        ASSERT_EQ(row.put(*player), S_OK) << "unchanged";
    }
    // Turning statistics on must fire nothing here: the count below allows only one event per row
    // plus the final volume change.
    EXPECT_EQ(player->put_ComputeAudioStatistics(VARIANT_TRUE), S_OK);
    // Events arrive in firing order, so once the change to 201 is logged, all earlier events have
    // arrived too.
    ASSERT_EQ(player->put_MasterVolume(201), S_OK); // the last event
    ASSERT_TRUE(log->waitFor(
        [](const PlayerEvent& e) { return e.args.size() == 1 && e.args[0] == Variant(LONG(201)); }));
    const std::vector<PlayerEvent> events = log->events();
    ASSERT_EQ(events.size(), std::size(rows) + 1) << "one event per change, none for unchanged values";
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].what);
        EXPECT_EQ(events[i].dispid, rows[i].dispid);
        ASSERT_EQ(events[i].args.size(), rows[i].args.size());
        for (std::size_t a = 0; a < events[i].args.size(); ++a) {
            EXPECT_EQ(events[i].args[a].vt(), rows[i].args[a].vt());
            EXPECT_EQ(events[i].args[a], rows[i].args[a]);
        }
    }
    EXPECT_EQ(player->m_events.Unadvise(cookie), S_OK);
}

// InputChannels asks the source while no block has been played; a failure of the source is raised with the
// source's own record.
TEST_F(WavePlayerTest, InputChannelsFromTheSource)
{
    // The source reports two channels until its channels field changes. The second read then shows
    // that the player asks the source again.
    ASSERT_EQ(player->put_Audio(audioDispatch()), S_OK);
    SHORT channels = 0;
    EXPECT_EQ(player->get_InputChannels(&channels), S_OK);
    EXPECT_EQ(channels, 2);
    audio->channels = 1;
    EXPECT_EQ(player->get_InputChannels(&channels), S_OK);
    EXPECT_EQ(channels, 1);

    const HRESULT failure = HRESULT(0xE0150040);
    // From here the source fails channel queries with this code and its own error record.
    audio->failure = failure;
    audio->channelsFail = true;
    SetErrorInfo(0, nullptr);
    EXPECT_EQ(player->get_InputChannels(&channels), failure);
    EXPECT_EQ(takeErrorDescription(), QStringLiteral("The fake source failed."));
    QString recorded, helpFile;
    ULONG context = 0;
    // The player keeps the source's whole record under the source's code: description, help file
    // and context.
    EXPECT_EQ(player->ErrorDescription(failure, &recorded), S_OK);
    EXPECT_EQ(recorded, QStringLiteral("The fake source failed."));
    EXPECT_EQ(player->ErrorHelp(failure, &helpFile, &context), S_OK);
    EXPECT_EQ(helpFile, QStringLiteral("Fake.hlp")) << "the source's record is taken over whole";
    EXPECT_EQ(context, 7u);
    EXPECT_EQ(player->get_InputChannels(nullptr), E_POINTER);
}

// PlayState put runs the transport member of its value; winding a source without IVYKAudioInfo ends in
// PlayerError with the failure's text and the player's help file, and the player pauses.
TEST_F(WavePlayerTest, PlayStatePutAndPlayerError)
{
    ComPtr<CPlayerEventLog> log;
    ASSERT_EQ(CPlayerEventLog::create(log), S_OK);
    DWORD cookie = 0;
    ASSERT_EQ(player->m_events.Advise(static_cast<_DVYKPlayerEvents*>(log.get()), &cookie), S_OK);
    // 400 blocks keep playback running while the state is changed below.
    audio->blocks = 400;
    ASSERT_EQ(player->put_Audio(audioDispatch()), S_OK);
    // 7 is not a play state, so it is refused.
    EXPECT_EQ(player->put_PlayState(7), E_INVALIDARG);
    ASSERT_EQ(player->put_PlayState(Playing), S_OK);
    SHORT state = -1;
    player->get_PlayState(&state);
    EXPECT_EQ(state, Playing);
    // The first PlayPosition shows the player thread is playing before it is paused.
    ASSERT_TRUE(log->waitFor(DISPID_PLAYEREVENTS_PLAYPOSITION));
    ASSERT_EQ(player->put_PlayState(Paused), S_OK);
    ASSERT_EQ(player->put_PlayState(FastForwarding), S_OK);
    // Tells whether the events from index from onward include id. from is clamped to the list's
    // size, so an index past the end gives false.
    auto has = [](const std::vector<PlayerEvent>& events, DISPID id, std::size_t from = 0) {
        return std::any_of(events.begin() + std::ptrdiff_t(std::min(from, events.size())), events.end(),
                           [id](const PlayerEvent& e) { return e.dispid == id; });
    };
    // Waits until FastForwardStarted has arrived and a PlayPaused comes at or after the
    // PlayerError. Before the error arrives, find_if gives end, from equals the size, and the
    // second check is false.
    ASSERT_TRUE(log->waitUntil([&](const std::vector<PlayerEvent>& events) {
        const auto error = std::find_if(events.begin(), events.end(), [](const PlayerEvent& e) {
            return e.dispid == DISPID_PLAYEREVENTS_PLAYERERROR;
        });
        return has(events, DISPID_PLAYEREVENTS_FASTFORWARDSTARTED) &&
               has(events, DISPID_PLAYEREVENTS_PLAYPAUSED, std::size_t(error - events.begin()));
    })) << "fast-forwarding started, failed and paused";

    std::vector<DISPID> transport;
    // Position and channel-count events come from playback at varying times, so only the transport
    // events and the error are kept.
    for (const PlayerEvent& e : log->events()) {
        if (e.dispid == DISPID_PLAYEREVENTS_PLAYPOSITION ||
            e.dispid == DISPID_PLAYEREVENTS_NUMBEROFCHANNELSCHANGED)
            continue;
        transport.push_back(e.dispid);
        if (e.dispid != DISPID_PLAYEREVENTS_PLAYERERROR) continue;
        ASSERT_EQ(e.args.size(), 4u);
        // The error's code is sent as a LONG, the help file is the player's own, and the context
        // is a VT_I4.
        EXPECT_EQ(e.args[0], Variant(LONG(kInvalidAudio)));
        EXPECT_EQ(e.args[1], Variant(QStringLiteral("Audio source specified is not valid.")));
        EXPECT_EQ(e.args[2], Variant(QStringLiteral("Playback.hlp")));
        EXPECT_EQ(e.args[3].vt(), VT_I4);
    }
    // The five events are PlayStarted and PlayPaused, then FastForwardStarted, PlayerError and the
    // final PlayPaused.
    ASSERT_EQ(transport.size(), 5u);
    EXPECT_EQ(transport[0], DISPID_PLAYEREVENTS_PLAYSTARTED);
    EXPECT_EQ(transport[1], DISPID_PLAYEREVENTS_PLAYPAUSED);
    // FastForwardStarted is fired by the calling thread, the failure by the player thread: either may come
    // first.
    std::sort(transport.begin() + 2, transport.end());
    EXPECT_EQ(transport[2], DISPID_PLAYEREVENTS_FASTFORWARDSTARTED);
    EXPECT_EQ(transport[3], DISPID_PLAYEREVENTS_PLAYPAUSED);
    EXPECT_EQ(transport[4], DISPID_PLAYEREVENTS_PLAYERERROR);
    EXPECT_EQ(player->m_events.Unadvise(cookie), S_OK);
}

// Putting the speed it has changes nothing and fires nothing.
TEST_F(WavePlayerTest, SameSpeedFiresNothing)
{
    ComPtr<CPlayerEventLog> log;
    ASSERT_EQ(CPlayerEventLog::create(log), S_OK);
    DWORD cookie = 0;
    ASSERT_EQ(player->m_events.Advise(static_cast<_DVYKPlayerEvents*>(log.get()), &cookie), S_OK);
    // The first 1.5 fires, the repeat does not, and 1.0 fires again, giving two events.
    ASSERT_EQ(player->put_PlaySpeed(1.5f), S_OK);
    ASSERT_EQ(player->put_PlaySpeed(1.5f), S_OK);
    ASSERT_EQ(player->put_PlaySpeed(1.0f), S_OK);
    // 1.0 is the last change, so once it is logged the earlier event is logged too.
    ASSERT_TRUE(log->waitFor([](const PlayerEvent& e) {
        return e.dispid == DISPID_PLAYEREVENTS_PLAYBACKSPEEDCHANGED && e.args[0].fltVal() == 1.0f;
    }));
    EXPECT_EQ(log->ids(), (std::vector<DISPID>(2, DISPID_PLAYEREVENTS_PLAYBACKSPEEDCHANGED)));
    EXPECT_EQ(player->m_events.Unadvise(cookie), S_OK);
}

// Destroying the player while it plays stops its threads; no event reaches the destroyed object.
TEST_F(WavePlayerTest, DestroyedWhilePlaying)
{
    // 400 blocks keep the player playing when it is destroyed.
    audio->blocks = 400;
    ComPtr<CPlayerEventLog> log;
    ASSERT_EQ(CPlayerEventLog::create(log), S_OK);
    DWORD cookie = 0;
    ASSERT_EQ(player->m_events.Advise(static_cast<_DVYKPlayerEvents*>(log.get()), &cookie), S_OK);
    ASSERT_EQ(player->put_Audio(audioDispatch()), S_OK);
    ASSERT_EQ(player->Play(), S_OK);
    ASSERT_TRUE(log->waitFor(DISPID_PLAYEREVENTS_PLAYPOSITION));
    // Destroying the player here stops its threads while playback is still running.
    player.reset();
    // The fixture's ComPtr holds one reference and AddRef adds one, so a count of 2 means the
    // player holds none. Release undoes the AddRef.
    ULONG refs = audio->AddRef();
    audio->Release();
    EXPECT_EQ(refs, 2u) << "the player let go of the audio";
}

} // namespace
