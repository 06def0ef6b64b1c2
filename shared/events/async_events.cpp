#include "shared/events/async_events.h"

#include "platform/com/marshal.h"
#include "platform/kernel/timing.h"
#include "shared/events/delivery_thread.h"

#include <atomic>
#include <new>

using async_detail::DeliveryThread;

namespace {

std::atomic<DWORD> g_deliveryThreadStopMs{kDeliveryThreadStopMs};

// Waits for a thread to end. On a thread of a single-threaded apartment (the UI thread) its calls keep
// flowing meanwhile, so that a delivery thread blocked in a call to one of its sinks can finish.
void waitForThread(DeliveryThread& thread, DWORD timeoutMs)
{
    const std::shared_ptr<platform::Apartment> apartment = platform::Apartment::current();
    if (apartment && apartment->kind() == platform::Apartment::Kind::SingleThreaded)
        platform::pumpingWait({&thread.Handle()}, false, timeoutMs, platform::PumpMode::DispatchMessages);
    else
        platform::waitForSingle(thread.Handle(), timeoutMs);
}

// Waits for the threads to end, at most `timeoutMs` in all; the calling thread is never waited for.
void waitForThreads(const std::vector<std::shared_ptr<DeliveryThread>>& threads, DWORD timeoutMs)
{
    const DWORD start = platform::tickCount();
    const DWORD self = platform::currentThreadId();
    for (const auto& thread : threads) {
        if (thread->Id() == self) continue;
        const DWORD spent = platform::tickCount() - start;
        waitForThread(*thread, spent < timeoutMs ? timeoutMs - spent : 0);
    }
}

} // namespace

AsyncEventPoint::AsyncEventPoint(IConnectionPointContainer& container, REFIID iid)
    : ConnectionPoint(container, iid)
{
    // Its events are Invoke calls: a sink of another apartment is reached through a proxy of this interface.
    platform::declareDispatchInterface(iid);
}

AsyncEventPoint::~AsyncEventPoint()
{
    StopDeliveryThreads();
    std::lock_guard lock(m_mutex);
    m_sinks.clear();
    unadviseAll();
}

HRESULT AsyncEventPoint::Advise(IUnknown* pUnkSink, DWORD* pdwCookie)
{
    if (!pUnkSink || !pdwCookie) return E_POINTER;
    *pdwCookie = 0;
    ComPtr<IDispatch> dispatch;
    if (FAILED(pUnkSink->QueryInterface(iid(), dispatch.putVoid())) || !dispatch)
        return CONNECT_E_CANNOTCONNECT;
    // On the subscribing thread, the sink's own: a sink of a single-threaded apartment gets a proxy. Its
    // event interface, not its IDispatch, which may be another interface's.
    ComPtr<IDispatch> reachable;
    RETURN_IF_FAILED(platform::marshalInterface(iid(), dispatch.get(), reachable.putVoid()));
    DWORD cookie = 0;
    RETURN_IF_FAILED(ConnectionPoint::Advise(pUnkSink, &cookie));
    {
        std::lock_guard lock(m_mutex);
        m_sinks.emplace(cookie, std::move(reachable));
    }
    *pdwCookie = cookie;
    return S_OK;
}

HRESULT AsyncEventPoint::Unadvise(DWORD dwCookie)
{
    std::shared_ptr<DeliveryThread> thread;
    {
        // The sink leaves the array and the table together, so that no firing starts a thread for it again.
        std::lock_guard lock(m_mutex);
        if (!m_sinks.erase(dwCookie)) return CONNECT_E_NOCONNECTION;
        if (auto it = m_threads.find(dwCookie); it != m_threads.end()) {
            thread = std::move(it->second);
            m_threads.erase(it);
        }
    }
    ConnectionPoint::Unadvise(dwCookie);
    if (thread && thread->Quit() && thread->Id() != platform::currentThreadId())
        waitForThread(*thread, deliveryThreadStopMs());
    return S_OK;
}

bool AsyncEventPoint::HasSinks() const
{
    std::lock_guard lock(m_mutex);
    return !m_sinks.empty();
}

std::size_t AsyncEventPoint::DeliveryThreadCount() const
{
    std::lock_guard lock(m_mutex);
    return m_threads.size();
}

bool AsyncEventPoint::WaitForDeliveryThreadEnd(DWORD cookie, DWORD timeoutMs) const
{
    std::shared_ptr<DeliveryThread> thread;
    {
        std::lock_guard lock(m_mutex);
        if (auto it = m_threads.find(cookie); it != m_threads.end()) thread = it->second;
    }
    return !thread || platform::waitForSingle(thread->Handle(), timeoutMs) == WAIT_OBJECT_0;
}

HRESULT AsyncEventPoint::DeliveryThreadFor(DWORD cookie, const ComPtr<IDispatch>& sink,
                                           std::shared_ptr<DeliveryThread>& thread)
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_sinks.contains(cookie)) return S_FALSE;
        if (auto it = m_threads.find(cookie); it != m_threads.end()) {
            thread = it->second;
            if (thread->HasEnded()) return VYK_E_SINK_THREAD_ENDED;
        } else {
            // Started and entered in one step, so that one sink never gets two threads.
            auto started = std::make_shared<DeliveryThread>(sink);
            RETURN_IF_FAILED(started->Start());
            thread = started;
            m_threads.emplace(cookie, std::move(started));
        }
    }
    return thread->WaitReady();
}

HRESULT AsyncEventPoint::PostEvent(DISPID dispid, USHORT argCount, const Variant* args, BOOL normalPriority)
{
    std::vector<std::pair<DWORD, ComPtr<IDispatch>>> sinks;
    {
        std::lock_guard lock(m_mutex);
        if (m_sinks.empty()) return S_OK;
        sinks.assign(m_sinks.begin(), m_sinks.end());
    }
    HRESULT result = S_OK;
    for (const auto& [cookie, sink] : sinks) {
        std::unique_ptr<AsyncEventRecord> record;
        try {
            record = std::make_unique<AsyncEventRecord>();
            record->dispid = dispid;
            record->args.resize(args ? argCount : 0);
        } catch (const std::bad_alloc&) {
            if (!record) continue; // the sink misses the event
            result = CO_S_NOTALLINTERFACES;
            continue;
        }
        for (std::size_t i = 0; i < record->args.size(); ++i) {
            const HRESULT copied = VariantCopy(&record->args[i], &args[i]);
            if (FAILED(copied)) record->args[i] = Variant::fromError(copied);
        }
        std::shared_ptr<DeliveryThread> thread;
        HRESULT hr = DeliveryThreadFor(cookie, sink, thread);
        if (hr == S_FALSE) continue; // unsubscribed meanwhile
        if (SUCCEEDED(hr)) hr = thread->Post(std::move(record), normalPriority != 0);
        if (FAILED(hr)) {
            result = CO_S_NOTALLINTERFACES;
            if (hr == VYK_E_SINK_THREAD_ENDED) Unadvise(cookie);
        }
    }
    return result;
}

void AsyncEventPoint::StopDeliveryThreads()
{
    std::vector<std::shared_ptr<DeliveryThread>> threads;
    {
        std::lock_guard lock(m_mutex);
        for (auto& [cookie, thread] : m_threads)
            threads.push_back(std::move(thread));
        m_threads.clear();
    }
    std::vector<std::shared_ptr<DeliveryThread>> running;
    for (auto& thread : threads) {
        if (!thread->Quit()) continue;
        thread->CancelCalls(); // an ending owner waits for no peer
        running.push_back(thread);
    }
    waitForThreads(running, deliveryThreadStopMs());
}

DWORD deliveryThreadStopMs()
{
    return g_deliveryThreadStopMs.load();
}

void setDeliveryThreadStopMs(DWORD ms)
{
    g_deliveryThreadStopMs = ms ? ms : kDeliveryThreadStopMs;
}
