/*
 * Shows the help sign and takes it away. The constructor disables the button, sets the busy cursor
 * on the window, watches the window for deactivation and starts a timer. end() undoes all of this
 * once, whichever comes first: the deactivation, the timer or the destructor.
 */
#include "frame/parts/help_starting.h"

#include "panel/widgets/button_ctrl.h"
#include "platform/ui/scheduler.h"

#include <QEvent>
#include <QThread>
#include <QWidget>

namespace {

constexpr int kTimerId = 1;

} // namespace

HelpStarting::HelpStarting(QWidget* window, CButtonCtrl* button) : m_window(window), m_button(button)
{
    Q_ASSERT_X(thread() == QThread::currentThread(), "HelpStarting", "used on the UI thread only");
    m_shown = true;
    if (m_button) m_button->EnableButton(false);
    if (m_window) {
        // Only a cursor set on the window itself is kept for end() to restore; without one, end()
        // unsets the busy cursor and the window inherits its cursor again.
        if (m_window->testAttribute(Qt::WA_SetCursor)) m_windowCursor = m_window->cursor();
        m_window->setCursor(Qt::BusyCursor);
        m_window->installEventFilter(this);
    }
    platform::ui::scheduler().setTimer(this, kTimerId, kHelpStartingMs, [this] { end(); });
}

HelpStarting::~HelpStarting()
{
    end();
}

void HelpStarting::end()
{
    if (!m_shown) return;
    m_shown = false;
    platform::ui::scheduler().killTimer(this, kTimerId);
    if (m_button) m_button->EnableButton(true);
    if (m_window) {
        m_window->removeEventFilter(this);
        if (m_windowCursor)
            m_window->setCursor(*m_windowCursor);
        else
            m_window->unsetCursor();
    }
}

bool HelpStarting::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window && event->type() == QEvent::WindowDeactivate) end();
    return false;
}
