// The panel event relay against the fake client and the fake panels: its gates, the play state, positions
// (the same or next second, within a millisecond, across a minute), the range, the client's orders and the
// recorder's events with the Frame's play events.
#include "frame/tests/quorrel_test_support.h"

#include "frame/resources/frame_strings.h"

using namespace quorrel_test;

namespace {

const DATE kTen = day() + clock(10, 0, 20);

} // namespace

struct GateCase {
    const char* name;
    bool client;
    bool inStep;
    bool recorderShown;
    bool relayed;
};

class RelayGateTest : public QuorrelTest, public ::testing::WithParamInterface<GateCase> {};

TEST_P(RelayGateTest, RelaysThePlayersEventsOnlyWhenEveryGateIsOpen)
{
    const GateCase& c = GetParam();
    setMachineValue("Products", 3);
    fakeScript(FakeKind::Quorrel).registered = c.client;
    if (c.inStep) setClientContent(QStringLiteral("Hall 2"), day(), QStringLiteral("/Store"));
    ASSERT_EQ(createListenedFrame(), S_OK);
    if (c.inStep) {
        ASSERT_TRUE(processEventsUntil([&] { return window().Exchange().State().inStep; }));
    }
    if (c.recorderShown != (window().VisiblePanel() == 1)) {
        ASSERT_EQ(window().SwitchPanels(), S_OK);
    }
    frame_fakes::clearFakeCallLog();
    firePlayer(DISPID_PANELEVENTS_AUDIORANGECHANGED,
               {Variant::fromDate(day() + clock(9, 0, 0)), Variant::fromDate(day() + clock(11, 0, 0))});
    firePlayer(DISPID_PANELEVENTS_PLAYSTARTED);
    firePlayer(DISPID_PANELEVENTS_PLAYTIME, {Variant::fromDate(kTen)});
    firePlayer(DISPID_PANELEVENTS_PLAYBACKSPEEDCHANGED, {Variant(0.8f)});
    EXPECT_EQ(callsOf("quorrel").size(), c.relayed ? 5 : 0) << callsOf("quorrel").join(u'|').toStdString();
    // The client's orders pass the same gates (the client's presence aside).
    if (!c.client) return;
    fireClient(DISPID_QUORRELEVENTS_PLAYSTATE, {Variant(std::int32_t(2))});
    EXPECT_EQ(callsOf("player").contains(QStringLiteral("player.call 24")), c.relayed);
}

INSTANTIATE_TEST_SUITE_P(Gates, RelayGateTest,
                         ::testing::Values(GateCase{"AllOpen", true, true, false, true},
                                           GateCase{"NotInStep", true, false, false, false},
                                           GateCase{"RecorderShown", true, true, true, false},
                                           GateCase{"NoClient", false, false, false, false}),
                         [](const ::testing::TestParamInfo<GateCase>& info) { return info.param.name; });

TEST_F(QuorrelTest, ThePlayStateGoesToTheClientOnlyWhenItChanges)
{
    bringInStep();
    firePlayer(DISPID_PANELEVENTS_PLAYPAUSED); // the client's state is 0 already
    EXPECT_EQ(callsOf("quorrel"), QStringList{});
    firePlayer(DISPID_PANELEVENTS_REWINDSTARTED);
    EXPECT_EQ(callsOf("quorrel"), QStringList{QStringLiteral("quorrel.put 7 3")});
    EXPECT_EQ(window().Exchange().State().playState, 3);
    fakeScript(FakeKind::Quorrel).failing[DISPID_QUORREL_PLAYSTATE] = E_FAIL;
    firePlayer(DISPID_PANELEVENTS_PLAYSTARTED);
    EXPECT_EQ(window().Exchange().State().lastError,
              FormatErrorLine(FrameText(IDS_QUORREL_NO_PLAY_STATE) +
                                  QString::fromLatin1(frame_fakes::kFakeFailureText),
                              E_FAIL));
}

struct PositionCase {
    const char* name;
    DATE exchanged; // the position last exchanged with the client
    DATE time;      // the panel's PlayTime
    bool playing;
    enum { Nothing, FramePlayTime, ToClient } outcome;
};

class RelayPositionTest : public QuorrelTest, public ::testing::WithParamInterface<PositionCase> {};

TEST_P(RelayPositionTest, SendsOnlyPositionsThatAreNoRunningOnAndNoEcho)
{
    const PositionCase& c = GetParam();
    bringInStep();
    firePlayer(DISPID_PANELEVENTS_PLAYTIME, {Variant::fromDate(c.exchanged)});
    ASSERT_EQ(window().Exchange().State().clientPosition, c.exchanged);
    firePlayer(c.playing ? DISPID_PANELEVENTS_PLAYSTARTED : DISPID_PANELEVENTS_PLAYPAUSED);
    frame_fakes::clearFakeCallLog();
    firePlayer(DISPID_PANELEVENTS_PLAYTIME, {Variant::fromDate(c.time)});
    const QStringList expected = c.outcome == PositionCase::ToClient
                                     ? QStringList{QStringLiteral("quorrel.put 6 ") + dateText(c.time)}
                                     : QStringList{};
    EXPECT_EQ(callsOf("quorrel"), expected);
    if (c.outcome == PositionCase::ToClient) {
        EXPECT_EQ(window().Exchange().State().clientPosition, c.time);
        EXPECT_EQ(window().Exchange().State().panelPosition, c.time);
    }
    frame->FirePlayState(9); // a marker: every play event before it has arrived with it
    ASSERT_TRUE(waitForPlayEvents(c.outcome == PositionCase::FramePlayTime ? 2 : 1));
    ASSERT_EQ(playEvents.size(), c.outcome == PositionCase::FramePlayTime ? 2u : 1u);
    if (c.outcome == PositionCase::FramePlayTime) {
        EXPECT_EQ(playEvents[0].first, DISPID_FRAMEPLAYEVENTS_PLAYTIME);
        EXPECT_EQ(playEvents[0].second[0].date(), c.time);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Positions, RelayPositionTest,
    ::testing::Values(
        PositionCase{"SameSecond", kTen, kTen + clock(0, 0, 0, 500), true, PositionCase::FramePlayTime},
        PositionCase{"NextSecond", kTen, kTen + clock(0, 0, 1, 400), true, PositionCase::FramePlayTime},
        PositionCase{"TwoSecondsOn", kTen, kTen + clock(0, 0, 2), true, PositionCase::ToClient},
        PositionCase{"SeekBack", kTen, kTen - clock(0, 0, 5), true, PositionCase::ToClient},
        PositionCase{"AcrossAMinute", day() + clock(10, 0, 59), day() + clock(10, 1, 0), true,
                     PositionCase::ToClient},
        PositionCase{"Paused", kTen, kTen + clock(0, 0, 0, 500), false, PositionCase::ToClient},
        // The panel's millisecond clock gives back the exchanged time a little off: no echo.
        PositionCase{"WithinAMillisecond", kTen, kTen + 0.6 / kMsPerDay, false, PositionCase::Nothing}),
    [](const ::testing::TestParamInfo<PositionCase>& info) { return info.param.name; });

TEST_F(QuorrelTest, ARangeStartingTheDayBeforeSendsOnlyItsEnd)
{
    bringInStep();
    firePlayer(DISPID_PANELEVENTS_AUDIORANGECHANGED,
               {Variant::fromDate(day(12) + clock(23, 0, 0)), Variant::fromDate(day() + clock(1, 0, 0))});
    EXPECT_EQ(callsOf("quorrel"),
              QStringList{QStringLiteral("quorrel.put 5 ") + dateText(day() + clock(1, 0, 0))});
}

TEST_F(QuorrelTest, TheClientsOrdersReachThePanelAndItsPositionComesBackNoEcho)
{
    bringInStep();
    const struct {
        DISPID event;
        Variant value;
        QStringList panel;
    } orders[] = {
        {DISPID_QUORRELEVENTS_PLAYSTATE, Variant(std::int32_t(4)), {}},
        {DISPID_QUORRELEVENTS_PLAYSTATE, Variant(std::int32_t(5)), {}},
        {DISPID_QUORRELEVENTS_PLAYSTATE, Variant(std::int32_t(1)), {QStringLiteral("player.call 22")}},
        {DISPID_QUORRELEVENTS_PLAYSTATE, Variant(std::int32_t(3)), {QStringLiteral("player.call 23")}},
        {DISPID_QUORRELEVENTS_RANGESTART,
         Variant::fromDate(kTen),
         {QStringLiteral("player.put 4 ") + dateText(kTen)}},
        {DISPID_QUORRELEVENTS_RANGEEND,
         Variant::fromDate(kTen),
         {QStringLiteral("player.put 5 ") + dateText(kTen)}},
        {DISPID_QUORRELEVENTS_SPEED, Variant(0.5f), {QStringLiteral("player.put 9 0.5")}},
        {DISPID_QUORRELEVENTS_POSITION,
         Variant::fromDate(kTen),
         {QStringLiteral("player.put 6 ") + dateText(kTen)}},
        {DISPID_QUORRELEVENTS_USERMESSAGE, Variant(QStringLiteral("hello")), {}},
    };
    for (const auto& order : orders) {
        frame_fakes::clearFakeCallLog();
        fireClient(order.event, {order.value});
        EXPECT_EQ(callsOf("player"), order.panel) << order.event;
    }
    EXPECT_EQ(window().Exchange().State().playState, 3);
    // The panel reports the position it was given, through its millisecond clock.
    frame_fakes::clearFakeCallLog();
    firePlayer(DISPID_PANELEVENTS_PLAYTIME, {Variant::fromDate(kTen + 0.4 / kMsPerDay)});
    EXPECT_EQ(callsOf("quorrel"), QStringList{});
}

class RecorderRelayTest : public QuorrelTest {
protected:
    void SetUp() override
    {
        QuorrelTest::SetUp();
        setMachineValue("Products", 3);
        setValue(FakeKind::Recorder, DISPID_RECORDER_PATH, Variant(QStringLiteral("/Rec")));
        setValue(FakeKind::Recorder, DISPID_RECORDER_LOCATION, Variant(QStringLiteral("Desk")));
        setValue(FakeKind::Recorder, DISPID_RECORDER_DAY, Variant::fromDate(day()));
    }
    void fireRecorder(DISPID dispid, std::vector<Variant> args = {})
    {
        ASSERT_EQ(fireFakeEvent(FakeKind::Recorder, dispid, std::move(args)), S_OK);
    }
    QStringList announcement(LONG state)
    {
        return {QStringLiteral("quorrel.call 15 \"Desk\" ") + dateText(day()) + QStringLiteral(" \"/Rec\""),
                QStringLiteral("quorrel.put 7 %1").arg(state), QStringLiteral("quorrel.put 8 1")};
    }
};

TEST_F(RecorderRelayTest, RecordingStartAndStopAreThePlayStates5And4)
{
    ASSERT_EQ(createListenedFrame(), S_OK);
    ASSERT_EQ(window().VisiblePanel(), 1);
    fireRecorder(DISPID_RECORDEREVENTS_STARTED);
    fireRecorder(DISPID_RECORDEREVENTS_STOPPED);
    ASSERT_TRUE(waitForPlayEvents(2));
    EXPECT_EQ(playEvents[0].first, DISPID_FRAMEPLAYEVENTS_PLAYSTATE);
    EXPECT_EQ(playEvents[0].second[0].lVal(), 5);
    EXPECT_EQ(playEvents[1].second[0].lVal(), 4);
}

TEST_F(RecorderRelayTest, TimeEventsFirePlayTimeAndANewDayAnnouncesTheRecorder)
{
    fakeScript(FakeKind::Recorder).recording = 1;
    ASSERT_EQ(createListenedFrame(), S_OK);
    frame_fakes::clearFakeCallLog();
    // The first time after the start only fires PlayTime.
    fireRecorder(DISPID_RECORDEREVENTS_TIME, {Variant::fromDate(day() + clock(23, 59, 59))});
    EXPECT_EQ(callsOf("quorrel"), QStringList{});
    fireRecorder(DISPID_RECORDEREVENTS_TIME, {Variant::fromDate(day(14) + clock(0, 0, 1))});
    EXPECT_EQ(callsOf("quorrel"), announcement(5));
    ASSERT_TRUE(waitForPlayEvents(2));
    EXPECT_EQ(playEvents[1].first, DISPID_FRAMEPLAYEVENTS_PLAYTIME);
    EXPECT_EQ(playEvents[1].second[0].date(), day(14) + clock(0, 0, 1));
    // Content changed: announced again.
    frame_fakes::clearFakeCallLog();
    fireRecorder(DISPID_RECORDEREVENTS_CONTENTCHANGED, {Variant(QStringLiteral("x"))});
    EXPECT_EQ(callsOf("quorrel"), announcement(5));
    EXPECT_FALSE(window().Exchange().State().inStep);
}

TEST_F(RecorderRelayTest, TimeEventsWhileNotRecordingAndEventsWhileThePlayerIsShownDoNothing)
{
    ASSERT_EQ(createListenedFrame(), S_OK);
    fireRecorder(DISPID_RECORDEREVENTS_TIME, {Variant::fromDate(day() + clock(10, 0, 0))});
    ASSERT_EQ(window().SwitchPanels(),
              S_OK); // the player panel shown: the player's empty content is announced
    frame_fakes::clearFakeCallLog();
    fakeScript(FakeKind::Recorder).recording = 1;
    fireRecorder(DISPID_RECORDEREVENTS_STARTED);
    fireRecorder(DISPID_RECORDEREVENTS_CONTENTCHANGED, {Variant(QStringLiteral("x"))});
    EXPECT_EQ(callsOf("quorrel"), QStringList{});
    frame->FirePlayTime(1.0);
    ASSERT_TRUE(waitForPlayEvents(1));
    EXPECT_EQ(playEvents.size(), 1u);
    // Back to the recorder while it records: announced with state 5 and speed 1.
    frame_fakes::clearFakeCallLog();
    ASSERT_EQ(window().SwitchPanels(), S_OK);
    EXPECT_EQ(callsOf("quorrel"), announcement(5));
}
