// The main window's requests against the fake player panel: the request table, a link's calls in order and a
// failing load, shortcut paths, the settings-wizard request, and the path rules of the panels and the client.
#include "frame/tests/frame_test_support.h"

#include "frame/links/hyperlink_request.h"
#include "frame/quorrel/quorrel_state.h"
#include "frame/requests/request_queue.h"
#include "frame/resources/frame_strings.h"
#include "interfaces/outside_controls.h"
#include "interfaces/vyk_panel.h"
#include "platform/com/error_info.h"

#include <QDate>
#include <QDialog>
#include <QDir>
#include <QTemporaryDir>

#include <sys/stat.h>

using frame_fakes::describeValue;
using frame_fakes::fakeCallLog;
using frame_fakes::FakeKind;
using frame_fakes::fakeScript;

namespace {

// Milliseconds in a day (24 × 60 × 60 × 1000); a DATE fraction times this gives the time of day in
// milliseconds.
constexpr double kMsPerDay = 86400000.0;

// A whole-day DATE: the count of days between the two QDates, with no fraction, so adding a
// clock() value gives a time on that day.
DATE day()
{
    return DATE(QDate(1899, 12, 30).daysTo(QDate(2026, 12, 13)));
}

// Turns a time of day into a DATE fraction; the milliseconds are counted in int and then divided
// by the double constant, so 10:00:10 gives 36010000 / 86400000, about 0.41678.
DATE clock(int hour, int minute, int second)
{
    return ((hour * 60 + minute) * 60 + second) * 1000 / kMsPerDay;
}

// Chooses which parts buildLink sets; a default LinkParts gives location, date and range with no
// path.
struct LinkParts {
    bool location = true, date = true;
    QString path;
    bool range = true;
};

// Builds the link text with the real request class, so its check value matches unless a row
// changes the text afterwards.
QString buildLink(const LinkParts& parts)
{
    CHyperlinkRequest link{QByteArray()};
    if (parts.location) link.SetLocation(QStringLiteral("Hall 2"));
    if (parts.date) link.SetDate(day());
    if (!parts.path.isEmpty()) link.SetPath(parts.path);
    // The range puts the position, 10:00:20, between start 10:00:10 and end 10:01:30; linkCalls
    // expects the three values in that order.
    if (parts.range) {
        link.SetStart(clock(10, 0, 10));
        link.SetEnd(clock(10, 1, 30));
        link.SetPosition(clock(10, 0, 20));
    }
    return link.BuildHyperlink();
}

// The player panel's puts and calls of the log.
QStringList playerCalls()
{
    // Keeps the log's order, so a test compares the exact sequence of loads and puts.
    QStringList calls;
    for (const QString& entry : fakeCallLog())
        if (entry.startsWith(QStringLiteral("player.put")) || entry.startsWith(QStringLiteral("player.call")))
            calls.append(entry);
    return calls;
}

// Formats a DATE the way the fake log writes values, so expected entries match logged text
// character for character.
QString dateText(DATE date)
{
    return describeValue(Variant::fromDate(date));
}

} // namespace

// One row of the request table: the text handed to ProcessCommandLine, the result it must return
// and the player calls it must cause.
struct RequestCase {
    // Becomes the gtest case name through the lambda at the end of the instantiation, so each must
    // be unique and hold only letters, digits or underscores.
    const char* name;
    QString text;
    HRESULT result;
    QStringList calls;
    UINT why = 0; // a refusal's text, which names the request after it
};

class FrameRequestTableTest : public FrameTest, public ::testing::WithParamInterface<RequestCase> {};

TEST_P(FrameRequestTableTest, CarriesOutTheRequest)
{
    const RequestCase& c = GetParam();
    // Every row runs with the fake Quorrel marked unregistered.
    fakeScript(FakeKind::Quorrel).registered = false;
    ASSERT_EQ(createFrame(), S_OK);
    // The calls made during creation are cleared, so the comparison sees only what the request
    // caused.
    frame_fakes::clearFakeCallLog();
    bool loaded = false;
    // ProcessCommandLine serves the request before it returns, so the log can be read straight
    // after.
    EXPECT_EQ(window().Requests().ProcessCommandLine(c.text, true, &loaded), c.result);
    EXPECT_EQ(playerCalls(), c.calls);
    // A row that expects player calls expects loaded set; an empty, start-up or refused request
    // leaves it false.
    EXPECT_EQ(loaded, !c.calls.isEmpty());
    // Only refused links are checked for a two-line description: the refusal text named by why,
    // then the request.
    if (c.result == VYK_E_FRAME_LINK_INCOMPLETE) {
        QString description;
        ASSERT_EQ(frame->ErrorDescription(c.result, &description), S_OK);
        const QStringList lines = description.split(u'\n');
        ASSERT_EQ(lines.size(), 2) << description.toStdString();
        EXPECT_EQ(lines[0], FrameText(c.why));
        // The request as given, a huge one by its start.
        EXPECT_TRUE(QString(c.text).replace(QChar(0xA0), u' ').startsWith(lines[1].left(300)));
        // The second line stays at most 301 characters, even for the HugeLink row, which is over
        // 40000.
        EXPECT_LE(lines[1].size(), 301);
    }
}

namespace {

// Prefix of the load call; the LinkWithoutRange row builds its single expected entry from it
// directly.
const QString kLoad = QStringLiteral("player.call 20 ");
// Expected calls for a served link: one load with the quoted panel path, the quoted location and
// the date, then puts for start, end and position, in that order.
QStringList linkCalls(const QString& panelPath)
{
    return {kLoad + u'"' + panelPath + QStringLiteral("\" \"Hall 2\" ") + dateText(day()),
            QStringLiteral("player.put 4 ") + dateText(clock(10, 0, 10)),
            QStringLiteral("player.put 5 ") + dateText(clock(10, 1, 30)),
            QStringLiteral("player.put 6 ") + dateText(clock(10, 0, 20))};
}

// A valid link whose location is changed after it was built, so its check value no longer matches;
// its row expects IDS_LINK_CHECK_VALUE_DIFFERS.
QString tampered()
{
    QString text = buildLink({});
    text.replace(QStringLiteral("Hall 2"), QStringLiteral("Hall 3"));
    return text;
}

} // namespace

// Each row goes through ProcessCommandLine with loading allowed; only the rows from
// LinkWithoutPath on are served and expect player calls, and the lambda names each case by its
// name field.
INSTANTIATE_TEST_SUITE_P(
    Requests, FrameRequestTableTest,
    ::testing::Values(
        RequestCase{"Empty", QString(), S_OK, {}},
        RequestCase{"ComStart", QStringLiteral("-Embedding"), S_OK, {}},
        RequestCase{"WizardWithoutRecorder", QStringLiteral("?runwizard"), S_OK, {}},
        RequestCase{"WizardAndComStart", QStringLiteral("?RunWizard -embedding"), S_OK, {}},
        RequestCase{
            "DashWord", QStringLiteral("-foo"), VYK_E_FRAME_LINK_INCOMPLETE, {}, IDS_FRAME_LINK_INCOMPLETE},
        RequestCase{
            "TamperedLink", tampered(), VYK_E_FRAME_LINK_INCOMPLETE, {}, IDS_LINK_CHECK_VALUE_DIFFERS},
        RequestCase{"LinkWithoutDate",
                    buildLink({true, false, {}, true}),
                    VYK_E_FRAME_LINK_INCOMPLETE,
                    {},
                    IDS_LINK_NO_DATE},
        RequestCase{"LinkWithoutLocation",
                    buildLink({false, true, {}, true}),
                    VYK_E_FRAME_LINK_INCOMPLETE,
                    {},
                    IDS_LINK_NO_LOCATION},
        RequestCase{"TruncatedLink",
                    buildLink({}).left(40),
                    VYK_E_FRAME_LINK_INCOMPLETE,
                    {},
                    IDS_LINK_NO_CHECK_VALUE},
        RequestCase{"HugeLink",
                    buildLink({}) + QString(40000, u'x'),
                    VYK_E_FRAME_LINK_INCOMPLETE,
                    {},
                    IDS_LINK_TOO_LONG},
        // A link is a link or nothing: never a file's path, never a switch.
        RequestCase{"LinkNamingAFile",
                    QStringLiteral("vyk:///srv/x.vyk"),
                    VYK_E_FRAME_LINK_INCOMPLETE,
                    {},
                    IDS_LINK_NO_CHECK_VALUE},
        RequestCase{"LinkNamingASwitch",
                    QStringLiteral("VYK://x/UnregServer"),
                    VYK_E_FRAME_LINK_INCOMPLETE,
                    {},
                    IDS_LINK_NO_CHECK_VALUE},
        // Words after the scheme and nothing a link holds.
        RequestCase{"Garbage",
                    QStringLiteral("vyk://garbage"),
                    VYK_E_FRAME_LINK_INCOMPLETE,
                    {},
                    IDS_LINK_NO_CHECK_VALUE},
        RequestCase{"LinkWithoutPath", buildLink({}), S_OK, linkCalls(QString())},
        // The path keeps its case and gets the scheme; one with a scheme goes as it is.
        RequestCase{"LinkWithFolder", buildLink({true, true, QStringLiteral("/Store/Day One"), true}), S_OK,
                    linkCalls(QStringLiteral("file:///Store/Day One"))},
        RequestCase{"LinkWithFtpPath", buildLink({true, true, QStringLiteral("ftp://Ann:Pw@Host/Day"), true}),
                    S_OK, linkCalls(QStringLiteral("ftp://Ann:Pw@Host/Day"))},
        RequestCase{"LinkWithNoBreakSpaces",
                    QString(buildLink({})).replace(QStringLiteral("Hall 2"), QStringLiteral("Hall\u00a02")),
                    S_OK, linkCalls(QString())},
        RequestCase{"LinkWithoutRange",
                    buildLink({true, true, {}, false}),
                    S_OK,
                    {kLoad + QStringLiteral("\"\" \"Hall 2\" ") + dateText(day())}}),
    [](const ::testing::TestParamInfo<RequestCase>& info) { return info.param.name; });

// A request is served from the event loop, after its call has returned; one that arrives while another is
// served (the panel's search window pumps the events, and a second start's request comes in there) waits
// and is served after it, in order; so does one that comes while the window's own dialog is open. Served
// inside, it emptied the first request's search.
TEST_F(FrameTest, RequestsArrivingWhileOneIsServedWaitTheirTurnInOrder)
{
    fakeScript(FakeKind::Quorrel).registered = false;
    ASSERT_EQ(createFrame(), S_OK);
    // Requests go through the COM command-line property here, as a second start sends them, and
    // are queued rather than served at once.
    ComPtr<IVYKCommandLine> commands;
    ASSERT_EQ(frame->QueryInterface(IVYKCommandLine::iid, commands.putVoid()), S_OK);
    // Each link carries a different folder, so the order of the logged loads shows the order of
    // serving.
    const auto link = [](const char* folder) {
        return buildLink({true, true, QString::fromLatin1(folder), true});
    };
    const auto calls = [](const char* folder) {
        return linkCalls(QStringLiteral("file://") + QString::fromLatin1(folder));
    };
    // std::exchange returns the old value, so the hook sends B and C only during A's load and does
    // nothing while B or C load.
    bool nested = false;
    fakeScript(FakeKind::Player).duringLoadAudio = [&] {
        if (std::exchange(nested, true)) return;
        EXPECT_EQ(commands->put_CommandLine(link("/B")), S_OK);
        EXPECT_EQ(commands->put_CommandLine(link("/C")), S_OK);
    };
    frame_fakes::clearFakeCallLog();
    // Accepted with S_OK, yet nothing reaches the player until the event loop runs.
    EXPECT_EQ(commands->put_CommandLine(link("/A")), S_OK);
    EXPECT_TRUE(playerCalls().isEmpty());
    // Waits until the queue is empty and the hook has fired; the expected log has A's calls
    // complete before B's, and B's before C's.
    ASSERT_TRUE(processEventsUntil([&] { return window().Requests().Queue().Waiting() == 0 && nested; }));
    EXPECT_EQ(playerCalls(), calls("/A") + calls("/B") + calls("/C"));

    // A modal dialog of the window itself; a request arriving while it is open stays queued.
    QDialog dialog(&window());
    dialog.setModal(true);
    dialog.show();
    frame_fakes::clearFakeCallLog();
    EXPECT_EQ(commands->put_CommandLine(link("/D")), S_OK);
    EXPECT_TRUE(playerCalls().isEmpty());
    // Hiding the dialog lets the queued request run on the next pass of the event loop.
    dialog.hide();
    ASSERT_TRUE(processEventsUntil([&] { return window().Requests().Queue().Waiting() == 0; }));
    EXPECT_EQ(playerCalls(), calls("/D"));
}

TEST_F(FrameTest, AFailedLoadEndsTheLinkAndTakesThePanelsRecord)
{
    fakeScript(FakeKind::Quorrel).registered = false;
    // The fake player's load returns this code, which the test expects back unchanged as the
    // request's result.
    fakeScript(FakeKind::Player).failing[DISPID_PANEL_LOADAUDIO] = HRESULT(0x80070002);
    ASSERT_EQ(createFrame(), S_OK);
    frame_fakes::clearFakeCallLog();
    bool loaded = false;
    EXPECT_EQ(window().Requests().ProcessCommandLine(buildLink({}), true, &loaded), HRESULT(0x80070002));
    // loaded is set because the load was attempted, even though it failed.
    EXPECT_TRUE(loaded);
    // Only the load is logged: start, end and position are not put after a failed load.
    EXPECT_EQ(playerCalls().size(), 1);
    ComPtr<IErrorInfo> info;
    // The thread's error info holds the fake panel's own description, not a frame text.
    ASSERT_EQ(GetErrorInfo(0, info.put()), S_OK);
    QString description;
    info->GetDescription(&description);
    EXPECT_EQ(description, QString::fromLatin1(frame_fakes::kFakeFailureText));
}

TEST_F(FrameTest, AValidLinkWhileTheRecorderIsShownSwitchesToThePlayerAfterLoading)
{
    // With Products 3 the frame starts with panel 1 shown; a served link must leave panel 0
    // visible.
    setMachineValue("Products", 3);
    fakeScript(FakeKind::Quorrel).registered = false;
    ASSERT_EQ(createFrame(), S_OK);
    ASSERT_EQ(window().VisiblePanel(), 1);
    EXPECT_EQ(window().Requests().ProcessCommandLine(buildLink({}), true, nullptr), S_OK);
    EXPECT_EQ(window().VisiblePanel(), 0);
}

TEST_F(FrameTest, AStartWithALinkLoadsItWithoutABox)
{
    fakeScript(FakeKind::Quorrel).registered = false;
    // The link is the start-up request given to createFrame; no message box appears and the player
    // gets the same calls as for a link served later.
    ASSERT_EQ(createFrame(buildLink({})), S_OK);
    EXPECT_TRUE(ui.boxes().empty());
    EXPECT_EQ(playerCalls(), linkCalls(QString()));
}

// The window is on screen before the start-up request opens its day; the program counts as running after.
TEST_F(FrameTest, AStartWithALinkShowsTheWindowBeforeItLoadsTheDay)
{
    fakeScript(FakeKind::Quorrel).registered = false;
    // makeFrame returns before the start-up request is served: the window is already visible, the
    // player calls are not all made and startUpServed is still 0.
    ASSERT_EQ(makeFrame(buildLink({})), S_OK);
    EXPECT_TRUE(window().isVisible());
    EXPECT_NE(playerCalls(), linkCalls(QString()));
    EXPECT_EQ(module.startUpServed, 0);
    // Serving the request from the event loop counts the start-up once, with the same calls and
    // still no box.
    ASSERT_TRUE(processEventsUntil([&] { return module.startUpServed == 1; }));
    EXPECT_TRUE(ui.boxes().empty());
    EXPECT_EQ(playerCalls(), linkCalls(QString()));
}

TEST_F(FrameTest, ShortcutPathsAreOpenedOrRefusedByTheirName)
{
    fakeScript(FakeKind::Quorrel).registered = false;
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // A folder named like a shortcut, holding a real one, so the final name's extension is what
    // decides.
    QDir(folder.path()).mkpath(QStringLiteral("old.vyk"));
    // The extension is matched in any case: A.VYK opens and a.vyk.txt does not.
    for (const char* name : {"my day.vyk", "A.VYK", "old.vyk/b.vyk", "a.vyk.txt"}) {
        QFile file(folder.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[VYK]\n"); // a settings file: an empty one is no shortcut
    }
    // A pipe named as a shortcut blocked the UI thread in its opening.
    ASSERT_EQ(::mkfifo(QFile::encodeName(folder.filePath(QStringLiteral("pipe.vyk"))).constData(), 0600), 0);
    ASSERT_EQ(createFrame(), S_OK);
    // Each case gives the request text, the result expected and whether player.Load appears in the
    // log.
    const struct {
        QString request;
        HRESULT result;
        bool loads;
    } cases[] = {
        {u'"' + folder.filePath(QStringLiteral("my day.vyk")) + u'"', S_OK, true},
        {folder.filePath(QStringLiteral("A.VYK")), S_OK, true},
        {folder.filePath(QStringLiteral("old.vyk/b.vyk")), S_OK, true},
        {folder.filePath(QStringLiteral("a.vyk.txt")), VYK_E_FRAME_NOT_VYK_FILE, false},
        {folder.filePath(QStringLiteral("missing.vyk")), VYK_E_FRAME_FILE_NOT_FOUND, false},
        {QStringLiteral("-x.vyk"), VYK_E_FRAME_LINK_INCOMPLETE, false},
        {folder.filePath(QStringLiteral("pipe.vyk")), VYK_E_FRAME_NOT_VYK_FILE, false},
        {QStringLiteral("vyk://") + folder.filePath(QStringLiteral("A.VYK")), VYK_E_FRAME_LINK_INCOMPLETE,
         false},
    };
    for (const auto& c : cases) {
        frame_fakes::clearFakeCallLog();
        EXPECT_EQ(window().Requests().ProcessCommandLine(c.request, true, nullptr), c.result)
            << c.request.toStdString();
        // Only opened shortcuts reach the player's Load.
        EXPECT_EQ(fakeCallLog().contains(QStringLiteral("player.Load")), c.loads) << c.request.toStdString();
    }
}

TEST_F(FrameTest, TheWizardRequestWritesTheRecordersFlagOnlyWithTheRecorderProduct)
{
    // Products 3 includes the recorder product for the first half of the test.
    setMachineValue("Products", 3);
    fakeScript(FakeKind::Quorrel).registered = false;
    // At the start: written, nothing shown.
    ASSERT_EQ(createFrame(QStringLiteral("?runwizard")), S_OK);
    EXPECT_TRUE(ui.boxes().empty());
    // The key the wizard request writes at start-up; its WizardSuccessful value is set to 0.
    const QString wizardKey = QStringLiteral("Software\\VYK\\VYK Velm\\2.0\\RecorderPanel\\Recorder");
    platform::RegistryKey key;
    ASSERT_EQ(key.open(HKEY_LOCAL_MACHINE, wizardKey), ERROR_SUCCESS);
    EXPECT_EQ(key.dwordValue(QStringLiteral("WizardSuccessful")), std::optional<DWORD>(0));
    // By a second start: the code with its message, for the second start to show.
    EXPECT_EQ(frame->put_CommandLine(QStringLiteral("?RunWizard")), VYK_E_FRAME_WIZARD_NEXT_START);
    QString description;
    // The description is the frame's own next-start text, for the second start to show.
    ASSERT_EQ(frame->ErrorDescription(VYK_E_FRAME_WIZARD_NEXT_START, &description), S_OK);
    EXPECT_EQ(description, FrameText(IDS_FRAME_WIZARD_NEXT_START));
    // Without the recorder product nothing is written.
    destroyFrame();
    // The handle opened above is closed and the tree deleted, so the last check sees only what the
    // second frame writes.
    key.close();
    ASSERT_EQ(platform::RegistryKey(HKEY_LOCAL_MACHINE).deleteTree(wizardKey), ERROR_SUCCESS);
    // Products 1 leaves out the recorder: the request still returns S_OK but the key is not
    // created.
    setMachineValue("Products", 1);
    ASSERT_EQ(createFrame(), S_OK);
    EXPECT_EQ(frame->put_CommandLine(QStringLiteral("?runwizard")), S_OK);
    EXPECT_NE(key.open(HKEY_LOCAL_MACHINE, wizardKey), ERROR_SUCCESS);
}

TEST(FramePathRules, PathsKeepTheirCase)
{
    const struct {
        const char* path;
        const char* panel;
        const char* client;
    } cases[] = {
        {"", "", ""},
        {"  /Store/Day  ", "file:///Store/Day", "/Store/Day"},
        {"FILE:///Store/Day", "FILE:///Store/Day", "/Store/Day"},
        {"ftp://Ann:Pw@Host/Day", "ftp://Ann:Pw@Host/Day", "ftp://Ann:Pw@Host/Day"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ToPanelPath(QString::fromUtf8(c.path)), QString::fromUtf8(c.panel)) << c.path;
        EXPECT_EQ(ToQuorrelPath(QString::fromUtf8(c.path)), QString::fromUtf8(c.client)) << c.path;
    }
}

TEST(FramePathRules, SameOrNextSecondAndTimesWithinAMillisecond)
{
    // base is 10:00:58 on the test day; second is one second as a DATE fraction, 1000 / 86400000.
    const DATE base = day() + clock(10, 0, 58);
    const DATE second = 1000 / kMsPerDay;
    // A later time in the same or the next second counts; two seconds later or any earlier time
    // does not.
    EXPECT_TRUE(IsSameOrNextSecond(base, base + 0.4 * second));
    EXPECT_TRUE(IsSameOrNextSecond(base, base + second));
    EXPECT_FALSE(IsSameOrNextSecond(base, base + 2 * second));
    EXPECT_FALSE(IsSameOrNextSecond(base, base - second));
    // A time one second later is still refused when the minute rolls over between the two.
    EXPECT_FALSE(IsSameOrNextSecond(base + second, base + 2 * second)); // 10:00:59 to 10:01:00
    // SameTimeOfDay allows less than a millisecond and ignores the day: 0.9 ms later and a whole
    // day earlier pass, 2.5 ms does not.
    EXPECT_TRUE(SameTimeOfDay(base, base + 0.9 / kMsPerDay));
    EXPECT_TRUE(SameTimeOfDay(base, base - 1 + 0.5 / kMsPerDay)); // another day, same time
    EXPECT_FALSE(SameTimeOfDay(base, base + 2.5 / kMsPerDay));
}

TEST_F(FrameTest, TheFramesLinkToThePlayerPanelLoadsWhatItShows)
{
    // The fake panel's property values; each is set after createFrame and read when get_Hyperlink
    // runs.
    auto& player = fakeScript(FakeKind::Player).values;
    ASSERT_EQ(createFrame(), S_OK);
    player[DISPID_PANEL_LOCATION] = Variant(QStringLiteral("Hall 2"));
    player[DISPID_PANEL_PATH] = Variant(QStringLiteral("file:///Store"));
    player[DISPID_PANEL_DATE] = Variant::fromDate(day());
    player[DISPID_PANEL_RANGESTART] = Variant::fromDate(day() + clock(10, 0, 10));
    player[DISPID_PANEL_RANGEEND] = Variant::fromDate(day() + clock(10, 1, 30));
    player[DISPID_PANEL_PLAYTIME] = Variant::fromDate(day() + clock(10, 0, 20));
    QString text;
    // Builds the frame's link from the visible panel; ReadLinkRequest parses it back so each part
    // can be checked.
    ASSERT_EQ(frame->get_Hyperlink(PanelVisible, &text), S_OK);
    CHyperlinkRequest link;
    ASSERT_EQ(ReadLinkRequest(text, link), S_OK) << text.toStdString();
    QString location, path;
    DATE date = 0, start = 0;
    EXPECT_TRUE(link.GetLocation(&location));
    EXPECT_EQ(location, QStringLiteral("Hall 2"));
    EXPECT_TRUE(link.GetDate(&date));
    EXPECT_EQ(date, day());
    EXPECT_TRUE(link.GetStart(&start));
    // The panel's start held the day plus 10:00:10, yet the link's start matches clock(10, 0, 10)
    // alone within 1 ms, so only the time of day is carried.
    EXPECT_NEAR(start * kMsPerDay, clock(10, 0, 10) * kMsPerDay, 1.0);
    EXPECT_FALSE(link.GetPath(&path)); // a link the frame builds carries no path

    // A failing panel read gives its code, recorded.
    fakeScript(FakeKind::Player).failing[DISPID_PANEL_PLAYTIME] = E_FAIL;
    // One failing play-time read fails the whole link with that code, and its description is the
    // fake's failure text.
    EXPECT_EQ(frame->get_Hyperlink(PanelPlayer, &text), E_FAIL);
    QString description;
    ASSERT_EQ(frame->ErrorDescription(E_FAIL, &description), S_OK);
    EXPECT_EQ(description, QString::fromLatin1(frame_fakes::kFakeFailureText));
}
