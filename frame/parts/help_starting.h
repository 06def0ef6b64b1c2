// The sign that help is on its way: from the Help button's press until the help viewer has shown its window
// (the frame's window gave up the activation), has failed, or kHelpStartingMs passed, the Help button is held
// down and the frame shows the busy cursor. A viewer that finds no browser takes seconds to say so.
//
// UI thread only, as the frame.
#pragma once

#include <QCursor>
#include <QObject>
#include <QPointer>

#include <optional>

class CButtonCtrl;
class QWidget;

class HelpStarting final : public QObject {
public:
    // Longest the sign shows while nothing happens.
    static constexpr int kHelpStartingMs = 5000;

    HelpStarting(QWidget* window, CButtonCtrl* button);
    ~HelpStarting() override;
    HelpStarting(const HelpStarting&) = delete;
    HelpStarting& operator=(const HelpStarting&) = delete;

    // Takes the sign away (once).
    void end();
    bool shown() const { return m_shown; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> m_window;
    QPointer<CButtonCtrl> m_button;
    std::optional<QCursor> m_windowCursor; // the window's own cursor before, when it had one
    bool m_shown = false;
};
