// The Quorrel exchange against the fake client and the fake player panel: the start-up, the panel loading
// what the client holds (same content) or something else (new content), the client's load and unload orders.
#include "frame/tests/quorrel_test_support.h"

#include "frame/links/hyperlink_request.h"
#include "frame/resources/frame_strings.h"

using namespace quorrel_test;

namespace {

// The fake's failure text. The exchange appends it to its own message when building lastError.
const QString kRefused = QString::fromLatin1(frame_fakes::kFakeFailureText);

// Builds the lastError expected for a failed client member. For example, IDS_QUORREL_NO_LOAD with
// E_FAIL gives that message, then kRefused, then the code.
QString lastErrorText(UINT message, HRESULT code)
{
    return FormatErrorLine(FrameText(message) + kRefused, code);
}

} // namespace

// One start-up case: the content the client holds, its speed, at most one failing client member,
// and what the player and lastError should show.
struct StartCase {
    const char* name;
    bool content;          // the client holds "Hall 2" of the 13th at "/Store"
    float clientSpeed;     // the client's speed
    int failing;           // a client member that fails (0: none)
    const char* lastError; // "" none, else the message's text
    // The player's puts and calls in log order, as callsOf returns them.
    QStringList playerCalls;
};

// Each StartCase runs on a fresh frame.
class QuorrelStartTest : public QuorrelTest, public ::testing::WithParamInterface<StartCase> {};

TEST_P(QuorrelStartTest, AnnouncesTheFrameAndLoadsWhatTheClientHolds)
{
    const StartCase& c = GetParam();
    if (c.content) setClientContent(QStringLiteral("Hall 2"), day(), QStringLiteral("/Store"));
    setValue(FakeKind::Quorrel, DISPID_QUORREL_SPEED, Variant(c.clientSpeed));
    if (c.failing) fakeScript(FakeKind::Quorrel).failing[c.failing] = E_FAIL;
    // The panel's load fires no AudioLoaded here, so the player's calls end with the load itself.
    fakeScript(FakeKind::Player).loadFiresAudioLoaded = false;
    ASSERT_EQ(createFrame(), S_OK);
    EXPECT_TRUE(ui.boxes().empty());
    const QStringList client = callsOf("quorrel");
    ASSERT_FALSE(client.isEmpty());
    // Every start begins with call 18 on the client, which passes the frame's name and the frame
    // object.
    EXPECT_EQ(client[0], QStringLiteral("quorrel.call 18 \"VYK Velm - Frame\" object"));
    EXPECT_EQ(callsOf("player"), c.playerCalls);
    // An empty lastError string in the table means no error.
    EXPECT_EQ(window().Exchange().State().lastError,
              *c.lastError ? FormatErrorLine(QString::fromUtf8(c.lastError) + kRefused, E_FAIL) : QString());
    // The client holds the Frame while it holds the client.
    EXPECT_EQ(module.locks, 2u);
}

namespace {

QStringList loadCalls(bool speed)
{
    QStringList calls = {QStringLiteral("player.put 12 false"), QStringLiteral("player.put 11 false"),
                         QStringLiteral("player.call 20 \"file:///Store\" \"Hall 2\" ") + dateText(day())};
    if (speed) calls.append(QStringLiteral("player.put 9 1"));
    return calls;
}

} // namespace

// 2.0 is a speed the panel refuses. NoContent loads nothing. A failing path read or a failing
// announcement loads nothing and leaves its message in lastError.
INSTANTIATE_TEST_SUITE_P(
    Start, QuorrelStartTest,
    ::testing::Values(
        StartCase{"ClientContent", true, 1.0f, 0, "", loadCalls(true)},
        // A speed the panel refuses stays out of it, and no box follows the load.
        StartCase{"SpeedOutsideThePanels", true, 2.0f, 0, "", loadCalls(false)},
        StartCase{"NoContent", false, 1.0f, 0, "", {}},
        StartCase{
            "ReadFails", true, 1.0f, DISPID_QUORREL_PATH, "Failed to collect VYK Quorrel's properties.", {}},
        StartCase{"AnnounceFails",
                  true,
                  1.0f,
                  DISPID_QUORREL_ANNOUNCE,
                  "Unable to activate application within VYK Quorrel.",
                  {}}),
    [](const ::testing::TestParamInfo<StartCase>& info) { return info.param.name; });

// The client holds another location and day, but the link's "Hall 2" of the 13th wins. The panel
// loads it with an empty path, and the client hears it through call 15 with an empty path.
TEST_F(QuorrelTest, AStartWithALinkDoesNotReadTheClientsContent)
{
    setClientContent(QStringLiteral("Hall 9"), day(20), QStringLiteral("/Other"));
    CHyperlinkRequest link{QByteArray()};
    link.SetLocation(QStringLiteral("Hall 2"));
    link.SetDate(day());
    ASSERT_EQ(createListenedFrame(link.BuildHyperlink()), S_OK);
    // The panel's AudioLoaded gives the client the link's day as new content.
    ASSERT_TRUE(processEventsUntil([&] { return window().Exchange().State().inStep; }));
    EXPECT_EQ(callsOf("player"),
              QStringList{QStringLiteral("player.call 20 \"\" \"Hall 2\" ") + dateText(day())});
    EXPECT_TRUE(callsOf("quorrel").contains(QStringLiteral("quorrel.call 15 \"Hall 2\" ") + dateText(day()) +
                                            QStringLiteral(" \"\"")));
}

// The client's range is 10:00 to 11:00, the position 10:30, the play state 2 and the speed 1.5.
// After the load they reach the panel as puts 4, 5, 6, 13 and 9, in that order.
TEST_F(QuorrelTest, ThePanelLoadingWhatTheClientHoldsTakesTheClientsValuesAndFiresAudioLoaded)
{
    setClientContent(QStringLiteral("Hall 2"), day(), QStringLiteral("/Store"));
    setValue(FakeKind::Quorrel, DISPID_QUORREL_RANGESTART, Variant::fromDate(day() + clock(10, 0, 0)));
    setValue(FakeKind::Quorrel, DISPID_QUORREL_RANGEEND, Variant::fromDate(day() + clock(11, 0, 0)));
    setValue(FakeKind::Quorrel, DISPID_QUORREL_POSITION, Variant::fromDate(day() + clock(10, 30, 0)));
    setValue(FakeKind::Quorrel, DISPID_QUORREL_PLAYSTATE, Variant(std::int32_t(2)));
    setValue(FakeKind::Quorrel, DISPID_QUORREL_SPEED, Variant(1.5f));
    ASSERT_EQ(createListenedFrame(), S_OK);
    ASSERT_TRUE(waitForPlayEvents(1));
    // mid(4) skips the four calls of the load itself: two puts of false, call 20 and the speed
    // put.
    EXPECT_EQ(callsOf("player").mid(4),
              (QStringList{QStringLiteral("player.put 4 ") + dateText(day() + clock(10, 0, 0)),
                           QStringLiteral("player.put 5 ") + dateText(day() + clock(11, 0, 0)),
                           QStringLiteral("player.put 6 ") + dateText(day() + clock(10, 30, 0)),
                           QStringLiteral("player.put 13 2"), QStringLiteral("player.put 9 1.5")}));
    EXPECT_TRUE(window().Exchange().State().inStep);
    ASSERT_EQ(playEvents.size(), 1u);
    EXPECT_EQ(playEvents[0].first, DISPID_FRAMEPLAYEVENTS_AUDIOLOADED);
    // The play event gives the location, the day and the path as the client has it, "/Store"
    // rather than a file URL.
    EXPECT_EQ(playEvents[0].second[0].bstrVal(), QStringLiteral("Hall 2"));
    EXPECT_EQ(playEvents[0].second[1].date(), day());
    EXPECT_EQ(playEvents[0].second[2].bstrVal(), QStringLiteral("/Store")); // the client's form
    // The panel's load properties stay as the client's load left them.
    EXPECT_EQ(fakeScript(FakeKind::Player).values[DISPID_PANEL_PLAYONAUDIOLOAD].boolVal(), VARIANT_FALSE);
    EXPECT_EQ(fakeScript(FakeKind::Player).values[DISPID_PANEL_BROWSEIFAUDIONOTFOUND].boolVal(),
              VARIANT_FALSE);
}

// Play state 5 is not passed to the panel.
TEST_F(QuorrelTest, TheRecordersStatesAndAFailedReadReachNoPanel)
{
    setClientContent(QStringLiteral("Hall 2"), day(), QStringLiteral("/Store"));
    setValue(FakeKind::Quorrel, DISPID_QUORREL_PLAYSTATE, Variant(std::int32_t(5)));
    ASSERT_EQ(createListenedFrame(), S_OK);
    ASSERT_TRUE(waitForPlayEvents(1));
    EXPECT_FALSE(callsOf("player").join(u'|').contains(QStringLiteral("put 13")));
    // A read that fails gives the panel nothing.
    frame_fakes::clearFakeCallLog();
    fakeScript(FakeKind::Quorrel).failing[DISPID_QUORREL_SPEED] = E_FAIL;
    // OnAudioLoaded is called directly with "HALL 2" at noon of the same day while the speed read
    // fails, and the player gets no put at all.
    window().Exchange().OnAudioLoaded(QStringLiteral("file:///Store"), QStringLiteral("HALL 2"), day() + 0.5);
    EXPECT_EQ(callsOf("player"), QStringList{});
}

// One case of the panel loading a day other than the client's, and what the client is told after
// call 15.
struct NewContentCase {
    const char* name;
    int panelFailing;   // a panel member whose read fails (0: none)
    int clientFailing;  // a client member that fails (0: none)
    QStringList client; // the client's puts and calls after method 15
    // Whether the exchange counts itself in step afterwards.
    bool inStep;
};

// Each NewContentCase starts in step with the client.
class QuorrelNewContentTest : public QuorrelTest, public ::testing::WithParamInterface<NewContentCase> {};

TEST_P(QuorrelNewContentTest, GivesTheClientThePanelsContentAndValues)
{
    const NewContentCase& c = GetParam();
    bringInStep();
    // The panel holds another day: no range start, an end, a position, playing at 1.2.
    setValue(FakeKind::Player, DISPID_PANEL_RANGESTART, Variant::fromDate(0));
    setValue(FakeKind::Player, DISPID_PANEL_RANGEEND, Variant::fromDate(day(14) + clock(12, 0, 0)));
    setValue(FakeKind::Player, DISPID_PANEL_PLAYTIME, Variant::fromDate(day(14) + clock(11, 0, 0)));
    setValue(FakeKind::Player, DISPID_PANEL_PLAYSTATE, Variant(std::int16_t(1)));
    setValue(FakeKind::Player, DISPID_PANEL_PLAYSPEED, Variant(1.25f));
    if (c.panelFailing) fakeScript(FakeKind::Player).failing[c.panelFailing] = E_FAIL;
    if (c.clientFailing) fakeScript(FakeKind::Quorrel).failing[c.clientFailing] = E_FAIL;
    // The panel reports "Hall 3" of the 14th at a file URL.
    firePlayer(DISPID_PANELEVENTS_AUDIOLOADED,
               {Variant(QStringLiteral("file:///Other/Day")), Variant(QStringLiteral("Hall 3")),
                Variant::fromDate(day(14))});
    const QStringList calls = callsOf("quorrel");
    ASSERT_FALSE(calls.isEmpty());
    EXPECT_EQ(calls[0], QStringLiteral("quorrel.call 15 \"Hall 3\" ") + dateText(day(14)) +
                            QStringLiteral(" \"/Other/Day\""));
    EXPECT_EQ(calls.mid(1), c.client);
    EXPECT_EQ(window().Exchange().State().inStep, c.inStep);
    // A failed load leaves the exchange out of step, records IDS_QUORREL_NO_LOAD with the fake's
    // text, and keeps no location.
    if (c.clientFailing) {
        EXPECT_EQ(window().Exchange().State().lastError, lastErrorText(IDS_QUORREL_NO_LOAD, E_FAIL));
        EXPECT_TRUE(window().Exchange().State().location.isEmpty());
    } else {
        EXPECT_EQ(window().Exchange().State().location, QStringLiteral("Hall 3"));
    }
    // No play event for new content.
    frame->FirePlayTime(1.0);
    ASSERT_TRUE(waitForPlayEvents(1));
    EXPECT_EQ(playEvents.size(), 1u);
}

// PanelValues sends end, position, state and speed as puts 5 to 8. The table's comment covers a
// failing panel read. LoadFails ends right after call 15 and leaves the exchange out of step.
INSTANTIATE_TEST_SUITE_P(
    NewContent, QuorrelNewContentTest,
    ::testing::Values(
        NewContentCase{"PanelValues",
                       0,
                       0,
                       {QStringLiteral("quorrel.put 5 ") + dateText(day(14) + clock(12, 0, 0)),
                        QStringLiteral("quorrel.put 6 ") + dateText(day(14) + clock(11, 0, 0)),
                        QStringLiteral("quorrel.put 7 1"), QStringLiteral("quorrel.put 8 1.25")},
                       true},
        // A read of the panel that fails counts everything as 0: only the play state goes.
        NewContentCase{
            "PanelReadFails", DISPID_PANEL_PLAYSPEED, 0, {QStringLiteral("quorrel.put 7 0")}, true},
        NewContentCase{"LoadFails", 0, DISPID_QUORREL_LOAD, {}, false}),
    [](const ::testing::TestParamInfo<NewContentCase>& info) { return info.param.name; });

// The client orders the 14th. The state loses its step and takes the new date, and the player
// loads with play and browse off, then gets speed 1, with no box.
TEST_F(QuorrelTest, TheClientsLoadOfAnotherDayResetsTheStateAndLoadsWithoutPlayOrBrowse)
{
    bringInStep();
    fakeScript(FakeKind::Player).loadFiresAudioLoaded = false;
    fireClient(
        DISPID_QUORRELEVENTS_LOADCONTENT,
        {Variant(QStringLiteral("Hall 2")), Variant::fromDate(day(14)), Variant(QStringLiteral("/Store"))});
    EXPECT_FALSE(window().Exchange().State().inStep);
    EXPECT_EQ(window().Exchange().State().date, day(14));
    EXPECT_EQ(callsOf("player"),
              (QStringList{QStringLiteral("player.put 12 false"), QStringLiteral("player.put 11 false"),
                           QStringLiteral("player.call 20 \"file:///Store\" \"Hall 2\" ") + dateText(day(14)),
                           QStringLiteral("player.put 9 1")}));
    EXPECT_TRUE(ui.boxes().empty());
}

// "HALL 2" at 06:00 of the same day counts as what the panel shows. The panel is not reloaded; it
// only takes the client's new range end of 12:00, and a play event follows.
TEST_F(QuorrelTest, TheClientsLoadOfWhatThePanelShowsReloadsNothing)
{
    bringInStep();
    setValue(FakeKind::Quorrel, DISPID_QUORREL_RANGEEND, Variant::fromDate(day() + clock(12, 0, 0)));
    fireClient(DISPID_QUORRELEVENTS_LOADCONTENT,
               {Variant(QStringLiteral("HALL 2")), Variant::fromDate(day() + 0.25),
                Variant(QStringLiteral("/Store"))});
    const QStringList calls = callsOf("player");
    EXPECT_FALSE(calls.join(u'|').contains(QStringLiteral("call 20")));
    EXPECT_TRUE(calls.contains(QStringLiteral("player.put 5 ") + dateText(day() + clock(12, 0, 0))));
    EXPECT_TRUE(waitForPlayEvents(1));
}

// A failed panel load ordered by the client shows the fake's text and code only, without a frame
// message before it.
TEST_F(QuorrelTest, AFailedLoadOrderedByTheClientShowsItsBox)
{
    bringInStep();
    fakeScript(FakeKind::Player).failing[DISPID_PANEL_LOADAUDIO] = E_FAIL;
    fireClient(DISPID_QUORRELEVENTS_LOADCONTENT, {Variant(QStringLiteral("Hall 4")), Variant::fromDate(day()),
                                                  Variant(QStringLiteral("/Store"))});
    EXPECT_EQ(boxTexts(), std::vector<QString>{FormatErrorLine(kRefused, E_FAIL)});
}

// "Hall 3" does not match, so the panel is left alone, yet the state is reset. "hall 2" then
// matches the panel's content despite the reset, and gives call 21.
TEST_F(QuorrelTest, TheClientsUnloadUnloadsOnlyWhatThePanelShowsAndAlwaysResets)
{
    bringInStep();
    fireClient(DISPID_QUORRELEVENTS_UNLOADCONTENT,
               {Variant(QStringLiteral("Hall 3")), Variant::fromDate(day()), Variant(QString())});
    EXPECT_EQ(callsOf("player"), QStringList{});
    EXPECT_FALSE(window().Exchange().State().inStep);
    EXPECT_TRUE(window().Exchange().State().location.isEmpty());
    fireClient(DISPID_QUORRELEVENTS_UNLOADCONTENT,
               {Variant(QStringLiteral("hall 2")), Variant::fromDate(day()), Variant(QString())});
    EXPECT_EQ(callsOf("player"), QStringList{QStringLiteral("player.call 21")});
}

// Without a client, lastError records the unreachable message with REGDB_E_CLASSNOTREG. Panel
// events then cause no player puts or calls, while the frame's own play time still arrives once.
TEST_F(QuorrelTest, WithoutAClientNothingIsCalledAndNoPlayEventFires)
{
    fakeScript(FakeKind::Quorrel).registered = false;
    ASSERT_EQ(createListenedFrame(), S_OK);
    EXPECT_EQ(window().Exchange().State().lastError,
              FormatErrorLine(FrameText(IDS_FRAME_QUORREL_UNREACHABLE), REGDB_E_CLASSNOTREG));
    firePlayer(DISPID_PANELEVENTS_AUDIOLOADED, {Variant(QStringLiteral("file:///Store")),
                                                Variant(QStringLiteral("Hall 2")), Variant::fromDate(day())});
    firePlayer(DISPID_PANELEVENTS_PLAYSTARTED);
    firePlayer(DISPID_PANELEVENTS_PLAYTIME, {Variant::fromDate(day() + clock(10, 0, 0))});
    EXPECT_EQ(callsOf("player"), QStringList{});
    frame->FirePlayTime(1.0);
    ASSERT_TRUE(waitForPlayEvents(1));
    EXPECT_EQ(playEvents.size(), 1u);
}
