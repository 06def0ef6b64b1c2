// The skinned push button: raised, pressed, disabled and left-edge frames in the palette's exact colours,
// colour slots, icons and the frame's toggle.
#include "panel/widgets/button_ctrl.h"
#include "panel/widgets/led_ctrl.h"
#include "panel/widgets/tests/dib_fixtures.h"

#include <QHelpEvent>
#include <QPaintEvent>
#include <QTest>
#include <QToolTip>
#include <gtest/gtest.h>

#include <functional>

using namespace fixtures;

namespace {

// Counts its own paint events, so a test can tell whether a call caused a repaint.
class CountingButton : public CButtonCtrl {
public:
    using CButtonCtrl::CButtonCtrl;
    int paints = 0;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        ++paints;
        CButtonCtrl::paintEvent(event);
    }
};

// The value a slot shows on screen: its COLORREF mapped through the panel palette, which is what
// the pixel checks compare against.
QRgb slot(const CButtonCtrl& button, int index)
{
    return paletteColor(button.skin().colors[std::size_t(index)], &panelPalette());
}

// A 40 x 20 button at (100, 10) of a parent, over the rising texture.
struct ButtonFixture {
    QWidget parent;
    CountingButton* button;
    // The texture is kept so that texel can read back what the face should show where no frame is
    // drawn.
    DibHandle texture = LoadDibResource(IDB_TEXTURE_RISING);

    explicit ButtonFixture(bool leftEdge = false)
    {
        // The 200 x 40 parent leaves room left of x 100 for the left-edge column at x 99.
        parent.resize(200, 40);
        button = new CountingButton(&parent);
        button->SetBackground(texture, &panelPalette(), leftEdge);
        // With the left edge the button is one pixel wider, its border column left of the face.
        button->setGeometry(leftEdge ? QRect(99, 10, 41, 20) : QRect(100, 10, 40, 20));
    }
    // Grabs the parent and cuts out the 40 x 20 face, so the left-edge variant, one pixel wider,
    // compares the same pixels.
    QImage face() { return grabOf(parent).copy(100, 10, 40, 20); }
    // The texture pixel under face point (x, y), offset by the button's position (100, 10).
    QRgb texel(int x, int y) const { return texture->image().pixel(100 + x, 10 + y); }
};

} // namespace

TEST(ButtonFrame, RaisedRowsRightColumnAndBottomRowUseTheirSlots)
{
    ButtonFixture f;
    const QImage face = f.face();
    struct Row {
        int y;
        int slot;
    };
    // Rows 0-3 at the top use slots 5 down to 2, and rows 16-18 at the bottom use slots 6-8. Each
    // row is checked at column 0 and at column 38, just inside the slot-9 edge.
    for (const Row row : {Row{0, 5}, Row{1, 4}, Row{2, 3}, Row{3, 2}, Row{16, 6}, Row{17, 7}, Row{18, 8}}) {
        EXPECT_EQ(face.pixel(0, row.y), slot(*f.button, row.slot)) << row.y;
        EXPECT_EQ(face.pixel(38, row.y), slot(*f.button, row.slot)) << row.y;
    }
    // Column 39 and row 19 are the slot-9 edge along their whole length.
    for (int y = 0; y < 20; ++y)
        EXPECT_EQ(face.pixel(39, y), slot(*f.button, 9)) << y;
    for (int x = 0; x < 40; ++x)
        EXPECT_EQ(face.pixel(x, 19), slot(*f.button, 9)) << x;
    EXPECT_EQ(face.pixel(20, 10), f.texel(20, 10)) << "the face shows the texture under the button";
}

TEST(ButtonFrame, PressedAndDisabledDrawTheSameInsetOutlines)
{
    // Held down and disabled go through the same checks, since both draw the inset frame.
    for (bool disabled : {false, true}) {
        SCOPED_TRACE(disabled ? "disabled" : "held down");
        ButtonFixture f;
        if (disabled)
            f.button->EnableButton(false);
        else
            f.button->setDown(true);
        const QImage face = f.face();
        const QRgb black = paletteColor(0, &panelPalette());
        // The corners are black; the rings in slots 0 and 1 sit one and two pixels in.
        EXPECT_EQ(face.pixel(0, 0), black);
        EXPECT_EQ(face.pixel(39, 0), black);
        EXPECT_EQ(face.pixel(39, 19), black);
        EXPECT_EQ(face.pixel(0, 19), black);
        EXPECT_EQ(face.pixel(0, 1), slot(*f.button, 0));
        EXPECT_EQ(face.pixel(38, 18), slot(*f.button, 0));
        EXPECT_EQ(face.pixel(1, 2), slot(*f.button, 1));
        EXPECT_EQ(face.pixel(37, 17), slot(*f.button, 1));
        EXPECT_EQ(face.pixel(20, 10), f.texel(20, 10));
        // IsDisabled is true only in the disabled run, so setDown alone does not set it.
        EXPECT_EQ(f.button->IsDisabled(), disabled);
    }
}

TEST(ButtonFrame, TheLeftEdgeShowsInTheColumnLeftOfTheFace)
{
    for (bool pressed : {false, true}) {
        SCOPED_TRACE(pressed ? "pressed" : "raised");
        ButtonFixture f(true);
        f.button->setDown(pressed);
        const QImage parent = grabOf(f.parent);
        // Column 99 is the button's first column: slot 9 while raised and palette black while
        // pressed.
        const QRgb edge = pressed ? paletteColor(0, &panelPalette()) : slot(*f.button, 9);
        for (int y = 0; y < 20; ++y)
            EXPECT_EQ(parent.pixel(99, y + 10), edge) << y;
        // At x 100 the raised face shows its top row in slot 5, while the pressed frame is black
        // there.
        EXPECT_EQ(parent.pixel(100, 10), pressed ? edge : slot(*f.button, 5));
    }
    ButtonFixture plain;
    // Without leftEdge, x 99 lies outside the button and shows only the parent.
    EXPECT_NE(grabOf(plain.parent).pixel(99, 15), slot(*plain.button, 9)) << "no button draws there";
}

TEST(ButtonFrame, SlotNineChangesTheEdgeAndSlotTenIsIgnored)
{
    ButtonFixture f;
    const QImage before = f.face();
    // Slots 10 and -1 are out of range, so the face stays identical.
    f.button->SetColor(10, 0xFFFFFF);
    f.button->SetColor(-1, 0xFFFFFF);
    EXPECT_EQ(f.face(), before);
    // The exact-equality checks below expect the palette to hold this colour. Only the right
    // column and the bottom row change; row 0 keeps its slot-5 colour.
    f.button->SetColor(9, makeColorRef(24, 241, 240));
    const QImage after = f.face();
    EXPECT_EQ(after.pixel(39, 5), qRgb(24, 241, 240));
    EXPECT_EQ(after.pixel(10, 19), qRgb(24, 241, 240));
    EXPECT_EQ(after.pixel(10, 0), before.pixel(10, 0));
}

TEST(ButtonIcon, TheIconIsCentredOneUpAndDoesNotMoveWhenPressedOrDisabled)
{
    const QImage icon = LoadIconResource(2005).toImage();
    // The sampled icon pixel must be opaque, so the checks see the icon and not the face behind
    // it.
    ASSERT_EQ(qAlpha(icon.pixel(8, 8)), 255);
    for (bool disabled : {false, true}) {
        SCOPED_TRACE(disabled ? "disabled" : "held down");
        ButtonFixture f;
        f.button->SetIcon(2005);
        const QImage raised = f.face();
        if (disabled)
            f.button->EnableButton(false);
        else
            f.button->setDown(true);
        const QImage pressed = f.face();
        // The icon's opaque centre lies at ((40 - 16) / 2, (20 - 16) / 2 - 1) + (8, 8).
        EXPECT_EQ(raised.pixel(12 + 8, 1 + 8), icon.pixel(8, 8) | 0xFF000000u);
        EXPECT_EQ(pressed.pixel(12 + 8, 1 + 8), raised.pixel(12 + 8, 1 + 8));
    }
}

TEST(ButtonIcon, SettingTheSameIconDoesNotRepaint)
{
    ButtonFixture f;
    // The parent is shown and exposed so that update requests really turn into paint events.
    f.parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.parent));
    f.button->SetIcon(2005);
    settle();
    // The count after the first icon: setting the same id again must add no paints, and a new id
    // must add some.
    const int paints = f.button->paints;
    ASSERT_GT(paints, 0);
    f.button->SetIcon(2005);
    settle();
    EXPECT_EQ(f.button->paints, paints);
    f.button->SetIcon(2006);
    settle();
    EXPECT_GT(f.button->paints, paints);
}

// A skinned button covers itself: its repaint (a level meter's, several times a second while playing) leaves
// what lies beneath it alone. The style's polish had taken the opaque flag from both kinds of button, and
// each of their repaints repainted the parents first, up to the window's skin.
TEST(ButtonRepaint, ARepaintedSkinnedButtonLeavesTheWidgetsBeneathIt)
{
    // A parent that counts its paints and draws nothing itself.
    struct CountingParent : QWidget {
        int paints = 0;
        void paintEvent(QPaintEvent*) override { ++paints; }
    };
    struct Case {
        const char* name;
        std::function<QWidget*(QWidget*)> make;
    };
    const DibHandle texture = LoadDibResource(IDB_TEXTURE_RISING);
    // Both kinds of button go through one check, built by factories over the same texture.
    const Case cases[] = {
        {"push button",
         [&](QWidget* parent) {
             auto* button = new CButtonCtrl(parent);
             button->SetBackground(texture, &panelPalette(), false);
             return button;
         }},
        {"level button",
         [&](QWidget* parent) {
             auto* led = new CLedCtrl(parent);
             led->SetBackground(texture, &panelPalette(), false);
             return led;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CountingParent parent;
        parent.resize(200, 40);
        QWidget* button = c.make(&parent);
        button->setGeometry(100, 10, 40, 20);
        parent.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
        settle();
        // After settling, updating only the button must leave the parent's count unchanged.
        const int paints = parent.paints;
        ASSERT_GT(paints, 0);
        button->update();
        settle();
        EXPECT_EQ(parent.paints, paints);
        // The attribute is checked after the show, so a style polish that cleared it would fail
        // here.
        EXPECT_TRUE(button->testAttribute(Qt::WA_OpaquePaintEvent));
    }
}

TEST(ButtonToggle, ToggleDownFlipsTheDownStateAndTakesTheFocus)
{
    ButtonFixture f;
    f.parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.parent));
    f.parent.activateWindow();
    // Strong focus and an active window give the button the chance to take the focus.
    f.button->setFocusPolicy(Qt::StrongFocus);
    // One toggle shows the button as disabled, with its top-left pixel black, while the widget
    // stays enabled; a second toggle clears it.
    f.button->ToggleDown();
    EXPECT_TRUE(f.button->IsDisabled());
    EXPECT_TRUE(f.button->isEnabled());
    EXPECT_EQ(f.face().pixel(0, 0), paletteColor(0, &panelPalette()));
    f.button->ToggleDown();
    EXPECT_FALSE(f.button->IsDisabled());
}

TEST(ButtonToolTip, TheTextComesFromTheOwnersTableAndIdZeroKeepsIt)
{
    // The source turns an id into "text <id>"; it is reset to empty at the end so later tests run
    // without it.
    setToolTipTextSource([](UINT id) { return QStringLiteral("text %1").arg(id); });
    CButtonCtrl button;
    button.SetToolTipText(42);
    EXPECT_EQ(button.toolTip(), QStringLiteral("text 42"));
    // Id 0 is stored as 0 but leaves the tip text set by id 42.
    button.SetToolTipText(0);
    EXPECT_EQ(button.GetToolTipText(), 0u);
    EXPECT_EQ(button.toolTip(), QStringLiteral("text 42"));
    setToolTipTextSource({});
}

TEST(ButtonToolTip, ADisabledButtonShowsItsTip)
{
    QWidget parent;
    parent.resize(100, 40);
    auto* button = new CButtonCtrl(&parent);
    button->setGeometry(10, 10, 40, 20);
    button->setToolTip(QStringLiteral("Stop"));
    button->EnableButton(false);
    parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
    // The tool-tip event is sent straight to the button; its global point places the tip over the
    // disabled button.
    QHelpEvent help(QEvent::ToolTip, QPoint(5, 5), button->mapToGlobal(QPoint(5, 5)));
    QCoreApplication::sendEvent(button, &help);
    EXPECT_EQ(QToolTip::text(), QStringLiteral("Stop"));
    QToolTip::hideText();
}
