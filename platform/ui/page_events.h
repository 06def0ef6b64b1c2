// The messages between a property page and the frame that shows it, as Qt events of our own.
//
// PressFrameButtonEvent: a page presses one of the frame's buttons (OK or Cancel); it goes to the page's
// parent, then to each further ancestor, until one accepts it. EnterCommandQuery: a frame without buttons
// asks the page whether it wants Enter, and for which command of its own; a page that does accepts the
// event and sets the command.
#pragma once

#include <QEvent>

#include <optional>

class QWidget;

namespace platform::ui {

enum class FrameButton { Ok = 3, Cancel = 5 };

class PressFrameButtonEvent : public QEvent {
public:
    explicit PressFrameButtonEvent(FrameButton button) : QEvent(eventType()), m_button(button) { ignore(); }
    static QEvent::Type eventType();
    FrameButton button() const { return m_button; }

private:
    FrameButton m_button;
};

class EnterCommandQuery : public QEvent {
public:
    EnterCommandQuery() : QEvent(eventType()) { ignore(); }
    static QEvent::Type eventType();

    // The page's answer: accept the event with the command Enter stands for.
    void answer(int command)
    {
        m_command = command;
        accept();
    }
    std::optional<int> command() const { return isAccepted() ? m_command : std::nullopt; }

private:
    std::optional<int> m_command;
};

// Sends PressFrameButtonEvent from `page` to its parent and each ancestor until one accepts; true when one
// did.
bool pressFrameButton(QWidget* page, FrameButton button);
// Asks `page` which command Enter stands for; nothing when it does not want Enter.
std::optional<int> queryEnterCommand(QWidget* page);

} // namespace platform::ui
