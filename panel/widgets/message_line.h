// CMultiLineTextCtrl: the panel's message line. It keeps a list of messages and shows one at a time, centred,
// in a bold font as tall as the line (made at the first paint and kept). Kinds: permanent messages (the user
// cycles through them by clicking), a notice that stays until clicked away or replaced, and timed messages
// that give way after their time (timer kTimerId), bringing back the message shown before.
//
// A text wider than the line shows its start, cut with an ellipsis, and the whole text in the line's tool
// tip.
//
// Permanent messages are addressed by handles: the n-th permanent message added since the list was emptied
// has handle n, whatever notices lie between them in the list, so the owner's "message 0" stays the first
// permanent message. Help goes through the UI services. UI thread only.
#pragma once

#include "panel/widgets/vyk_control.h"

#include <QFont>

#include <optional>
#include <vector>

class CMultiLineTextCtrl : public CVYKControl {
    Q_OBJECT
public:
    static constexpr int kTimerId = 12345;
    enum Kind { Permanent = 0, Notice = 1, Timed = 2 };

    explicit CMultiLineTextCtrl(QWidget* parent = nullptr);
    ~CMultiLineTextCtrl() override;

    // Finishes a timed message, appends a permanent message without showing it; returns its handle.
    int AddMessage(const QString& text, COLORREF color, const QString& helpFile = {}, UINT helpId = 0);
    // Finishes a timed message, removes every notice and timed message, then shows the text as a notice.
    void ShowMessage(const QString& text, COLORREF color, const QString& helpFile = {}, UINT helpId = 0);
    // Finishes a timed message, then shows the text for `elapseMs` milliseconds.
    void ShowTimedMessage(const QString& text, UINT elapseMs, COLORREF color, const QString& helpFile = {},
                          UINT helpId = 0);
    // Replaces the text of permanent message `handle`; false when there is none.
    bool SetMessageText(int handle, const QString& text);
    // Selects permanent message `handle`: shown at once, or, while a notice or timed message is on screen,
    // shown when that one goes. Another handle shows the first message, and only when nothing is shown.
    void SelectMessage(int handle);
    // The selected permanent message's handle, or -1.
    int GetSelectedMessage() const;
    void RemoveAllMessages();
    // Removes every notice; when one was on screen, the message shown before it comes back.
    void RemoveNotices();
    // Opens the help of the message on screen through the UI services; false without one or without help.
    bool OpenHelp() const;

    // What is on screen: its text and kind, or nothing.
    std::optional<QString> shownText() const;
    std::optional<Kind> shownKind() const;
    int messageCount() const { return int(m_messages.size()); }
    // The font, once the first paint made it.
    const std::optional<QFont>& messageFont() const { return m_font; }
    // The text on screen when it is wider than the line (drawn cut), else nothing.
    std::optional<QString> cutText() const;

protected:
    void Draw(QPainter& painter) override;
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    struct Message {
        QString text;
        COLORREF color = 0;
        QString helpFile;
        UINT helpId = 0;
        Kind kind = Permanent;
        int serial = 0;  // unique while the line lives; 0 names no message
        int handle = -1; // permanent messages only
    };

    int append(Message message);
    const Message* find(int serial) const;
    const Message* findHandle(int handle) const;
    void show(int serial, UINT elapseMs);
    void finishTimedMessage();
    void onTimer();
    void removeSerial(int serial);
    void removeTransientMessages();
    // The line's font: the one the first paint made, or the one it would make.
    QFont lineFont() const;

    std::vector<Message> m_messages;
    int m_shown = 0; // serials, 0 for none
    int m_before = 0;
    int m_selected = 0;
    int m_nextSerial = 1;
    int m_nextHandle = 0;
    std::optional<QFont> m_font;
};
