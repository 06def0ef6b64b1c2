// The frame as a dialog its caller places: the owner as a window number, size and position (kept inside the
// screen's available area, centred on the owner at 0,0), visibility and the return code while it is open.
#include "dialogs/tests/frame_test_support.h"

#include "platform/ui/window_handles.h"

#include <QGuiApplication>
#include <QScreen>

namespace {

using DialogTest = FrameTest;

// put_Parent takes a window handle as a number: handle+1000 is refused, while the owner's own
// handle is stored and read back. After Show the owner becomes the window's parent widget, and
// changing it while the window exists gives E_UNEXPECTED.
TEST_F(DialogTest, TheOwnerIsAWindowNumberFixedWhileTheWindowExists)
{
    ComPtr<CPropertyFrame> frame = makeFrame({CLSID_TestPageA});
    QWidget owner;
    const LONG handle = platform::ui::windowHandleOf(&owner);
    EXPECT_EQ(frame->put_Parent(handle + 1000), E_INVALIDARG);
    EXPECT_EQ(frame->put_Parent(handle), S_OK);
    LONG parent = 0;
    EXPECT_EQ(frame->get_Parent(&parent), S_OK);
    EXPECT_EQ(parent, handle);
    ASSERT_EQ(frame->Show(), S_OK);
    EXPECT_EQ(frame->window()->parentWidget(), &owner);
    EXPECT_EQ(frame->put_Parent(0), E_UNEXPECTED);
}

// Before Show the frame reads as hidden and Hide is refused. put_Visible(1) opens it modeless.
// While it is open, get_ReturnCode refuses yet still writes 2. put_Visible(0) hides it, and
// DoModal checks the null out pointer before refusing on other grounds.
TEST_F(DialogTest, VisibilityAndTheReturnCodeWhileOpen)
{
    ComPtr<CPropertyFrame> frame = makeFrame({CLSID_TestPageA});
    LONG visible = -1;
    EXPECT_EQ(frame->get_Visible(&visible), S_OK);
    EXPECT_EQ(visible, 0);
    EXPECT_EQ(frame->Hide(), E_UNEXPECTED);
    EXPECT_EQ(frame->put_Visible(1), S_OK);
    EXPECT_EQ(frame->get_Visible(&visible), S_OK);
    EXPECT_EQ(visible, 1);
    LONG code = 0;
    EXPECT_EQ(frame->get_ReturnCode(&code), E_UNEXPECTED);
    EXPECT_EQ(code, 2);
    EXPECT_EQ(frame->put_Visible(0), S_OK);
    EXPECT_EQ(frame->get_Visible(&visible), S_OK);
    EXPECT_EQ(visible, 0);
    LONG ignored = 0;
    EXPECT_EQ(frame->DoModal(0, 0, 0, QString(), &ignored), E_UNEXPECTED) << "the frame is open modeless";
    EXPECT_EQ(frame->DoModal(0, 0, 0, QString(), nullptr), E_POINTER);
}

// Zero and negative sizes are refused. Once shown, Resize gives the window exactly 420 x 260, and
// the width reads back.
TEST_F(DialogTest, ResizeTakesOnlyPositiveSizes)
{
    ComPtr<CPropertyFrame> frame = makeFrame({CLSID_TestPageA});
    EXPECT_EQ(frame->Resize(0, 100), E_INVALIDARG);
    EXPECT_EQ(frame->put_Height(-5), E_INVALIDARG);
    ASSERT_EQ(frame->Show(), S_OK);
    EXPECT_EQ(frame->Resize(420, 260), S_OK);
    EXPECT_EQ(frame->window()->size(), QSize(420, 260));
    SHORT width = 0;
    EXPECT_EQ(frame->get_Width(&width), S_OK);
    EXPECT_EQ(width, 420);
}

// Move is given before Show, and the window's position is clamped to the primary screen's
// available area.
TEST_F(DialogTest, ThePositionIsKeptInsideTheAvailableArea)
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    struct Case {
        const char* name;
        SHORT x;
        SHORT y;
        std::function<QPoint(QSize)> expected;
    };
    const Case cases[] = {
        {"inside", SHORT(area.left() + 20), SHORT(area.top() + 30),
         [&](QSize) { return area.topLeft() + QPoint(20, 30); }},
        {"past the bottom right", 30000, 30000,
         [&](QSize size) {
             // QRect::right() and bottom() are the last pixel inside the area, so +1 - size puts
             // the window flush with the far edges.
             return QPoint(area.right() + 1 - size.width(), area.bottom() + 1 - size.height());
         }},
        {"before the top left", -3000, -3000, [&](QSize) { return area.topLeft(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ComPtr<CPropertyFrame> frame = makeFrame({CLSID_TestPageA});
        ASSERT_EQ(frame->Move(c.x, c.y), S_OK);
        ASSERT_EQ(frame->Show(), S_OK);
        EXPECT_EQ(frame->window()->pos(), c.expected(frame->window()->size()));
    }
}

// The frame is placed with no Move, at 0,0, and is centred on its owner. A Manhattan tolerance of
// 2 allows for halving odd sizes in the owner's and frame's centres.
TEST_F(DialogTest, AtZeroZeroTheFrameIsCentredOnItsOwner)
{
    QWidget owner;
    owner.setGeometry(100, 80, 600, 400);
    ComPtr<CPropertyFrame> frame = makeFrame({CLSID_TestPageA});
    ASSERT_EQ(frame->put_Parent(platform::ui::windowHandleOf(&owner)), S_OK);
    ASSERT_EQ(frame->Show(), S_OK);
    const QRect placed(frame->window()->pos(), frame->window()->size());
    const QPoint ownerCentre = QRect(owner.mapToGlobal(QPoint(0, 0)), owner.size()).center();
    EXPECT_LE((placed.center() - ownerCentre).manhattanLength(), 2);
}

} // namespace
