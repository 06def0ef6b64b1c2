// A scheduler for tests: its clock stands still until advance() moves it, firing every timer that falls due
// on the way, in time order (a timer repeats as often as the span allows). Install it for a test's
// lifetime with ScopedScheduler. UI thread only.
#pragma once

#include "platform/ui/scheduler.h"

#include <QPointer>

#include <map>

class ManualScheduler : public platform::ui::Scheduler {
public:
    std::int64_t now() const override { return m_now; }
    void setTimer(QObject* owner, int id, int intervalMs, std::function<void()> callback) override;
    bool killTimer(QObject* owner, int id) override;
    bool isTimerActive(const QObject* owner, int id) const override;

    // Moves the clock on by `ms`, firing the timers that fall due.
    void advance(std::int64_t ms);
    // The interval of a running timer, or 0.
    int intervalOf(const QObject* owner, int id) const;
    int activeTimerCount() const;

private:
    struct Timer {
        QPointer<QObject> owner;
        int interval = 1;
        std::int64_t due = 0;
        std::uint64_t generation = 0;
        std::function<void()> callback;
    };
    using Key = std::pair<const QObject*, int>;
    void dropDeadOwners();

    std::int64_t m_now = 0;
    std::uint64_t m_generation = 0;
    std::map<Key, Timer> m_timers;
};

class ScopedScheduler {
public:
    explicit ScopedScheduler(platform::ui::Scheduler& scheduler)
        : m_previous(platform::ui::setScheduler(&scheduler))
    {
    }
    ~ScopedScheduler() { platform::ui::setScheduler(m_previous); }
    ScopedScheduler(const ScopedScheduler&) = delete;
    ScopedScheduler& operator=(const ScopedScheduler&) = delete;

private:
    platform::ui::Scheduler* m_previous;
};
