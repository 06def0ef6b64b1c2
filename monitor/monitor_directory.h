// CMonitorDirectory, the directory monitor (ProgID "VYK.MonitorDirectory.1"): a free-threaded object that
// runs one worker at a time, watching a folder by change notification or ticking at a fixed interval, and
// fires _IMonitorDirectoryEvents synchronously on that worker thread.
//
// Threads and locks: every method may be called from any thread. m_mutex guards the four properties and the
// current run; it is never held while waiting for a worker or firing an event. The worker never touches the
// object: it gets a copy of the settings, its own stop signal and the shared event relay. Stop (and so every
// property change and the final release) signals the run and waits up to 5000 ms for its thread, keeping the
// caller's apartment pumping when the caller is a single-threaded apartment, so that events marshalled to it
// still arrive; called from the worker's own thread (inside an event) it only signals.
#pragma once

#include "interfaces/monitor_directory_interface.h"
#include "monitor/monitor_run.h"
#include "platform/com/com_object.h"
#include "platform/com/connection_points.h"
#include "platform/com/error_info.h"
#include "platform/kernel/lock_assert.h"
#include "shared/errors/vyk_error_impl.h"

#include <memory>
#include <mutex>

// How long Stop waits for a worker before it lets it finish on its own.
inline constexpr DWORD kMonitorStopWaitMs = 5000;

// What the monitor asks of the system, and how long a stop waits; tests replace it to provoke failures.
struct MonitorSystem {
    const platform::InotifyCalls* inotify = &platform::systemInotifyCalls();
    std::shared_ptr<platform::Thread> (*startThread)(platform::Thread::Body body) = &platform::Thread::start;
    DWORD stopWaitMs = kMonitorStopWaitMs;
};

class CMonitorDirectory final
    : public platform::ComObject<CMonitorDirectory,
                                 platform::DispatchImpl<CMonitorDirectory, IMonitorDirectory>,
                                 IVYKErrorImpl<CMonitorDirectory>, platform::ConnectionPointContainer,
                                 platform::SupportErrorInfo<IMonitorDirectory, IVYKError>> {
public:
    static constexpr CLSID clsid = CLSID_MonitorDirectory;
    static constexpr DWORD stopWaitMs = kMonitorStopWaitMs;

    CMonitorDirectory();
    ~CMonitorDirectory() override;
    void finalRelease();

    static const platform::DispatchTable& dispatchTable()
    {
        return MonitorDirectoryDispatchTable<CMonitorDirectory>();
    }

    // Replaces the system calls (before Start).
    void setSystem(const MonitorSystem& system);

    // IMonitorDirectory
    HRESULT get_Directory(QString* pVal) override;
    HRESULT put_Directory(const QString& newVal) override;
    HRESULT get_Flags(LONG* pVal) override;
    HRESULT put_Flags(LONG newVal) override;
    HRESULT get_Deep(LONG* pVal) override;
    HRESULT put_Deep(LONG newVal) override;
    HRESULT Start() override;
    HRESULT Stop() override;
    HRESULT IsMonitoring(LONG* pVal) override;
    HRESULT get_PollingInterval(LONG* pVal) override;
    HRESULT put_PollingInterval(LONG newVal) override;

private:
    // A run whose worker has neither ended nor been asked to stop. m_mutex held.
    bool isRunning(const MonitorRun& run) const;
    // Waits (at most waitMs) for the run's worker to end, unless the caller is that worker.
    static void waitForWorker(const MonitorRun& run, DWORD waitMs);
    // A property change: unless `field` already holds `value`, stops the worker, then stores `value`.
    template <class T> HRESULT changeProperty(T& field, const T& value);
    // Clears *out, then sets it to value() under the mutex; E_POINTER for a null out.
    template <class T, class F> HRESULT readProperty(T* out, F&& value) const;

    mutable platform::TrackedMutex<std::mutex> m_mutex;
    QString m_directory;
    LONG m_flags = 0;
    LONG m_deep = 0;
    DWORD m_intervalMs = 0;
    std::shared_ptr<MonitorRun> m_run; // the current run; null when idle
    MonitorSystem m_system;

    platform::ConnectionPoint& m_events;
    std::shared_ptr<MonitorEventRelay> m_relay;
};
