// The level slider: mappings both ways and orientations, snapping, and its scroll reports.
#include "panel/widgets/level_slider.h"
#include "panel/widgets/tests/dib_fixtures.h"
#include "panel/widgets/tests/slider_events.h"

#include <QKeyEvent>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>

using namespace fixtures;

namespace {

using Log = std::vector<std::pair<int, int>>;

// A horizontal slider 110 wide: margins 3 and insets 2 make the channel 5..105, so x - 5 is the position over
// 0..100. A break at 50.
struct SliderFixture {
    // Owns the slider and deletes it.
    QWidget parent;
    CVelmSliderCtrl* slider;
    // Each scrolled signal as a (code, position) pair, in order.
    Log log;

    explicit SliderFixture(Qt::Orientation orientation = Qt::Horizontal)
    {
        parent.resize(200, 200);
        slider = new CVelmSliderCtrl(orientation, &parent);
        slider->setGeometry(0, 0, orientation == Qt::Horizontal ? 110 : 30,
                            orientation == Qt::Horizontal ? 30 : 110);
        slider->SetRange(0, 100);
        slider->SetTic(50);
        // A break at 50 with a snap divisor of 10. Tests that need raw positions set the divisor
        // to 0.
        slider->SetTicSnap(10);
        QObject::connect(slider, &CVelmSliderCtrl::scrolled,
                         [this](int code, int pos) { log.emplace_back(code, pos); });
    }
};

} // namespace

TEST(LevelSliderMapping, PositionsAndPointsRoundBothWays)
{
    struct Case {
        Qt::Orientation orientation;
        QSize size;
        int minimum;
        int maximum;
        int pos;
        int point;
        int backFromPoint;
    };
    // The rows give size, range, a position, its expected point and the position read back from
    // that point.
    const Case cases[] = {
        {Qt::Horizontal, {110, 30}, 0, 100, 0, 5, 0},
        {Qt::Horizontal, {110, 30}, 0, 100, 100, 105, 100},
        {Qt::Horizontal, {110, 30}, 0, 100, 150, 105, 100},
        {Qt::Horizontal, {60, 30}, 0, 100, 1, 6, 2}, // channel 5..55: half a pixel rounds up
        {Qt::Vertical, {30, 110}, 0, 255, 0, 8, 0},  // the minimum at the top
        {Qt::Vertical, {30, 110}, 0, 255, 255, 102, 255},
        {Qt::Vertical, {30, 110}, 0, 255, 128, 55, 128},
    };
    for (const Case& c : cases) {
        CVelmSliderCtrl slider(c.orientation);
        slider.resize(c.size);
        slider.SetRange(c.minimum, c.maximum);
        EXPECT_EQ(slider.PointFromPos(c.pos), c.point) << c.pos;
        EXPECT_EQ(slider.PosFromPoint(c.point), c.backFromPoint) << c.point;
    }
}

TEST(LevelSliderMapping, AnEmptyChannelOrRangeDividesByNothing)
{
    CVelmSliderCtrl slider;
    // Width 10 minus margins 3 + 3 and insets 2 + 2 leaves a channel of 0. The mapping must return
    // the minimum instead of dividing by zero.
    slider.resize(10, 30); // margins and insets leave no channel
    slider.SetRange(0, 100);
    EXPECT_EQ(slider.PosFromPoint(7), 0);
    slider.resize(110, 30);
    // An empty range maps every position to the channel start, 5, and every point to the one
    // value, 40.
    slider.SetRange(40, 40);
    EXPECT_EQ(slider.PointFromPos(40), 5);
    EXPECT_EQ(slider.PosFromPoint(60), 40);
    EXPECT_FALSE(slider.grab().isNull());
}

TEST(LevelSliderDrag, ThePressJumpsAndTheDragSnapsUnlessAltOrSnappingIsOff)
{
    struct Case {
        const char* name;
        int divisor;
        Qt::KeyboardModifiers modifiers;
        int dragged;
    };
    for (const Case& c : {Case{"snaps to the break", 10, Qt::NoModifier, 50},
                          Case{"Alt", 10, Qt::AltModifier, 45}, Case{"divisor 0", 0, Qt::NoModifier, 45}}) {
        SliderFixture f;
        f.slider->SetTicSnap(c.divisor);
        // Press at x 35 jumps to position 30. The drag to x 50 is raw position 45.
        press(*f.slider, {35, 15});
        drag(*f.slider, {50, 15}, c.modifiers);
        release(*f.slider, {50, 15});
        // With snapping on, 45 lands on the break at 50. With Alt held or divisor 0, the raw 45 is
        // reported both while tracking and at the release.
        EXPECT_EQ(f.log,
                  (Log{{TB_THUMBTRACK, 30}, {TB_THUMBTRACK, c.dragged}, {TB_THUMBPOSITION, c.dragged}}))
            << c.name;
    }
}

TEST(LevelSliderMapping, AnInvertedSliderHasItsMaximumAtTheStart)
{
    for (Qt::Orientation orientation : {Qt::Horizontal, Qt::Vertical}) {
        SliderFixture f(orientation);
        f.slider->SetRange(5, 15);
        f.slider->SetInverted(true);
        const int start = f.slider->channelStart(), end = f.slider->channelEnd();
        EXPECT_EQ(f.slider->PointFromPos(15), start) << orientation;
        EXPECT_EQ(f.slider->PointFromPos(5), end) << orientation;
        EXPECT_EQ(f.slider->PosFromPoint(start), 15) << orientation;
        EXPECT_EQ(f.slider->PosFromPoint(end), 5) << orientation;
        // A round trip through both mappings must give back an inner position on an inverted
        // slider too.
        EXPECT_EQ(f.slider->PosFromPoint(f.slider->PointFromPos(8)), 8) << orientation;
        const QPoint nearStart =
            orientation == Qt::Horizontal ? QPoint(start + 1, 15) : QPoint(15, start + 1);
        // One pixel from the start reads as the maximum, 15, when the slider is inverted.
        press(*f.slider, nearStart);
        release(*f.slider, nearStart);
        EXPECT_EQ(f.log, (Log{{TB_THUMBTRACK, 15}, {TB_THUMBPOSITION, 15}})) << orientation;
    }
}

TEST(LevelSliderDrag, PastAnEndTheThumbIsAtThatEndAndBesideTheSliderItStays)
{
    struct Case {
        const char* name;
        Qt::Orientation orientation;
        bool inverted;
        QPoint to;
        int reported;
    };
    const Case cases[] = {
        {"past the right end", Qt::Horizontal, false, {150, 15}, 100},
        {"past the left end", Qt::Horizontal, false, {-40, 15}, 0},
        {"past the right end and below", Qt::Horizontal, false, {150, 60}, 100},
        {"past the right end of an inverted slider", Qt::Horizontal, true, {150, 15}, 0},
        {"past the bottom", Qt::Vertical, false, {15, 150}, 100},
        {"beside the slider: the thumb stays where the press put it", Qt::Horizontal, false, {60, 80}, 20},
    };
    for (const Case& c : cases) {
        SliderFixture f(c.orientation);
        f.slider->SetInverted(c.inverted);
        // The press at 25 sets position 20 before the drag.
        const QPoint pressed = c.orientation == Qt::Horizontal ? QPoint(25, 15) : QPoint(15, 25);
        press(*f.slider, pressed);
        drag(*f.slider, c.to);
        // A SetPos during the drag is not what gets reported. The last report still comes from the
        // pointer.
        f.slider->SetPos(90); // the owner is ignored during the drag
        release(*f.slider, c.to);
        // Only the final report, the TB_THUMBPOSITION at release, is checked.
        EXPECT_EQ(f.log.back(), (std::pair<int, int>{TB_THUMBPOSITION, c.reported})) << c.name;
    }
}

TEST(LevelSliderDrag, AReleaseWithoutMovementReportsThePosition)
{
    SliderFixture f;
    press(*f.slider, {25, 15});
    release(*f.slider, {25, 15});
    EXPECT_EQ(f.log, (Log{{TB_THUMBTRACK, 20}, {TB_THUMBPOSITION, 20}}));
    // Once the release ends the drag, SetPos takes effect again.
    f.slider->SetPos(90);
    EXPECT_EQ(f.slider->GetPos(), 90);
}

// The slider shown or hidden itself reports its position; shown or hidden with its window it reports nothing
// (its owner may have set the player meanwhile), unless a drag ends by it.
TEST(LevelSliderDrag, ShowingOrHidingTheSliderItselfReportsThePosition)
{
    // The steps share this one fixture and run in order. Each step's expected reports depend on
    // the shown or hidden state the earlier steps left.
    SliderFixture f;
    f.slider->SetPos(70);
    struct Step {
        const char* what;
        std::function<void()> step;
        Log reports;
    };
    const Step steps[] = {
        {"its window shown", [&] { f.parent.show(); }, {}},
        {"the slider hidden", [&] { f.slider->hide(); }, {{TB_THUMBPOSITION, 70}}},
        {"the slider hidden again", [&] { f.slider->hide(); }, {}},
        {"the slider shown", [&] { f.slider->show(); }, {{TB_THUMBPOSITION, 70}}},
        {"its window hidden", [&] { f.parent.hide(); }, {}},
        {"its window shown again", [&] { f.parent.show(); }, {}},
        {"its window hidden during a drag",
         [&] {
             // A press at 25 tracks 20. Hiding the window then ends the drag, which adds the
             // position report.
             press(*f.slider, {25, 15});
             f.parent.hide();
         },
         {{TB_THUMBTRACK, 20}, {TB_THUMBPOSITION, 20}}},
    };
    for (const Step& s : steps) {
        f.log.clear();
        s.step();
        EXPECT_EQ(f.log, s.reports) << s.what;
    }
}

TEST(LevelSliderKeys, KeysDoNotMoveTheThumb)
{
    SliderFixture f;
    f.slider->SetPos(40);
    for (int key :
         {Qt::Key_Left, Qt::Key_Right, Qt::Key_Up, Qt::Key_Down, Qt::Key_PageUp, Qt::Key_PageDown}) {
        // The events go straight to the slider. They need no focus, and none may move the thumb or
        // emit a signal.
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(f.slider, &event);
    }
    EXPECT_EQ(f.slider->GetPos(), 40);
    EXPECT_TRUE(f.log.empty());
}

TEST(LevelSliderDraw, TheFillRunsFromTheStartToTheThumb)
{
    for (Qt::Orientation orientation : {Qt::Horizontal, Qt::Vertical}) {
        SliderFixture f(orientation);
        f.slider->SetBackground(LoadDibResource(IDB_TEXTURE_FALLING), &panelPalette());
        // Position 50 sits at x 55 horizontally, halfway along the channel 5..105.
        f.slider->SetPos(50);
        const QImage face = grabOf(*f.slider);
        const QRgb fill = qRgb(0, 82, 74);
        const QRgb line = qRgb(24, 241, 240);
        if (orientation == Qt::Horizontal) {
            // Left of the thumb at x 20 is fill. Right of it at x 80 is black apart from the
            // centre line at y 15.
            EXPECT_EQ(face.pixel(20, 10), fill);
            EXPECT_EQ(face.pixel(80, 10), qRgb(0, 0, 0));
            EXPECT_EQ(face.pixel(80, 15), line) << "the line along the channel's centre";
            EXPECT_EQ(face.pixel(55, 15), line) << "the thumb";
        } else {
            // Vertically the fill lies below the thumb, and black with the line lies above it.
            EXPECT_EQ(face.pixel(10, 90), fill) << "filled from the thumb down";
            EXPECT_EQ(face.pixel(10, 20), qRgb(0, 0, 0));
            EXPECT_EQ(face.pixel(15, 20), line);
        }
    }
}
