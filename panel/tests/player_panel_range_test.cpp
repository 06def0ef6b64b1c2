// Range editing as a container sees it: the keys that move the range's ends, the whole range and the
// position (clamped; not in the compact view, not during a drag), position drags that pause the transport
// and resume what ran, and AudioBreaksChanged measured once per opening of disk audio and at every change of
// other audio.
#include "panel/player_panel_codes.h"
#include "panel/tests/player_panel_shown_support.h"

#include "platform/com/variant.h"

namespace {

// The day that all positions count from.
constexpr DATE kDay = 45000.0;

DATE dateAt(LONG position)
{
    // Milliseconds become a fraction of the 86,400,000 in a day. For example, 43200000 gives kDay
    // + 0.5.
    return kDay + position / 86400000.0;
}

// Adds to the shown panel the range and position steps and the key checks these tests share.
class PanelRangeTest : public ShownPanelTest {
protected:
    // Sets the range through the panel and waits until the audio's answer moved the displays.
    void setRange(LONG start, LONG end)
    {
        // Range events are counted before the call, so the wait looks for one more than were
        // already seen.
        const int before = events->count(DISPID_PANELEVENTS_AUDIORANGECHANGED);
        ASSERT_EQ(
            call(DISPID_PANEL_SETRANGE, {Variant::fromDate(dateAt(start)), Variant::fromDate(dateAt(end))}),
            S_OK);
        // For a range covering the whole audio, 0 to loadedLength, no range event is awaited.
        if (start != 0 || end != loadedLength) {
            ASSERT_TRUE(events->waitFor(DISPID_PANELEVENTS_AUDIORANGECHANGED, before + 1));
        }
    }
    void setPosition(LONG position)
    {
        // The player's position is fired and the relayed PlayTime awaited, so the panel has taken
        // in the position before the next step.
        firePlayerEvent(DISPID_PLAYEREVENTS_PLAYPOSITION, {std::int32_t(position)},
                        DISPID_PANELEVENTS_PLAYTIME);
    }
    // The player's and audio's calls, Seek positions left out.
    QStringList callNames()
    {
        QStringList names;
        // Only the first space-separated word is kept, so "player.Seek 17000" counts as
        // "player.Seek".
        for (const QString& c : calls())
            names.append(c.section(QLatin1Char(' '), 0, 0));
        return names;
    }
    // A point two pixels above the slider's bottom edge at x. The tests press and drag the
    // position there.
    QPoint positionZone(QWidget* slider, int x) { return QPoint(x, slider->height() - 2); }
};

TEST_F(PanelRangeTest, RangeKeysMoveTheEndsTheRangeAndThePositionByATenthWithinTheirLimits)
{
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier, alt = Qt::AltModifier, shift = Qt::ShiftModifier;
    struct Case {
        const char* name;
        LONG start, end, position; // position -1: where the range put it
        int key;
        Qt::KeyboardModifiers modifiers;
        QStringList calls;
    };
    // The audio is 60000 ms long, so an end moves by 6000. Ctrl+Right from 0 with the end at 4000
    // stops at 4000 and seeks there first. Ctrl+Alt moves 13000 to 10000 and 56000 to 60000,
    // keeping a 10000 length. Shift moves by a tenth of the range: 20000 gives 2000, so 15000 goes
    // to 17000, and 29000 and 10500 stop at the range's ends.
    const Case cases[] = {
        {"Ctrl+Left clamps the start at the audio's start",
         3000,
         60000,
         -1,
         Qt::Key_Left,
         ctrl,
         {QStringLiteral("audio.RangeStartPosition 0")}},
        {"Ctrl+Left moves the start a tenth of the length earlier",
         20000,
         60000,
         -1,
         Qt::Key_Left,
         ctrl,
         {QStringLiteral("audio.RangeStartPosition 14000")}},
        {"Ctrl+Right stops the start at the end",
         0,
         4000,
         2000,
         Qt::Key_Right,
         ctrl,
         {QStringLiteral("player.Seek 4000"), QStringLiteral("audio.RangeStartPosition 4000")}},
        {"Alt+Left moves the end a tenth earlier",
         0,
         60000,
         -1,
         Qt::Key_Left,
         alt,
         {QStringLiteral("audio.RangeEndPosition 54000")}},
        {"Alt+Right clamps the end at the audio's end",
         0,
         58000,
         -1,
         Qt::Key_Right,
         alt,
         {QStringLiteral("audio.RangeEndPosition 60000")}},
        {"Ctrl+Alt+Left keeps the range's length at the start",
         3000,
         13000,
         -1,
         Qt::Key_Left,
         ctrl | alt,
         {QStringLiteral("audio.SetRangePositions 0 10000")}},
        {"Ctrl+Alt+Right keeps the range's length at the end",
         46000,
         56000,
         50000,
         Qt::Key_Right,
         ctrl | alt,
         {QStringLiteral("audio.SetRangePositions 50000 60000")}},
        {"Shift+Right moves a tenth of the range",
         10000,
         30000,
         15000,
         Qt::Key_Right,
         shift,
         {QStringLiteral("player.Seek 17000")}},
        {"Shift+Right stops at the range's end",
         10000,
         30000,
         29000,
         Qt::Key_Right,
         shift,
         {QStringLiteral("player.Seek 30000")}},
        {"Shift+Left stops at the range's start",
         10000,
         30000,
         10500,
         Qt::Key_Left,
         shift,
         {QStringLiteral("player.Seek 10000")}},
    };
    // Each case gets a fresh panel with 60000 ms of audio, and restart tears it down afterwards.
    for (const Case& c : cases) {
        showPanel();
        loadAudio(60000);
        setRange(c.start, c.end);
        if (c.position >= 0) setPosition(c.position);
        // The calls made while setting up are cleared, so only the key's calls are compared.
        clearCalls();
        typeKey(c.key, c.modifiers);
        EXPECT_EQ(calls(), c.calls) << c.name;
        restart();
    }
}

TEST_F(PanelRangeTest, KeysTypedIntoAFocusedTimeFieldReachThePanelFirst)
{
    showPanel();
    loadAudio(60000);
    setRange(10000, 30000);
    setPosition(15000);
    // Keys typed into focused item 219 still reach the panel: Shift+Right seeks from 15000 by a
    // tenth of the 20000 ms range, and F2 plays.
    QWidget* playTime = faceItem(219);
    playTime->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return playTime->hasFocus(); }, kEventWaitMs));
    clearCalls();
    QTest::keyClick(playTime, Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyClick(playTime, Qt::Key_F2);
    EXPECT_EQ(calls(), (QStringList{QStringLiteral("player.Seek 17000"), QStringLiteral("player.Play")}));
}

TEST_F(PanelRangeTest, RangeKeysDoNothingInTheCompactViewOrDuringADrag)
{
    showPanel();
    loadAudio(60000);
    setRange(20000, 40000);
    clearCalls();
    // In the compact view neither the range keys nor the position key make any call.
    setCompact(true);
    typeKey(Qt::Key_Left, Qt::ControlModifier);
    typeKey(Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(calls(), QStringList());
    setCompact(false);

    // A press in item 247's position zone starts a drag, and keys make no calls while it lasts.
    QWidget* slider = faceItem(247);
    QTest::mousePress(slider, Qt::LeftButton, {}, positionZone(slider, slider->width() / 2));
    clearCalls();
    typeKey(Qt::Key_Left, Qt::ControlModifier);
    typeKey(Qt::Key_Right, Qt::AltModifier | Qt::ControlModifier);
    typeKey(Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(calls(), QStringList());
    QTest::mouseRelease(slider, Qt::LeftButton, {}, positionZone(slider, slider->width() / 2));
    // After the release, Ctrl+Left works again and moves the start from 20000 by 6000 to 14000.
    typeKey(Qt::Key_Left, Qt::ControlModifier);
    EXPECT_TRUE(calls().contains(QStringLiteral("audio.RangeStartPosition 14000")));
}

TEST_F(PanelRangeTest, DraggingThePositionPausesAndReleasingResumesWhatRan)
{
    struct Case {
        const char* name;
        int startKey;
        bool transportEnabled;
        QStringList calls;
    };
    const QString pause = QStringLiteral("player.Pause"), seek = QStringLiteral("player.Seek");
    // The press pauses, three seeks follow, and the release resumes what ran: F2 Play, F5
    // FastForward, F4 Rewind. F3, or a transport switched off, resumes nothing.
    const Case cases[] = {
        {"paused", Qt::Key_F3, true, {pause, seek, seek, seek}},
        {"playing", Qt::Key_F2, true, {pause, seek, seek, seek, QStringLiteral("player.Play")}},
        {"fast forwarding",
         Qt::Key_F5,
         true,
         {pause, seek, seek, seek, QStringLiteral("player.FastForward")}},
        {"rewinding", Qt::Key_F4, true, {pause, seek, seek, seek, QStringLiteral("player.Rewind")}},
        {"playing with the transport switched off", Qt::Key_F2, false, {pause, seek, seek, seek}},
    };
    for (const Case& c : cases) {
        showPanel();
        loadAudio(60000);
        if (!c.transportEnabled) {
            // This undoes the Enabled 1 that showPanel set.
            ASSERT_EQ(put(DISPID_PANEL_ENABLED, std::int32_t(0)), S_OK);
        }
        typeKey(c.startKey); // the buttons' keys work with the transport switched off
        clearCalls();
        QWidget* slider = faceItem(247);
        QTest::mousePress(slider, Qt::LeftButton, {}, positionZone(slider, slider->width() / 3));
        EXCEPINFO info;
        // During the drag, Play through Invoke is refused with the dragging code.
        EXPECT_EQ(raised(call(DISPID_PANEL_PLAY, {}, &info), info), VYK_E_PANEL_DRAGGING) << c.name;
        QTest::mouseMove(slider, positionZone(slider, slider->width() / 2));
        QTest::mouseRelease(slider, Qt::LeftButton, {}, positionZone(slider, slider->width() / 2));
        // callNames drops the Seek positions, since those depend on the slider's width.
        EXPECT_EQ(callNames(), c.calls) << c.name;
        restart();
    }
}

TEST_F(PanelRangeTest, BreaksOfDiskAudioAreMeasuredOncePerOpeningAndOfOtherAudioAtEveryChange)
{
    // Disk audio and other audio each run on a fresh panel.
    for (const bool disk : {true, false}) {
        showPanel();
        FakeAudioSpec spec;
        spec.diskClass = disk;
        spec.timeSteps = {{20000, 5000}};
        loadAudio(spec);
        platform::SafeArray positions(VT_I4, 3);
        // Of the three positions, only 20000 is relayed; with the time step at 20000 it is
        // expected at 24999 ms past kDay.
        const LONG breaks[] = {0, 20000, spec.length}; // the ends are tics, never gaps
        std::copy(std::begin(breaks), std::end(breaks), positions.data<LONG>());
        // The same break list is fired twice. Disk audio relays it once and other audio twice.
        for (int round = 0; round < 2; ++round)
            fireAudioEventAndSettle(DISPID_AUDIOEVENTS_BREAKSCHANGED, {Variant(positions)});
        EXPECT_EQ(events->count(DISPID_PANELEVENTS_AUDIOBREAKSCHANGED), disk ? 1 : 2) << disk;
        for (const RecordedEvent& e : events->events()) {
            if (e.dispid != DISPID_PANELEVENTS_AUDIOBREAKSCHANGED) continue;
            // Breaks are relayed as a VT_DATE array.
            ASSERT_EQ(e.args.at(0).vt(), VT_ARRAY | VT_DATE);
            const platform::SafeArray* times = e.args.at(0).parray();
            ASSERT_EQ(times->count(), 1u);
            EXPECT_DOUBLE_EQ(times->data<double>()[0], kDay + (20000 + 4999) / 86400000.0);
        }
        restart();
    }
}

TEST_F(PanelRangeTest, BreaksOfAnotherTypeAreIgnored)
{
    showPanel();
    loadAudio(60000);
    // Neither a VT_I2 array nor a plain VT_I4 value is relayed as breaks.
    platform::SafeArray positions(VT_I2, 1);
    positions.data<SHORT>()[0] = 20000;
    fireAudioEventAndSettle(DISPID_AUDIOEVENTS_BREAKSCHANGED, {Variant(positions)});
    fireAudioEventAndSettle(DISPID_AUDIOEVENTS_BREAKSCHANGED, {std::int32_t(20000)});
    EXPECT_EQ(events->count(DISPID_PANELEVENTS_AUDIOBREAKSCHANGED), 0);
}

} // namespace
