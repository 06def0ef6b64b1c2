// The sign that help is on its way: from the Help button's press until the help viewer has shown its window
// (the frame's window gave up the activation), has given its verdict (it has the page, or it failed and the
// box follows), or kHelpStartingMs passed, the Help button is held down and the frame shows the busy cursor.
// A viewer that finds no browser takes seconds to say so, and the sign lasts until it has.
//
// UI thread only, as the frame.
#pragma once

#include "platform/ui/ui_services.h"

#include <QCursor>
#include <QObject>
#include <QPointer>

#include <optional>

class CButtonCtrl;
class QWidget;

class HelpStarting final : public QObject {
public:
    // Longest the sign shows while nothing happens: longer than a viewer takes to give its verdict.
    static constexpr int kHelpStartingMs = platform::ui::kHelpVerdictMs + 1000;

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
