/*
 * Runs per-object timers on Qt and sends every caller to either an installed Scheduler or a
 * built-in QtScheduler. QtScheduler parents each QTimer to its owner and keeps a mutex-guarded map
 * from (owner, id) to that timer. setTimer kills any timer under the same key before making a new
 * one. A timer deleted along with its owner erases its own entry through its destroyed signal, and
 * scheduler() falls back to the function-local default while no scheduler is installed.
 */
#include "platform/ui/scheduler.h"

#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>

namespace platform::ui {

namespace {

// Timers live as QTimer children of their owner, so they die with it; the owner's thread alone touches
// them. The table maps (owner, id) to the timer; a timer that is destroyed leaves it by itself.
class QtScheduler final : public Scheduler {
public:
    std::int64_t now() const override
    {
        // Started on the first call, so now() counts milliseconds since then; initialising the
        // static is thread-safe.
        static const QElapsedTimer clock = [] {
            QElapsedTimer started;
            started.start();
            return started;
        }();
        return clock.elapsed();
    }

    void setTimer(QObject* owner, int id, int intervalMs, std::function<void()> callback) override
    {
        Q_ASSERT_X(owner && owner->thread() == QThread::currentThread(), "Scheduler::setTimer",
                   "a timer is set on its owner's thread");
        killTimer(owner, id);
        auto* timer = new QTimer(owner);
        timer->setTimerType(Qt::PreciseTimer);
        // An interval of 0 or less becomes 1 ms.
        timer->setInterval(std::max(1, intervalMs));
        // With the timer as the context, the callback goes when the timer is deleted.
        QObject::connect(timer, &QTimer::timeout, timer, std::move(callback));
        const Key key{owner, id};
        QObject::connect(timer, &QObject::destroyed, timer, [this, key] {
            std::lock_guard lock(m_mutex);
            m_timers.erase(key);
        });
        {
            std::lock_guard lock(m_mutex);
            m_timers[key] = timer;
        }
        timer->start();
    }

    bool killTimer(QObject* owner, int id) override
    {
        QTimer* timer = nullptr;
        {
            std::lock_guard lock(m_mutex);
            const auto found = m_timers.find(Key{owner, id});
            if (found == m_timers.end()) return false;
            timer = found->second;
            m_timers.erase(found);
        }
        Q_ASSERT_X(timer->thread() == QThread::currentThread(), "Scheduler::killTimer",
                   "a timer is killed on its owner's thread");
        // Dropping every connection first keeps the destroyed handler from running during the
        // delete, since the entry is already gone.
        timer->disconnect();
        delete timer;
        return true;
    }

    bool isTimerActive(const QObject* owner, int id) const override
    {
        std::lock_guard lock(m_mutex);
        return m_timers.count(Key{owner, id}) != 0;
    }

private:
    using Key = std::pair<const QObject*, int>;
    mutable std::mutex m_mutex;
    std::map<Key, QTimer*> m_timers;
};

QtScheduler& defaultScheduler()
{
    static QtScheduler instance;
    return instance;
}

std::atomic<Scheduler*> g_installed{nullptr};

} // namespace

Scheduler& scheduler()
{
    Scheduler* installed = g_installed.load(std::memory_order_acquire);
    return installed ? *installed : defaultScheduler();
}

Scheduler* setScheduler(Scheduler* replacement)
{
    return g_installed.exchange(replacement, std::memory_order_acq_rel);
}

} // namespace platform::ui
