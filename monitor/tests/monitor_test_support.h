// Test support for the directory monitor: a sink that records the events it gets (with the thread that ran
// them), subscription through a marshalled sink, bounded waits that keep the test thread's apartment
// pumping, and a count of the process's threads.
#pragma once

#include "interfaces/monitor_directory_interface.h"
#include "platform/com/apartment.h"
#include "platform/com/com_object.h"
#include "platform/com/connection_points.h"
#include "platform/kernel/event.h"
#include "testing/test_bounds.h"

#include <QString>
#include <QThread>

#include <functional>
#include <mutex>
#include <vector>

namespace monitor_testing {

struct RecordedEvent {
    DISPID dispid = 0;
    QString text;
    LONG value = 0;
    QThread* thread = nullptr;
    ULONGLONG tick = 0; // when it arrived, in ms
};

// Records every event; an optional handler runs inside each event, on the thread that delivers it.
class EventSink final
    : public platform::ComObject<EventSink, platform::DispatchImpl<EventSink, _IMonitorDirectoryEvents>> {
public:
    static const platform::DispatchTable& dispatchTable()
    {
        return MonitorDirectoryEventsDispatchTable<EventSink>();
    }

    HRESULT DirectoryContentsChanged(const QString& text, LONG value)
    {
        return record(DISPID_MONITOR_DIRECTORYCONTENTSCHANGED, text, value);
    }
    HRESULT MonitoringStarted(const QString& text, LONG value)
    {
        return record(DISPID_MONITOR_MONITORINGSTARTED, text, value);
    }
    HRESULT MonitoringStopped(const QString& text, LONG value)
    {
        return record(DISPID_MONITOR_MONITORINGSTOPPED, text, value);
    }
    HRESULT MonitoringError(const QString& text, LONG value)
    {
        return record(DISPID_MONITOR_MONITORINGERROR, text, value);
    }

    std::vector<RecordedEvent> events() const;
    int count(DISPID dispid) const;
    void setHandler(std::function<void(const RecordedEvent&)> handler);

    // Waits (keeping the calling thread's apartment pumping) until `done` holds for the events recorded, or
    // the time is up; returns whether it holds.
    bool waitFor(const std::function<bool(const std::vector<RecordedEvent>&)>& done,
                 DWORD timeoutMs = test_bounds::kGenerousMs);
    bool waitForCount(DISPID dispid, int atLeast, DWORD timeoutMs = test_bounds::kGenerousMs);

private:
    HRESULT record(DISPID dispid, const QString& text, LONG value);

    mutable std::mutex m_mutex;
    std::vector<RecordedEvent> m_events;
    std::function<void(const RecordedEvent&)> m_handler;
    platform::Event m_changed{false, false};
};

// Advises `sink` to the monitor's events as a proxy to the calling thread's apartment: it is marshalled
// here and advised from another thread, as a client in another apartment hands its sink over. Returns the
// cookie (0 on failure).
DWORD adviseMarshalled(IUnknown* monitor, EventSink* sink);
// Advises the sink itself, as a free-threaded client does: its events run on the monitor's worker thread.
DWORD adviseDirect(IUnknown* monitor, EventSink* sink);

// Keeps the calling thread's apartment pumping until `done` holds or the time is up; returns whether it
// holds.
bool pumpUntil(const std::function<bool()>& done, DWORD timeoutMs = test_bounds::kGenerousMs);

// The number of threads of this process.
int threadCount();
// Waits until the process has at most `count` threads; returns the last count seen.
int waitForThreadCount(int count, DWORD timeoutMs = test_bounds::kGenerousMs);

} // namespace monitor_testing
