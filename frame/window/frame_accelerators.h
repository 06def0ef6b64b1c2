// Accelerator table 128 of the main window: keys and the commands they give. Modifiers are exact (the
// keypad flag aside); Alt+Enter takes either Enter key.
#pragma once

#include <QKeyEvent>

#include <optional>
#include <span>

struct FrameAccelerator {
    Qt::KeyboardModifiers modifiers;
    Qt::Key key;
    int command;
};

std::span<const FrameAccelerator> FrameAcceleratorTable();
// The command of a key event, when the table has one.
std::optional<int> FrameAcceleratorCommand(const QKeyEvent& key);
