// DVykPlayerPanel through Invoke: the failure of each member with its code and text, the checks of values,
// the booleans, and the player's events as the panel passes them on to its sinks' own threads.
#include "panel/player_panel_codes.h"
#include "panel/tests/player_panel_test_support.h"

#include "interfaces/vyk_error.h"
#include "interfaces/vyk_player.h"

#include <cmath>
#include <limits>

namespace {

// How a case reaches the panel: as a property get, as a property put that takes the case's first
// argument, or as a method call that takes all its arguments.
enum class Access { Get, Put, Call };

// One member to try: a label for failure messages, the member's dispatch id, how it is invoked and
// the arguments it is given.
struct MemberCase {
    const char* name;
    DISPID dispid;
    Access access;
    std::vector<Variant> args;
};

TEST_F(PlayerPanelTest, MembersThatNeedTheAudioRaiseNoAudioOnAFreshPanel)
{
    createPanel();
    // Each member listed here needs loaded audio. The puts and SetRange are given dates as their
    // values, yet on a fresh panel every case still expects the no-audio failure.
    const MemberCase cases[] = {
        {"Path", DISPID_PANEL_PATH, Access::Get, {}},
        {"Location", DISPID_PANEL_LOCATION, Access::Get, {}},
        {"Date", DISPID_PANEL_DATE, Access::Get, {}},
        {"RangeStart get", DISPID_PANEL_RANGESTART, Access::Get, {}},
        {"RangeStart put", DISPID_PANEL_RANGESTART, Access::Put, {Variant::fromDate(45000.5)}},
        {"RangeEnd get", DISPID_PANEL_RANGEEND, Access::Get, {}},
        {"RangeEnd put", DISPID_PANEL_RANGEEND, Access::Put, {Variant::fromDate(45000.5)}},
        {"PlayTime get", DISPID_PANEL_PLAYTIME, Access::Get, {}},
        {"PlayTime put", DISPID_PANEL_PLAYTIME, Access::Put, {Variant::fromDate(45000.5)}},
        {"AudioSource get", DISPID_PANEL_AUDIOSOURCE, Access::Get, {}},
        {"SetRange",
         DISPID_PANEL_SETRANGE,
         Access::Call,
         {Variant::fromDate(45000.1), Variant::fromDate(45000.2)}},
    };
    for (const MemberCase& c : cases) {
        EXCEPINFO info;
        Variant value;
        // The put branch reads args.front(), so every Put case must carry at least one argument.
        HRESULT hr = c.access == Access::Get   ? get(c.dispid, &value, {}, &info)
                     : c.access == Access::Put ? put(c.dispid, c.args.front(), {}, &info)
                                               : call(c.dispid, c.args, &info);
        // A raised failure comes back as DISP_E_EXCEPTION, and the real code, text and source
        // travel in the EXCEPINFO.
        EXPECT_EQ(hr, DISP_E_EXCEPTION) << c.name;
        EXPECT_EQ(info.scode, VYK_E_PANEL_NO_AUDIO) << c.name;
        EXPECT_EQ(info.bstrDescription, QStringLiteral("No audio specified.")) << c.name;
        EXPECT_EQ(info.bstrSource, QString::fromLatin1(VykPlayerPanelProgId)) << c.name;
    }
    // The record stays readable through IVYKError, with the panel's help file.
    ComPtr<IVYKError> errors;
    // The same code can be looked up again through IVYKError, and ErrorDescription returns the
    // text the EXCEPINFO carried.
    ASSERT_EQ(panel->QueryInterface(IVYKError::iid, errors.putVoid()), S_OK);
    QString description;
    EXPECT_EQ(errors->ErrorDescription(VYK_E_PANEL_NO_AUDIO, &description), S_OK);
    EXPECT_EQ(description, QStringLiteral("No audio specified."));
}

TEST_F(PlayerPanelTest, TransportWaitsForEnabledAndEnabledZeroPausesThePlayer)
{
    createPanel();
    // Before Enabled is set, each transport call fails with the not-active code. raised() unwraps
    // DISP_E_EXCEPTION to the EXCEPINFO's scode.
    for (DISPID member : {DISPID_PANEL_PLAY, DISPID_PANEL_REWIND, DISPID_PANEL_FASTFORWARD}) {
        EXCEPINFO info;
        EXPECT_EQ(raised(call(member, {}, &info), info), VYK_E_PANEL_NOT_ACTIVE) << member;
        EXPECT_EQ(info.bstrDescription,
                  QStringLiteral("Unable to perform requested action because playback panel is not active."));
    }
    // Nothing reached the fake player, so the refusal happened in the panel itself.
    EXPECT_FALSE(world->called(QStringLiteral("player.Play")));
    // Enabled keeps the value as given: 7 reads back as 7, not as a boolean.
    ASSERT_EQ(put(DISPID_PANEL_ENABLED, std::int32_t(7)), S_OK);
    Variant enabled;
    ASSERT_EQ(get(DISPID_PANEL_ENABLED, &enabled), S_OK);
    EXPECT_EQ(enabled.lVal(), 7);
    EXPECT_EQ(call(DISPID_PANEL_PLAY), S_OK);
    EXPECT_EQ(world->playState, 1);
    // Putting zero while playing pauses the player: playState drops from 1 to 0 and the fake
    // records player.Pause.
    ASSERT_EQ(put(DISPID_PANEL_ENABLED, std::int32_t(0)), S_OK);
    EXPECT_EQ(world->playState, 0);
    EXPECT_TRUE(world->called(QStringLiteral("player.Pause")));
}

TEST_F(PlayerPanelTest, PlaySpeedTakesHalfToOneAndAHalfOnly)
{
    createPanel();
    // The bounds are inclusive: 0.5 and 1.5 pass, 0.49 and 1.51 fail, and NaN is refused too.
    struct Case {
        float speed;
        HRESULT expected;
    } cases[] = {{0.5f, S_OK},
                 {1.5f, S_OK},
                 {0.49f, E_INVALIDARG},
                 {1.51f, E_INVALIDARG},
                 {std::numeric_limits<float>::quiet_NaN(), E_INVALIDARG}};
    for (const Case& c : cases) {
        // Resetting the fake's speed before each case lets a refused put show as 1.0 rather than
        // as the previous case's value.
        world->playSpeed = 1.0f;
        EXCEPINFO info;
        EXPECT_EQ(raised(put(DISPID_PANEL_PLAYSPEED, c.speed, {}, &info), info), c.expected) << c.speed;
        EXPECT_EQ(world->playSpeed, SUCCEEDED(c.expected) ? c.speed : 1.0f) << c.speed;
    }
}

TEST_F(PlayerPanelTest, FootPedalBackSpaceTakesZeroToHundredAndRefusesOthersWithTheMessage)
{
    createPanel();
    // The spy counts the container's modified signal, which each accepted put should raise once.
    QSignalSpy modified(&container, &platform::ui::ControlContainer::modified);
    for (std::int32_t value : {0, 100}) {
        EXPECT_EQ(put(DISPID_PANEL_FOOTPEDALBACKSPACE, value), S_OK);
        Variant stored;
        EXPECT_EQ(get(DISPID_PANEL_FOOTPEDALBACKSPACE, &stored), S_OK);
        EXPECT_EQ(stored.lVal(), value);
    }
    // Two accepted puts raised two modified signals.
    EXPECT_EQ(modified.count(), 2);
    // One value just above the range and one just below it. The message is compared exactly,
    // including the double space before 100.
    for (std::int32_t value : {101, -1}) {
        EXCEPINFO info;
        EXPECT_EQ(raised(put(DISPID_PANEL_FOOTPEDALBACKSPACE, value, {}, &info), info), E_INVALIDARG);
        EXPECT_EQ(info.bstrDescription,
                  QStringLiteral("The value for the footpedal backspace is invalid.\nPlease "
                                 "enter a number of seconds between 0 and  100."));
    }
    // The refused puts left the last accepted value, 100, in place.
    Variant stored;
    EXPECT_EQ(get(DISPID_PANEL_FOOTPEDALBACKSPACE, &stored), S_OK);
    EXPECT_EQ(stored.lVal(), 100);
}

TEST_F(PlayerPanelTest, BooleansGoOutAsVtBoolAndTakeAnyConvertibleValue)
{
    createPanel();
    // On a fresh panel PlayOnAudioLoad reads as true, typed VT_BOOL.
    Variant value;
    ASSERT_EQ(get(DISPID_PANEL_PLAYONAUDIOLOAD, &value), S_OK);
    EXPECT_EQ(value.vt(), VT_BOOL);
    EXPECT_EQ(value.boolVal(), VARIANT_TRUE);
    // Any convertible value is taken: the integer 5 reads back as VARIANT_TRUE and the string "0"
    // as VARIANT_FALSE.
    ASSERT_EQ(put(DISPID_PANEL_BROWSEIFAUDIONOTFOUND, std::int32_t(5)), S_OK);
    ASSERT_EQ(get(DISPID_PANEL_BROWSEIFAUDIONOTFOUND, &value), S_OK);
    EXPECT_EQ(value.boolVal(), VARIANT_TRUE);
    ASSERT_EQ(put(DISPID_PANEL_BROWSEIFAUDIONOTFOUND, QStringLiteral("0")), S_OK);
    ASSERT_EQ(get(DISPID_PANEL_BROWSEIFAUDIONOTFOUND, &value), S_OK);
    EXPECT_EQ(value.boolVal(), VARIANT_FALSE);

    // The spy starts after the earlier puts, so only the StereoMode put is counted.
    QSignalSpy modified(&container, &platform::ui::ControlContainer::modified);
    // StereoMode false sets the fake's output channels to one, and the get reports it as a VT_BOOL
    // false.
    ASSERT_EQ(put(DISPID_PANEL_STEREOMODE, std::int32_t(0)), S_OK);
    EXPECT_EQ(world->outputChannels, 1);
    ASSERT_EQ(get(DISPID_PANEL_STEREOMODE, &value), S_OK);
    EXPECT_EQ(value.vt(), VT_BOOL);
    EXPECT_EQ(value.boolVal(), VARIANT_FALSE);
    EXPECT_EQ(modified.count(), 1);
}

TEST_F(PlayerPanelTest, ChannelVolumeIsIndexedByChannelAndItsPutReachesTheSinksOnTheirOwnThreads)
{
    createPanel();
    subscribe();
    // put appends the value after the index, so the channel, 1, goes as a 16-bit index ahead of
    // the volume, 300.
    ASSERT_EQ(put(DISPID_PANEL_CHANNELVOLUME, std::int32_t(300), {std::int16_t(1)}), S_OK);
    EXPECT_EQ(world->channelVolumes[1], 300);
    Variant volume;
    ASSERT_EQ(get(DISPID_PANEL_CHANNELVOLUME, &volume, {std::int16_t(1)}), S_OK);
    EXPECT_EQ(volume.lVal(), 300);
    // The change event carries the channel and then the volume. RecordingSink reverses rgvarg, so
    // args are in natural order.
    ASSERT_TRUE(events->waitFor(DISPID_PANELEVENTS_CHANNELVOLUMECHANGED));
    const RecordedEvent event = events->events().front();
    EXPECT_EQ(event.args.at(0).iVal(), 1);
    EXPECT_EQ(event.args.at(1).lVal(), 300);
    // The agile sink was called off the test thread, on one of the panel's delivery threads.
    EXPECT_NE(event.thread, std::this_thread::get_id());
}

TEST_F(PlayerPanelTest, ThePlayersEventsReachTheSinksAsThePanelsEventsInOrder)
{
    createPanel();
    subscribe();
    // Loading fires its own events, which are cleared so that only the relayed player events
    // remain.
    ASSERT_EQ(load(FakeAudioSpec()), S_OK);
    ASSERT_TRUE(events->waitFor(DISPID_PANELEVENTS_AUDIOLOADED));
    events->clear();
    IVykFakeEventSource* player = world->player;
    ASSERT_NE(player, nullptr);
    struct Fired {
        DISPID dispid;
        std::vector<Variant> args;
    } fired[] = {
        {DISPID_PLAYEREVENTS_PLAYSTARTED, {}},
        {DISPID_PLAYEREVENTS_REWINDSTARTED, {}},
        {DISPID_PLAYEREVENTS_FASTFORWARDSTARTED, {}},
        {DISPID_PLAYEREVENTS_PLAYSTOPPED, {}},
        {DISPID_PLAYEREVENTS_PLAYPAUSED, {}},
        {DISPID_PLAYEREVENTS_VOLUMECHANGED, {std::int32_t(200)}},
        {DISPID_PLAYEREVENTS_CHANNELVOLUMECHANGED, {std::int16_t(2), std::int32_t(100)}},
        {DISPID_PLAYEREVENTS_PLAYBACKSPEEDCHANGED, {1.25f}},
        {DISPID_PLAYEREVENTS_PLAYBACKMODECHANGED, {std::int16_t(1)}},
        {DISPID_PLAYEREVENTS_PLAYBACKMODECHANGED, {std::int16_t(2)}},
        {DISPID_PLAYEREVENTS_PLAYERERROR,
         {std::int32_t(MakeVykError(FACILITY_VYK_WAVE_PLAYER, VYK_AUDIO_CORRUPT)), QStringLiteral("broken"),
          QStringLiteral("Playback.hlp"), std::int32_t(4)}},
        {DISPID_PLAYEREVENTS_PLAYPOSITION, {std::int32_t(43200000)}},
    };
    // All events are fired back to back, before any wait.
    for (const Fired& f : fired)
        ASSERT_EQ(player->FireTestEvent(f.dispid, f.args), S_OK);
    // PlayPosition is fired last. Once its relayed PlayTime arrives and the order holds, every
    // earlier event has arrived too.
    ASSERT_TRUE(events->waitFor(DISPID_PANELEVENTS_PLAYTIME));
    // Stopped and paused both arrive as PlayPaused, VolumeChanged as MasterVolumeChanged,
    // PlayerError as PlayError and PlayPosition as PlayTime.
    const std::vector<DISPID> expected{
        DISPID_PANELEVENTS_PLAYSTARTED,
        DISPID_PANELEVENTS_REWINDSTARTED,
        DISPID_PANELEVENTS_FASTFORWARDSTARTED,
        DISPID_PANELEVENTS_PLAYPAUSED,
        DISPID_PANELEVENTS_PLAYPAUSED,
        DISPID_PANELEVENTS_MASTERVOLUMECHANGED,
        DISPID_PANELEVENTS_CHANNELVOLUMECHANGED,
        DISPID_PANELEVENTS_PLAYBACKSPEEDCHANGED,
        DISPID_PANELEVENTS_PLAYBACKMODECHANGED,
        DISPID_PANELEVENTS_PLAYBACKMODECHANGED,
        DISPID_PANELEVENTS_PLAYERROR,
        DISPID_PANELEVENTS_PLAYTIME,
    };
    EXPECT_EQ(events->dispids(), expected);
    const std::vector<RecordedEvent> got = events->events();
    EXPECT_EQ(got[5].args.at(0).lVal(), 200);
    EXPECT_EQ(got[6].args.at(0).iVal(), 2);
    EXPECT_EQ(got[7].args.at(0).fltVal(), 1.25f);
    // Playback mode 1 is relayed as 0, and mode 2 as 1.
    EXPECT_EQ(got[8].args.at(0).lVal(), 0); // one output channel: not stereo
    EXPECT_EQ(got[9].args.at(0).lVal(), 1);
    // The error's text, its second argument, passes through unchanged.
    EXPECT_EQ(got[10].args.at(1).bstrVal(), QStringLiteral("broken"));
    // 43200000 ms is half a day, so PlayTime is the audio's date floored to its day plus 0.5.
    EXPECT_DOUBLE_EQ(got[11].args.at(0).dblVal(), std::floor(FakeAudioSpec().date) + 0.5);
    // Every relayed event reached the agile sink off the test thread.
    for (const RecordedEvent& e : got)
        EXPECT_NE(e.thread, std::this_thread::get_id());
}

} // namespace
