// The panel's keys in its own code: every row of accelerator table IDR_PANEL_ACCELERATORS, Ctrl+` by its
// symbol or as the key left of 1, a consumed key abandoning the time fields' edits, the time fields leaving
// the table's keys to the panel, and the transport members the foot controls call.
#include "panel/player_panel_keys.h"
#include "panel/tests/face/panel_face_test_support.h"
#include "panel/widgets/edit_time_ctrl.h"

#include "interfaces/vyk_player.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTest>

#include <set>

namespace {

using platform::ui::KeyOrigin;

// Each row is looked up through commandFor, then the entry count is compared with the row count,
// so an entry added to the table without a row here fails. The set then catches two entries with
// the same chord.
TEST(PanelAcceleratorTable, EveryRowRunsItsCommandAndNoChordIsListedTwice)
{
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier, alt = Qt::AltModifier, shift = Qt::ShiftModifier;
    // Digits typed on the keypad carry KeypadModifier, so each Ctrl digit is listed twice, with
    // and without it, and both forms give the same command.
    const Qt::KeyboardModifiers pad = Qt::KeypadModifier;
    struct Row {
        Qt::KeyboardModifiers modifiers;
        int key;
        int command;
    };
    const Row rows[] = {
        {ctrl, Qt::Key_1, 32786},
        {ctrl, Qt::Key_2, 32787},
        {ctrl, Qt::Key_3, 32788},
        {ctrl, Qt::Key_4, 32789},
        {ctrl, Qt::Key_5, 32790},
        {ctrl | pad, Qt::Key_1, 32786},
        {ctrl | pad, Qt::Key_2, 32787},
        {ctrl | pad, Qt::Key_3, 32788},
        {ctrl | pad, Qt::Key_4, 32789},
        {ctrl | pad, Qt::Key_5, 32790},
        {alt, Qt::Key_1, 32782},
        {alt, Qt::Key_2, 32783},
        {alt, Qt::Key_3, 32784},
        {ctrl, Qt::Key_S, 209},
        {ctrl, Qt::Key_F6, 208},
        {{}, Qt::Key_F2, 204},
        {{}, Qt::Key_F3, 203},
        {{}, Qt::Key_F4, 206},
        {{}, Qt::Key_F5, 207},
        {alt, Qt::Key_End, 32791},
        {alt, Qt::Key_F1, 32785},
        {alt, Qt::Key_F5, 32793},
        {ctrl, Qt::Key_Up, 32770},
        {ctrl, Qt::Key_Down, 32771},
        {shift, Qt::Key_Up, 32772},
        {shift, Qt::Key_Down, 32773},
        {ctrl, Qt::Key_Left, 32776},
        {ctrl, Qt::Key_Right, 32777},
        {alt, Qt::Key_Left, 32778},
        {alt, Qt::Key_Right, 32779},
        {ctrl | alt, Qt::Key_Left, 32780},
        {ctrl | alt, Qt::Key_Right, 32781},
        {shift, Qt::Key_Left, 32775},
        {shift, Qt::Key_Right, 32774},
    };
    for (const Row& row : rows)
        EXPECT_EQ(PanelAcceleratorTable().commandFor(row.modifiers, row.key), row.command)
            << row.key << " " << row.modifiers.toInt();
    EXPECT_EQ(PanelAcceleratorTable().entries().size(), std::size(rows));
    // The origin is part of a chord's identity, so the same key and modifiers from two origins are
    // two chords; insert returns false in second only on a true repeat.
    std::set<std::tuple<int, int, KeyOrigin>> chords;
    for (const platform::ui::KeyTableEntry& entry : PanelAcceleratorTable().entries())
        EXPECT_TRUE(
            chords.insert({entry.chord.modifiers.toInt(), entry.chord.key, entry.chord.origin}).second);
    // Alt with the keypad's digits is another key.
    EXPECT_EQ(PanelAcceleratorTable().commandFor(alt | pad, Qt::Key_1), std::nullopt);
}

// translate builds a key event and hands it to TranslateAccelerator; in these tests S_OK means the
// panel took the key and S_FALSE means it left it.
class PanelKeysFaceTest : public PanelFaceTest {
protected:
    HRESULT translate(QEvent::Type type, int key, Qt::KeyboardModifiers modifiers, quint32 scanCode = 0)
    {
        // The scan code lets the panel know a key by its place when the layout gives it another
        // symbol; the native virtual key and native modifiers stay zero.
        QKeyEvent event(type, key, modifiers, scanCode, 0, 0);
        return control->TranslateAccelerator(&event);
    }
    CVYKEditTimeCtl* field(int id) { return faceItem<CVYKEditTimeCtl>(id); }
};

// Every case is checked at both ShortcutOverride and KeyPress, because both must give the same
// answer for the key to reach the panel. In the German layout the key gives a dead circumflex, so
// only the scan code names it; Shift or Alt refuse the chord even when that scan code is present.
TEST_F(PanelKeysFaceTest, CtrlGraveIsCaughtByItsSymbolOrAsTheKeyLeftOfOneButNotWithShiftOrAlt)
{
    QWidget* window = nullptr;
    ASSERT_EQ(createWindow(&window), S_OK);
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    struct Case {
        const char* name;
        int key;
        Qt::KeyboardModifiers modifiers;
        quint32 scanCode;
        HRESULT result;
    };
    const Case cases[] = {
        {"Ctrl+`", Qt::Key_QuoteLeft, ctrl, 0, S_OK},
        {"Ctrl and the key left of 1 in a German layout", Qt::Key_Dead_Circumflex, ctrl,
         kKeyLeftOfOneScanCode, S_OK},
        {"Ctrl+Shift+`", Qt::Key_AsciiTilde, ctrl | Qt::ShiftModifier, kKeyLeftOfOneScanCode, S_FALSE},
        {"Ctrl+Alt+`", Qt::Key_QuoteLeft, ctrl | Qt::AltModifier, kKeyLeftOfOneScanCode, S_FALSE},
        {"` alone", Qt::Key_QuoteLeft, Qt::NoModifier, kKeyLeftOfOneScanCode, S_FALSE},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(translate(QEvent::ShortcutOverride, c.key, c.modifiers, c.scanCode), c.result) << c.name;
        EXPECT_EQ(translate(QEvent::KeyPress, c.key, c.modifiers, c.scanCode), c.result) << c.name;
    }
    // A release of a key in the table is not taken; the table answers presses and overrides only.
    EXPECT_EQ(translate(QEvent::KeyRelease, Qt::Key_F2, Qt::NoModifier), S_FALSE);
}

// For each time field, an edit is begun by typing a digit and is then ended once by F3 through the
// table and once by the Ctrl+Up hot key. F9, which is not in the table, leaves the edit as it was.
TEST_F(PanelKeysFaceTest, AConsumedKeyOrHotKeyAbandonsTheEditsOfTheTimeFields)
{
    showWithAudio(FakeAudioSpec());
    // The parent is shown so that the fields take the typed keys.
    parent.show();
    for (int id : {IDC_PANEL_PLAY_TIME, IDC_PANEL_RANGE_START, IDC_PANEL_RANGE_END}) {
        for (const bool hotKey : {false, true}) {
            field(id)->BeginEdit();
            QTest::keyClick(field(id), Qt::Key_1);
            ASSERT_TRUE(field(id)->isEditing()) << id;
            EXPECT_EQ(translate(QEvent::KeyPress, Qt::Key_F9, Qt::NoModifier), S_FALSE); // not the panel's
            EXPECT_TRUE(field(id)->isEditing()) << id;
            if (hotKey) {
                // The hot key path adds no player.Pause; the count at the end depends on that.
                EXPECT_EQ(control->OnHotKey(Qt::ControlModifier, Qt::Key_Up), S_OK);
            } else
                EXPECT_EQ(translate(QEvent::KeyPress, Qt::Key_F3, Qt::NoModifier), S_OK);
            EXPECT_FALSE(field(id)->isEditing()) << id << hotKey;
        }
    }
    EXPECT_EQ(world->count(QStringLiteral("player.Pause")), 3 + 1); // three F3 and the load's pause
}

TEST_F(PanelKeysFaceTest, AltOneTwoAndThreeStartTypingInTheirFieldsOnlyInTheNormalView)
{
    showWithAudio(FakeAudioSpec());
    parent.show();
    const std::pair<int, int> keys[] = {{Qt::Key_1, IDC_PANEL_PLAY_TIME},
                                        {Qt::Key_2, IDC_PANEL_RANGE_START},
                                        {Qt::Key_3, IDC_PANEL_RANGE_END}};
    for (const auto& [key, id] : keys) {
        // Alt+1, Alt+2 and Alt+3 select the Hours cell of their field. CancelEdit ends each edit,
        // so the next key starts from a field that is not editing.
        EXPECT_EQ(translate(QEvent::KeyPress, key, Qt::AltModifier), S_OK);
        EXPECT_EQ(field(id)->selectedCell(), CVYKEditTimeCtl::Hours) << id;
        field(id)->CancelEdit();
    }
    // Escape leaves the range end field with no cell selected, so the compact view check below
    // starts from NoCell.
    QTest::keyClick(field(IDC_PANEL_RANGE_END), Qt::Key_Escape); // no cell
    control->SetCompactView(true);
    // In the compact view the key is still consumed (S_OK), but no cell is selected.
    EXPECT_EQ(translate(QEvent::KeyPress, Qt::Key_3, Qt::AltModifier), S_OK);
    EXPECT_EQ(field(IDC_PANEL_RANGE_END)->selectedCell(), CVYKEditTimeCtl::NoCell);
}

// The ShortcutOverride event is sent straight to each field. ignore() comes first so that
// isAccepted reports only the field's own claim. Plain Left and digits stay with the field; Shift
// with an arrow is left unaccepted, so the accelerator table gets it.
TEST_F(PanelKeysFaceTest, TheTimeFieldsLeaveTheTablesKeysToThePanelAtTheShortcutOverride)
{
    showWithAudio(FakeAudioSpec());
    struct Case {
        const char* name;
        int key;
        Qt::KeyboardModifiers modifiers;
        QString text;
        bool claimed;
    };
    const Case cases[] = {
        {"Left moves between the cells", Qt::Key_Left, Qt::NoModifier, {}, true},
        {"a digit is typed", Qt::Key_4, Qt::NoModifier, QStringLiteral("4"), true},
        {"Shift+Left moves the position back", Qt::Key_Left, Qt::ShiftModifier, {}, false},
        {"Shift+Right moves the position on", Qt::Key_Right, Qt::ShiftModifier, {}, false},
        {"Shift+Up speeds up", Qt::Key_Up, Qt::ShiftModifier, {}, false},
        {"Shift+Down slows down", Qt::Key_Down, Qt::ShiftModifier, {}, false},
    };
    for (int id : {IDC_PANEL_PLAY_TIME, IDC_PANEL_RANGE_START, IDC_PANEL_RANGE_END}) {
        for (const Case& c : cases) {
            QKeyEvent shortcutOverride(QEvent::ShortcutOverride, c.key, c.modifiers, c.text);
            shortcutOverride.ignore();
            QApplication::sendEvent(field(id), &shortcutOverride);
            EXPECT_EQ(shortcutOverride.isAccepted(), c.claimed) << c.name << " " << id;
        }
    }
}

// Each case makes a fresh window and destroys it at the end, so no state carries over. The jump
// back is the back space in seconds. Example: 5000 − 1 × 1000 = 4000; with the range starting at
// 4500 it stops at 4500; and 2000 − 3 × 1000 stops at 0.
TEST_F(PanelKeysFaceTest, TheFootControlsStopPausesAndJumpsBackNotBeforeTheRangeStart)
{
    struct Case {
        const char* name;
        SHORT state;
        LONG backSpace;
        LONG playTime;
        LONG rangeStart;
        QStringList calls;
    };
    const QString pause = QStringLiteral("player.Pause");
    const Case cases[] = {
        {"playing: a second back", Playing, 1, 5000, 0, {pause, QStringLiteral("player.Seek 4000")}},
        {"playing: not before the range start",
         Playing,
         1,
         5000,
         4500,
         {pause, QStringLiteral("player.Seek 4500")}},
        {"playing: not below zero", Playing, 3, 2000, 0, {pause, QStringLiteral("player.Seek 0")}},
        {"playing with no back space", Playing, 0, 5000, 0, {pause}},
        {"fast forwarding only pauses", FastForwarding, 1, 5000, 0, {pause}},
        {"paused: nothing", Paused, 1, 5000, 0, {}},
    };
    for (const Case& c : cases) {
        showWithAudio(FakeAudioSpec());
        control->Range().OnAudioRangeChanged(c.rangeStart, 60000, 45000.0, 45000.0);
        {
            // The calls are cleared under the world's mutex, so only the calls made by the pedal's
            // Stop are compared.
            std::lock_guard lock(world->mutex);
            world->playState = c.state;
            world->playTime = c.playTime;
            world->calls.clear();
        }
        control->Transport().OnPedalStopCommand(c.backSpace);
        EXPECT_EQ(world->calls, c.calls) << c.name;
        ASSERT_EQ(control->DestroyControlWindow(), S_OK);
    }
}

// In the compact view, the plain rewind and fast forward commands (the buttons' keys) do nothing.
// With the true argument, as the foot controls pass it, they reach the player in order.
TEST_F(PanelKeysFaceTest, TheFootControlsWindInTheCompactViewWhereTheButtonsKeysDoNot)
{
    showWithAudio(FakeAudioSpec());
    control->SetCompactView(true);
    world->calls.clear();
    control->Transport().OnRewindCommand();
    control->Transport().OnFastForwardCommand();
    EXPECT_TRUE(world->calls.isEmpty());
    control->Transport().OnRewindCommand(true);
    control->Transport().OnFastForwardCommand(true);
    EXPECT_EQ(world->calls,
              (QStringList{QStringLiteral("player.Rewind"), QStringLiteral("player.FastForward")}));
}

} // namespace
