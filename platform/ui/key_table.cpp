/*
 * Matches key events against a table's chords in table order. commandFor compares modifiers,
 * origin, and key or scan code for each entry and returns the first command found. The event
 * overload only lets key presses and shortcut overrides through. reservedKeys wraps the table as a
 * predicate.
 */
#include "platform/ui/key_table.h"

#include <QKeyEvent>

namespace platform::ui {

namespace {

bool originFits(KeyOrigin origin, Qt::KeyboardModifiers modifiers)
{
    const bool keypad = modifiers.testFlag(Qt::KeypadModifier);
    switch (origin) {
    case KeyOrigin::MainKeys:
        return !keypad;
    case KeyOrigin::Keypad:
        return keypad;
    case KeyOrigin::Any:
        break;
    }
    return true;
}

bool matches(const KeyChord& chord, Qt::KeyboardModifiers modifiers, int key, std::uint32_t nativeScanCode)
{
    // Masking with kChordModifiers drops the keypad flag from the comparison; originFits reads
    // that flag on its own.
    if ((modifiers & kChordModifiers) != (chord.modifiers & kChordModifiers)) return false;
    if (!originFits(chord.origin, modifiers)) return false;
    // A chord with scan code 0 never matches by physical key, so only chords that name a scan code
    // match whatever symbol the layout gives that key.
    return key == chord.key || (chord.nativeScanCode != 0 && nativeScanCode == chord.nativeScanCode);
}

} // namespace

std::optional<int> KeyTable::commandFor(Qt::KeyboardModifiers modifiers, int key,
                                        std::uint32_t nativeScanCode) const
{
    for (const KeyTableEntry& entry : m_entries) {
        if (matches(entry.chord, modifiers, key, nativeScanCode)) return entry.command;
    }
    return std::nullopt;
}

std::optional<int> KeyTable::commandFor(const QKeyEvent& event) const
{
    if (event.type() != QEvent::KeyPress && event.type() != QEvent::ShortcutOverride) return std::nullopt;
    return commandFor(event.modifiers(), event.key(), event.nativeScanCode());
}

std::function<bool(const QKeyEvent&)> reservedKeys(const KeyTable& table)
{
    // The lambda captures the table by value, so the predicate stays usable after the caller's
    // table is gone.
    return [table](const QKeyEvent& event) { return table.commandFor(event).has_value(); };
}

} // namespace platform::ui
