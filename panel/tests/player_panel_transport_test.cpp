// The transport as a container sees it: the buttons following the player's five state events, the
// player's failures relayed once each, follow-the-end and what ends it, the transport keys and buttons, the
// program's hot keys, and help for the message on the message line.
#include "panel/player_panel_codes.h"
#include "panel/tests/player_panel_shown_support.h"

#include "interfaces/vyk_player.h"

namespace {

constexpr HRESULT kDeviceFailed = MakeVykError(FACILITY_VYK_WAVE_PLAYER, VYK_END_OF_RANGE);
constexpr HRESULT kPlayerBusy = MakeVykError(FACILITY_VYK_WAVE_PLAYER, VYK_INVALID_SOURCE);

using PanelTransportTest = ShownPanelTest;

TEST_F(PanelTransportTest, TheButtonOfTheRunningModeIsDisabledAfterEachOfThePlayersFiveStateEvents)
{
    showPanel();
    // Button ids as the cases below use them: 204 is disabled while playing, 203 while paused, 206
    // while rewinding and 207 while fast-forwarding, so exactly one of the four is expected
    // disabled at a time.
    const int buttons[] = {204, 203, 206, 207};
    auto disabledButtons = [&] {
        std::vector<int> disabled;
        for (int id : buttons) {
            if (!faceItem(id)->isEnabled()) disabled.push_back(id);
        }
        return disabled;
    };
    // Before any player event only 203 is disabled, so a freshly shown panel starts in the paused
    // state.
    EXPECT_EQ(disabledButtons(), std::vector<int>{203}); // as for a paused player
    struct Case {
        DISPID playerEvent;
        DISPID relayed;
        int running;
    };
    // The player's PlayStopped is relayed as PlayPaused and leaves 203 disabled like a pause.
    // PlayStarted appears twice so the list also covers returning to play after a stop.
    const Case cases[] = {
        {DISPID_PLAYEREVENTS_PLAYSTARTED, DISPID_PANELEVENTS_PLAYSTARTED, 204},
        {DISPID_PLAYEREVENTS_REWINDSTARTED, DISPID_PANELEVENTS_REWINDSTARTED, 206},
        {DISPID_PLAYEREVENTS_FASTFORWARDSTARTED, DISPID_PANELEVENTS_FASTFORWARDSTARTED, 207},
        {DISPID_PLAYEREVENTS_PLAYSTOPPED, DISPID_PANELEVENTS_PLAYPAUSED, 203},
        {DISPID_PLAYEREVENTS_PLAYSTARTED, DISPID_PANELEVENTS_PLAYSTARTED, 204},
        {DISPID_PLAYEREVENTS_PLAYPAUSED, DISPID_PANELEVENTS_PLAYPAUSED, 203},
    };
    for (const Case& c : cases) {
        // Each event must be relayed under its panel dispid before the buttons are read, so the
        // check sees the state after handling.
        firePlayerEvent(c.playerEvent, {}, c.relayed);
        // The player event's dispid is streamed with a failure so the failing step can be told
        // apart.
        EXPECT_EQ(disabledButtons(), std::vector<int>{c.running}) << c.playerEvent;
    }
}

TEST_F(PanelTransportTest, EachPlayerErrorFiresOnePlayErrorWithItsValuesAndShowsOneBox)
{
    showPanel();
    loadAudio();
    struct Case {
        HRESULT code;
        QString description;
        QString helpFile;
        std::int32_t helpContext;
    };
    // The second case carries a help file and context and the first carries none, so both the
    // empty and the filled help arguments are relayed.
    const Case cases[] = {
        {kDeviceFailed, QStringLiteral("The sound device failed."), QString(), 0},
        {kPlayerBusy, QStringLiteral("The audio cannot be read."), QStringLiteral("Playback.hlp"), 17},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        firePlayerEvent(DISPID_PLAYEREVENTS_PLAYERERROR,
                        {std::int32_t(c.code), c.description, c.helpFile, c.helpContext},
                        DISPID_PANELEVENTS_PLAYERROR);
        // The relay of this error is the newest recorded event; the four arguments are checked in
        // order: code, description, help file, help context.
        const RecordedEvent error = events->events().back();
        ASSERT_EQ(error.dispid, DISPID_PANELEVENTS_PLAYERROR);
        EXPECT_EQ(HRESULT(error.args.at(0).lVal()), c.code);
        EXPECT_EQ(error.args.at(1).bstrVal(), c.description);
        EXPECT_EQ(error.args.at(2).bstrVal(), c.helpFile);
        EXPECT_EQ(error.args.at(3).lVal(), c.helpContext);
        // Boxes accumulate over the loop, so after the i-th error there must be exactly i+1 boxes:
        // one box per error, not one per relay.
        ASSERT_EQ(ui.boxes().size(), i + 1);
        EXPECT_TRUE(ui.boxes().back().text.startsWith(c.description));
        // The box shows the code as lowercase hex without a prefix, as QString::number with base
        // 16 writes it.
        EXPECT_TRUE(ui.boxes().back().text.contains(QString::number(std::uint32_t(c.code), 16)));
    }
    // Two errors give exactly two PlayError events, so no error is relayed twice.
    EXPECT_EQ(events->count(DISPID_PANELEVENTS_PLAYERROR), 2);
}

TEST_F(PanelTransportTest, FollowTheEndSeeksASecondBeforeTheEndAndPlaysAgainAsAudioArrives)
{
    struct Case {
        LONG length;
        QString seek;
    };
    for (const Case& c :
         {Case{800, QStringLiteral("player.Seek 0")}, Case{5000, QStringLiteral("player.Seek 4000")}}) {
        showPanel();
        loadAudio(c.length);
        // Alt+End starts follow-the-end; the expected calls are the seek and then Play, in that
        // order.
        typeKey(Qt::Key_End, Qt::AltModifier);
        EXPECT_EQ(calls(), (QStringList{c.seek, QStringLiteral("player.Play")})) << c.length;
        // New audio up to length+900 arrives; follow-the-end must answer it with a second Play.
        fireAudioEventAndSettle(DISPID_AUDIOEVENTS_DATAAVAILABLE,
                                {std::int32_t(c.length), std::int32_t(c.length + 900)});
        EXPECT_EQ(world->count(QStringLiteral("player.Play")), 2) << c.length;
        // Each case needs a fresh panel, because follow-the-end is still on after the case.
        restart();
    }
}

TEST_F(PanelTransportTest, FollowTheEndEndsWithStopARangeEndBeforeTheEndOrAPlayerError)
{
    struct Case {
        const char* name;
        std::function<void(ShownPanelTest&)> end;
    };
    const Case cases[] = {
        {"the Stop key", [](ShownPanelTest& t) { t.typeKey(Qt::Key_F3); }},
        {"RangeEnd put",
         [](ShownPanelTest& t) {
             // The date is 45000.0 plus 30000 ms as a fraction of a day (86400000 ms), a range end
             // inside the loaded audio.
             EXPECT_EQ(t.put(DISPID_PANEL_RANGEEND, Variant::fromDate(45000.0 + 30000 / 86400000.0)), S_OK);
         }},
        {"a range that ends before the end",
         [](ShownPanelTest& t) {
             // The new range runs from 0 to 59000 ms, ending before the audio data announced later
             // in the loop reaches 60000.
             t.fireAudioEventAndSettle(DISPID_AUDIOEVENTS_RANGECHANGED,
                                       {std::int32_t(0), std::int32_t(59000), Variant::fromDate(45000.0),
                                        Variant::fromDate(45000.0 + 59000 / 86400000.0)});
         }},
        {"a player error",
         [](ShownPanelTest& t) {
             t.firePlayerEvent(
                 DISPID_PLAYEREVENTS_PLAYERERROR,
                 {std::int32_t(kDeviceFailed), QStringLiteral("failed"), QString(), std::int32_t(0)},
                 DISPID_PANELEVENTS_PLAYERROR);
         }},
    };
    for (const Case& c : cases) {
        showPanel();
        loadAudio();
        typeKey(Qt::Key_End, Qt::AltModifier);
        // Exactly one Play must come from starting follow-the-end, so the later count of one shows
        // that no replay happened.
        ASSERT_EQ(world->count(QStringLiteral("player.Play")), 1) << c.name;
        c.end(*this);
        // Audio arriving after the ending action must no longer trigger Play; a second Play here
        // would mean follow-the-end survived it.
        fireAudioEventAndSettle(DISPID_AUDIOEVENTS_DATAAVAILABLE, {std::int32_t(60000), std::int32_t(61000)});
        EXPECT_EQ(world->count(QStringLiteral("player.Play")), 1) << c.name;
        restart();
    }
}

TEST_F(PanelTransportTest, FollowTheEndNeedsTheTransportSwitch)
{
    showPanel();
    loadAudio();
    // With Enabled at zero, Alt+End must make no player call at all, not even the seek.
    ASSERT_EQ(put(DISPID_PANEL_ENABLED, std::int32_t(0)), S_OK);
    clearCalls();
    typeKey(Qt::Key_End, Qt::AltModifier);
    EXPECT_TRUE(calls().isEmpty());
}

TEST_F(PanelTransportTest, TransportKeysRunTheirCommandsWhereTheCommandsAllowIt)
{
    struct Case {
        const char* name;
        bool audio;
        bool compact;
        int key;
        Qt::KeyboardModifiers modifiers;
        QStringList calls;
    };
    // The cases below show that F2 needs loaded audio, F3 pauses even without it, and Alt+F5
    // refreshes only with audio.
    const QString play = QStringLiteral("player.Play"), pause = QStringLiteral("player.Pause");
    const Case cases[] = {
        {"F2 plays", true, false, Qt::Key_F2, Qt::NoModifier, {play}},
        {"F2 without audio does nothing", false, false, Qt::Key_F2, Qt::NoModifier, {}},
        {"F3 without audio pauses", false, false, Qt::Key_F3, Qt::NoModifier, {pause}},
        {"F4 rewinds", true, false, Qt::Key_F4, Qt::NoModifier, {QStringLiteral("player.Rewind")}},
        {"F4 in the compact view does nothing", true, true, Qt::Key_F4, Qt::NoModifier, {}},
        {"F5 fast-forwards", true, false, Qt::Key_F5, Qt::NoModifier, {QStringLiteral("player.FastForward")}},
        {"Alt+F5 refreshes the audio",
         true,
         false,
         Qt::Key_F5,
         Qt::AltModifier,
         {QStringLiteral("audio.RefreshAudio /store/North")}},
        {"Alt+F5 without audio does nothing", false, false, Qt::Key_F5, Qt::AltModifier, {}},
        {"Shift+F2 is no key of the panel", true, false, Qt::Key_F2, Qt::ShiftModifier, {}},
    };
    for (const Case& c : cases) {
        showPanel();
        if (c.audio) loadAudio();
        // The compact view turns off F4 but not F2.
        if (c.compact) setCompact(true);
        // Calls made by showing and loading are dropped, so only the key's own calls are compared.
        clearCalls();
        typeKey(c.key, c.modifiers);
        EXPECT_EQ(calls(), c.calls) << c.name;
        // A key the panel does not handle, or a command it refuses for a missing precondition,
        // must do nothing silently rather than show a box.
        EXPECT_TRUE(ui.boxes().empty()) << c.name;
        restart();
    }
}

TEST_F(PanelTransportTest, PlayAtTheRangeEndPlaysTheRangeAgainFromItsStart)
{
    struct Case {
        LONG playTime;
        QStringList calls;
    };
    const QString play = QStringLiteral("player.Play");
    // The range set below is 10000 to 50000 ms. Inside it (30000) F2 only plays; at its end
    // (50000) or past it (55000) the panel first seeks back to the range start, 10000.
    const Case cases[] = {
        {30000, {play}},
        {50000, {QStringLiteral("player.Seek 10000"), play}},
        {55000, {QStringLiteral("player.Seek 10000"), play}},
    };
    for (const Case& c : cases) {
        showPanel();
        loadAudio();
        fireAudioEventAndSettle(DISPID_AUDIOEVENTS_RANGECHANGED,
                                {std::int32_t(10000), std::int32_t(50000),
                                 Variant::fromDate(45000.0 + 10000 / 86400000.0),
                                 Variant::fromDate(45000.0 + 50000 / 86400000.0)});
        // The fake player reports this position when the panel reads where it stands.
        world->playTime = c.playTime;
        clearCalls();
        typeKey(Qt::Key_F2);
        EXPECT_EQ(calls(), c.calls) << c.playTime;
        restart();
    }
}

TEST_F(PanelTransportTest, ThePlayButtonPlaysWhileEnabledIsZeroButTheDispatchPlayIsRefused)
{
    showPanel();
    loadAudio();
    ASSERT_EQ(put(DISPID_PANEL_ENABLED, std::int32_t(0)), S_OK);
    clearCalls();
    // The face button ignores the Enabled property and plays anyway.
    QTest::mouseClick(faceItem(204), Qt::LeftButton);
    EXPECT_EQ(calls(), QStringList{QStringLiteral("player.Play")});
    EXCEPINFO info;
    // The dispatch Play, unlike the button, is refused with VYK_E_PANEL_NOT_ACTIVE, and the play
    // count stays at the single call from the click.
    EXPECT_EQ(raised(call(DISPID_PANEL_PLAY, {}, &info), info), VYK_E_PANEL_NOT_ACTIVE);
    EXPECT_EQ(world->count(QStringLiteral("player.Play")), 1);
}

TEST_F(PanelTransportTest, AFailingCommandShowsThePlayersBoxAndRaisesNothing)
{
    showPanel();
    loadAudio();
    // Every transport command the fake player receives now fails with this code.
    world->playerTransportResult = kPlayerBusy;
    for (int key : {Qt::Key_F2, Qt::Key_F3, Qt::Key_F4, Qt::Key_F5})
        typeKey(key);
    // Each of the four keys shows its own box.
    ASSERT_EQ(ui.boxes().size(), 4u);
    for (const RecordingUiServices::Box& box : ui.boxes())
        EXPECT_TRUE(box.text.contains(QString::asprintf("%#010x", unsigned(kPlayerBusy))))
            << qPrintable(box.text);
    // The failure stays in the box; nothing is raised to the container as ErrorOccurred.
    EXPECT_EQ(syncEvents->count(DISPID_VYKPANELEVENTS_ERROROCCURRED), 0);
}

TEST_F(PanelTransportTest, WithoutAPlayerEveryTransportKeyShowsTheNoPlayerBox)
{
    // Creating the player fails, so the panel is shown without one.
    world->playerCreateResult = REGDB_E_CLASSNOTREG;
    showPanel();
    // Creating the panel already showed a box for the failed creation, so only the boxes added
    // after this count are checked.
    const std::size_t before = ui.boxes().size(); // the creation's own box
    for (int key : {Qt::Key_F2, Qt::Key_F3, Qt::Key_F4, Qt::Key_F5})
        typeKey(key);
    ASSERT_EQ(ui.boxes().size(), before + 4);
    for (std::size_t i = before; i < ui.boxes().size(); ++i)
        EXPECT_TRUE(ui.boxes()[i].text.contains(QStringLiteral("0xe004a001"), Qt::CaseInsensitive));
}

TEST_F(PanelTransportTest, HotKeysCountOnlyWithExactlyCtrl)
{
    showPanel();
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    struct Case {
        const char* name;
        Qt::KeyboardModifiers modifiers;
        Qt::Key key;
        bool handled;
    };
    // Ctrl may be joined only by the keypad modifier; Shift or Alt with Ctrl, a bare key, or a key
    // outside Up, Down, 1 to 5 and ` is not handled.
    const Case cases[] = {
        {"Ctrl+Up", ctrl, Qt::Key_Up, true},
        {"Ctrl+Down", ctrl, Qt::Key_Down, true},
        {"Ctrl+1", ctrl, Qt::Key_1, true},
        {"Ctrl+Numpad1", ctrl | Qt::KeypadModifier, Qt::Key_1, true},
        {"Ctrl+2", ctrl, Qt::Key_2, true},
        {"Ctrl+Numpad2", ctrl | Qt::KeypadModifier, Qt::Key_2, true},
        {"Ctrl+3", ctrl, Qt::Key_3, true},
        {"Ctrl+Numpad3", ctrl | Qt::KeypadModifier, Qt::Key_3, true},
        {"Ctrl+4", ctrl, Qt::Key_4, true},
        {"Ctrl+Numpad4", ctrl | Qt::KeypadModifier, Qt::Key_4, true},
        {"Ctrl+5", ctrl, Qt::Key_5, true},
        {"Ctrl+Numpad5", ctrl | Qt::KeypadModifier, Qt::Key_5, true},
        {"Ctrl+`", ctrl, Qt::Key_QuoteLeft, true},
        {"Ctrl+Shift+1", ctrl | Qt::ShiftModifier, Qt::Key_1, false},
        {"Ctrl+Alt+V, the frame's own", ctrl | Qt::AltModifier, Qt::Key_V, false},
        {"Alt+1", Qt::AltModifier, Qt::Key_1, false},
        {"1", Qt::NoModifier, Qt::Key_1, false},
        {"Ctrl+6", ctrl, Qt::Key_6, false},
        {"Ctrl+Left", ctrl, Qt::Key_Left, false},
    };
    // sendHotKey reports whether the panel took the key; Ctrl+Alt+V must come back false so the
    // frame's own shortcut still works.
    for (const Case& c : cases)
        EXPECT_EQ(container.sendHotKey(c.modifiers, c.key), c.handled) << c.name;
}

TEST_F(PanelTransportTest, AltF1OpensTheHelpOfTheShownMessageOnlyWhenItHasAHelpFile)
{
    showPanel();
    loadAudio();
    typeKey(Qt::Key_F1, Qt::AltModifier); // the range texts carry no help
    EXPECT_TRUE(ui.helpCalls().empty());
    fireAudioEventAndSettle(DISPID_AUDIOEVENTS_STATUSMESSAGE,
                            {std::int16_t(VYK_STATUS_ERROR), QStringLiteral("The store is offline."),
                             QStringLiteral("Playback.hlp"), std::int32_t(4711)});
    typeKey(Qt::Key_F1, Qt::AltModifier);
    // Once a status message with a help file is shown, Alt+F1 opens help exactly once, with that
    // file and the context 4711.
    ASSERT_EQ(ui.helpCalls().size(), 1u);
    EXPECT_EQ(ui.helpCalls()[0].helpFile, QStringLiteral("Playback.hlp"));
    EXPECT_EQ(ui.helpCalls()[0].contextId, 4711u);
    typeKey(Qt::Key_F1); // F1 alone is not the panel's
    EXPECT_EQ(ui.helpCalls().size(), 1u);
}

TEST_F(PanelTransportTest, APositionOfThePlayerFiresPlayTimeUnlessItsTimeCannotBeHad)
{
    showPanel();
    loadAudio();
    firePlayerEvent(DISPID_PLAYEREVENTS_PLAYPOSITION, {std::int32_t(43200)}, DISPID_PANELEVENTS_PLAYTIME);
    // The relayed play time is the date 45000.0 plus the position 43200 ms as a day fraction:
    // 43200 / 86400000 = 0.0005.
    EXPECT_DOUBLE_EQ(events->events().back().args.at(0).dblVal(), 45000.0 + 43200 / 86400000.0);
    world->audioPositionToTimeResult = E_FAIL;
    // Fired directly because no relay is expected: the position can no longer be turned into a
    // time.
    ASSERT_EQ(fakePlayer()->FireTestEvent(DISPID_PLAYEREVENTS_PLAYPOSITION, {std::int32_t(50000)}), S_OK);
    // The relay of this later event shows the earlier position was handled, so the PlayTime count
    // below is final.
    firePlayerEvent(DISPID_PLAYEREVENTS_PLAYSTARTED, {}, DISPID_PANELEVENTS_PLAYSTARTED);
    EXPECT_EQ(events->count(DISPID_PANELEVENTS_PLAYTIME), 1);
}

} // namespace
