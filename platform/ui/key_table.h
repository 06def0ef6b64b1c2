// Key tables: the accelerators of a window or control, each a key chord and the command it stands for, as
// the accelerator resources of the suite were. A chord matches a key press whose modifiers are exactly its
// own (Shift, Ctrl, Alt and Meta; the keypad flag is not a modifier), whose key is its key, and whose origin
// (main keys or keypad) fits; a chord may also name a physical key (a native scan code) that matches whatever
// symbol the layout gives it. The first matching entry wins.
//
// Owners consult their table before the focused widget sees a key: a hosted control from its
// TranslateAccelerator, which its container calls at the shortcut override (control_container.h); a window
// from its own filter. Widgets that claim keys at the shortcut override leave a table's keys alone
// (reservedKeys()).
//
// A table is an immutable value; match from any thread.
#pragma once

#include <Qt>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <vector>

class QKeyEvent;

namespace platform::ui {

// Where a key lies: digits of the main row and of the keypad are different keys; other keys (the cursor
// keys, End) are the same key on either block.
enum class KeyOrigin { Any, MainKeys, Keypad };

struct KeyChord {
    Qt::KeyboardModifiers modifiers; // exact: of Shift, Ctrl, Alt, Meta
    int key = 0;                     // a Qt::Key
    KeyOrigin origin = KeyOrigin::Any;
    std::uint32_t nativeScanCode = 0; // also matches this physical key (0: none)
};

struct KeyTableEntry {
    KeyChord chord;
    int command = 0;
};

// The modifiers a chord compares; others (the keypad flag, group switch) are ignored.
inline constexpr Qt::KeyboardModifiers kChordModifiers =
    Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;

class KeyTable {
public:
    KeyTable(std::initializer_list<KeyTableEntry> entries) : m_entries(entries) {}

    // The command of the first entry that matches, or nothing. `modifiers` may carry the keypad flag.
    std::optional<int> commandFor(Qt::KeyboardModifiers modifiers, int key,
                                  std::uint32_t nativeScanCode = 0) const;
    // The same for a key press or a shortcut override; other events match nothing.
    std::optional<int> commandFor(const QKeyEvent& event) const;

    const std::vector<KeyTableEntry>& entries() const { return m_entries; }

private:
    std::vector<KeyTableEntry> m_entries;
};

// Whether the table has a command for a key event (a predicate for widgets that must leave its keys alone).
std::function<bool(const QKeyEvent&)> reservedKeys(const KeyTable& table);

} // namespace platform::ui
