/*
 * Keeps a per-thread chain of UserWaits through t_current and m_previous, each holding a vector of
 * wait entries that Waiting objects add and remove. The newest live entry's text goes to the sink
 * after each change. Cancel runs each entry's end action once. InputGate hooks an application-wide
 * event filter while the current wait has entries, and WaitWatch objects register in a per-thread
 * list that each new Waiting notifies.
 */
#include "platform/kernel/user_wait.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QThread>

#include <algorithm>
#include <cassert>

namespace platform {

namespace {

// The innermost UserWait; constructors push and destructors pop, so they must end in reverse
// order.
thread_local UserWait* t_current = nullptr;
// Watches alive on this thread, in the order they were made.
thread_local std::vector<UserWait::WaitWatch*> t_watches;

class InputFilterObject : public QObject {
public:
    explicit InputFilterObject(const UserWait& wait) : m_wait(wait) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The pointer's moves reach the windows, so that the application follows the pointer (its tool tips,
        // enter and leave); the widgets under it get no move unless admitted.
        if (event->type() == QEvent::MouseMove && watched->isWindowType()) return false;
        // Returning true swallows the event; events that are not user input always pass.
        return isUserInput(*event) && !m_wait.Admits(watched, event);
    }

private:
    const UserWait& m_wait;
};

} // namespace

bool isUserInput(const QEvent& event)
{
    switch (event.type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::Shortcut:
    case QEvent::ShortcutOverride:
    case QEvent::ContextMenu:
        return true;
    default:
        return false;
    }
}

UserWait::InputGate::InputGate()
{
    const UserWait* wait = t_current;
    QCoreApplication* app = QCoreApplication::instance();
    // Nothing is filtered without a live Waiting, nor off the application object's thread;
    // m_filter then stays null.
    if (!wait || !wait->IsWaiting() || !app || app->thread() != QThread::currentThread()) return;
    m_filter = std::make_unique<InputFilterObject>(*wait);
    app->installEventFilter(m_filter.get());
}

UserWait::InputGate::~InputGate()
{
    if (m_filter) QCoreApplication::instance()->removeEventFilter(m_filter.get());
}

// std::exchange makes this the current wait and keeps the one it hides, restored by the
// destructor.
UserWait::UserWait(InputFilter admit, TextSink shown)
    : m_admit(std::move(admit)), m_shown(std::move(shown)), m_owner(std::this_thread::get_id()),
      m_previous(std::exchange(t_current, this))
{
}

UserWait::~UserWait()
{
    assertOwner();
    assert(t_current == this && "user waits end in the order they began");
    t_current = m_previous;
}

UserWait* UserWait::current()
{
    return t_current;
}

void UserWait::assertOwner() const
{
    assert(std::this_thread::get_id() == m_owner && "a user wait belongs to the thread that made it");
}

void UserWait::Cancel()
{
    assertOwner();
    // The exchange sets the flag; a second Cancel, even one reached from inside an end action,
    // returns here.
    if (std::exchange(m_cancelled, true)) return;
    // An end action may wait in a call that dispatches more input: each runs once, by index (it may add).
    for (std::size_t i = 0; i < m_waits.size(); ++i) {
        if (!m_waits[i].live || !m_waits[i].end) continue;
        // Copied out and cleared before the call: end may add entries and reallocate m_waits, and
        // a cleared slot is never run again.
        const std::function<void()> end = std::exchange(m_waits[i].end, nullptr);
        end();
    }
}

bool UserWait::Admits(QObject* target, QEvent* event) const
{
    return m_admit && m_admit(target, event);
}

void UserWait::showLatest()
{
    if (!m_shown) return;
    // The newest live entry wins; with none left the sink gets an empty string.
    for (auto it = m_waits.rbegin(); it != m_waits.rend(); ++it)
        if (it->live) return m_shown(it->text);
    m_shown(QString());
}

UserWait::WaitWatch::WaitWatch(std::function<void()> began)
    : m_began(std::move(began)), m_owner(std::this_thread::get_id())
{
    t_watches.push_back(this);
}

UserWait::WaitWatch::~WaitWatch()
{
    assert(std::this_thread::get_id() == m_owner && "a wait watch ends on the thread that made it");
    std::erase(t_watches, this);
}

UserWait::Waiting::Waiting(UserWait* wait, const QString& text, std::function<void()> end) : m_wait(wait)
{
    if (!m_wait) return;
    m_wait->assertOwner();
    // Valid for this Waiting's life: entries are popped only from the back and only when dead, so
    // nothing at or below a live one goes.
    m_index = m_wait->m_waits.size();
    // After a Cancel the end action is dropped, as Cancel will not run again.
    m_wait->m_waits.push_back({text, m_wait->m_cancelled ? nullptr : std::move(end)});
    m_wait->showLatest();
    // A watch told may end watches (a copy is told), never this wait.
    const std::vector<WaitWatch*> watches = t_watches;
    for (WaitWatch* watch : watches)
        if (std::find(t_watches.begin(), t_watches.end(), watch) != t_watches.end()) watch->m_began();
}

UserWait::Waiting::~Waiting()
{
    if (!m_wait) return;
    m_wait->m_waits[m_index] = {};
    m_wait->m_waits[m_index].live = false;
    // Trailing dead entries go, so a non-empty vector always ends with a live entry and IsWaiting
    // means a wait is still under way.
    while (!m_wait->m_waits.empty() && !m_wait->m_waits.back().live)
        m_wait->m_waits.pop_back();
    m_wait->showLatest();
}

} // namespace platform
