// Level buttons and labels: level steps, picture cells, refused settings, repaints and the pressed frame.
#include "panel/widgets/led_ctrl.h"
#include "panel/widgets/tests/dib_fixtures.h"

#include <QTest>
#include <gtest/gtest.h>

using namespace fixtures;

namespace {

// Counts paint events, so a test can tell whether a setter scheduled a repaint.
class CountingLed : public CLedCtrl {
public:
    using CLedCtrl::CLedCtrl;
    int paints = 0;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        ++paints;
        CLedCtrl::paintEvent(event);
    }
};

} // namespace

TEST(LedSteps, TheStepCountsTheThresholdsNotAboveTheLevel)
{
    CLedCtrl led;
    struct Case {
        UINT level;
        int step;
    };
    // The expectations give the step at each level. Level 8388095 is still step 0 and 8388096 is
    // step 1. 0xFFFFFFFF stays at 4, so the default list tops out at four steps.
    for (const Case c : {Case{0, 0}, Case{8388095, 0}, Case{8388096, 1}, Case{33552384, 3},
                         Case{134209536, 4}, Case{0xFFFFFFFF, 4}}) {
        led.SetLevel(c.level);
        EXPECT_EQ(led.LevelStep(), c.step) << c.level;
    }
    // With thresholds {10, 20}, level 15 has passed only the first threshold, so its step is 1.
    ASSERT_TRUE(led.SetThresholds({10, 20}));
    led.SetLevel(15);
    EXPECT_EQ(led.LevelStep(), 1);
}

TEST(LedSteps, InvalidThresholdListsAreRefusedAndKept)
{
    CLedCtrl led;
    const std::vector<UINT> defaults = led.thresholds();
    // The refused lists are one starting at 0, one with a repeat, an empty one and a descending
    // one.
    for (const std::vector<UINT>& list :
         {std::vector<UINT>{0, 5}, std::vector<UINT>{5, 5}, std::vector<UINT>{}, std::vector<UINT>{5, 3}})
        EXPECT_FALSE(led.SetThresholds(list));
    // The refused lists leave the list as it was before.
    EXPECT_EQ(led.thresholds(), defaults);
    EXPECT_TRUE(led.SetThresholds({1, 2, 3}));
    EXPECT_EQ(led.thresholds(), (std::vector<UINT>{1, 2, 3}));
}

TEST(LedCells, EachTypeShowsItsCellAndAStepBeyondThePicturesShowsNone)
{
    struct Case {
        UINT type;
        bool check;
        UINT level;
        int cell;
    };
    const Case cases[] = {
        {0, false, 5, 0},       {0, false, 0, 1},        {0, true, 5, 2},
        {0, true, 0, 3}, // on and silent: dark green
        {1, false, 0, 0},       {1, true, 0, 1},         {2, false, 8388096, 2},
        {3, true, 33552384, 7}, {4, true, 134209536, 9}, {4, false, 134209536, 8},
    };
    for (const Case& c : cases) {
        CLedCtrl led;
        ASSERT_TRUE(led.SetDisplayType(c.type));
        led.SetCheck(c.check);
        led.SetLevel(c.level);
        EXPECT_EQ(led.PictureCell(), c.cell) << c.type << ' ' << c.check << ' ' << c.level;
    }
    CLedCtrl led;
    // Six thresholds let level 100 reach step 6, past the last picture. PictureCell gives -1, and
    // painting must still produce an image.
    ASSERT_TRUE(led.SetThresholds({1, 2, 3, 4, 5, 6}));
    led.SetLevel(100);
    EXPECT_EQ(led.PictureCell(), -1) << "step 6 has no picture";
    led.resize(30, 24);
    EXPECT_FALSE(led.grab().isNull());
}

TEST(LedCells, TheCellIsDrawnCentredOverThePressedFrame)
{
    QWidget parent;
    parent.resize(100, 40);
    auto* led = new CLedCtrl(&parent);
    led->setGeometry(10, 5, 30, 24);
    led->SetBackground(LoadDibResource(IDB_TEXTURE_RISING), &panelPalette(), false);
    ASSERT_TRUE(led->SetDisplayType(0));
    led->SetCheck(true);
    led->SetLevel(7);
    const QImage face = grabOf(*led);
    const QImage strip = LoadDibResource(218)->image();
    // Cell 2 (green, bright) at ((30 - 18) / 2, (24 - 18) / 2).
    EXPECT_EQ(face.pixel(6 + 9, 3 + 9), strip.pixel(2 * 18 + 9, 9));
    // Checked draws the pressed frame, whose corner takes palette colour 0.
    EXPECT_EQ(face.pixel(0, 0), paletteColor(0, &panelPalette())) << "checked draws pressed";
    // The cell's white pixels are transparent, so the background shows through at the cell's
    // corner.
    EXPECT_NE(face.pixel(6, 3), qRgb(255, 255, 255)) << "white is transparent";
}

TEST(LedSettings, DisplayTypeFiveIsRefusedAndKeepsThePictures)
{
    CLedCtrl led;
    ASSERT_TRUE(led.SetDisplayType(2));
    // A refused type must leave type 2 in place, along with its cell at step 1.
    EXPECT_FALSE(led.SetDisplayType(5));
    EXPECT_EQ(led.displayType(), 2u);
    led.SetLevel(8388096);
    EXPECT_EQ(led.PictureCell(), 2);
}

TEST(LedRepaints, OnlyAChangedStepOrCheckRepaints)
{
    QWidget parent;
    parent.resize(60, 40);
    auto* led = new CountingLed(&parent);
    led->setGeometry(0, 0, 30, 24);
    parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
    settle();
    // Baseline paint count once the shown window has settled.
    const int paints = led->paints;
    // Level 5 is still step 0, and the check is already false. Neither call changes what is drawn,
    // so the count must not move.
    led->SetLevel(5); // still step 0
    led->SetCheck(false);
    settle();
    EXPECT_EQ(led->paints, paints);
    // Level 8388096 crosses into step 1, which is a change that must repaint.
    led->SetLevel(8388096);
    settle();
    EXPECT_GT(led->paints, paints);
    const int afterLevel = led->paints;
    led->SetCheck(true);
    settle();
    EXPECT_GT(led->paints, afterLevel);
}

TEST(Label, TheLabelFontIsSmallMonospaceAndFitsItsMarks)
{
    const QFont font = CLabelCtrl::labelFont();
    const QFontMetrics metrics(font);
    EXPECT_TRUE(QFontInfo(font).fixedPitch());
    // At most 12 pixels high, which matches the 12-pixel-high labels in the panel window.
    EXPECT_LE(metrics.height(), 12);
    for (const char* mark : {"+", "o", "-"})
        EXPECT_GT(metrics.horizontalAdvance(QString::fromLatin1(mark)), 0);
    QWidget parent;
    parent.setAutoFillBackground(true);
    QPalette colours;
    colours.setColor(QPalette::Window, QColor(1, 2, 3));
    parent.setPalette(colours);
    parent.resize(20, 20);
    CLabelCtrl label(QStringLiteral("+"), &parent);
    label.resize(20, 20);
    // The parent fills with colour (1, 2, 3). Seeing it at (1, 1) shows that the label paints no
    // background of its own.
    EXPECT_EQ(grabOf(parent).pixel(1, 1), qRgb(1, 2, 3)) << "the parent shows through";
}
