/*
 * Keeps a stack of wait-cursor levels and turns it into the application's override cursor. begin
 * and end count waits, and enterModal and leaveModal push and pop levels. Every change ends in
 * apply(), which sets or restores the override cursor only when shown() flips, so the set and
 * restore calls stay paired. The first waitCursorLevels() call installs an application-wide event
 * filter that opens a level for each modal window while it is shown and closes that level on hide
 * or destruction.
 */
#include "platform/ui/wait_cursor.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QThread>
#include <QWidget>

#include <algorithm>
#include <map>

namespace platform::ui {

namespace {

void assertWaitCursorThread()
{
    Q_ASSERT_X(!QCoreApplication::instance() ||
                   QThread::currentThread() == QCoreApplication::instance()->thread(),
               "WaitCursorLevels", "used off the UI thread");
}

// Opens a level for each modal window while it is shown: from its Show to its Hide, or its end.
class ModalWindowWatcher final : public QObject {
public:
    explicit ModalWindowWatcher(WaitCursorLevels& levels) : m_levels(levels) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Every path returns false, so the filter only watches and never swallows an event.
        if (event->type() != QEvent::Show && event->type() != QEvent::Hide) return false;
        if (!watched->isWidgetType()) return false;
        auto* widget = static_cast<QWidget*>(watched);
        // Only modal top-level windows open a level; a Hide goes to closed() for any widget, and
        // closed() ignores widgets it never opened.
        if (event->type() == QEvent::Show && widget->isWindow() && widget->isModal())
            opened(widget);
        else if (event->type() == QEvent::Hide)
            closed(widget);
        return false;
    }

private:
    void opened(QWidget* window)
    {
        // A repeated Show of a window already counted is ignored, so one window never holds two
        // levels.
        if (m_shown.count(window)) return;
        // Watching destroyed closes the level of a window deleted while shown, which sends no Hide
        // to match its Show.
        m_shown[window] = connect(window, &QObject::destroyed, this, [this, window] { closed(window); });
        m_levels.enterModal(window);
    }
    void closed(QObject* window)
    {
        const auto found = m_shown.find(window);
        if (found == m_shown.end()) return;
        // Drops the destroyed connection so that nothing more arrives for a window whose level is
        // already closed.
        disconnect(found->second);
        m_shown.erase(found);
        m_levels.leaveModal(window);
    }

    WaitCursorLevels& m_levels;
    std::map<const QObject*, QMetaObject::Connection> m_shown;
};

// Watches the application's windows from the first use (the watcher goes with the application).
void watchModalWindows(WaitCursorLevels& levels)
{
    // A QPointer, so it becomes null once the application deletes the watcher, and a later
    // application gets a new one.
    static QPointer<ModalWindowWatcher> watcher;
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    // With no QApplication nothing is watched yet, and the next call tries again.
    if (watcher || !app) return;
    watcher = new ModalWindowWatcher(levels);
    watcher->setParent(app);
    app->installEventFilter(watcher);
}

} // namespace

void WaitCursorLevels::begin()
{
    assertWaitCursorThread();
    // Waits count on the innermost level, the one shown() looks at.
    ++m_levels.back().waits;
    apply();
}

void WaitCursorLevels::end()
{
    assertWaitCursorThread();
    // Searches from the newest level back; with no wait counted anywhere, end changes nothing, so
    // extra ends never make a count negative.
    const auto counting =
        std::find_if(m_levels.rbegin(), m_levels.rend(), [](const Level& level) { return level.waits > 0; });
    if (counting != m_levels.rend()) --counting->waits;
    apply();
}

void WaitCursorLevels::enterModal(const void* owner)
{
    assertWaitCursorThread();
    m_levels.push_back({owner, 0});
    apply();
}

void WaitCursorLevels::leaveModal(const void* owner)
{
    assertWaitCursorThread();
    // The newest level of the owner; the program's own level never closes.
    for (std::size_t i = m_levels.size(); i-- > 1;) {
        if (m_levels[i].owner != owner) continue;
        // Waits still counted in the closing level carry down; for example [program 1, dialog 2]
        // becomes [program 3]. An owner with no level changes nothing.
        m_levels[i - 1].waits += m_levels[i].waits;
        m_levels.erase(m_levels.begin() + std::ptrdiff_t(i));
        break;
    }
    apply();
}

int WaitCursorLevels::depth() const
{
    int waits = 0;
    for (const Level& level : m_levels)
        waits += level.waits;
    return waits;
}

bool WaitCursorLevels::shown() const
{
    // Only the innermost level decides, so a wait counted beneath an open modal level stays
    // hidden.
    return m_levels.back().waits > 0;
}

void WaitCursorLevels::apply()
{
    const bool show = shown();
    // Does nothing when the state is unchanged or there is no GUI application; m_applied then
    // keeps its value, and a later call applies the change.
    if (show == m_applied || !qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return;
    m_applied = show;
    if (show)
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QGuiApplication::restoreOverrideCursor();
}

WaitCursorLevels& waitCursorLevels()
{
    static WaitCursorLevels levels;
    watchModalWindows(levels);
    return levels;
}

} // namespace platform::ui
