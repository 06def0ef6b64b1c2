// Timers by id per object, and a clock, behind a replaceable scheduler.
//
// A timer is named by its owner and an id, as window timers were: setting an id that runs restarts it with
// the new interval and callback; it repeats until killed, and dies with its owner. The default runs QTimers
// on the owner's thread; tests install testing/manual_scheduler.h's scheduler and move its clock by hand, so
// no test waits for a timer.
//
// Thread rules: a timer is set, killed and fired on its owner's thread (asserted). Install and remove a
// scheduler while no timer is set.
#pragma once

#include <QObject>

#include <cstdint>
#include <functional>

namespace platform::ui {

class Scheduler {
public:
    virtual ~Scheduler() = default;

    // Milliseconds on a monotonic clock.
    virtual std::int64_t now() const = 0;
    // Starts (or restarts) timer `id` of `owner`: `callback` runs every `intervalMs` (at least 1) until
    // killed.
    virtual void setTimer(QObject* owner, int id, int intervalMs, std::function<void()> callback) = 0;
    // Stops timer `id` of `owner`; false when it was not running.
    virtual bool killTimer(QObject* owner, int id) = 0;
    virtual bool isTimerActive(const QObject* owner, int id) const = 0;
};

// The scheduler in use: the installed one, else the default.
Scheduler& scheduler();
// Installs a scheduler (null: the default again) and gives back the one installed before (null: the default).
Scheduler* setScheduler(Scheduler* scheduler);

} // namespace platform::ui
