// How the frame ends: the window's close box, pressing "next" with no page, and calls that re-enter the frame
// while it closes.
#include "dialogs/tests/frame_test_support.h"

#include <QCoreApplication>

namespace {

using CloseTest = FrameTest;

// A frame made without pages ignores Next and Back, and still has no active tab to report.
TEST_F(CloseTest, NextPageWithoutPagesDoesNothing)
{
    ComPtr<CPropertyFrame> frame;
    ASSERT_EQ(CreatePropertyFrameObject(frame), S_OK);
    frame->pressButton(VYK_FRAME_BUTTON_NEXT);
    frame->pressButton(VYK_FRAME_BUTTON_BACK);
    CLSID active{};
    EXPECT_EQ(frame->get_ActiveTab(&active), E_UNEXPECTED);
}

// For a modeless frame, the return code is refused while the window exists. The close box destroys
// the window before close() returns, the code becomes 2 as for Cancel, and both pages are
// deactivated exactly once.
TEST_F(CloseTest, TheCloseBoxOfAModelessFrameDestroysItsWindow)
{
    ComPtr<CPropertyFrame> frame = makeFrame({CLSID_TestPageA, CLSID_TestPageB});
    ASSERT_EQ(frame->Show(), S_OK);
    ASSERT_TRUE(frame->window());
    LONG code = 0;
    EXPECT_EQ(frame->get_ReturnCode(&code), E_UNEXPECTED);

    frame->window()->close();
    EXPECT_EQ(frame->window(), nullptr);
    EXPECT_EQ(frame->get_ReturnCode(&code), S_OK);
    EXPECT_EQ(code, 2);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(pageAt(*frame, i)->count(QStringLiteral("Deactivate")), 1) << i;
}

// In a modal run, the close box ends the run with Cancel's code 2 and also destroys the window.
TEST_F(CloseTest, TheCloseBoxEndsAModalRunWithCancel)
{
    ComPtr<CPropertyFrame> frame = makeFrame({CLSID_TestPageA});
    const LONG code = runModal(*frame, [&] { frame->window()->close(); });
    EXPECT_EQ(code, 2);
    EXPECT_EQ(frame->window(), nullptr);
}

// The queued lambda is posted before the page presses OK, so it runs while the frame closes. Its
// Cancel is ignored, leaving OK's code 1, and its Show is refused. reenteredShow starts at S_OK,
// so E_UNEXPECTED proves Show ran.
TEST_F(CloseTest, CallsThatReenterTheClosingFrameAreRefused)
{
    ComPtr<CPropertyFrame> frame = makeFrame({CLSID_TestPageA, CLSID_TestPageB});
    ASSERT_EQ(frame->Show(), S_OK);
    // Pending when the frame closes, so delivered while it closes: a second Cancel and a Show.
    HRESULT reenteredShow = S_OK;
    QObject pending;
    QMetaObject::invokeMethod(
        &pending,
        [&] {
            frame->pressButton(VYK_FRAME_BUTTON_CANCEL);
            reenteredShow = frame->Show();
        },
        Qt::QueuedConnection);
    ComPtr<IVykTestPage> page = pageAt(*frame, 0);
    ASSERT_TRUE(page->pressFrameButton(VYK_FRAME_BUTTON_OK));

    EXPECT_EQ(reenteredShow, E_UNEXPECTED);
    EXPECT_EQ(frame->window(), nullptr);
    LONG code = 0;
    EXPECT_EQ(frame->get_ReturnCode(&code), S_OK);
    EXPECT_EQ(code, 1);
}

} // namespace
