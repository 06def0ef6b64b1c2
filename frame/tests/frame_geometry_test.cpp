// The window's arithmetic: position packing, the switch's steps, the views' sizes, the drag's limits,
// pulling the window onto the screen and the shortcut name test.
#include "frame/parts/frame_geometry.h"

#include <gtest/gtest.h>

using namespace frame_geometry;

TEST(FrameGeometry, PositionsPackXHighYLowNegativesAsZeroAndReadUnsigned)
{
    struct Case {
        QPoint position;
        std::optional<DWORD> packed;
    };
    // Only both coordinates negative give no packed value; one negative coordinate packs as zero,
    // and x past 16 bits keeps its low 16 bits (65539 gives 3).
    const Case cases[] = {
        {{100, 50}, 0x00640032u}, {{-20, 30}, 0x0000001Eu},  {{-1, -1}, std::nullopt},
        {{-1, 0}, 0x00000000u},   {{65535, 7}, 0xFFFF0007u}, {{65536 + 3, 2}, 0x00030002u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PackPosition(c.position), c.packed) << c.position.x() << "," << c.position.y();
    // Each half is read unsigned, so 0xFFFF unpacks as 65535 and not as -1.
    EXPECT_EQ(UnpackPosition(0x00640032u), QPoint(100, 50));
    EXPECT_EQ(UnpackPosition(0xFFFF0032u), QPoint(65535, 50));
    EXPECT_EQ(UnpackPosition(0x0000FFFFu), QPoint(0, 65535));
}

TEST(FrameGeometry, SwitchStepsAndWhatTheyLeaveOver)
{
    struct Case {
        int distance, count, direction;
        int step, leftover;
    };
    // The step is the distance divided by the count, truncated, with the direction's sign, and the
    // leftover is the remainder with the same sign: 166/44 gives 3 remainder 34, so direction -1
    // gives -3 and -34; a distance shorter than the count gives step 0.
    const Case cases[] = {
        {111, 10, 1, 11, 1}, {111, 10, -1, -11, -1}, {166, 44, -1, -3, -34}, {166, 44, 1, 3, 34},
        {176, 44, 1, 4, 0},  {30, 44, -1, 0, -30},   {0, 10, 1, 0, 0},
    };
    for (const Case& c : cases) {
        const SwitchSteps steps = SwitchStepsFor(c.distance, c.count, c.direction);
        EXPECT_EQ(steps.count, c.count);
        EXPECT_EQ(steps.step, c.step) << c.distance << "/" << c.count;
        EXPECT_EQ(steps.leftover, c.leftover) << c.distance << "/" << c.count;
        // The steps and leftover always add back to the signed distance, e.g. -3×44 + -34 = -166.
        EXPECT_EQ(steps.step * steps.count + steps.leftover, c.distance * c.direction);
    }
    EXPECT_EQ(SwitchStepCount(-1), 44);
    EXPECT_EQ(SwitchStepCount(65536), 44);
    EXPECT_EQ(SwitchStepCount(256), 10);
    EXPECT_EQ(SwitchStepCount(16), 10);
}

TEST(FrameGeometry, ViewSizesAroundThePanel)
{
    // The compact window is the view plus 10 in each dimension (380x100 becomes 390x110); the full
    // window is 15 wider on each side (380 + 2×15 = 410) and as tall as the offset's y above the
    // view plus 15 below it.
    EXPECT_EQ(CompactWindowSize({380, 100}), QSize(390, 110));
    EXPECT_EQ(FullViewOffset(166), QPoint(15, 34));
    EXPECT_EQ(FullViewOffset(151), QPoint(15, 30));
    EXPECT_EQ(FullWindowSize({380, 100}, 166), QSize(410, 34 + 100 + 15));
}

TEST(FrameGeometry, TheDragKeepsAnEighthAndAQuarterInTheFullViewAndAllInTheCompactView)
{
    const QRect work(0, 0, 1000, 800); // right 1000, bottom 800 (exclusive)
    struct Case {
        QRect moved;
        bool compact;
        QPoint expected;
    };
    // In the full view at least an eighth of the width stays in horizontally and a quarter of the
    // height vertically; the compact view keeps the whole rectangle inside, so 990,790 becomes
    // 1000-400, 800-200.
    const Case cases[] = {
        {{100, 100, 400, 200}, false, {100, 100}},   // inside: unchanged
        {{990, 100, 400, 200}, false, {950, 100}},   // right: 1/8 of 400 = 50 stays
        {{-390, 100, 400, 200}, false, {-350, 100}}, // left: right edge at 50
        {{100, 790, 400, 200}, false, {100, 750}},   // bottom: 1/4 of 200 = 50 stays
        {{100, -190, 400, 200}, false, {100, -150}}, // top: bottom edge at 50
        {{-350, -150, 400, 200}, false, {-350, -150}},
        {{990, 790, 400, 200}, true, {600, 600}}, // compact: all inside
        {{-5, -5, 400, 200}, true, {0, 0}},
        {{50, 60, 400, 200}, true, {50, 60}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ClampDrag(c.moved, work, c.compact), c.expected) << c.moved.x() << "," << c.moved.y();
    // The width 403 gives an eighth of 50 by integer division, so x stops at the work area's right
    // edge 100+900 less 50.
    EXPECT_EQ(ClampDrag({990, 100, 403, 203}, QRect(100, 50, 900, 750), false), QPoint(950, 100));
}

TEST(FrameGeometry, KeepOnScreenPullsTheWindowBackAndPrefersTheTopLeft)
{
    const QRect area(0, 0, 1024, 768);
    struct Case {
        QRect window;
        QPoint expected;
    };
    // A window too wide or tall for the area is placed at the area's left or top edge, as the
    // 1200x900 case lands on 0,0.
    const Case cases[] = {
        {{10, 10, 400, 200}, {10, 10}},   {{-20, 10, 400, 200}, {0, 10}},
        {{700, 10, 400, 200}, {624, 10}}, {{65535, 50, 400, 200}, {624, 50}},
        {{10, 700, 400, 200}, {10, 568}}, {{-5, -5, 400, 200}, {0, 0}},
        {{100, 100, 1200, 900}, {0, 0}}, // larger than the area: the left and top edges in it
    };
    for (const Case& c : cases)
        EXPECT_EQ(KeepOnScreen(c.window, area), c.expected) << c.window.x() << "," << c.window.y();
    EXPECT_EQ(KeepOnScreen({0, 0, 100, 100}, QRect(200, 100, 800, 600)), QPoint(200, 100));
}

TEST(FrameGeometry, OnlyTheFileNamesExtensionMakesAShortcut)
{
    struct Case {
        const char* path;
        bool shortcut;
    };
    // Only the last name's extension counts, in any case: a ".vyk" folder does not make a
    // shortcut, and "avyk" lacks the dot.
    const Case cases[] = {
        {"/home/a/day.vyk", true},   {"/home/a/DAY.VYK", true},      {"/home/old.vyk/a.vyk", true},
        {"/home/a/x.vyk.vyk", true}, {"/home/a/a.vyk.txt", false},   {"/home/old.vyk/a.txt", false},
        {"/home/a/avyk", false},     {"C:\\old.vyk\\day.Vyk", true}, {"day.vyk", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsShortcutFileName(QString::fromLatin1(c.path)), c.shortcut) << c.path;
}
