/*
 * Keeps a test clock and its timers in a map keyed by owner and id. Each timer holds a due time,
 * an interval and a generation stamp, and the stamp orders timers that fall due at the same moment
 * by when they were set. A timer whose owner QObject was destroyed stays in the map with a null
 * owner until dropDeadOwners erases it; killTimer and each step of advance call it first.
 */
#include "testing/manual_scheduler.h"

#include <algorithm>

void ManualScheduler::setTimer(QObject* owner, int id, int intervalMs, std::function<void()> callback)
{
    // Intervals below 1 become 1, so each firing moves due forward and advance cannot loop
    // forever. Setting an existing key replaces its timer and gives it a new generation.
    const int interval = std::max(1, intervalMs);
    m_timers[Key{owner, id}] = Timer{owner, interval, m_now + interval, ++m_generation, std::move(callback)};
}

bool ManualScheduler::killTimer(QObject* owner, int id)
{
    dropDeadOwners();
    return m_timers.erase(Key{owner, id}) != 0;
}

bool ManualScheduler::isTimerActive(const QObject* owner, int id) const
{
    const auto found = m_timers.find(Key{owner, id});
    return found != m_timers.end() && found->second.owner;
}

int ManualScheduler::intervalOf(const QObject* owner, int id) const
{
    return isTimerActive(owner, id) ? m_timers.at(Key{owner, id}).interval : 0;
}

int ManualScheduler::activeTimerCount() const
{
    return int(std::count_if(m_timers.begin(), m_timers.end(),
                             [](const auto& entry) { return bool(entry.second.owner); }));
}

void ManualScheduler::dropDeadOwners()
{
    std::erase_if(m_timers, [](const auto& entry) { return !entry.second.owner; });
}

// Fires the earliest due timer until none is due by the target time; a callback may set or kill timers.
void ManualScheduler::advance(std::int64_t ms)
{
    const std::int64_t target = m_now + std::max<std::int64_t>(0, ms);
    for (;;) {
        dropDeadOwners();
        auto next = std::min_element(m_timers.begin(), m_timers.end(), [](const auto& a, const auto& b) {
            return a.second.due != b.second.due ? a.second.due < b.second.due
                                                : a.second.generation < b.second.generation;
        });
        if (next == m_timers.end() || next->second.due > target) break;
        m_now = next->second.due;
        // Rescheduled before the call, so a callback that sets its own timer again replaces this
        // due time.
        next->second.due += next->second.interval;
        const std::function<void()> callback = next->second.callback; // the callback may kill its own timer
        callback();
    }
    m_now = target;
}
