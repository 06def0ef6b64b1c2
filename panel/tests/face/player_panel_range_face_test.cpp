// The range displays in the panel's own code: the duration and size texts on the message line (gaps inside
// the range taken off, measured to the millisecond, addressed by their handles whatever notices came first),
// the break texts, the tics, the displays of the player's position, the time fields' results and their
// double clicks.
#include "panel/tests/face/panel_face_test_support.h"
#include "panel/widgets/edit_time_ctrl.h"
#include "panel/widgets/message_line.h"
#include "panel/widgets/range_slider.h"

#include "interfaces/vyk_player.h"
#include "platform/com/variant.h"
#include "shared/time/date_time_format.h"
#include "shared/time/vyk_date_time.h"

#include <QCoreApplication>
#include <QTest>

#include <cmath>

namespace {

// Position 0 of the fake audio's clock falls on this DATE, and timeAt adds milliseconds to it as
// fractions of a day.
constexpr DATE kDay = 45000.0;
// DATE counts days, so 24 × 60 × 60 × 1000 = 86400000 turns milliseconds into days and back.
constexpr double kMsPerDay = 86400000.0;

// The fake audio's clock: a millisecond per position, and a break's step at its position.
DATE timeAt(const FakeAudioSpec& spec, LONG position)
{
    double ms = position;
    // Each step whose key is at or before the position counts. A step keyed after the position
    // leaves the time untouched, so a gap keyed one past a range's end never reaches that end's
    // time.
    for (const auto& [at, step] : spec.timeSteps)
        ms += at <= position ? step - 1 : 0;
    return kDay + ms / kMsPerDay;
}

// Wraps the positions in a VARIANT holding a VT_I4 safe array, the form in which the panel's
// OnAudioBreaksChanged takes them. An empty list gives a zero-length array.
Variant breakList(std::initializer_list<LONG> breaks)
{
    platform::SafeArray positions(VT_I4, ULONG(breaks.size()));
    std::copy(breaks.begin(), breaks.end(), positions.data<LONG>());
    return Variant(positions);
}

class PanelRangeFaceTest : public PanelFaceTest {
protected:
    CMultiLineTextCtrl* messageLine() { return faceItem<CMultiLineTextCtrl>(IDC_PANEL_MESSAGE_LINE); }
    CAudioRangeCtl* slider() { return faceItem<CAudioRangeCtl>(IDC_PANEL_RANGE); }
    CVYKEditTimeCtl* field(int id) { return faceItem<CVYKEditTimeCtl>(id); }
    // The audio's RangeChanged for positions of `spec`, and the posted size update run.
    void rangeChanged(const FakeAudioSpec& spec, LONG start, LONG end)
    {
        // The clock times come from the same spec the fake audio uses, so the panel sees the same
        // gaps between positions as the audio would report.
        control->Range().OnAudioRangeChanged(start, end, timeAt(spec, start), timeAt(spec, end));
        QCoreApplication::processEvents();
    }
    QString messageText(int handle)
    {
        // Selecting the handle brings that message up on the line. An empty string stands in when
        // nothing is shown, so the comparison fails instead of dereferencing an empty optional.
        messageLine()->SelectMessage(handle);
        return messageLine()->shownText().value_or(QString());
    }
};

TEST_F(PanelRangeFaceTest, TheDurationTextTakesOffTheGapsInsideTheRange)
{
    // steps maps a break's position to its jump in milliseconds, and text is the duration message
    // expected under handle 0.
    struct Case {
        const char* name;
        std::map<LONG, LONG> steps;
        LONG start, end;
        QString text;
    };
    // 3723000 ms is 1 h 2 min 3 s. Every gapped case spans the same number of positions, so each
    // must read 1:02:03 once its gap is taken off. 90061000 ms is 25 h 1 min 1 s, shown without a
    // day part.
    const Case cases[] = {
        {"no gap", {}, 0, 3723000, QStringLiteral("Selected Audio: 1:02:03")},
        {"a ten-minute gap inside",
         {{1000000, 600000}},
         0,
         3723000,
         QStringLiteral("Selected Audio: 1:02:03")},
        {"a gap just after the range's start",
         {{1000001, 600000}},
         1000000,
         4723000,
         QStringLiteral("Selected Audio: 1:02:03")},
        {"a gap whose key is the range's end",
         {{3723001, 600000}},
         0,
         3723000,
         QStringLiteral("Selected Audio: 1:02:03")},
        {"days counted as hours", {}, 0, 90061000, QStringLiteral("Selected Audio: 25:01:01")},
        // Measured as 599999.9994 ms: a truncated gap makes this range 1:02:04.
        {"a gap measured to the millisecond",
         {{3474, 600000}},
         0,
         3723500,
         QStringLiteral("Selected Audio: 1:02:03")},
    };
    // Each case loads its own audio into a fresh window and destroys it at the end, so no range or
    // message carries over to the next case.
    for (const Case& c : cases) {
        FakeAudioSpec spec;
        // The length covers the largest end used, 90061000.
        spec.length = 100000000;
        spec.timeSteps = c.steps;
        showWithAudio(spec);
        // The break list names only the first step's key, or nothing when there is no step. This
        // is where the panel learns where a gap lies.
        control->Range().OnAudioBreaksChanged(c.steps.empty() ? breakList({})
                                                              : breakList({c.steps.begin()->first}));
        rangeChanged(spec, c.start, c.end);
        EXPECT_EQ(messageText(0), c.text) << c.name;
        ASSERT_EQ(control->DestroyControlWindow(), S_OK);
    }
    // The fixture of the last case shows the fault it guards against.
    FakeAudioSpec measured;
    measured.timeSteps = {{3474, 600000}};
    // By timeAt the exact distance is 3474 + 599999 - 3473 = 600000 ms. Subtracting two DATEs near
    // 45000 loses sub-millisecond precision, and truncation then yields 599999. The 1:02:03
    // expected above therefore shows the panel does not lose that millisecond.
    const DATE before = timeAt(measured, 3473);
    const DATE after = timeAt(measured, 3474);
    EXPECT_EQ(std::trunc((after - before) * kMsPerDay), 599999.0);
}

TEST_F(PanelRangeFaceTest, TheSizeTextFollowsTheDurationAndTheSelectedFieldIsShown)
{
    FakeAudioSpec spec;
    showWithAudio(spec); // 60 s, 16 bytes a millisecond
    // "Selected Field" is 1 until the settings say otherwise: the size is the line's permanent message.
    EXPECT_EQ(messageLine()->shownText(), QStringLiteral("Selected Audio: 0.9 MB"));
    EXPECT_EQ(messageText(1), QStringLiteral("Selected Audio: 0.9 MB"));
    // The size text changes only after the audio's RangeChanged comes back and the posted update
    // runs, hence the wait of up to 5 s.
    ASSERT_EQ(control->put_RangeEnd(kDay + 30000 / kMsPerDay), S_OK); // the audio answers with RangeChanged
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return messageText(1) == QStringLiteral("Selected Audio: 0.5 MB"); }, 5000));
    EXPECT_EQ(messageText(0), QStringLiteral("Selected Audio: 0:00:30"));
    // Two messages, the duration under handle 0 and the size under handle 1, and nothing else.
    EXPECT_EQ(messageLine()->messageCount(), 2);
}

TEST_F(PanelRangeFaceTest, TheRangeTextsKeepTheirMessagesWhenANoticeCameFirst)
{
    FakeAudioSpec spec;
    QWidget* window = nullptr;
    // The window is made and the audio loaded directly, unlike showWithAudio, so the notice below
    // lands before any range text is on the line.
    ASSERT_EQ(createWindow(&window), S_OK);
    world->managerFinds = spec;
    ASSERT_EQ(control->LoadAudio(spec.path, spec.location, spec.date), S_OK);
    // A notice of the audio arrives before the posted size update.
    control->Range().OnStatusMessage(VYK_STATUS_ERROR, QStringLiteral("The store is offline."), {}, 0);
    QCoreApplication::processEvents();
    rangeChanged(spec, 0, 30000);
    EXPECT_EQ(messageLine()->shownText(), QStringLiteral("The store is offline."));
    // The notice plus the two range texts.
    EXPECT_EQ(messageLine()->messageCount(), 3);
    QTest::mouseClick(messageLine(), Qt::LeftButton); // the notice goes
    EXPECT_EQ(messageLine()->messageCount(), 2);
    // Handles 0 and 1 still reach the range texts even though the notice took its place on the
    // line first.
    EXPECT_EQ(messageText(0), QStringLiteral("Selected Audio: 0:00:30"));
    EXPECT_EQ(messageText(1), QStringLiteral("Selected Audio: 0.9 MB")); // the audio's own range
}

// Relative luminance of a pixel, for the contrast ratio of two colours.
double luminance(QRgb pixel)
{
    // Each channel is linearised: values up to 0.03928 of full scale are divided by 12.92, larger
    // ones are raised to the power 2.4. The weighted sum gives 1.0 for white and 0 for black.
    const auto channel = [](int value) {
        const double c = value / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(pixel)) + 0.7152 * channel(qGreen(pixel)) + 0.0722 * channel(qBlue(pixel));
}

TEST_F(PanelRangeFaceTest, TheAudiosErrorIsReadableOnTheLineAndGoesWhenDataArrivesAgain)
{
    FakeAudioSpec spec;
    showWithAudio(spec);
    const QString error = QStringLiteral("The server 127.0.0.1:2121 cannot be contacted.");
    control->Range().OnStatusMessage(VYK_STATUS_ERROR, error, {}, 0);
    ASSERT_EQ(messageLine()->shownText(), error);
    // The strongest ink against the line's own background (its corner) reads at 4.5:1 or better.
    const QImage face = messageLine()->grab().toImage();
    // The corner pixel stands for the line's background. The lightest pixel found counts as the
    // ink, so this check measures light text on a darker line.
    const double background = luminance(face.pixel(0, 0));
    double ink = background;
    for (int y = 0; y < face.height(); ++y)
        for (int x = 0; x < face.width(); ++x)
            ink = std::max(ink, luminance(face.pixel(x, y)));
    // Example: white on black gives (1 + 0.05) / (0 + 0.05) = 21. The threshold is 4.5.
    EXPECT_GE((ink + 0.05) / (background + 0.05), 4.5) << "the error's text is too dark to read";
    // Audio arriving again ends the failure: the error goes and the range's text is back.
    control->Range().OnDataAvailable(0, 1000);
    EXPECT_EQ(messageLine()->shownText(), QStringLiteral("Selected Audio: 0.9 MB"));
    EXPECT_EQ(messageLine()->shownKind(), CMultiLineTextCtrl::Permanent);
}

// What an opening waits for stays while the audio shown goes on downloading, and goes when the wait is over.
TEST_F(PanelRangeFaceTest, TheWaitOfAnOpeningStaysWhileDataArrivesAndGoesAtItsEnd)
{
    FakeAudioSpec spec;
    showWithAudio(spec);
    const QString waiting = QStringLiteral("Waiting for the FTP server 127.0.0.1:2121 ...");
    control->Range().ShowWaiting(waiting);
    control->Range().OnDataAvailable(0, 1000);
    EXPECT_EQ(messageLine()->shownText(), waiting);
    // An empty wait text ends the wait, and the permanent size text comes back.
    control->Range().ShowWaiting(QString());
    EXPECT_EQ(messageLine()->shownText(), QStringLiteral("Selected Audio: 0.9 MB"));
}

TEST_F(PanelRangeFaceTest, BreaksAreTicsAndTheGapsTheirTextsShowOnHover)
{
    FakeAudioSpec spec;
    spec.timeSteps = {{20000, 300000}};
    showWithAudio(spec);
    // Breaks at 0, 20000 and 60000 ms become the slider's tics at the same positions, and the step
    // keyed at 20000 makes the middle one a 300000 ms gap.
    control->Range().OnAudioBreaksChanged(breakList({0, 20000, 60000}));
    EXPECT_EQ(slider()->model().tics(), (std::vector<int>{0, 20000, 60000}));
    world->audioPositionToTimeResult = E_FAIL; // the hover reads the measured gap
    const auto clock = [](DATE time) { return FormatDateTime(time, VYK_CLOCK); };
    CVykFileTime dayEnd;
    dayEnd.FromDate(timeAt(spec, 60000));
    CVykFileTime dayStart;
    dayStart.FromDate(kDay);
    struct Case {
        int pos;
        QString text;
    };
    // Hovering the first break shows the day's start and hovering the last shows the day's end.
    // The middle break shows the clock at 19999 ms as the stop and the clock 300000 ms later, at
    // position 20000, as the start.
    const Case cases[] = {
        {0, QStringLiteral("Day Start: ") + FormatFileTime(dayStart, VYK_CLOCK)},
        {20000,
         QStringLiteral("Stop: %1 - Start: %2").arg(clock(timeAt(spec, 19999)), clock(timeAt(spec, 20000)))},
        {60000, QStringLiteral("Day End: ") + FormatFileTime(dayEnd, VYK_CLOCK)},
    };
    for (const Case& c : cases) {
        emit slider()->breakHover(c.pos);
        EXPECT_EQ(messageLine()->shownText(), c.text) << c.pos;
        EXPECT_EQ(messageLine()->shownKind(), CMultiLineTextCtrl::Timed) << c.pos;
    }
}

TEST_F(PanelRangeFaceTest, BreakTextsOfOtherAudioShowOnlyItsStartAndEnd)
{
    FakeAudioSpec spec;
    spec.store = false;
    // 3723000 ms is 01:02:03. Audio outside the store gets only start and stop texts, and a hover
    // inside the range (1000) leaves the line as it was.
    spec.length = 3723000;
    showWithAudio(spec);
    const QString before = messageLine()->shownText().value_or(QString());
    emit slider()->breakHover(1000);
    EXPECT_EQ(messageLine()->shownText(), before);
    emit slider()->breakHover(0);
    EXPECT_EQ(messageLine()->shownText(), QStringLiteral("Start: 00:00:00"));
    emit slider()->breakHover(3723000);
    EXPECT_EQ(messageLine()->shownText(), QStringLiteral("Stop: 01:02:03"));
}

TEST_F(PanelRangeFaceTest, ThePlayersPositionMovesTheDisplaysUnlessItsTimeCannotBeHad)
{
    FakeAudioSpec spec;
    showWithAudio(spec);
    const Variant position(std::int32_t(43200));
    control->OnPlayerEvent(DISPID_PLAYEREVENTS_PLAYPOSITION, &position, 1);
    EXPECT_EQ(slider()->GetPos(), 43200);
    SYSTEMTIME expected{};
    // 43200 ms past kDay is 43.2 s, so the play time field must show second 43.
    platform::variantTimeToSystemTime(timeAt(spec, 43200), expected);
    EXPECT_EQ(field(IDC_PANEL_PLAY_TIME)->shownTime().wSecond, expected.wSecond);
    world->audioPositionToTimeResult = E_FAIL;
    const Variant later(std::int32_t(50000));
    control->OnPlayerEvent(DISPID_PLAYEREVENTS_PLAYPOSITION, &later, 1);
    // With the position's time unavailable, the slider keeps 43200 instead of moving to 50000.
    EXPECT_EQ(slider()->GetPos(), 43200);
}

TEST_F(PanelRangeFaceTest, TimeFieldsAnswerWhatTheirAcceptedTimesDid)
{
    constexpr HRESULT kRefused = MakeVykError(FACILITY_VYK_OPEN_FROM_DISK, VYK_TIME_OUT_OF_RANGE);
    // field is the edit control's id and code its scroll notification. refusal is what the fake
    // audio answers to a range change, result is OnEditTimeChanged's expected return, and calls
    // are the player and audio calls it must make.
    struct Case {
        const char* name;
        bool player, audio, playing;
        int field;
        int code;
        HRESULT refusal;
        int result;
        QStringList calls;
    };
    // 30000 ms past kDay, which the calls name as position 30000.
    const DATE time = kDay + 30000 / kMsPerDay;
    // Without audio, a paused panel answers 0 and a playing one answers 1. A spin step
    // (SB_THUMBPOSITION) seeks only while paused, and a field that is no time field answers 1 with
    // no call.
    const Case cases[] = {
        {"no player", false, true, false, IDC_PANEL_PLAY_TIME, SB_ENDSCROLL, S_OK, 0, {}},
        {"no audio, paused", true, false, false, IDC_PANEL_PLAY_TIME, SB_ENDSCROLL, S_OK, 0, {}},
        {"no audio, playing", true, false, true, IDC_PANEL_PLAY_TIME, SB_ENDSCROLL, S_OK, 1, {}},
        {"a spin step while playing", true, true, true, IDC_PANEL_PLAY_TIME, SB_THUMBPOSITION, S_OK, 1, {}},
        {"a spin step while paused seeks",
         true,
         true,
         false,
         IDC_PANEL_PLAY_TIME,
         SB_THUMBPOSITION,
         S_OK,
         S_OK,
         {QStringLiteral("player.Seek 30000")}},
        {"the play time seeks",
         true,
         true,
         true,
         IDC_PANEL_PLAY_TIME,
         SB_ENDSCROLL,
         S_OK,
         S_OK,
         {QStringLiteral("player.Seek 30000")}},
        {"the range start",
         true,
         true,
         false,
         IDC_PANEL_RANGE_START,
         SB_ENDSCROLL,
         S_OK,
         S_OK,
         {QStringLiteral("audio.RangeStart 30000")}},
        {"the range end",
         true,
         true,
         false,
         IDC_PANEL_RANGE_END,
         SB_ENDSCROLL,
         S_OK,
         S_OK,
         {QStringLiteral("audio.RangeEnd 30000")}},
        {"a refused range end",
         true,
         true,
         false,
         IDC_PANEL_RANGE_END,
         SB_ENDSCROLL,
         kRefused,
         kRefused,
         {QStringLiteral("audio.RangeEnd 30000")}},
        {"another window", true, true, false, IDC_PANEL_SPEED, SB_ENDSCROLL, S_OK, 1, {}},
    };
    for (const Case& c : cases) {
        // REGDB_E_CLASSNOTREG makes creating the player fail.
        world->playerCreateResult = c.player ? S_OK : REGDB_E_CLASSNOTREG;
        if (c.audio) {
            showWithAudio(FakeAudioSpec());
        } else {
            QWidget* window = nullptr;
            ASSERT_EQ(createWindow(&window), S_OK);
        }
        if (c.playing) control->OnPlayerEvent(DISPID_PLAYEREVENTS_PLAYSTARTED, nullptr, 0);
        world->audioSetRangePositionsResult = c.refusal;
        // Clearing the calls keeps the loading calls out, so only the calls of OnEditTimeChanged
        // are compared.
        world->calls.clear();
        EXPECT_EQ(control->Range().OnEditTimeChanged(c.field, time, c.code), c.result) << c.name;
        EXPECT_EQ(world->calls, c.calls) << c.name;
        if (FAILED(c.refusal)) { // the field shows the end the audio kept
            // The default audio ends at 60000 ms past kDay, which is midnight, so the refused end
            // leaves the field at minute 1.
            EXPECT_EQ(field(IDC_PANEL_RANGE_END)->shownTime().wMinute, 1) << c.name;
        }
        ASSERT_EQ(control->DestroyControlWindow(), S_OK);
    }
}

TEST_F(PanelRangeFaceTest, ADoubleClickMakesThePlayTimeTheRangeStartOrEnd)
{
    showWithAudio(FakeAudioSpec());
    // The play time the fake player reports; a double click hands it over as a position, not as a
    // time.
    world->playTime = 12345;
    struct Case {
        int field;
        QStringList calls;
    };
    const Case cases[] = {
        {IDC_PANEL_RANGE_START, {QStringLiteral("audio.RangeStartPosition 12345")}},
        {IDC_PANEL_RANGE_END, {QStringLiteral("audio.RangeEndPosition 12345")}},
        {IDC_PANEL_PLAY_TIME, {}},
    };
    for (const Case& c : cases) {
        world->calls.clear();
        emit field(c.field)->doubleClicked(QPoint(2, 2));
        EXPECT_EQ(world->calls, c.calls) << c.field;
    }
}

} // namespace
