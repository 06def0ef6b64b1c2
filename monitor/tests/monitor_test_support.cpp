/*
 * Gives the monitor tests a sink that records each event, two ways to subscribe it, bounded
 * pumping waits and a thread count. Events enter through record(), which stores them under the
 * mutex, signals m_changed and then runs the optional handler. waitFor() re-checks snapshots taken
 * through events() and sleeps on m_changed while pumping the calling apartment. Both advise
 * helpers call Advise on a helper thread and pump this apartment until that thread ends.
 */
#include "monitor/tests/monitor_test_support.h"

#include "platform/com/marshal.h"
#include "platform/kernel/thread.h"
#include "platform/kernel/timing.h"
#include "platform/kernel/wait.h"

#include <QDir>

#include <algorithm>

namespace monitor_testing {

HRESULT EventSink::record(DISPID dispid, const QString& text, LONG value)
{
    RecordedEvent event{dispid, text, value, QThread::currentThread(), platform::tickCount64()};
    std::function<void(const RecordedEvent&)> handler;
    {
        // The handler is copied under the lock and called only after the lock is released, because
        // a handler that calls events() or count() would otherwise lock the same std::mutex again
        // on this thread.
        std::lock_guard lock(m_mutex);
        m_events.push_back(event);
        handler = m_handler;
    }
    // Set only after the event is stored, so a waiter that wakes on it finds the new event in its
    // snapshot.
    m_changed.set();
    if (handler) handler(event);
    return S_OK;
}

std::vector<RecordedEvent> EventSink::events() const
{
    std::lock_guard lock(m_mutex);
    return m_events;
}

int EventSink::count(DISPID dispid) const
{
    std::lock_guard lock(m_mutex);
    return int(
        std::count_if(m_events.begin(), m_events.end(), [&](const auto& e) { return e.dispid == dispid; }));
}

void EventSink::setHandler(std::function<void(const RecordedEvent&)> handler)
{
    std::lock_guard lock(m_mutex);
    m_handler = std::move(handler);
}

bool EventSink::waitFor(const std::function<bool(const std::vector<RecordedEvent>&)>& done, DWORD timeoutMs)
{
    // Each pass checks a fresh snapshot, then waits on m_changed for just the time left: with 5000
    // ms allowed and 1200 ms gone, the wait is at most 3800 ms, and an arriving event ends it
    // early.
    const ULONGLONG deadline = platform::tickCount64() + timeoutMs;
    for (;;) {
        if (done(events())) return true;
        const ULONGLONG now = platform::tickCount64();
        if (now >= deadline) return false;
        platform::pumpingWait({&m_changed}, false, DWORD(deadline - now),
                              platform::PumpMode::DispatchMessages);
    }
}

bool EventSink::waitForCount(DISPID dispid, int atLeast, DWORD timeoutMs)
{
    return waitFor(
        [&](const std::vector<RecordedEvent>& events) {
            return std::count_if(events.begin(), events.end(),
                                 [&](const auto& e) { return e.dispid == dispid; }) >= atLeast;
        },
        timeoutMs);
}

namespace {

ComPtr<IConnectionPoint> eventsPoint(IUnknown* monitor)
{
    ComPtr<IConnectionPointContainer> container;
    ComPtr<IConnectionPoint> point;
    if (FAILED(monitor->QueryInterface(container.put())) ||
        FAILED(container->FindConnectionPoint(DIID__IMonitorDirectoryEvents, point.put())))
        return {};
    return point;
}

} // namespace

DWORD adviseMarshalled(IUnknown* monitor, EventSink* sink)
{
    ComPtr<IConnectionPoint> point = eventsPoint(monitor);
    platform::InterfaceStream* stream = nullptr;
    if (!point ||
        FAILED(CoMarshalInterThreadInterfaceInStream(IID_IDispatch, static_cast<IDispatch*>(sink), &stream)))
        return 0;
    DWORD cookie = 0;
    // The lambda captures stream, point and cookie by reference, which holds because the wait
    // below returns only once the helper thread ends; a failed unmarshal leaves cookie at 0.
    auto helper = platform::Thread::start([&]() -> DWORD {
        ComPtr<IDispatch> proxy;
        if (SUCCEEDED(CoGetInterfaceAndReleaseStream(stream, IID_IDispatch, proxy.putVoid())))
            point->Advise(proxy.get(), &cookie);
        return 0;
    });
    // The proxy asks this thread's sink what it answers: keep this apartment pumping meanwhile.
    if (helper) platform::pumpingWait({helper.get()}, false, INFINITE, platform::PumpMode::DispatchMessages);
    return cookie;
}

DWORD adviseDirect(IUnknown* monitor, EventSink* sink)
{
    // Advised from a thread outside any single-threaded apartment, as a free-threaded client does: the point
    // keeps the sink itself and calls it on the monitor's worker thread.
    ComPtr<IConnectionPoint> point = eventsPoint(monitor);
    if (!point) return 0;
    DWORD cookie = 0;
    auto helper = platform::Thread::start([&]() -> DWORD {
        point->Advise(static_cast<IDispatch*>(sink), &cookie);
        return 0;
    });
    if (helper) platform::pumpingWait({helper.get()}, false, INFINITE, platform::PumpMode::DispatchMessages);
    return cookie;
}

bool pumpUntil(const std::function<bool()>& done, DWORD timeoutMs)
{
    const ULONGLONG deadline = platform::tickCount64() + timeoutMs;
    // done() is checked before any pumping, so a condition that already holds returns at once;
    // otherwise the pump runs in slices of at most 10 ms.
    while (!done()) {
        if (platform::tickCount64() >= deadline) return false;
        platform::pumpingWait({}, false, 10, platform::PumpMode::DispatchMessages);
    }
    return true;
}

int threadCount()
{
    // Each thread of the process has its own subdirectory under /proc/self/task.
    return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

int waitForThreadCount(int count, DWORD timeoutMs)
{
    // A joined thread leaves the task list a moment after its handle is signalled.
    const ULONGLONG deadline = platform::tickCount64() + timeoutMs;
    int now = threadCount();
    // Polls every millisecond; on timeout the last count is returned, and it can still be above
    // count.
    while (now > count && platform::tickCount64() < deadline) {
        platform::sleep(1);
        now = threadCount();
    }
    return now;
}

} // namespace monitor_testing
