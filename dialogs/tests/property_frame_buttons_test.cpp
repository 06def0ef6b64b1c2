// The frame's buttons: pressing them by number (as pages do), which may be shown, Enter on a frame without
// buttons, help, and Apply following the pages' dirt.
#include "dialogs/tests/frame_test_support.h"

#include "shared/errors/error_box.h"

#include <QDir>
#include <QLineEdit>
#include <QTest>

namespace {

using ButtonsTest = FrameTest;

// Reads the active tab into a zero-initialised CLSID and ignores the HRESULT; every caller
// compares the result against a test page id.
CLSID activeTab(CPropertyFrame& frame)
{
    CLSID active{};
    frame.get_ActiveTab(&active);
    return active;
}

// Each case builds a fresh two-page frame, opens it modeless, picks the start page and has that
// page press the button by number, as a page would. Back on the first page stays put, Next on the
// last page wraps to the first, and the unknown number 7 is still reported as pressed but changes
// nothing.
TEST_F(ButtonsTest, BackAndNextMoveBetweenPages)
{
    struct Case {
        const char* name;
        CLSID from;
        int button;
        CLSID to;
    };
    const Case cases[] = {
        {"back on the first page", CLSID_TestPageA, VYK_FRAME_BUTTON_BACK, CLSID_TestPageA},
        {"back on the second page", CLSID_TestPageB, VYK_FRAME_BUTTON_BACK, CLSID_TestPageA},
        {"next on the first page", CLSID_TestPageA, VYK_FRAME_BUTTON_NEXT, CLSID_TestPageB},
        {"next on the last page wraps", CLSID_TestPageB, VYK_FRAME_BUTTON_NEXT, CLSID_TestPageA},
        {"a number of no button", CLSID_TestPageB, 7, CLSID_TestPageB},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ComPtr<CPropertyFrame> frame = makeFrame({CLSID_TestPageA, CLSID_TestPageB});
        ASSERT_EQ(frame->Show(), S_OK);
        ASSERT_EQ(frame->put_ActiveTab(c.from), S_OK);
        ASSERT_TRUE(pageWith(*frame, c.from)->pressFrameButton(c.button));
        EXPECT_EQ(activeTab(*frame), c.to);
        // None of these presses may end the run: the window still exists after each one.
        EXPECT_TRUE(frame->window());
    }
}

// Finish and OK end the run with code 1 and Cancel with 2. The page presses the button from inside
// the modal run, and afterwards it has no Deactivate call.
TEST_F(ButtonsTest, FinishOkAndCancelEndTheRun)
{
    struct Case {
        const char* name;
        int button;
        LONG code;
    };
    const Case cases[] = {
        {"finish", VYK_FRAME_BUTTON_FINISH, 1},
        {"OK", VYK_FRAME_BUTTON_OK, 1},
        {"cancel", VYK_FRAME_BUTTON_CANCEL, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ComPtr<CPropertyFrame> frame = makeFrame({CLSID_TestPageA});
        // runModal runs the frame modally, calls the lambda while it is open and yields the run's
        // return code.
        EXPECT_EQ(runModal(*frame, [&] { pageAt(*frame, 0)->pressFrameButton(c.button); }), c.code);
        EXPECT_EQ(pageAt(*frame, 0)->count(QStringLiteral("Deactivate")), 0);
    }
}

// Pages a and b are dirty and b's Apply fails. The first OK applies a and b, skips the clean c and
// leaves the frame open. The second OK, with b now succeeding, ends the run with 1.
TEST_F(ButtonsTest, OkAppliesTheDirtyPagesAndStaysOpenWhenOneFails)
{
    ComPtr<CPropertyFrame> frame = makeFrame({CLSID_TestPageA, CLSID_TestPageB, CLSID_TestPageC});
    ComPtr<IVykTestPage> a = pageAt(*frame, 0), b = pageAt(*frame, 1), c = pageAt(*frame, 2);
    const LONG code = runModal(*frame, [&] {
        a->markDirty();
        b->markDirty();
        b->setApplyResult(E_ACCESSDENIED);
        frame->pressButton(VYK_FRAME_BUTTON_OK);
        EXPECT_TRUE(frame->window()) << "a failing Apply keeps the frame open";
        EXPECT_EQ(a->count(QStringLiteral("Apply")), 1);
        EXPECT_EQ(b->count(QStringLiteral("Apply")), 1);
        EXPECT_EQ(c->count(QStringLiteral("Apply")), 0) << "a clean page is not applied";

        // a's first Apply succeeded and cleared its dirt, so this OK applies only b; after the run
        // a's count stays 1 and b's reaches 2.
        b->setApplyResult(S_OK);
        frame->pressButton(VYK_FRAME_BUTTON_OK);
    });
    EXPECT_EQ(code, 1);
    EXPECT_EQ(a->count(QStringLiteral("Apply")), 1);
    EXPECT_EQ(b->count(QStringLiteral("Apply")), 2);
    EXPECT_EQ(c->count(QStringLiteral("Apply")), 0);
}

// Mended: Apply followed the current page's changes only, and was disabled on a clean page while another
// page's change was pending (the Search Paths page with a change on the Playback Panel page). It follows the
// frame's pending changes on every page, and applies every page that has some.
TEST_F(ButtonsTest, ApplyFollowsThePendingChangesOfEveryPage)
{
    ComPtr<CPropertyFrame> frame = makeFrame({CLSID_TestPageA, CLSID_TestPageB});
    ASSERT_EQ(frame->Show(), S_OK);
    QPushButton* apply = frame->window()->button(IDC_FRAME_APPLY);
    // Nothing is pending yet, so Apply starts disabled.
    EXPECT_FALSE(apply->isEnabled());

    auto* edit = pageAt(*frame, 0)->widget()->findChild<QLineEdit*>();
    // Selecting all first makes the typed "12" replace the edit's text, so the applied value is
    // exactly 12.
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("12"));
    EXPECT_TRUE(apply->isEnabled()) << "an edit tells the frame";

    ASSERT_EQ(frame->put_ActiveTab(CLSID_TestPageB), S_OK);
    EXPECT_TRUE(apply->isEnabled()) << "a clean page while the first one's change is pending";
    ASSERT_EQ(frame->put_ActiveTab(CLSID_TestPageA), S_OK);
    EXPECT_TRUE(apply->isEnabled()) << "the dirty page again";
    // The click below happens while the clean page B is current, so the value reaching the
    // fixture's object can only come from page A's pending change.
    ASSERT_EQ(frame->put_ActiveTab(CLSID_TestPageB), S_OK);

    QTest::mouseClick(apply, Qt::LeftButton);
    EXPECT_EQ(object->value, 12) << "the other page's change is applied";
    EXPECT_FALSE(apply->isEnabled());
    EXPECT_EQ(pageAt(*frame, 0)->count(QStringLiteral("Apply")), 1);
    EXPECT_EQ(pageAt(*frame, 1)->count(QStringLiteral("Apply")), 0) << "a clean page is not applied";
    ASSERT_EQ(frame->put_ActiveTab(CLSID_TestPageA), S_OK);
    // After a successful Apply, returning to the once-dirty page must not re-enable the button.
    EXPECT_FALSE(apply->isEnabled()) << "nothing is pending any more";
}

// A page whose Apply fails keeps its change pending: Apply stays enabled, and the pages after it wait.
TEST_F(ButtonsTest, ApplyStopsAtAFailingPageAndStaysEnabled)
{
    ComPtr<CPropertyFrame> frame = makeFrame({CLSID_TestPageA, CLSID_TestPageB, CLSID_TestPageC});
    ComPtr<IVykTestPage> a = pageAt(*frame, 0), b = pageAt(*frame, 1), c = pageAt(*frame, 2);
    ASSERT_EQ(frame->Show(), S_OK);
    QPushButton* apply = frame->window()->button(IDC_FRAME_APPLY);
    // All three pages are dirty and b fails. Apply runs them in order a, b, c, so c is not applied
    // after the failure, the button stays enabled and the window stays open.
    a->markDirty();
    b->markDirty();
    c->markDirty();
    b->setApplyResult(E_ACCESSDENIED);
    frame->pressButton(VYK_FRAME_BUTTON_APPLY);
    EXPECT_EQ(a->count(QStringLiteral("Apply")), 1);
    EXPECT_EQ(b->count(QStringLiteral("Apply")), 1);
    EXPECT_EQ(c->count(QStringLiteral("Apply")), 0);
    EXPECT_TRUE(apply->isEnabled());
    EXPECT_TRUE(frame->window()) << "Apply never closes the frame";

    // Once b succeeds, the second Apply skips a (already clean), applies b and then c, and leaves
    // nothing pending, so the button is disabled.
    b->setApplyResult(S_OK);
    frame->pressButton(VYK_FRAME_BUTTON_APPLY);
    EXPECT_EQ(a->count(QStringLiteral("Apply")), 1) << "an applied page is clean";
    EXPECT_EQ(b->count(QStringLiteral("Apply")), 2);
    EXPECT_EQ(c->count(QStringLiteral("Apply")), 1);
    EXPECT_FALSE(apply->isEnabled());
}

// Help for the current page (B, not the first) produces one help call. Its file is the page
// class's help folder joined with testPageHelpFile, and its context is testPageHelpContext.
TEST_F(ButtonsTest, HelpOpensTheCurrentPagesHelpFromItsClassFolder)
{
    ComPtr<CPropertyFrame> frame = makeFrame({CLSID_TestPageA, CLSID_TestPageB});
    ASSERT_EQ(frame->Show(), S_OK);
    ASSERT_EQ(frame->put_ActiveTab(CLSID_TestPageB), S_OK);
    QTest::mouseClick(frame->window()->button(IDC_FRAME_HELP), Qt::LeftButton);
    ASSERT_EQ(services.helpCalls().size(), 1u);
    const QString folder = GetClsidHelpDir(CLSID_TestPageB);
    // With an empty folder, the expected path would be just the file name and would not test the
    // folder at all.
    ASSERT_FALSE(folder.isEmpty());
    // cleanPath normalises separators and doubled slashes, so the check does not depend on whether
    // the folder ends with a separator.
    EXPECT_EQ(QDir::cleanPath(services.helpCalls()[0].helpFile),
              QDir::cleanPath(folder + QLatin1String(testPageHelpFile)));
    EXPECT_EQ(services.helpCalls()[0].contextId, testPageHelpContext);
}

// The page is set to have no help of its own before Show, yet Help still makes one call. It uses
// the same folder-plus-file path and context, compared here as exact strings.
TEST_F(ButtonsTest, HelpOfAPageWithoutItsOwnOpensThePagesHelpFile)
{
    ComPtr<CPropertyFrame> frame = makeFrame({CLSID_TestPageA});
    pageAt(*frame, 0)->setOwnHelp(false);
    ASSERT_EQ(frame->Show(), S_OK);
    frame->pressButton(VYK_FRAME_BUTTON_HELP);
    ASSERT_EQ(services.helpCalls().size(), 1u);
    EXPECT_EQ(services.helpCalls()[0].helpFile,
              GetClsidHelpDir(CLSID_TestPageA) + QLatin1String(testPageHelpFile));
    EXPECT_EQ(services.helpCalls()[0].contextId, testPageHelpContext);
}

// put selects put_ShowButton or get_ShowButton. Hiding all buttons before Show makes the frame
// buttonless. On an open buttonless frame, showing all is refused with E_UNEXPECTED while hiding
// all is accepted, and before the window exists showing all is accepted. Out-of-range numbers are
// refused, and the getter also refuses VYK_FRAME_BUTTON_ALL.
TEST_F(ButtonsTest, ShowButtonChecksItsArguments)
{
    struct Case {
        const char* name;
        bool open;       // the frame's window exists
        bool buttonless; // opened without buttons
        bool put;
        SHORT button;
        LONG visible;
        HRESULT expected;
    };
    const Case cases[] = {
        {"show all on an open button-less frame", true, true, true, VYK_FRAME_BUTTON_ALL, TRUE, E_UNEXPECTED},
        {"hide all on an open button-less frame", true, true, true, VYK_FRAME_BUTTON_ALL, FALSE, S_OK},
        {"show all before the window exists", false, true, true, VYK_FRAME_BUTTON_ALL, TRUE, S_OK},
        {"show one on an open frame with buttons", true, false, true, VYK_FRAME_BUTTON_HELP, TRUE, S_OK},
        {"put button 7", false, false, true, 7, TRUE, E_INVALIDARG},
        {"put button -2", false, false, true, -2, TRUE, E_INVALIDARG},
        {"get button -1", false, false, false, VYK_FRAME_BUTTON_ALL, 0, E_INVALIDARG},
        {"get button 7", false, false, false, 7, 0, E_INVALIDARG},
        {"get button 6", false, false, false, VYK_FRAME_BUTTON_HELP, 0, S_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ComPtr<CPropertyFrame> frame = makeFrame({CLSID_TestPageA});
        if (c.buttonless) {
            ASSERT_EQ(frame->put_ShowButton(VYK_FRAME_BUTTON_ALL, FALSE), S_OK);
        }
        if (c.open) {
            ASSERT_EQ(frame->Show(), S_OK);
        }
        // The getter must write its out value even when it refuses, so -1 proves it wrote. A
        // successful read gives 1 because buttons start visible; a refused read leaves 0.
        LONG visible = -1;
        EXPECT_EQ(c.put ? frame->put_ShowButton(c.button, c.visible)
                        : frame->get_ShowButton(c.button, &visible),
                  c.expected);
        if (!c.put) {
            EXPECT_EQ(visible, c.expected == S_OK ? 1 : 0);
        }
    }
}

// Apply is hidden before the window exists: it shows up hidden while OK stays visible, it reads
// back as 0, and showing it again after Show makes it visible.
TEST_F(ButtonsTest, HiddenButtonsAreShownAgainAndReadBack)
{
    ComPtr<CPropertyFrame> frame = makeFrame({CLSID_TestPageA});
    ASSERT_EQ(frame->put_ShowButton(VYK_FRAME_BUTTON_APPLY, FALSE), S_OK);
    ASSERT_EQ(frame->Show(), S_OK);
    EXPECT_FALSE(frame->window()->button(IDC_FRAME_APPLY)->isVisible());
    EXPECT_TRUE(frame->window()->button(IDC_FRAME_OK)->isVisible());
    LONG visible = -1;
    ASSERT_EQ(frame->get_ShowButton(VYK_FRAME_BUTTON_APPLY, &visible), S_OK);
    EXPECT_EQ(visible, 0);
    ASSERT_EQ(frame->put_ShowButton(VYK_FRAME_BUTTON_APPLY, TRUE), S_OK);
    EXPECT_TRUE(frame->window()->button(IDC_FRAME_APPLY)->isVisible());
}

// Enter on a frame without buttons goes to the page as its own command when the page wants Enter.
TEST_F(ButtonsTest, EnterOnAButtonlessFrameRunsThePagesCommand)
{
    // With all buttons hidden, Return in the page's line edit reaches the page as its chosen
    // command. Only a command that matches the page's Open button runs Open once; no command, or
    // the unknown 1234, runs nothing.
    struct Case {
        const char* name;
        std::optional<int> command;
        int opens;
    };
    const Case cases[] = {
        {"the page wants Enter for its Open button", testPageOpenButton, 1},
        {"the page does not want Enter", std::nullopt, 0},
        {"the page wants a command it has no button for", 1234, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ComPtr<CPropertyFrame> frame = makeFrame({CLSID_TestPageA});
        ASSERT_EQ(frame->put_ShowButton(VYK_FRAME_BUTTON_ALL, FALSE), S_OK);
        ComPtr<IVykTestPage> page = pageAt(*frame, 0);
        page->setEnterCommand(c.command);
        ASSERT_EQ(frame->Show(), S_OK);
        QTest::keyClick(page->widget()->findChild<QLineEdit*>(), Qt::Key_Return);
        EXPECT_EQ(page->count(QStringLiteral("Open")), c.opens);
        EXPECT_TRUE(frame->window()) << "Enter does not end a frame without buttons";
    }
}

// With buttons present, Return acts as OK: the run ends with 1, and the page's Open command does
// not run even though the page asks for Enter.
TEST_F(ButtonsTest, EnterOnAFrameWithButtonsIsOk)
{
    ComPtr<CPropertyFrame> frame = makeFrame({CLSID_TestPageA});
    ComPtr<IVykTestPage> page = pageAt(*frame, 0);
    page->setEnterCommand(testPageOpenButton);
    const LONG code =
        runModal(*frame, [&] { QTest::keyClick(page->widget()->findChild<QLineEdit*>(), Qt::Key_Return); });
    EXPECT_EQ(code, 1);
    EXPECT_EQ(page->count(QStringLiteral("Open")), 0);
}

} // namespace
