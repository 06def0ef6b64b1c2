// One monitoring run of the directory monitor: its settings, its own stop signal and the worker body that
// fires the events (the notification worker or the polling worker), and the relay through which it reaches
// the monitor's sinks.
//
// Lifetime: a run and the relay are shared by the monitor and its worker thread, so a worker that is still
// finishing after its monitor was released touches neither freed memory nor the monitor: once the monitor
// detaches the relay, events go nowhere.
#pragma once

#include "monitor/change_notification.h"
#include "monitor/stop_signal.h"
#include "platform/com/connection_points.h"
#include "platform/kernel/thread.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <mutex>

// Fires the monitor's events, synchronously, to each sink advised at the time of the event.
class MonitorEventRelay {
public:
    explicit MonitorEventRelay(platform::ConnectionPoint& point) : m_point(&point) {}

    // From now on events go nowhere (the monitor is going away).
    void detach();
    // Invokes dispid on every sink with (text, value), the last argument first in DISPPARAMS.
    void fire(DISPID dispid, const QString& text, LONG value);

private:
    std::mutex m_mutex;
    platform::ConnectionPoint* m_point; // null once detached
};

struct MonitorSettings {
    QString directory;
    LONG flags = 0;
    LONG deep = 0;
    DWORD intervalMs = 0; // 0: the change notification; else the polling interval
};

class MonitorRun {
public:
    MonitorRun(const MonitorSettings& settings, std::shared_ptr<MonitorEventRelay> relay,
               const platform::InotifyCalls& inotify);
    MonitorRun(const MonitorRun&) = delete;
    MonitorRun& operator=(const MonitorRun&) = delete;

    // The worker's body: polls when the settings give an interval, else waits on the change notification.
    DWORD run();

    platform::StopSignal& stop() { return m_stop; }
    const platform::StopSignal& stop() const { return m_stop; }
    // The worker thread; set by the monitor under its mutex once the thread runs, read under it.
    std::shared_ptr<platform::Thread> thread;

private:
    DWORD poll();
    DWORD watch();
    void fireError(DWORD error);

    const MonitorSettings m_settings;
    const std::shared_ptr<MonitorEventRelay> m_relay;
    const platform::InotifyCalls& m_inotify;
    platform::StopSignal m_stop;
};
