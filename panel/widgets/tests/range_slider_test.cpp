// The range slider: mappings, snapping, available runs, and scripted drags with the exact notifications.
#include "panel/widgets/range_slider.h"
#include "panel/widgets/tests/dib_fixtures.h"
#include "panel/widgets/tests/slider_events.h"

#include <QKeyEvent>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

using namespace fixtures;

namespace {

// 220 x 60: tracks from 10 to 210, so a pixel is 5 positions over the range 0..1000. The selection zone is
// y < 20, the position zone y > 40. Selection 200..600, position 300, a break at 500.
struct RangeFixture {
    // The slider is created as a child of parent, so Qt deletes it along with the fixture, and no
    // test deletes it by hand.
    QWidget parent;
    CAudioRangeCtl* slider = new CAudioRangeCtl(&parent);
    // Each notification appends one line, "name a" or "name a b", in the order the signals arrive,
    // so a test can compare the whole sequence at once.
    std::vector<std::string> log;

    // The setup calls run before any signal is connected, so whatever they emit never reaches the
    // log and every test starts with an empty log.
    RangeFixture()
    {
        parent.resize(240, 80);
        slider->setGeometry(0, 0, 220, 60);
        slider->SetRange(0, 1000);
        slider->SetSelection(200, 600);
        slider->SetPos(300);
        slider->SetTic(500);
        // The second number is optional so a single lambda can format both kinds of signal:
        // note("selChanging", 600, 1000) gives "selChanging 600 1000", and note("posSet", 500)
        // gives "posSet 500".
        const auto note = [this](const char* name, int a, std::optional<int> b = {}) {
            log.push_back(std::string(name) + ' ' + std::to_string(a) + (b ? ' ' + std::to_string(*b) : ""));
        };
        QObject::connect(slider, &CAudioRangeCtl::posChanging, [note](int p) { note("posChanging", p); });
        QObject::connect(slider, &CAudioRangeCtl::posSet, [note](int p) { note("posSet", p); });
        QObject::connect(slider, &CAudioRangeCtl::selChanging,
                         [note](int s, int e) { note("selChanging", s, e); });
        QObject::connect(slider, &CAudioRangeCtl::selSet, [note](int s, int e) { note("selSet", s, e); });
        QObject::connect(slider, &CAudioRangeCtl::breakHover, [note](int b) { note("breakHover", b); });
    }
};

using Log = std::vector<std::string>;

} // namespace

TEST(RangeSliderMapping, PointsAndPositionsMapOverTheTracksAndClamp)
{
    RangeFixture f;
    struct Case {
        int x;
        int pos;
    };
    // Over the whole range a pixel is 5 positions counted from x = 10, so x = 111 gives (111 - 10)
    // * 5 = 505. x = 5 lies before the track and x = 300 lies after it, so they clamp to 0 and
    // 1000.
    for (const Case c :
         {Case{5, 0}, Case{10, 0}, Case{110, 500}, Case{111, 505}, Case{210, 1000}, Case{300, 1000}})
        EXPECT_EQ(f.slider->PosFromPoint(c.x, false), c.pos) << c.x;
    // With the selection flag the track spans only 200..600, which is 400 positions over 200
    // pixels, 2 per pixel. So x = 110 gives 200 + (110 - 10) * 2 = 400.
    EXPECT_EQ(f.slider->PosFromPoint(110, true), 400) << "over the selection 200..600";
    // Positions outside 0..1000 clamp to the ends of the track: -5 maps to x = 10 and 2000 maps to
    // x = 210.
    for (const Case c : {Case{10, -5}, Case{10, 0}, Case{110, 500}, Case{210, 1000}, Case{210, 2000}})
        EXPECT_EQ(f.slider->PointFromPos(c.pos, false), c.x) << c.pos;
    EXPECT_EQ(f.slider->PointFromPos(100, true), 10) << "below the selection";

    // With a width of 20 the track starts and ends at 10. The expectations require the zero
    // divisor to give the range start and the track start rather than a division.
    f.slider->resize(20, 60); // no track at all: the scaling's divisor is 0
    EXPECT_EQ(f.slider->PosFromPoint(15, false), 0);
    EXPECT_EQ(f.slider->PointFromPos(500, false), 10);
    f.slider->resize(220, 60);
    // An empty range 100..100 maps every point to 100, and maps its only position to the far end
    // of the track, x = 210.
    f.slider->SetRange(100, 100);
    EXPECT_EQ(f.slider->PosFromPoint(50, false), 100);
    EXPECT_EQ(f.slider->PointFromPos(100, false), 210);
}

TEST(TrackbarSnapping, ABreakAheadWithinTheStepCatchesTheMovement)
{
    TrackbarModel model;
    model.setTic(500);
    model.setTic(-5);
    // ticAt below shows the breaks kept in ascending order: -5, 300, 500.
    model.setTic(300); // added out of order: kept sorted
    using D = TrackbarModel::Direction;
    struct Case {
        const char* name;
        int pos;
        D direction;
        int divisor;
        bool alt;
        int snapped;
    };
    // The cases fit a step of (1000 - 0) / 10 = 100. A break 50 or 60 away is taken, while one 110
    // or 150 away is not. Going up only breaks ahead count, and going down only breaks behind. The
    // break at -5 is only 25 below 20 and is still ignored.
    const Case cases[] = {
        {"up within the step", 450, D::Up, 10, false, 500},
        {"up beyond the step", 390, D::Up, 10, false, 390},
        {"up takes the first break ahead", 250, D::Up, 10, false, 300},
        {"down within the step", 560, D::Down, 10, false, 500},
        {"down takes the last break behind", 350, D::Down, 10, false, 300},
        {"down beyond the step", 650, D::Down, 10, false, 650},
        {"down skips negative breaks", 20, D::Down, 10, false, 20},
        {"Alt held", 450, D::Up, 10, true, 450},
        {"no movement", 450, D::None, 10, false, 450},
        {"divisor 0 is off", 450, D::Up, 0, false, 450},
    };
    for (const Case& c : cases)
        EXPECT_EQ(model.snapToTic(c.pos, c.direction, 0, 1000, c.divisor, c.alt), c.snapped) << c.name;
    EXPECT_EQ(model.ticAt(0), -5);
    EXPECT_EQ(model.ticAt(2), 500);
}

// Each case lists runs in the order they are added. A run is merged only with its neighbour: one
// that starts where the previous run ends extends it, while one that overlaps an earlier run
// (50..120 inside 0..250) is kept as a separate entry.
TEST(RangeSliderRuns, RunsExtendInsertOrAppendButNeverMergeForward)
{
    using Runs = std::vector<std::pair<UINT, UINT>>;
    struct Case {
        const char* name;
        Runs added;
        Runs expected;
    };
    const Case cases[] = {
        {"a run continuing another extends it", {{0, 100}, {100, 250}}, {{0, 250}}},
        {"a separate later run is appended", {{0, 100}, {100, 250}, {300, 400}}, {{0, 250}, {300, 400}}},
        {"an overlapping run is appended", {{0, 250}, {50, 120}}, {{0, 250}, {50, 120}}},
        {"an earlier run is inserted before", {{300, 400}, {0, 100}}, {{0, 100}, {300, 400}}},
        {"a run reaching into a later one takes its start", {{300, 400}, {250, 350}}, {{250, 400}}},
        {"and its end when longer", {{300, 400}, {250, 500}}, {{250, 500}}},
    };
    for (const Case& c : cases) {
        // A fresh slider for each case, so no runs carry over between cases.
        CAudioRangeCtl slider;
        for (const auto& [from, to] : c.added)
            EXPECT_TRUE(slider.AddAvailableRange(from, to));
        EXPECT_EQ(slider.availableRanges(), c.expected) << c.name;
        slider.ClearAvailableRanges();
        EXPECT_TRUE(slider.availableRanges().empty());
    }
}

TEST(RangeSliderDrag, ThePositionDragReportsEachStepSnappedAndTheReleaseSetsIt)
{
    RangeFixture f;
    press(*f.slider, {110, 50}); // 400 over the selection
    drag(*f.slider, {150, 50});  // 480, caught by the break at 500 (step 40)
    release(*f.slider, {150, 50});
    // The press already reports its position as posChanging. The release sends a single posSet
    // with the snapped 500, not the pointer's 480.
    EXPECT_EQ(f.log, (Log{"posChanging 400", "posChanging 500", "posSet 500"}));
    EXPECT_EQ(f.slider->GetPos(), 500);
    EXPECT_EQ(f.slider->dragMode(), CAudioRangeCtl::DragNone);
}

TEST(RangeSliderDrag, PressAndReleaseOnAnEndReportsNothingChanged)
{
    RangeFixture f;
    // In the selection zone the whole-range mapping applies, so the end 600 sits at x = 10 + 600 /
    // 5 = 130 and the start 200 at x = 50.
    press(*f.slider, {130, 10}); // the end at 600
    EXPECT_EQ(f.slider->dragMode(), CAudioRangeCtl::DragEnd);
    release(*f.slider, {130, 10});
    // The press and a release without any move both report the pair -1 -1, which is how this
    // test's expectation shows that nothing changed.
    EXPECT_EQ(f.log, (Log{"selChanging -1 -1", "selSet -1 -1"}));
}

TEST(RangeSliderDrag, ShiftMovesTheWholeSelectionAndStopsAtTheMaximum)
{
    RangeFixture f;
    press(*f.slider, {50, 10}, Qt::ShiftModifier); // the start at 200
    EXPECT_EQ(f.slider->dragMode(), CAudioRangeCtl::DragStart);
    drag(*f.slider, {200, 10}, Qt::ShiftModifier); // 950: the end would pass 1000
    release(*f.slider, {200, 10}, Qt::ShiftModifier);
    // The 400-wide selection would run from 950 to 1350, so it stops at 600..1000. The position
    // 300 is now outside it and moves to 600. The Shift press itself logs nothing, and the release
    // reports -1 -1 even though the selection moved.
    EXPECT_EQ(f.log, (Log{"selChanging 600 1000", "posChanging 600", "selSet -1 -1"}));
    EXPECT_EQ(f.slider->model().selectionStart(), 600);
    EXPECT_EQ(f.slider->model().selectionEnd(), 1000);
}

TEST(RangeSliderDrag, TheEndDraggedBelowTheStartPullsItAlong)
{
    RangeFixture f;
    press(*f.slider, {130, 10});
    // (30 - 10) * 5 = 100, which is below the start 200. Alt is held, so no break catches the
    // movement.
    drag(*f.slider, {30, 10}, Qt::AltModifier); // 100
    release(*f.slider, {30, 10});
    // The start follows the end down to 100, and the position 300 leaves the new selection
    // 100..100 and is moved to 100.
    EXPECT_EQ(f.log, (Log{"selChanging -1 -1", "selChanging 100 100", "posChanging 100", "selSet -1 -1"}));
}

TEST(RangeSliderDrag, TheOwnerDoesNotMoveWhatTheUserDrags)
{
    RangeFixture f;
    press(*f.slider, {110, 50});
    f.slider->SetPos(900);
    // While the position is being dragged, the owner's SetPos is ignored and the pressed value 400
    // stays.
    EXPECT_EQ(f.slider->GetPos(), 400);
    release(*f.slider, {110, 50});
    f.slider->SetPos(350);
    EXPECT_EQ(f.slider->GetPos(), 350);

    press(*f.slider, {130, 10});
    f.slider->SetSelection(0, 100);
    // The same holds for the selection while an end is dragged.
    EXPECT_EQ(f.slider->model().selectionStart(), 200);
    release(*f.slider, {130, 10});
}

TEST(RangeSliderDrag, AnOwnersSelectionMovesThePositionIntoItOnce)
{
    RangeFixture f;
    f.slider->SetSelection(400, 700);
    f.slider->SetSelection(350, 800);
    // Only the first selection leaves the position 300 outside, so it moves to the new start 400
    // once. The second selection already contains 400. Selection changes made by the owner produce
    // no selection notifications.
    EXPECT_EQ(f.log, (Log{"posSet 400"}));
    EXPECT_EQ(f.slider->GetPos(), 400);
}

TEST(RangeSliderDrag, HidingDuringADragReportsTheRelease)
{
    RangeFixture f;
    // The window is shown first so that hide() takes a visible slider out of view during the drag.
    f.parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.parent));
    press(*f.slider, {110, 50});
    f.slider->hide();
    // Hiding ends the drag as a release would, with a posSet of the last reported position.
    EXPECT_EQ(f.log, (Log{"posChanging 400", "posSet 400"}));
    EXPECT_EQ(f.slider->dragMode(), CAudioRangeCtl::DragNone);
}

TEST(RangeSliderDrag, AnEmptyRangeOnlyTakesTheFocus)
{
    RangeFixture f;
    f.slider->SetRange(0, 0);
    // The log is cleared because SetRange runs after the signals are connected.
    f.log.clear();
    f.parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.parent));
    // The window is activated so that keyboard focus can actually land on the slider.
    f.parent.activateWindow();
    bool focused = false;
    QObject::connect(f.slider, &CAudioRangeCtl::focusTaken, [&] { focused = true; });
    press(*f.slider, {110, 50});
    drag(*f.slider, {150, 50});
    release(*f.slider, {150, 50});
    EXPECT_TRUE(f.log.empty());
    EXPECT_TRUE(f.slider->hasFocus());
    EXPECT_TRUE(focused);
}

TEST(RangeSliderKeys, NavigationKeysDoNotMoveThePosition)
{
    RangeFixture f;
    for (int key : {Qt::Key_Left, Qt::Key_Right, Qt::Key_Up, Qt::Key_Down, Qt::Key_PageUp, Qt::Key_PageDown,
                    Qt::Key_Home, Qt::Key_End}) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        // Sent directly, so the keys reach the slider even without focus.
        QCoreApplication::sendEvent(f.slider, &event);
    }
    EXPECT_EQ(f.slider->GetPos(), 300);
    EXPECT_TRUE(f.log.empty());
}

TEST(RangeSliderHover, ABreakNearThePointerIsPostedAfterAMoveOfThreePixels)
{
    RangeFixture f;
    hoverTo(*f.slider, {115, 10}); // 5 px right of the break at x = 110
    // The break's notification is queued, not sent directly, so it only appears once settle() has
    // processed pending events.
    EXPECT_TRUE(f.log.empty()) << "posted, not sent";
    settle();
    EXPECT_EQ(f.log, (Log{"breakHover 500"}));
    // From 115 to 117 is only 2 pixels, too little to check again. The move to y = 30 lies between
    // the two zones, so neither move adds anything.
    hoverTo(*f.slider, {117, 10});
    hoverTo(*f.slider, {112, 30}); // the middle third
    settle();
    EXPECT_EQ(f.log.size(), 1u);
    drag(*f.slider, {108, 10});    // a held button
    // A held button suppresses the hover check, and 15 pixels is too far from the break in any
    // case.
    hoverTo(*f.slider, {125, 10}); // 15 px away
    settle();
    EXPECT_EQ(f.log.size(), 1u);
    // 5 pixels from the break with no button held, so the same break is posted a second time.
    hoverTo(*f.slider, {105, 10});
    settle();
    EXPECT_EQ(f.log, (Log{"breakHover 500", "breakHover 500"}));
}

// Played positions come several times a second: the slider is painted again only when the mark moves a pixel,
// and then only where the mark was and where it is (the whole slider was painted and sent to the screen);
// what shows is what a whole repaint shows.
TEST(RangeSliderPaint, PlayedPositionsRepaintOnlyTheMarkWhenItMovesAPixel)
{
    RangeFixture f;
    f.slider->SetBackground(LoadDibResource(IDB_TEXTURE_FALLING), &panelPalette());
    f.slider->AddAvailableRange(250, 350);
    // With the selection equal to the range, both tracks map 5 positions to a pixel, so 300 sits
    // at x = 70.
    f.slider->SetSelection(0, 1000); // the position mark moves over the selection: a pixel is 5 positions
    f.parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.parent));
    // Settling before counting keeps the paints of the first exposure out of the count.
    settle();
    PaintCounter paints(*f.slider);
    // 301 and 302 fall on the same pixel as 300, so the slider is not painted again.
    f.slider->SetPos(301);
    settle();
    f.slider->SetPos(302);
    settle();
    EXPECT_EQ(paints.count, 0);
    f.slider->SetPos(340); // a mark 8 pixels on, still in the available run
    settle();
    // 400 is at x = 90, past the available run 250..350.
    f.slider->SetPos(400); // out of it
    settle();
    // One paint for each move onto a new pixel.
    EXPECT_EQ(paints.count, 2);
    // The marks at x 70, 78 and 90 on the lower track (y 45).
    for (const int x : {70, 78, 90})
        EXPECT_TRUE(paints.painted.contains(QPoint(x, 45))) << x;
    EXPECT_FALSE(paints.painted.contains(QPoint(20, 15))) << "the upper track";
    EXPECT_FALSE(paints.painted.contains(QPoint(150, 45))) << "the lower track away from the marks";
    const auto shown = [&] {
        return f.parent.screen()
            ->grabWindow(f.parent.winId())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    };
    const QImage partly = shown();
    f.slider->update();
    settle();
    // The screen after the two partial repaints must equal the screen after a full repaint.
    EXPECT_EQ(partly, shown());
}

TEST(RangeSliderPaint, TracksTicsAndThePositionMarkInTheirColours)
{
    RangeFixture f;
    f.slider->SetBackground(LoadDibResource(IDB_TEXTURE_FALLING), &panelPalette());
    // A break at 0 puts a tic at the start of the range as well.
    f.slider->SetTic(0);
    const auto color = [](int r, int g, int b) {
        // Expected colours pass through the same palette as the drawing, so they can be compared
        // exactly.
        return paletteColor(makeColorRef(r, g, b), &panelPalette());
    };
    const QRgb track = color(128, 128, 128);
    const QRgb mark = color(24, 241, 240);
    struct Case {
        const char* name;
        QPoint at;
        QRgb expected;
    };
    const auto check = [&](std::initializer_list<Case> cases) {
        const QImage face = grabOf(*f.slider);
        for (const Case& c : cases)
            EXPECT_EQ(face.pixel(c.at), c.expected) << c.name;
    };
    // Upper track y = 15, lower y = 45; the break at 500 is at x = 110 above and 160 below (selection
    // 200..600).
    check({{"upper track", {20, 15}, track},
           {"lower track beyond the diamond", {200, 45}, track},
           {"break tic, first pixel", {110, 8}, mark},
           {"break tic, last pixel", {110, 14}, mark},
           {"above the break tic", {110, 7}, color(0, 0, 0)},
           {"range-end tic runs 15 to 22", {10, 22}, mark},
           {"lower break tic", {160, 52}, mark},
           {"position mark outside available data", {60, 40}, track},
           {"zoom shape", {100, 35}, color(0, 82, 74)}});
    f.slider->AddAvailableRange(250, 350);
    // The position 300 lies inside the new run and over the selection 200..600, so the mark is at
    // x = 10 + (300 - 200) / 2 = 60.
    check({{"position mark inside available data", {60, 40}, mark}});
    f.slider->SetRange(0, 0);
    check({{"an empty range draws tracks only", {100, 35}, color(0, 0, 0)},
           {"and no tics", {110, 8}, color(0, 0, 0)},
           {"upper track", {20, 15}, track}});
}
