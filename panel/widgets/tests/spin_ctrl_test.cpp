// The spin arrows: orientation and pressed half by geometry, the steps and the release reaching the buddy,
// repeating and accelerating while held (on the manual scheduler), the sunken half.
#include "panel/widgets/spin_ctrl.h"
#include "panel/widgets/tests/dib_fixtures.h"
#include "panel/widgets/tests/slider_events.h"
#include "testing/manual_scheduler.h"

#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>

#include <utility>
#include <vector>

using namespace fixtures;

namespace {

// Records every report as a (code, position) pair in arrival order.
class RecordingBuddy : public QWidget, public CSpinBuddy {
public:
    void OnSpinScroll(int code, int pos) override { reports.emplace_back(code, pos); }
    std::vector<std::pair<int, int>> reports;
};

struct SpinFixture {
    // The clock and scope are declared first, so they are constructed before the widgets and
    // destroyed after them.
    ManualScheduler clock;
    ScopedScheduler scope{clock};
    QWidget parent;
    RecordingBuddy* buddy = new RecordingBuddy;
    CSpinCtrl* spin = new CSpinCtrl(&parent);

    explicit SpinFixture(QSize size = {16, 30})
    {
        // Parenting the buddy to parent makes it deleted with the fixture.
        buddy->setParent(&parent);
        buddy->setFocusPolicy(Qt::StrongFocus);
        spin->resize(size);
        spin->SetBuddy(buddy);
        // The range -11..70 with 30 in the middle, so one step up gives 31 and one step down gives
        // 29.
        spin->SetRange32(-11, 70);
        spin->SetPos32(30);
    }
};

} // namespace

TEST(SpinOrientation, OneRuleByGeometryPicksThePressedHalf)
{
    struct Case {
        const char* name;
        QSize size;
        QPoint at;
        CSpinCtrl::Part part;
    };
    // A 30-pixel side splits at 15, so 15 belongs to the lower or right half and 14 to the upper
    // or left half. A spin is horizontal only when its height is less than its width, so 20x20 is
    // vertical.
    const Case cases[] = {
        {"16x30 is vertical: y = 15 presses the lower half", {16, 30}, {8, 15}, CSpinCtrl::Lower},
        {"16x30, y = 14 presses the upper half", {16, 30}, {8, 14}, CSpinCtrl::Upper},
        {"30x16 is horizontal: x = 15 presses the right half", {30, 16}, {15, 8}, CSpinCtrl::Right},
        {"30x16, x = 14 presses the left half", {30, 16}, {14, 8}, CSpinCtrl::Left},
        {"a square spin is vertical", {20, 20}, {19, 2}, CSpinCtrl::Upper},
    };
    for (const Case& c : cases) {
        SpinFixture f(c.size);
        EXPECT_EQ(f.spin->isHorizontal(), c.size.height() < c.size.width()) << c.name;
        press(*f.spin, c.at);
        EXPECT_EQ(f.spin->pressedPart(), c.part) << c.name;
        release(*f.spin, c.at);
        EXPECT_EQ(f.spin->pressedPart(), CSpinCtrl::None) << c.name;
    }
}

TEST(SpinSteps, EveryStepReachesTheBuddyAndTheReleaseEndsTheScroll)
{
    struct Case {
        const char* name;
        QSize size;
        QPoint at;
        int heldMs;
        std::vector<std::pair<int, int>> reports;
    };
    // The held case reports the press step and then three repeats in the 200 ms after the 500 ms
    // delay, and the release repeats the last position.
    const Case cases[] = {
        {"a click on the upper arrow steps up once",
         {16, 30},
         {8, 3},
         0,
         {{SB_THUMBPOSITION, 31}, {SB_ENDSCROLL, 31}}},
        {"a click on the lower arrow steps down once",
         {16, 30},
         {8, 25},
         0,
         {{SB_THUMBPOSITION, 29}, {SB_ENDSCROLL, 29}}},
        {"the right arrow of a wide spin steps up",
         {30, 16},
         {25, 8},
         0,
         {{SB_THUMBPOSITION, 31}, {SB_ENDSCROLL, 31}}},
        {"held 700 ms: the repeats start after 500 ms",
         {16, 30},
         {8, 3},
         700,
         {{SB_THUMBPOSITION, 31},
          {SB_THUMBPOSITION, 32},
          {SB_THUMBPOSITION, 33},
          {SB_THUMBPOSITION, 34},
          {SB_ENDSCROLL, 34}}},
    };
    for (const Case& c : cases) {
        SpinFixture f(c.size);
        press(*f.spin, c.at);
        f.clock.advance(c.heldMs);
        release(*f.spin, c.at);
        EXPECT_EQ(f.buddy->reports, c.reports) << c.name;
        // A further second on the clock must add nothing, so no timer may outlive the release.
        f.clock.advance(1000);
        EXPECT_EQ(f.buddy->reports.size(), c.reports.size()) << c.name << ": no step after the release";
    }
}

TEST(SpinSteps, TheStepGrowsWithTheTimeHeldAndStopsAtTheRangeEnd)
{
    SpinFixture f;
    // Each pair is read as (seconds held, step), as the expectations at 2 s and 4 s check. The
    // entries are given out of order.
    f.spin->SetAccel({{4, 10}, {0, 1}, {2, 5}});
    f.spin->SetRange32(0, 1000);
    f.spin->SetPos32(0);
    press(*f.spin, {8, 3});
    f.clock.advance(1900);
    // Read just before 2 s so that the next report shows the step in force at 2 s.
    const int beforeTwoSeconds = f.buddy->reports.back().second;
    f.clock.advance(100);
    EXPECT_EQ(f.buddy->reports.back().second - beforeTwoSeconds, 5) << "held 2 s";
    f.clock.advance(2000);
    // A reference, so it also sees the reports appended by the later advances.
    const auto& last = f.buddy->reports;
    EXPECT_EQ(last.back().second - last[last.size() - 2].second, 10) << "held 4 s";
    f.clock.advance(10000);
    EXPECT_EQ(f.spin->GetPos32(), 1000);
    // Once the position is clamped at 1000, later repeats add no further reports.
    EXPECT_EQ(std::count(last.begin(), last.end(), std::pair(SB_THUMBPOSITION, 1000)), 1)
        << "no report once the range end holds the position";
    release(*f.spin, {8, 3});
    EXPECT_EQ(last.back(), std::pair(SB_ENDSCROLL, 1000));
}

TEST(SpinSteps, AQuickSecondPressArrivingAsADoubleClickStepsAgain)
{
    SpinFixture f;
    press(*f.spin, {8, 3});
    release(*f.spin, {8, 3});
    // A quick second press comes as a double click and must press the upper arrow like a normal
    // press, stepping to 32.
    mouse(*f.spin, QEvent::MouseButtonDblClick, {8, 3}, Qt::LeftButton);
    EXPECT_EQ(f.spin->pressedPart(), CSpinCtrl::Upper);
    release(*f.spin, {8, 3});
    const std::vector<std::pair<int, int>> expected = {
        {SB_THUMBPOSITION, 31}, {SB_ENDSCROLL, 31}, {SB_THUMBPOSITION, 32}, {SB_ENDSCROLL, 32}};
    EXPECT_EQ(f.buddy->reports, expected);
}

TEST(SpinSteps, APressFocusesTheBuddyOrWithoutOneTheSpin)
{
    SpinFixture f;
    f.spin->setFocusPolicy(Qt::ClickFocus);
    f.parent.show();
    // The window must be active before a press can move focus.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f.parent));
    press(*f.spin, {8, 3});
    release(*f.spin, {8, 3});
    EXPECT_TRUE(f.buddy->hasFocus());
    f.spin->SetBuddy(nullptr);
    press(*f.spin, {8, 3});
    EXPECT_TRUE(f.spin->hasFocus());
    // The first press stepped to 31 and this one to 32.
    EXPECT_EQ(f.spin->GetPos32(), 32);
    release(*f.spin, {8, 3});
}

TEST(SpinDraw, ThePressedHalfIsSunkenUntilTheRelease)
{
    SpinFixture f({16, 30});
    const Palette* palette = &panelPalette();
    f.spin->SetBackground(LoadDibResource(IDB_TEXTURE_RISING), palette);
    const QRgb slot6 = paletteColor(f.spin->color(6), palette);
    const QRgb slot4 = paletteColor(f.spin->color(4), palette);
    // y = 20 is in the lower half of the 16x30 spin.
    press(*f.spin, {8, 20});
    QImage image = grabOf(*f.spin);
    EXPECT_EQ(image.pixel(8, 16), slot6) << "first outline, 1 px into the lower half";
    EXPECT_EQ(image.pixel(3, 18), slot4) << "third outline, 3 px in";
    EXPECT_NE(image.pixel(8, 1), slot6) << "the upper half stays raised";
    release(*f.spin, {8, 20});
    image = grabOf(*f.spin);
    EXPECT_NE(image.pixel(8, 16), slot6);
    EXPECT_EQ(image.pixel(15, 10), paletteColor(0x000000, palette)) << "slot 7: the right edge";
    EXPECT_EQ(image.pixel(8, 0), paletteColor(f.spin->color(3), palette)) << "slot 3: row 0";
}

TEST(SpinSteps, HidingOrDisablingAHeldSpinEndsTheScroll)
{
    for (const bool hide : {true, false}) {
        SpinFixture f;
        f.parent.show();
        press(*f.spin, {8, 3});
        if (hide)
            f.spin->hide();
        else
            f.spin->setEnabled(false);
        // A whole second is advanced so any repeat would show. Only the press step and the end
        // report appear, so hiding or disabling ends the scroll.
        f.clock.advance(1000);
        const std::vector<std::pair<int, int>> expected = {{SB_THUMBPOSITION, 31}, {SB_ENDSCROLL, 31}};
        EXPECT_EQ(f.buddy->reports, expected) << (hide ? "hidden" : "disabled");
        EXPECT_EQ(f.spin->pressedPart(), CSpinCtrl::None);
    }
}
