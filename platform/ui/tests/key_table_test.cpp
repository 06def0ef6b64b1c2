// Key tables: exact modifiers, digits of the main row and of the keypad told apart, a physical key matched
// whatever its symbol, the first entry winning, and only key presses and shortcut overrides matching.
#include "platform/ui/key_table.h"

#include <QKeyEvent>
#include <gtest/gtest.h>

using platform::ui::KeyOrigin;
using platform::ui::KeyTable;

namespace {

// The command ids are arbitrary distinct ints that the tests only compare against lookup results.
// The last two entries share the chord Shift+Left, and the cases expect the earlier one,
// kShiftLeft, so kFirst is never returned.
constexpr int kPlay = 1, kMain1 = 2, kPad1 = 3, kEnd = 4, kAllChannels = 5, kShiftLeft = 6, kFirst = 7;
// A scan code for the Ctrl+` entry. A press that carries it matches that entry by physical key,
// even when the layout reports another symbol for the key.
constexpr std::uint32_t kKeyLeftOfOne = 49;

const KeyTable& table()
{
    // Built once, on the first call, and shared by both tests. Entries that give only modifiers
    // and a key match either origin: plain F2 matches, and so does Alt+End flagged as keypad.
    static const KeyTable keys{
        {{Qt::NoModifier, Qt::Key_F2}, kPlay},
        {{Qt::ControlModifier, Qt::Key_1, KeyOrigin::MainKeys}, kMain1},
        {{Qt::ControlModifier, Qt::Key_1, KeyOrigin::Keypad}, kPad1},
        {{Qt::AltModifier, Qt::Key_End}, kEnd},
        {{Qt::ControlModifier, Qt::Key_QuoteLeft, KeyOrigin::Any, kKeyLeftOfOne}, kAllChannels},
        {{Qt::ShiftModifier, Qt::Key_Left}, kShiftLeft},
        {{Qt::ShiftModifier, Qt::Key_Left}, kFirst},
    };
    return keys;
}

// One lookup: the event's modifiers and key, a scan code (0 where the case needs none), and the
// expected command, with nullopt when no entry may match.
struct Case {
    const char* name;
    Qt::KeyboardModifiers modifiers;
    int key;
    std::uint32_t scanCode;
    std::optional<int> command;
};

TEST(KeyTableTest, ChordsMatchByExactModifiersKeyOriginAndPhysicalKey)
{
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    // KeypadModifier is how a Qt key event marks a keypad key. Adding it to Ctrl turns the same
    // Key_1 from the main-row entry kMain1 into the keypad entry kPad1.
    const Qt::KeyboardModifiers pad = Qt::KeypadModifier;
    // Modifiers must be equal, not merely contained. For example, Ctrl+Shift with the scan code of
    // the ` entry still gives nullopt, because that entry asks for Ctrl alone.
    const Case cases[] = {
        {"plain F2", Qt::NoModifier, Qt::Key_F2, 0, kPlay},
        {"F2 with Shift is another chord", Qt::ShiftModifier, Qt::Key_F2, 0, std::nullopt},
        {"F2 with Meta is another chord", Qt::MetaModifier, Qt::Key_F2, 0, std::nullopt},
        {"Ctrl+1 of the main row", ctrl, Qt::Key_1, 0, kMain1},
        {"Ctrl+1 of the keypad", ctrl | pad, Qt::Key_1, 0, kPad1},
        {"Ctrl+Shift+1 is not Ctrl+1", ctrl | Qt::ShiftModifier, Qt::Key_1, 0, std::nullopt},
        {"Alt+End", Qt::AltModifier, Qt::Key_End, 0, kEnd},
        {"Alt+End of the keypad without NumLock", Qt::AltModifier | pad, Qt::Key_End, 0, kEnd},
        {"Ctrl+`", ctrl, Qt::Key_QuoteLeft, 0, kAllChannels},
        {"Ctrl and the key left of 1 in another layout", ctrl, Qt::Key_Dead_Circumflex, kKeyLeftOfOne,
         kAllChannels},
        {"another key with the scan code of the table's key", ctrl, Qt::Key_2, 10, std::nullopt},
        {"Ctrl+Shift and the key left of 1", ctrl | Qt::ShiftModifier, Qt::Key_AsciiTilde, kKeyLeftOfOne,
         std::nullopt},
        {"the first of two equal chords", Qt::ShiftModifier, Qt::Key_Left, 0, kShiftLeft},
        {"a key without an entry", Qt::NoModifier, Qt::Key_F9, 0, std::nullopt},
    };
    // Each case's name goes into the failure message, so a mismatch names its case.
    for (const Case& c : cases)
        EXPECT_EQ(table().commandFor(c.modifiers, c.key, c.scanCode), c.command) << c.name;
}

TEST(KeyTableTest, KeyPressesAndShortcutOverridesMatchButReleasesDoNot)
{
    const QKeyEvent press(QEvent::KeyPress, Qt::Key_F2, Qt::NoModifier);
    const QKeyEvent shortcutOverride(QEvent::ShortcutOverride, Qt::Key_QuoteLeft, Qt::ControlModifier);
    const QKeyEvent release(QEvent::KeyRelease, Qt::Key_F2, Qt::NoModifier);
    // The trailing arguments are the native scan code, virtual key and modifiers. Only the scan
    // code is set, so this press matches the Ctrl+` entry through its physical key although
    // Key_twosuperior has no entry.
    const QKeyEvent byScanCode(QEvent::KeyPress, Qt::Key_twosuperior, Qt::ControlModifier, kKeyLeftOfOne, 0,
                               0);
    EXPECT_EQ(table().commandFor(press), kPlay);
    EXPECT_EQ(table().commandFor(shortcutOverride), kAllChannels);
    EXPECT_EQ(table().commandFor(release), std::nullopt);
    EXPECT_EQ(table().commandFor(byScanCode), kAllChannels);

    // reservedKeys gives a predicate over events. Ctrl+` is reserved because it has an entry; Left
    // without Shift is not, because no entry has exactly those modifiers.
    const auto reserved = platform::ui::reservedKeys(table());
    EXPECT_TRUE(reserved(shortcutOverride));
    EXPECT_FALSE(reserved(QKeyEvent(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier)));
}

} // namespace
