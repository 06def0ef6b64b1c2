// The main window with fake controls: what the products build, the boxes of a failed creation, closing and
// its veto, commands and keys, hot keys, the end of the session, power and the teardown.
#include "frame/tests/frame_test_support.h"

#include "frame/parts/help_starting.h"
#include "frame/resources/frame_strings.h"
#include "interfaces/outside_controls.h"
#include "testing/manual_scheduler.h"

#include <QAbstractButton>
#include <QTest>

using frame_fakes::fakeCallLog;
using frame_fakes::FakeKind;
using frame_fakes::fakeScript;

namespace {

// The message that a failed creation shows, before the frame appends the failing code in
// parentheses. The missing-recorder case builds its expected box as kReinstall followed by "
// (0x80040154)".
const QString kReinstall =
    QStringLiteral("A program file is missing or the registry is corrupt.  Re-install the VYK program.");

// Collects the fake call log's entries that begin with prefix, in log order, so a test can count
// or compare one member's calls. An empty prefix matches every entry, which the stereo-mode check
// relies on before it narrows the list with filter.
QStringList entriesStartingWith(const QString& prefix)
{
    QStringList found;
    for (const QString& entry : fakeCallLog())
        if (entry.startsWith(prefix)) found.append(entry);
    return found;
}

} // namespace

// One row of the products table. Products and PanelVisible go into the registry before the frame
// is made. If box is set, the row expects a failed creation; otherwise it expects the title, the
// recorder flag and the shown panel.
struct ProductsCase {
    const char* name;
    DWORD products;
    int panelVisible; // -1: not set
    // When this is set, title, recorder and shown are not checked; the failing rows fill them with
    // null, false and -1.
    const char* box;  // the one box, or null
    const char* title;
    bool recorder;
    // The VisiblePanel expected after a successful creation, where 0 is the player panel and 1 is
    // the recorder panel.
    short shown;
};

// Runs the same body once for each ProductsCase below; each row gets a fresh FrameTest.
class FrameProductsTest : public FrameTest, public ::testing::WithParamInterface<ProductsCase> {};

TEST_P(FrameProductsTest, BuildsThePanelsTheProductsName)
{
    const ProductsCase& c = GetParam();
    setMachineValue("Products", c.products);
    if (c.panelVisible >= 0)
        setValue(HKEY_CURRENT_USER, QStringLiteral("MainFrame"), "PanelVisible", DWORD(c.panelVisible));
    // Called without a command line, so only the registry values decide which panels are built.
    const HRESULT hr = createFrame();
    if (c.box) {
        EXPECT_EQ(hr, E_FAIL);
        EXPECT_EQ(boxTexts(), std::vector<QString>{QString::fromUtf8(c.box)});
        // A failed creation must leave the module with no locks, so a refused start holds nothing.
        EXPECT_EQ(module.locks, 0u);
        return;
    }
    ASSERT_EQ(hr, S_OK);
    EXPECT_TRUE(ui.boxes().empty());
    EXPECT_EQ(window().windowTitle(), QString::fromUtf8(c.title));
    // The recorder control, the switch button and the button's visibility all follow the same
    // flag. The switch only appears when a second panel exists.
    EXPECT_EQ(window().RecorderPanelControl() != nullptr, c.recorder);
    EXPECT_EQ(window().HasSwitchButton(), c.recorder);
    EXPECT_EQ(window().item(IDC_SWITCH_PANELS)->isVisible(), c.recorder);
    // In the table, Products 1 shows panel 0 even though PanelVisible is 1, because there is no
    // recorder. Products 2 shows 1 with PanelVisible unset. Products 3 with PanelVisible 0 shows
    // the player.
    EXPECT_EQ(window().VisiblePanel(), c.shown);
    EXPECT_TRUE(window().isVisible());
    // The frame draws its own border, so the window must carry no system frame.
    EXPECT_TRUE(window().windowFlags() & Qt::FramelessWindowHint);
}

// Products 0 and 4 both fail with the reinstall box but with different codes, ending in a001 and
// a002. Only values 1 to 3 build panels, and only 2 and 3 build a recorder. The row name becomes
// the test name.
INSTANTIATE_TEST_SUITE_P(
    Products, FrameProductsTest,
    ::testing::Values(
        ProductsCase{
            "None", 0, -1,
            "A program file is missing or the registry is corrupt.  Re-install the VYK program. (0xe001a001)",
            nullptr, false, -1},
        ProductsCase{"PlayerOnly", 1, 1, nullptr, "VYK Ostrel", false, 0},
        ProductsCase{"RecorderShowsFirst", 2, -1, nullptr, "VYK Kerrowan", true, 1},
        ProductsCase{"BothWithPlayerWanted", 3, 0, nullptr, "VYK Kerrowan", true, 0},
        ProductsCase{
            "NoPanelProduct", 4, -1,
            "A program file is missing or the registry is corrupt.  Re-install the VYK program. (0xe001a002)",
            nullptr, false, -1}),
    [](const auto& info) { return std::string(info.param.name); });

// With both products set but the recorder not registered, creation fails as a whole. The box
// carries the class-not-registered code.
TEST_F(FrameTest, AMissingRecorderPanelFailsWithItsBox)
{
    setMachineValue("Products", 3);
    fakeScript(FakeKind::Recorder).registered = false;
    EXPECT_EQ(createFrame(), E_FAIL);
    EXPECT_EQ(boxTexts(), std::vector<QString>{kReinstall + QStringLiteral(" (0x80040154)")});
}

// A missing Quorrel client does not stop the frame. No box appears; the failure only shows in the
// exchange's lastError, with the same class-not-registered code.
TEST_F(FrameTest, AMissingQuorrelClientLeavesOnlyItsLastError)
{
    fakeScript(FakeKind::Quorrel).registered = false;
    ASSERT_EQ(createFrame(), S_OK);
    EXPECT_TRUE(ui.boxes().empty());
    EXPECT_FALSE(window().HasQuorrelClient());
    EXPECT_EQ(window().Exchange().State().lastError,
              QStringLiteral("Unable to connect to VYK Quorrel. (0x80040154)"));
}

// The client is kept even though events cannot be connected. Only the prefix of lastError is
// compared, because this test does not fix the code that follows "0x".
TEST_F(FrameTest, AQuorrelClientWithoutEventsKeepsThatAsItsLastError)
{
    fakeScript(FakeKind::Quorrel).advisable = false;
    ASSERT_EQ(createFrame(), S_OK);
    EXPECT_TRUE(window().HasQuorrelClient());
    EXPECT_TRUE(window().Exchange().State().lastError.startsWith(
        QStringLiteral("Unable to receive VYK Quorrel notifications. (0x")));
}

// The panel's own description comes first in the box, then its code: E_ACCESSDENIED, set on line
// one, appears as 0x80070005.
TEST_F(FrameTest, APanelThatCannotReadItsSettingsShowsItsDescriptionAndCode)
{
    fakeScript(FakeKind::Player).load = E_ACCESSDENIED;
    fakeScript(FakeKind::Player).loadDescription = QStringLiteral("The panel's settings are locked.");
    EXPECT_EQ(createFrame(), E_FAIL);
    EXPECT_EQ(boxTexts(),
              std::vector<QString>{QStringLiteral("The panel's settings are locked. (0x80070005)")});
}

// "-EMBEDDING" is accepted quietly. An unknown switch still gives a working frame, but its box
// quotes the argument on a second line with code 0xe001a005. The frame is destroyed in between, so
// the second creation starts from nothing.
TEST_F(FrameTest, TheStartRequestIsProcessedAndItsFailureShown)
{
    ASSERT_EQ(createFrame(QStringLiteral("-EMBEDDING")), S_OK);
    EXPECT_TRUE(ui.boxes().empty());
    destroyFrame();
    ASSERT_EQ(createFrame(QStringLiteral("-zzz")), S_OK);
    EXPECT_EQ(boxTexts(), std::vector<QString>{QStringLiteral(
                              "Hyperlink does not contain required parameters.\n-zzz (0xe001a005)")});
}

// ---- closing

TEST_F(FrameTest, ARefusingRecorderKeepsTheWindowAndAsksNoFurther)
{
    // The recorder's S_FALSE answer to QueryShutdown is the veto.
    setMachineValue("Products", 3);
    fakeScript(FakeKind::Recorder).queryShutdown = S_FALSE;
    ASSERT_EQ(createFrame(), S_OK);
    // The log is cleared so that only what the close does is left to compare.
    frame_fakes::clearFakeCallLog();
    window().CloseFrame();
    EXPECT_TRUE(window().isVisible());
    // After the veto the frame stays in the running object table and the window stays open.
    EXPECT_TRUE(frame->IsInRunningObjectTable());
    // A single entry means that after the refusal nothing was saved and the player was never
    // asked.
    EXPECT_EQ(fakeCallLog(), QStringList{QStringLiteral("recorder.QueryShutdown")});
}

TEST_F(FrameTest, EveryWayOfClosingSavesHidesAndLeavesTheRunningObjectTable)
{
    // With no query member, the player cannot veto, so each of the three ways really closes.
    fakeScript(FakeKind::Player).hasQueryShutdown = false; // counts as agreeing
    // The three routes: clicking the close button, QWidget::close as the window manager would, and
    // the Alt+F4 key sent to the window.
    const std::vector<std::pair<const char*, std::function<void(CVykFrameDlg&)>>> ways = {
        {"button", [](CVykFrameDlg& w) { qobject_cast<QAbstractButton*>(w.item(IDC_CLOSE))->click(); }},
        {"window manager", [](CVykFrameDlg& w) { w.close(); }},
        {"Alt+F4", [](CVykFrameDlg& w) { QTest::keyClick(&w, Qt::Key_F4, Qt::AltModifier); }},
    };
    // Each way creates its own frame and destroys it at the end, so every route starts from the
    // same state and lock count.
    for (const auto& [name, close] : ways) {
        ASSERT_EQ(createFrame(), S_OK) << name;
        EXPECT_EQ(module.locks, 2u) << name; // the running object table's and the Quorrel client's
        frame_fakes::clearFakeCallLog();
        close(window());
        EXPECT_FALSE(window().isVisible()) << name;
        EXPECT_FALSE(frame->IsInRunningObjectTable()) << name;
        // Closing alone, before destroyFrame, already gives up both locks counted at creation.
        EXPECT_EQ(module.locks, 0u) << name;
        // A close saves through the player twice; the test counts entries and does not tell the
        // two apart.
        EXPECT_EQ(entriesStartingWith(QStringLiteral("player.Save")).size(), 2) << name;
        // Invoke 17 on the client happens exactly once, at the close.
        EXPECT_EQ(entriesStartingWith(QStringLiteral("quorrel.Invoke 17")).size(), 1) << name;
        destroyFrame();
        // The client let go at close is not let go again.
        EXPECT_EQ(entriesStartingWith(QStringLiteral("quorrel.Invoke 17")).size(), 1) << name;
    }
}

// Help names the frame's help file; when no viewer starts, or it says later that it could not show the page
// (no web browser), the user is told so.
TEST_F(FrameTest, HelpThatCannotStartSaysSoAtOnceOrWhenTheViewerGivesUp)
{
    using Viewer = RecordingUiServices::HelpViewer;
    // How the help viewer behaves in a case, and whether its box comes at the click or only when
    // failHelpViewers delivers the viewer's verdict.
    struct Case {
        const char* name;
        Viewer viewer;
        bool boxAtOnce;
        bool boxLater;
    };
    // These run in order on one frame.
    const Case cases[] = {
        {"shows", Viewer::Shows, false, false},
        {"does not start", Viewer::DoesNotStart, true, false},
        {"fails later", Viewer::FailsLater, false, true},
    };
    // One frame serves all cases, so each case measures the box count from its own baseline.
    ASSERT_EQ(createFrame(), S_OK);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui.setHelpViewer(c.viewer);
        const size_t boxes = ui.boxes().size();
        // The Help button is held down while help is on its way: the viewer of the case before came up.
        QEvent viewerShown(QEvent::WindowDeactivate);
        QCoreApplication::sendEvent(&window(), &viewerShown);
        // Each click must record a help call naming the frame's help file with context 0.
        qobject_cast<QAbstractButton*>(window().item(IDC_HELP))->click();
        ASSERT_FALSE(ui.helpCalls().empty());
        EXPECT_TRUE(ui.helpCalls().back().helpFile.endsWith(QStringLiteral("Playback.hlp")));
        EXPECT_EQ(ui.helpCalls().back().contextId, 0u);
        // Right after the click, only a viewer that does not start has added a box.
        EXPECT_EQ(ui.boxes().size(), boxes + (c.boxAtOnce ? 1 : 0));
        // failHelpViewers returns how many pending viewers it failed; only the "fails later" case
        // has one, and its box comes then.
        EXPECT_EQ(ui.failHelpViewers(), c.boxLater ? 1 : 0);
        // This is an assert, because the text checks below index the last box.
        ASSERT_EQ(ui.boxes().size(), boxes + (c.boxAtOnce || c.boxLater ? 1 : 0));
        // The "shows" case has no box to inspect.
        if (ui.boxes().size() == boxes) continue;
        EXPECT_EQ(ui.boxes().back().text, QStringLiteral("Unable to start help."));
        EXPECT_EQ(ui.boxes().back().caption, QStringLiteral("VYK Velm"));
        // The box is owned by the frame window and carries the frame's caption, not the help
        // file's.
        EXPECT_EQ(ui.boxes().back().owner, &window());
    }
}

// Mended: a viewer that finds no browser says so seconds later, and meanwhile nothing showed that help was
// on its way. From the press the Help button is held down (drawn as pressed) and the window shows the busy
// cursor, until the viewer gives its verdict (a failure brings the box), its window takes the activation, or
// the sign's time passes.
TEST_F(FrameTest, WhileHelpIsOnItsWayTheHelpButtonIsHeldDownAndTheCursorBusy)
{
    // With a manual scheduler, time only moves on clock.advance, so the sign's timeout is reached
    // exactly when the test chooses.
    ManualScheduler clock;
    ScopedScheduler scopedClock{clock};
    using Viewer = RecordingUiServices::HelpViewer;
    // settle is the event that should end the sign in each case; box says whether that ending also
    // brings "Unable to start help."
    struct Case {
        const char* name;
        Viewer viewer;
        std::function<void()> settle;
        bool box;
    };
    // The four endings are a failure verdict, a deactivation as the viewer's window takes focus,
    // the timeout (1 ms on top of the kHelpStartingMs - 1 already spent), and a viewer that
    // reports the page shown.
    const Case cases[] = {
        {"the viewer fails", Viewer::FailsLater, [&] { EXPECT_EQ(ui.failHelpViewers(), 1); }, true},
        {"the viewer's window takes the activation", Viewer::Shows,
         [&] {
             QEvent deactivate(QEvent::WindowDeactivate);
             // Sending WindowDeactivate to the frame stands in for the viewer's window becoming
             // active.
             QCoreApplication::sendEvent(&window(), &deactivate);
         },
         false},
        {"nothing happens", Viewer::Shows, [&] { clock.advance(1); }, false},
        {"the viewer has the page", Viewer::Shows, [&] { EXPECT_GE(ui.showHelpViewers(), 1); }, false},
    };
    ASSERT_EQ(createFrame(), S_OK);
    // The window is shown so the button can be grabbed as drawn and the cursor shape is the one in
    // use.
    window().show();
    auto* help = qobject_cast<QAbstractButton*>(window().item(IDC_HELP));
    ASSERT_NE(help, nullptr);
    // The button as drawn before any press. Later images are compared against it pixel for pixel
    // to tell held-down from raised.
    const QImage raised = help->grab().toImage();
    const Qt::CursorShape cursor = window().cursor().shape();
    // The starting cursor must not already be busy, or the busy checks below would prove nothing.
    ASSERT_NE(cursor, Qt::BusyCursor);
    // Every case must end with the button enabled again, so the next case's click starts from the
    // raised state.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui.setHelpViewer(c.viewer);
        const size_t boxes = ui.boxes().size();
        help->click();
        // While help is on its way, the button is disabled as well as drawn pressed, so a second
        // press cannot start another viewer.
        EXPECT_FALSE(help->isEnabled());
        EXPECT_NE(help->grab().toImage(), raised) << "the button is not drawn held down";
        EXPECT_EQ(window().cursor().shape(), Qt::BusyCursor);
        // Up to one millisecond before kHelpStartingMs the sign must still be present in every
        // case.
        clock.advance(HelpStarting::kHelpStartingMs - 1);
        EXPECT_FALSE(help->isEnabled()) << "the sign went before its time";
        c.settle();
        EXPECT_TRUE(help->isEnabled());
        EXPECT_EQ(help->grab().toImage(), raised);
        EXPECT_EQ(window().cursor().shape(), cursor) << "the busy cursor stays";
        // Only the failing viewer adds a box; the other endings end the sign silently.
        EXPECT_EQ(ui.boxes().size(), boxes + (c.box ? 1 : 0));
    }
}

// Mended: under load the viewer said it found no browser 5.1-6.4 s after the press, when the sign had gone at
// 5 s: for a second nothing showed before "Unable to start help.". The sign lasts until the viewer's verdict,
// which comes at the latest kHelpVerdictMs after the press, and the box follows it at once.
TEST_F(FrameTest, HelpThatFailsLateKeepsItsSignUntilTheBoxComes)
{
    // The manual clock lets the test stop one millisecond short of the verdict deadline.
    ManualScheduler clock;
    ScopedScheduler scopedClock{clock};
    ASSERT_EQ(createFrame(), S_OK);
    window().show();
    auto* help = qobject_cast<QAbstractButton*>(window().item(IDC_HELP));
    ASSERT_NE(help, nullptr);
    ui.setHelpViewer(RecordingUiServices::HelpViewer::FailsLater);
    help->click();
    // One millisecond before kHelpVerdictMs, which is later than the sign's ordinary time, the
    // button is still held down and the cursor still busy, with no box yet.
    clock.advance(platform::ui::kHelpVerdictMs - 1);
    EXPECT_FALSE(help->isEnabled()) << "the sign went before the viewer's verdict";
    EXPECT_EQ(window().cursor().shape(), Qt::BusyCursor);
    EXPECT_TRUE(ui.boxes().empty());
    // The verdict arrives now with no further clock advance. Its box and the end of the sign must
    // follow at once.
    EXPECT_EQ(ui.failHelpViewers(), 1);
    ASSERT_EQ(ui.boxes().size(), 1u);
    EXPECT_EQ(ui.boxes()[0].text, QStringLiteral("Unable to start help."));
    EXPECT_TRUE(help->isEnabled());
    EXPECT_NE(window().cursor().shape(), Qt::BusyCursor);
}

// Destroying the frame gives up everything in a fixed order, and the module records the
// destruction once.
TEST_F(FrameTest, TeardownUnregistersHotKeysThenLetsGoOfTheClientTheRecorderAndThePlayer)
{
    setMachineValue("Products", 3);
    ASSERT_EQ(createFrame(), S_OK);
    // With both panels and hot keys not disabled, creation registers 14 hot keys.
    EXPECT_EQ(m_hotKeys->registered().size(), 14u);
    frame_fakes::clearFakeCallLog();
    destroyFrame();
    EXPECT_TRUE(m_hotKeys->registered().empty());
    // The client goes first (events, Invoke 17, window), then the recorder, then the player. The
    // recorder unadvises its own events before its panel events, and the player does the reverse.
    const QStringList expected = {
        QStringLiteral("quorrel events.Unadvise"),        QStringLiteral("quorrel.Invoke 17"),
        QStringLiteral("quorrel.DestroyControlWindow"),   QStringLiteral("recorder own-events.Unadvise"),
        QStringLiteral("recorder panel-events.Unadvise"), QStringLiteral("recorder.DestroyControlWindow"),
        QStringLiteral("player panel-events.Unadvise"),   QStringLiteral("player own-events.Unadvise"),
        QStringLiteral("player.DestroyControlWindow"),
    };
    // Entries containing "Enabled" are left out, so the comparison covers only the teardown steps
    // listed.
    QStringList teardown;
    for (const QString& entry : fakeCallLog())
        if (!entry.contains(QStringLiteral("Enabled"))) teardown.append(entry);
    EXPECT_EQ(teardown, expected);
    // destroyed counts calls into the module; exactly one shows the teardown ran once.
    EXPECT_EQ(module.destroyed, 1);
}

// ---- commands and keys

TEST_F(FrameTest, KeysOfTableOneTwoEightGiveTheirCommandsAndOthersReachTheShownPanel)
{
    // PanelVisible 0 shows the player, and the player claims Ctrl+O and Ctrl+C as its own
    // accelerators.
    setMachineValue("Products", 3);
    setValue(HKEY_CURRENT_USER, QStringLiteral("MainFrame"), "PanelVisible", 0);
    fakeScript(FakeKind::Player).accelerators = {QStringLiteral("Ctrl+O"), QStringLiteral("Ctrl+C")};
    ASSERT_EQ(createFrame(), S_OK);
    frame_fakes::clearFakeCallLog();

    // Ctrl+Shift+M reaches both panels, the player before the recorder, each with StereoMode 0.
    QTest::keyClick(&window(), Qt::Key_M, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(entriesStartingWith(QStringLiteral("")).filter(QStringLiteral("StereoMode")),
              (QStringList{QStringLiteral("player.StereoMode 0"), QStringLiteral("recorder.StereoMode 0")}));
    // Ctrl+O is not a frame key, so it is translated by the shown panel.
    QTest::keyClick(&window(), Qt::Key_O, Qt::ControlModifier);
    EXPECT_TRUE(fakeCallLog().contains(QStringLiteral("player.TranslateAccelerator Ctrl+O")));
    // Ctrl+C is the frame's switch key. The frame takes it before the panel, so the panel never
    // sees it even though it lists it, and the shown panel goes from 0 to 1.
    QTest::keyClick(&window(), Qt::Key_C, Qt::ControlModifier); // the frame's before the panel's
    EXPECT_FALSE(fakeCallLog().contains(QStringLiteral("player.TranslateAccelerator Ctrl+C")));
    EXPECT_EQ(window().VisiblePanel(), 1);
    // Ctrl+T turns always-on-top on.
    QTest::keyClick(&window(), Qt::Key_T, Qt::ControlModifier);
    EXPECT_TRUE(window().AlwaysOnTop());
    // Return and Escape, which a dialog would take as OK or Cancel, must leave the window open.
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Escape})
        QTest::keyClick(&window(), key);
    EXPECT_TRUE(window().isVisible());
}

// The compact view ignores the switch and always-on-top keys, and sizes the window to the shown
// panel.
TEST_F(FrameTest, InTheCompactViewSwitchAndAlwaysOnTopDoNothing)
{
    setMachineValue("Products", 3);
    ASSERT_EQ(createFrame(), S_OK);
    // Ctrl+Shift+V enters the compact view.
    QTest::keyClick(&window(), Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(window().CompactView());
    const short shown = window().VisiblePanel();
    QTest::keyClick(&window(), Qt::Key_C, Qt::ControlModifier);
    QTest::keyClick(&window(), Qt::Key_T, Qt::ControlModifier);
    EXPECT_EQ(window().VisiblePanel(), shown);
    EXPECT_FALSE(window().AlwaysOnTop());
    // The recorder is shown here with PanelVisible unset, and the compact window is its extent
    // plus 10 pixels each way.
    EXPECT_EQ(window().size(), fakeScript(FakeKind::Recorder).extent + QSize(10, 10));
}

TEST_F(FrameTest, HotKeySixTogglesTheCompactViewAndTheOthersReachTheShownPanelUnchanged)
{
    ASSERT_EQ(createFrame(), S_OK);
    frame_fakes::clearFakeCallLog();
    // press returns true when the key combination is registered. Ctrl+Alt+V is taken by the frame
    // itself.
    EXPECT_TRUE(m_hotKeys->press(Qt::ControlModifier | Qt::AltModifier, Qt::Key_V));
    EXPECT_TRUE(window().CompactView());
    EXPECT_TRUE(m_hotKeys->press(Qt::ControlModifier, Qt::Key_Up));
    EXPECT_TRUE(m_hotKeys->press(Qt::ControlModifier | Qt::KeypadModifier, Qt::Key_3));
    EXPECT_TRUE(m_hotKeys->press(Qt::ControlModifier, Qt::Key_QuoteLeft));
    // The other hot keys go to the shown panel as text, in order; the keypad 3 is written as
    // "Num+3".
    EXPECT_EQ(
        entriesStartingWith(QStringLiteral("player.OnHotKey")),
        (QStringList{QStringLiteral("player.OnHotKey Ctrl+Up"), QStringLiteral("player.OnHotKey Ctrl+Num+3"),
                     QStringLiteral("player.OnHotKey Ctrl+`")}));
}

// A "Disable Hotkeys" value of 1 at the root of the current user's key stops all registration, so
// pressing a known combination finds nothing.
TEST_F(FrameTest, DisabledHotKeysAreNeverRegistered)
{
    setValue(HKEY_CURRENT_USER, {}, "Disable Hotkeys", 1);
    ASSERT_EQ(createFrame(), S_OK);
    EXPECT_TRUE(m_hotKeys->registered().empty());
    EXPECT_FALSE(m_hotKeys->press(Qt::ControlModifier, Qt::Key_Up));
}

// ---- session and power

TEST_F(FrameTest, TheSessionEndSavesThenCutsTheFrameOff)
{
    // The recorder's answer decides the query. S_FALSE makes askQueryEnd false; S_OK makes it
    // true.
    setMachineValue("Products", 3);
    fakeScript(FakeKind::Recorder).queryShutdown = S_FALSE;
    ASSERT_EQ(createFrame(), S_OK);
    EXPECT_FALSE(m_session->askQueryEnd());
    fakeScript(FakeKind::Recorder).queryShutdown = S_OK;
    EXPECT_TRUE(m_session->askQueryEnd());
    frame_fakes::clearFakeCallLog();
    // The end of the session saves twice through the player, tells the module once and takes the
    // frame out of the running object table.
    EXPECT_TRUE(m_session->end());
    EXPECT_EQ(entriesStartingWith(QStringLiteral("player.Save")).size(), 2);
    EXPECT_EQ(module.sessionEnded, 1);
    EXPECT_FALSE(frame->IsInRunningObjectTable());
}

// recording is the recorder's state value, throws makes reading it fail, and box is whether the
// user is warned.
struct PowerCase {
    const char* name;
    LONG recording;
    bool throws;
    bool box;
};

// Each PowerCase gets a fresh frame with both panels.
class FramePowerTest : public FrameTest, public ::testing::WithParamInterface<PowerCase> {};

TEST_P(FramePowerTest, ASuspendWhileRecordingIsToldAndStopsTheRecording)
{
    setMachineValue("Products", 3);
    fakeScript(FakeKind::Recorder).recording = GetParam().recording;
    fakeScript(FakeKind::Recorder).recordingThrows = GetParam().throws;
    ASSERT_EQ(createFrame(), S_OK);
    frame_fakes::clearFakeCallLog();
    // With a recorder present, suspend reports that the event was heard, whatever the recording
    // state.
    EXPECT_TRUE(m_power->suspend());
    // A suspend during recording warns with the suspend text and code 0xe001a023, and calls the
    // recorder's Invoke 7 exactly once.
    if (GetParam().box) {
        EXPECT_EQ(boxTexts(), std::vector<QString>{FrameText(IDS_SUSPEND_WHILE_RECORDING) +
                                                   QStringLiteral(" (0xe001a023)")});
        EXPECT_EQ(entriesStartingWith(QStringLiteral("recorder.Invoke")),
                  QStringList{QStringLiteral("recorder.Invoke 7")});
    } else {
        EXPECT_TRUE(ui.boxes().empty());
        EXPECT_TRUE(entriesStartingWith(QStringLiteral("recorder.Invoke")).isEmpty());
    }
}

// RecorderFails reports recording as 1 but fails on the read, and is treated like Idle.
INSTANTIATE_TEST_SUITE_P(Power, FramePowerTest,
                         ::testing::Values(PowerCase{"Recording", 1, false, true},
                                           PowerCase{"Idle", 0, false, false},
                                           PowerCase{"RecorderFails", 1, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Products is left at its default here, and suspend reports false: no power handler heard the
// event.
TEST_F(FrameTest, WithoutARecorderThePowerEventsAreNotHeard)
{
    ASSERT_EQ(createFrame(), S_OK);
    EXPECT_FALSE(m_power->suspend());
}
