// The editable time field: key scripts in 24 and 12 hours, steps by the spin and the arrows with carry and
// borrow, limits, a gap of the audio crossed in two steps, the edit timers, Esc, focus loss, and the owner's
// times ignored while the spin is held.
#include "panel/widgets/tests/dib_fixtures.h"
#include "panel/widgets/tests/edit_time_fixtures.h"
#include "testing/fake_audio_timeline.h"

#include <QShortcut>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace fixtures;
using Cell = CVYKEditTimeCtl::Cell;

namespace {

struct KeyCase {
    const char* name;
    Cell start;
    SYSTEMTIME shown;
    const char* keys;
    const char* edited; // while still editing; else nullptr
    const char* shownAfter;
    Cell cell;
    std::vector<Report> reports;
};

// Each case gets a new fixture, so no selection, edit or report carries from one case to the next,
// and every expectation streams the case name so a failure names its script.
void runKeyCases(const QLocale& locale, const std::vector<KeyCase>& cases)
{
    for (const KeyCase& c : cases) {
        // The fixture starts from the case's time with no edit running, so `keys` are the only
        // input the field sees.
        TimeFieldFixture f(locale, c.shown);
        f.select(c.start);
        f.type(c.keys);
        // A null `edited` means the script must leave the field not editing, either because a
        // commit or Esc ended the edit or because the keys never started one (Tab, Space, other
        // characters).
        EXPECT_EQ(f.field->isEditing(), c.edited != nullptr) << c.name;
        if (c.edited) {
            // The edited time is compared only while the edit runs; once the edit ends,
            // `shownAfter` is the only time left to check.
            EXPECT_EQ(f.edited(), QString::fromLatin1(c.edited)) << c.name;
        }
        // During an edit the shown time keeps the value from before the edit. For example, "7" on
        // the hours of 10:20:30 gives edited "07:20:30" while the field still shows "10:20:30".
        EXPECT_EQ(f.shown(), QString::fromLatin1(c.shownAfter)) << c.name;
        EXPECT_EQ(f.field->selectedCell(), c.cell) << c.name;
        // The whole vector is compared, so both the number of reports and their order matter; a
        // commit is expected to produce exactly one report, with SB_ENDSCROLL.
        EXPECT_EQ(f.reports, c.reports) << c.name;
    }
}

} // namespace

// In 24 hours a digit that cannot start a two-digit hour (7) is the whole hour and moves on at
// once. A 1 waits for a second digit (19). After a 2, a 5 would give 25, so the hour is 2 and the
// 5 becomes the first minute digit, giving "02:05:30". The last seconds digit commits without
// Enter. In these scripts "\r" is Enter, "\x1b" Esc, "\t" Tab, " " Space and "<" Shift+Tab.
TEST(EditTimeKeys, TwentyFourHourScripts)
{
    // The first case types all six digits: 17 fills the hours, 30 the minutes and 45 the seconds,
    // and the last digit commits with a single SB_ENDSCROLL report.
    runKeyCases(twentyFourHourLocale(), {
                                            {"1,7,3,0,4,5 commits 17:30:45 once",
                                             Cell::Hours,
                                             at(10, 20, 30),
                                             "173045",
                                             nullptr,
                                             "17:30:45",
                                             Cell::NoCell,
                                             {{"17:30:45", SB_ENDSCROLL}}},
                                            {"7 is the hour and moves to the minutes",
                                             Cell::Hours,
                                             at(10, 20, 30),
                                             "7",
                                             "07:20:30",
                                             "10:20:30",
                                             Cell::Minutes,
                                             {}},
                                            {"2 then 5: hour 2, the 5 starts the minutes",
                                             Cell::Hours,
                                             at(10, 20, 30),
                                             "25",
                                             "02:05:30",
                                             "10:20:30",
                                             Cell::Minutes,
                                             {}},
                                            {"1 then 9 makes 19",
                                             Cell::Hours,
                                             at(10, 20, 30),
                                             "19",
                                             "19:20:30",
                                             "10:20:30",
                                             Cell::Minutes,
                                             {}},
                                            {"minutes: 6 moves to the seconds",
                                             Cell::Minutes,
                                             at(10, 20, 30),
                                             "6",
                                             "10:06:30",
                                             "10:20:30",
                                             Cell::Seconds,
                                             {}},
                                            {"minutes: 4 then 2",
                                             Cell::Minutes,
                                             at(10, 20, 30),
                                             "42",
                                             "10:42:30",
                                             "10:20:30",
                                             Cell::Seconds,
                                             {}},
                                            {"seconds: 7 commits at once",
                                             Cell::Seconds,
                                             at(10, 20, 30),
                                             "7",
                                             nullptr,
                                             "10:20:07",
                                             Cell::NoCell,
                                             {{"10:20:07", SB_ENDSCROLL}}},
                                            {"Enter commits what was typed",
                                             Cell::Minutes,
                                             at(10, 20, 30),
                                             "5\r",
                                             nullptr,
                                             "10:05:30",
                                             Cell::NoCell,
                                             {{"10:05:30", SB_ENDSCROLL}}},
                                            {"Esc abandons the edit",
                                             Cell::Hours,
                                             at(10, 20, 30),
                                             "17\x1b",
                                             nullptr,
                                             "10:20:30",
                                             Cell::NoCell,
                                             {}},
                                            {"the AM/PM key does nothing in 24 hours",
                                             Cell::Hours,
                                             at(10, 20, 30),
                                             "'",
                                             nullptr,
                                             "10:20:30",
                                             Cell::Hours,
                                             {}},
                                            {"Tab and Space move on, Shift+Tab back",
                                             Cell::Hours,
                                             at(10, 20, 30),
                                             "\t <",
                                             nullptr,
                                             "10:20:30",
                                             Cell::Minutes,
                                             {}},
                                            {"Space on the seconds stays",
                                             Cell::Seconds,
                                             at(10, 20, 30),
                                             " ",
                                             nullptr,
                                             "10:20:30",
                                             Cell::Seconds,
                                             {}},
                                            {"other characters are left alone",
                                             Cell::Hours,
                                             at(10, 20, 30),
                                             "x",
                                             nullptr,
                                             "10:20:30",
                                             Cell::Hours,
                                             {}},
                                        });
}

// In 12 hours a typed hour is read inside the half of the day the time is already in. From
// 15:20:30 (PM), "12" stays 12, "05" becomes 17 and "4" becomes 16. From 09:20:30 (AM), "12"
// becomes 00. The apostrophe and the grave accent swap the half without moving the selected cell.
TEST(EditTimeKeys, TwelveHourScripts)
{
    // The last case starts in PM at 15:00:00: "07" is taken as 19, "05" fills the minutes, and
    // Enter commits 19:05:00 with one report.
    runKeyCases(twelveHourLocale(), {
                                        {"PM: 1 then 2 stays noon",
                                         Cell::Hours,
                                         at(15, 20, 30),
                                         "12",
                                         "12:20:30",
                                         "15:20:30",
                                         Cell::Minutes,
                                         {}},
                                        {"PM: 0 then 5 is 17",
                                         Cell::Hours,
                                         at(15, 20, 30),
                                         "05",
                                         "17:20:30",
                                         "15:20:30",
                                         Cell::Minutes,
                                         {}},
                                        {"AM: 1 then 2 is midnight",
                                         Cell::Hours,
                                         at(9, 20, 30),
                                         "12",
                                         "00:20:30",
                                         "09:20:30",
                                         Cell::Minutes,
                                         {}},
                                        {"AM: 1 then 5, the 5 starts the minutes",
                                         Cell::Hours,
                                         at(9, 20, 30),
                                         "15",
                                         "01:05:30",
                                         "09:20:30",
                                         Cell::Minutes,
                                         {}},
                                        {"PM: 4 is 16 and moves on",
                                         Cell::Hours,
                                         at(15, 20, 30),
                                         "4",
                                         "16:20:30",
                                         "15:20:30",
                                         Cell::Minutes,
                                         {}},
                                        {"the apostrophe swaps AM and PM",
                                         Cell::Hours,
                                         at(9, 20, 30),
                                         "'",
                                         "21:20:30",
                                         "09:20:30",
                                         Cell::Hours,
                                         {}},
                                        {"so does the grave accent, on any cell",
                                         Cell::Seconds,
                                         at(21, 20, 30),
                                         "`",
                                         "09:20:30",
                                         "21:20:30",
                                         Cell::Seconds,
                                         {}},
                                        {"a whole PM time commits",
                                         Cell::Hours,
                                         at(15, 0, 0),
                                         "0705\r",
                                         nullptr,
                                         "19:05:00",
                                         Cell::NoCell,
                                         {{"19:05:00", SB_ENDSCROLL}}},
                                    });
}

// The edited hour and the hour cell's text differ here. After "0" in PM the edited time is already
// noon, 12:20:30, but the hour cell shows the digit typed; after a further "1" it shows 1.
TEST(EditTimeKeys, TheTwelveHourHourCellShowsZeroForATypedNoonDigit)
{
    TimeFieldFixture f(twelveHourLocale(), at(15, 20, 30));
    f.select(Cell::Hours);
    f.type("0");
    EXPECT_EQ(f.edited(), QStringLiteral("12:20:30"));
    EXPECT_EQ(f.field->DisplayText(), QStringLiteral("' 0:20:30"));
    f.type("1");
    EXPECT_EQ(f.field->DisplayText(), QStringLiteral("' 1:20:30"));
}

// With no cell selected the spin steps the seconds; with a cell selected, the spin or the Up and
// Down keys step that cell. A spin click reports SB_THUMBPOSITION and then SB_ENDSCROLL, while a
// key step reports only SB_ENDSCROLL.
TEST(EditTimeSteps, SpinAndArrowStepsCarryBorrowAndClamp)
{
    struct Case {
        const char* name;
        SYSTEMTIME shown;
        Cell cell;
        // `how` picks which of the four inputs makes the single step in this case.
        enum { SpinUp, SpinDown, KeyUp, KeyDown } how;
        const char* shownAfter;
        std::vector<Report> reports;
    };
    // Carry and borrow work across cells: 10:20:59 up goes to 10:21:00 and 10:00:30 down goes to
    // 09:59:30. Stepping the hour of 23:30:00 up would give 24:30:00, past the last time of the
    // day, so the result is clamped to 23:59:59.
    const Case cases[] = {
        {"59 s up carries into the next minute",
         at(10, 20, 59),
         Cell::NoCell,
         Case::SpinUp,
         "10:21:00",
         {{"10:21:00", SB_THUMBPOSITION}, {"10:21:00", SB_ENDSCROLL}}},
        {"0 s down borrows from the minute",
         at(10, 21, 0),
         Cell::NoCell,
         Case::SpinDown,
         "10:20:59",
         {{"10:20:59", SB_THUMBPOSITION}, {"10:20:59", SB_ENDSCROLL}}},
        {"59 min up carries into the hour",
         at(10, 59, 30),
         Cell::Minutes,
         Case::SpinUp,
         "11:00:30",
         {{"11:00:30", SB_THUMBPOSITION}, {"11:00:30", SB_ENDSCROLL}}},
        {"hours up past the highest time stops there",
         at(23, 30, 0),
         Cell::Hours,
         Case::SpinUp,
         "23:59:59",
         {{"23:59:59", SB_THUMBPOSITION}, {"23:59:59", SB_ENDSCROLL}}},
        {"the Up key steps the selected cell",
         at(10, 20, 30),
         Cell::Minutes,
         Case::KeyUp,
         "10:21:30",
         {{"10:21:30", SB_ENDSCROLL}}},
        {"the Down key borrows",
         at(10, 0, 30),
         Cell::Minutes,
         Case::KeyDown,
         "09:59:30",
         {{"09:59:30", SB_ENDSCROLL}}},
    };
    for (const Case& c : cases) {
        TimeFieldFixture f(twentyFourHourLocale(), c.shown);
        // A case without a cell leaves the field as the fixture made it, so the spin steps the
        // seconds.
        if (c.cell != Cell::NoCell) f.select(c.cell);
        switch (c.how) {
        case Case::SpinUp:
            f.spinClick(true);
            break;
        case Case::SpinDown:
            f.spinClick(false);
            break;
        case Case::KeyUp:
            f.key(Qt::Key_Up);
            break;
        case Case::KeyDown:
            f.key(Qt::Key_Down);
            break;
        }
        // Every case starts from a new fixture, so `reports` holds only the reports from this one
        // step.
        EXPECT_EQ(f.shown(), QString::fromLatin1(c.shownAfter)) << c.name;
        EXPECT_EQ(f.reports, c.reports) << c.name;
    }
}

// With a cell selected, the spin's range is that cell's values widened by one on each side, for
// example hours 0..23 become -1..24, and its position is the cell's value with one acceleration.
// With no cell the position is the seconds (30), the range is -11..70, and there are three
// accelerations.
TEST(EditTimeSteps, TheSpinIsSetUpForTheSelectedCell)
{
    TimeFieldFixture f(twentyFourHourLocale(), at(10, 20, 30));
    struct Case {
        Cell cell;
        int lower, upper, pos;
        std::size_t accelerations;
    };
    for (const Case c : {Case{Cell::NoCell, -11, 70, 30, 3}, Case{Cell::Hours, -1, 24, 10, 1},
                         Case{Cell::Minutes, -1, 60, 20, 1}, Case{Cell::Seconds, -1, 60, 30, 1}}) {
        // Esc is typed to reach the state with no selected cell; the later cases select a cell
        // directly.
        if (c.cell == Cell::NoCell)
            f.type("\x1b");
        else
            f.select(c.cell);
        EXPECT_EQ(f.spin->lower(), c.lower) << c.cell;
        EXPECT_EQ(f.spin->upper(), c.upper) << c.cell;
        EXPECT_EQ(f.spin->GetPos32(), c.pos) << c.cell;
        EXPECT_EQ(f.spin->GetAccel().size(), c.accelerations) << c.cell;
    }
    // After Clear the spin's range collapses to 0..0, and `shown()` gives "zero", the same text
    // the limits test expects after a step with both limits 0.
    f.field->Clear();
    EXPECT_EQ(f.spin->lower(), 0);
    EXPECT_EQ(f.spin->upper(), 0);
    EXPECT_EQ(f.shown(), QStringLiteral("zero"));
}

// SetSystemTime replaces the field's time, so the next spin step counts from 10:20:45 and gives
// 10:20:46, not 10:20:31.
TEST(EditTimeSteps, AStepAfterTheOwnersTimeStartsFromThatTime)
{
    TimeFieldFixture f(twentyFourHourLocale(), at(10, 20, 30));
    f.field->SetSystemTime(at(10, 20, 45));
    f.spinClick(true);
    EXPECT_EQ(f.shown(), QStringLiteral("10:20:46"));
}

// Every case starts at 12:30:00 with the limits set before any key. In 12 hours a typed time
// outside the limits is tried again 12 hours later; a step is never moved that way.
TEST(EditTimeLimits, TypedAndSteppedTimesAgainstTheLimits)
{
    // A typed time is taken as typed or refused (the field shows its time again, nothing reported); a step
    // is clamped.
    struct Case {
        // `keys` is either a typed script or one of the two step markers handled in the loop.
        const char* name;
        QLocale locale;
        FILETIME lowest, highest;
        Cell cell;
        const char* keys;
        const char* shownAfter;
        bool reported;
    };
    // The first two cases pass `none` as both limits.
    const FILETIME none{};
    // A 12-hour trace: at 12:30 (PM) the apostrophe swaps to AM, giving 00:30:00, and "03" makes
    // 03:30:00. That is below 12:00:00, so 15:30:00 is tried; it lies inside 12..20, so it is
    // taken and reported. The 24-hour field refuses 03:30:00 outright. "5901" makes 12:59:01, past
    // 12:40:00, so it is refused. In the last case Down from 12:30 gives 11:30, which is clamped
    // to 12:00:00 rather than moved to 23:30.
    const Case cases[] = {
        {"both limits 0: a typed time is refused", twentyFourHourLocale(), none, none, Cell::Hours, "173045",
         "12:30:00", false},
        {"both limits 0: a step is the zero time", twentyFourHourLocale(), none, none, Cell::NoCell, "+",
         "zero", true},
        {"12 hours: a typed time outside is tried 12 hours on", twelveHourLocale(), fileTimeAt(12, 0, 0),
         fileTimeAt(20, 0, 0), Cell::Hours, "'03\r", "15:30:00", true},
        {"24 hours: the same typed time is refused", twentyFourHourLocale(), fileTimeAt(12, 0, 0),
         fileTimeAt(20, 0, 0), Cell::Hours, "03\r", "12:30:00", false},
        {"minutes and seconds typed past the highest are refused", twentyFourHourLocale(),
         fileTimeAt(12, 0, 0), fileTimeAt(12, 40, 0), Cell::Minutes, "5901", "12:30:00", false},
        {"a typed time inside is taken as typed", twentyFourHourLocale(), fileTimeAt(9, 0, 0),
         fileTimeAt(15, 0, 0), Cell::Hours, "090100", "09:01:00", true},
        {"12 hours: a step is clamped, not tried 12 hours on", twelveHourLocale(), fileTimeAt(12, 0, 0),
         fileTimeAt(23, 59, 59), Cell::Hours, "-", "12:00:00", true},
    };
    for (const Case& c : cases) {
        TimeFieldFixture f(c.locale, at(12, 30, 0));
        f.field->SetTimeLimits(c.lowest, c.highest);
        if (c.cell != Cell::NoCell) f.select(c.cell);
        const std::string keys = c.keys;
        // "+" and "-" are markers for one spin click up and one Down key step, not text to type.
        if (keys == "+")
            f.spinClick(true);
        else if (keys == "-")
            f.key(Qt::Key_Down);
        else
            f.type(c.keys);
        EXPECT_EQ(f.shown(), QString::fromLatin1(c.shownAfter)) << c.name;
        // ASSERT stops the case here, so `back()` below is never called on an empty vector.
        ASSERT_EQ(!f.reports.empty(), c.reported) << c.name;
        if (c.reported) {
            EXPECT_EQ(f.reports.back().time, QString::fromLatin1(c.shownAfter)) << c.name;
        }
    }
}

// Two files separated by a gap: the first runs from 10:00:00 to 10:01:00, the second from 10:30:00
// to 10:40:00. A step that would enter the gap stops on the edge of the file it leaves; the next
// step in that direction jumps to the far edge.
TEST(EditTimeGap, AStepLandsOnTheGapsEdgeAndTheNextCrossesIt)
{
    TimeFieldFixture f(twentyFourHourLocale(), at(10, 0, 59));
    ComPtr<FakeAudioTimeline> audio;
    ASSERT_EQ(FakeAudioTimeline::create(audio), S_OK);
    // The lengths are in milliseconds: 60'000 ends the first file at 10:01:00, matching the first
    // edge the spin reaches below.
    audio->files = {{dateAt(10, 0, 0), 60'000}, {dateAt(10, 30, 0), 600'000}};
    f.field->SetAudio(audio.get());
    // The limits 9:00 to 11:00 hold both files, so clamping plays no part in any of the steps
    // below.
    f.field->SetTimeLimits(fileTimeAt(9, 0, 0), fileTimeAt(11, 0, 0));

    f.spinClick(true);
    EXPECT_EQ(f.shown(), QStringLiteral("10:01:00")) << "the edge: the first file's end";
    f.spinClick(true);
    EXPECT_EQ(f.shown(), QStringLiteral("10:30:00")) << "across the gap";
    f.spinClick(true);
    EXPECT_EQ(f.shown(), QStringLiteral("10:30:01")) << "inside a file";
    f.key(Qt::Key_Down); // no cell: keys do not step
    // With no selected cell the Down key changed nothing, so these two clicks start from 10:30:01.
    // The first goes to 10:30:00 and the second jumps back across the gap to 10:01:00.
    f.spinClick(false);
    f.spinClick(false);
    EXPECT_EQ(f.shown(), QStringLiteral("10:01:00")) << "back across in one step from the later edge";
    // Each of the five spin clicks gives its own pair of reports; the Down key added none.
    const std::vector<Report> expected = {{"10:01:00", SB_THUMBPOSITION}, {"10:01:00", SB_ENDSCROLL},
                                          {"10:30:00", SB_THUMBPOSITION}, {"10:30:00", SB_ENDSCROLL},
                                          {"10:30:01", SB_THUMBPOSITION}, {"10:30:01", SB_ENDSCROLL},
                                          {"10:30:00", SB_THUMBPOSITION}, {"10:30:00", SB_ENDSCROLL},
                                          {"10:01:00", SB_THUMBPOSITION}, {"10:01:00", SB_ENDSCROLL}};
    EXPECT_EQ(f.reports, expected);

    // The call count is taken before typing, so that an unchanged count shows a typed time never
    // asks the timeline for a position.
    const int asked = audio->timeToPositionCalls;
    f.select(Cell::Hours);
    f.type("1005\r");
    EXPECT_EQ(f.shown(), QStringLiteral("10:05:00")) << "a typed time is not moved out of the gap";
    EXPECT_EQ(audio->timeToPositionCalls, asked);
    // The timeline is detached from the field before `audio` goes out of scope at the end of the
    // test.
    f.field->SetAudio(nullptr);
}

// While editing, the highlight is red and turns black for each kFlashMs in turn. The edit times
// out after 5000 ms without a key. Trace: after "1", two flashes and 3000 ms pass; then "7"
// restarts the count, so 4999 ms later the edit still runs and 1 ms more ends it.
TEST(EditTimeTimers, TimeOutFlashEscAndCancel)
{
    TimeFieldFixture f;
    const QRgb red = qRgb(255, 0, 0);
    f.select(Cell::Hours);
    f.type("1");
    EXPECT_EQ(f.field->highlightColor(), red);
    f.clock.advance(CVYKEditTimeCtl::kFlashMs);
    EXPECT_EQ(f.field->highlightColor(), qRgb(0, 0, 0)) << "the flash";
    f.clock.advance(CVYKEditTimeCtl::kFlashMs);
    EXPECT_EQ(f.field->highlightColor(), red);
    f.clock.advance(3000);
    f.type("7"); // a key restarts the time-out
    f.clock.advance(4999);
    EXPECT_TRUE(f.field->isEditing());
    f.clock.advance(1);
    EXPECT_FALSE(f.field->isEditing()) << "5000 ms without a key";
    // A timed-out edit is dropped like Esc: the time from before the edit is shown again and no
    // report is added.
    EXPECT_EQ(f.shown(), QStringLiteral("10:20:30")) << "the time before the edit";
    EXPECT_EQ(f.field->selectedCell(), Cell::NoCell);
    EXPECT_EQ(f.field->highlightColor(), red);
    // After the time-out no timer of the field is left running on the fake clock.
    EXPECT_EQ(f.clock.activeTimerCount(), 0);

    f.select(Cell::Minutes);
    f.type("4");
    // CancelEdit drops the typed minute like Esc and the time-out do: no cell stays selected, the
    // old time is shown, and nothing is reported.
    f.field->CancelEdit();
    EXPECT_FALSE(f.field->isEditing());
    EXPECT_EQ(f.field->selectedCell(), Cell::NoCell);
    EXPECT_EQ(f.shown(), QStringLiteral("10:20:30"));
    EXPECT_TRUE(f.reports.empty());
}

// The second widget gives focus somewhere to go, so that leaving the field can be tested.
// BeginEdit takes focus, emits focusTaken and selects the hours. Tab and Space move between cells
// inside the field. Focus moving away commits the edit.
TEST(EditTimeFocus, LeavingTheFieldCommitsAndTabStaysInside)
{
    TimeFieldFixture f;
    auto* other = new QWidget(&f.parent);
    other->setFocusPolicy(Qt::StrongFocus);
    other->setGeometry(4, 60, 20, 10);
    QSignalSpy taken(f.field, &CVYKEditTimeCtl::focusTaken);
    f.parent.show();
    // Focus changes are only checked once the window is active; without that, hasFocus would not
    // reflect BeginEdit.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f.parent));
    f.field->BeginEdit();
    EXPECT_TRUE(f.field->hasFocus());
    EXPECT_GE(taken.count(), 1);
    EXPECT_EQ(f.field->selectedCell(), Cell::Hours);
    f.type("\t");
    EXPECT_TRUE(f.field->hasFocus()) << "Tab moves to the minutes, not away";
    EXPECT_EQ(f.field->selectedCell(), Cell::Minutes);
    int shortcutsTaken = 0;
    // A window-wide Space shortcut is installed to show that the field takes its own Space key
    // first.
    QShortcut space(Qt::Key_Space, &f.parent);
    QObject::connect(&space, &QShortcut::activated, [&] { ++shortcutsTaken; });
    f.type(" ");
    EXPECT_EQ(shortcutsTaken, 0) << "the window's shortcut does not take the field's Space";
    EXPECT_EQ(f.field->selectedCell(), Cell::Seconds);
    // Shift+Tab goes back from the seconds to the minutes, so the "4" lands there and makes
    // 10:04:30.
    f.type("<");
    f.type("4");
    // Moving focus to the other widget commits the typed minute without Enter, giving exactly one
    // SB_ENDSCROLL report.
    other->setFocus();
    EXPECT_FALSE(f.field->isEditing());
    EXPECT_EQ(f.field->selectedCell(), Cell::NoCell);
    EXPECT_EQ(f.shown(), QStringLiteral("10:04:30"));
    EXPECT_EQ(f.reports, (std::vector<Report>{{"10:04:30", SB_ENDSCROLL}}));
}

// A press selects the cell under the point, and a press outside every cell clears the selection. A
// double-click emits the point it was made at and leaves no cell selected.
TEST(EditTimeMouse, PressSelectsTheCellUnderThePointAndADoubleClickIsReported)
{
    TimeFieldFixture f;
    QSignalSpy doubled(f.field, &CVYKEditTimeCtl::doubleClicked);
    for (const Cell cell : {Cell::Hours, Cell::Minutes, Cell::Seconds}) {
        f.select(cell);
        EXPECT_EQ(f.field->selectedCell(), cell);
    }
    // The point (1, 1) lies outside all three cell rectangles.
    press(*f.field, {1, 1});
    EXPECT_EQ(f.field->selectedCell(), Cell::NoCell) << "outside the cells";
    f.select(Cell::Minutes);
    const QPoint point = f.field->cellRectOf(Cell::Minutes).center();
    mouse(*f.field, QEvent::MouseButtonDblClick, point, Qt::LeftButton);
    ASSERT_EQ(doubled.count(), 1);
    // The signal carries the double-click position in the field's own coordinates, the same point
    // computed from cellRectOf.
    EXPECT_EQ(doubled.at(0).at(0).toPoint(), point);
    EXPECT_EQ(f.field->selectedCell(), Cell::NoCell);
}

// Holding the spin steps once on the press (10:20:30 to 10:20:31) and keeps repeating on the
// clock, giving 10:20:33 after 600 ms. While the spin is held, SetTime from the owner is ignored;
// after the release it is applied.
TEST(EditTimeSpinTracking, TheOwnersTimeIsIgnoredWhileTheSpinIsHeld)
{
    TimeFieldFixture f;
    press(*f.spin, {8, 3});
    EXPECT_TRUE(f.field->isSpinTracking());
    f.field->SetTime(dateAt(8, 0, 0));
    // The SetTime to 8:00 was dropped, and the first step from the press is what is shown.
    EXPECT_EQ(f.shown(), QStringLiteral("10:20:31"));
    f.clock.advance(600);
    EXPECT_EQ(f.shown(), QStringLiteral("10:20:33")) << "the repeats go on";
    release(*f.spin, {8, 3});
    EXPECT_FALSE(f.field->isSpinTracking());
    f.field->SetTime(dateAt(8, 0, 0));
    EXPECT_EQ(f.shown(), QStringLiteral("08:00:00"));
}

// A spin click during an edit changes neither the edited time, the shown time nor the reports.
// Disabling or enabling the field does the same to the spin.
TEST(EditTimeSpinTracking, StepsAreIgnoredWhileEditingAndTheSpinFollowsTheFieldsEnabling)
{
    TimeFieldFixture f;
    f.select(Cell::Seconds);
    f.type("4");
    f.spinClick(true);
    EXPECT_EQ(f.edited(), QStringLiteral("10:20:04"));
    EXPECT_EQ(f.shown(), QStringLiteral("10:20:30"));
    EXPECT_TRUE(f.reports.empty());
    f.field->setEnabled(false);
    EXPECT_FALSE(f.spin->isEnabled());
    f.field->setEnabled(true);
    EXPECT_TRUE(f.spin->isEnabled());
}

// In the grabbed image the selected cell is painted in the highlight red, and a cell that is not
// selected shows the black fill.
TEST(EditTimeDraw, TheSelectedCellIsDrawnOnTheHighlight)
{
    TimeFieldFixture f;
    // The 24-hour form is set before the cell rectangles are read, so they match the layout that
    // is grabbed.
    f.field->Set24Hour(true);
    f.select(Cell::Minutes);
    const QImage image = grabOf(*f.field);
    const QRect minutes = f.field->cellRectOf(Cell::Minutes);
    const QRect hours = f.field->cellRectOf(Cell::Hours);
    // The pixel one in from the corner is sampled so the test reads the cell's fill rather than
    // its edge.
    EXPECT_EQ(image.pixel(minutes.left() + 1, minutes.top() + 1), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(hours.left() + 1, hours.top() + 1), qRgb(0, 0, 0)) << "the fill colour";
}
