// The delivery thread of one event sink: it enters the multithreaded apartment, takes the records handed to
// it (normal before low priority, each in the order given) and calls the sink's IDispatch::Invoke for each.
// A sink of a single-threaded apartment of this process gets the records that wait together in one call into
// its apartment, so its thread wakes once for events fired back to back rather than once for each.
// The records are kept in a queue owned by this object; the thread messages WM_VYK_EVENT and WM_VYK_EVENT_LOW
// only wake the thread, and WM_QUIT ends it once no record is waiting. The thread holds this object (and the
// sink) until it ends, so it never depends on the object that started it.
#pragma once

#include "platform/base/win_error.h"
#include "platform/com/apartment.h"
#include "platform/com/call_limits.h"
#include "platform/com/com_ptr.h"
#include "platform/com/marshal.h"
#include "platform/kernel/event.h"
#include "platform/kernel/message_queue.h"
#include "platform/kernel/thread.h"
#include "platform/kernel/wait.h"
#include "shared/events/event_record.h"

#include <deque>
#include <memory>
#include <mutex>

namespace async_detail {

// One sink's delivery thread and the records waiting for it. The thread holds this object (and through it
// its sink) until it ends, so it outlives the point when it has to.
class DeliveryThread : public std::enable_shared_from_this<DeliveryThread> {
public:
    // `endsWhenSinkGone`: the thread ends itself when a call says that the sink has gone.
    explicit DeliveryThread(ComPtr<IDispatch> sink, bool endsWhenSinkGone = true)
        : m_sink(std::move(sink)), m_ready(platform::Event::create(true, false)),
          m_calls(std::make_shared<platform::remote::CallLimit>(kDeliveryCallTimeoutMs)),
          m_endsWhenSinkGone(endsWhenSinkGone)
    {
    }

    // Starts the thread without waiting for it; VYK_E_NO_THREAD when the system refuses it.
    HRESULT Start()
    {
        if (!m_ready)
            return HRESULT_FROM_WIN32(platform::lastError() ? platform::lastError()
                                                            : ERROR_NOT_ENOUGH_MEMORY);
        std::shared_ptr<DeliveryThread> self = shared_from_this();
        m_thread = platform::Thread::start([self]() mutable -> DWORD {
            const std::shared_ptr<DeliveryThread> me = std::move(self);
            return me->Run();
        });
        if (!m_thread) return VYK_E_NO_THREAD;
        m_thread->setPriority(platform::ThreadPriority::Lowest);
        return S_OK;
    }

    // Waits until the thread can take records, or has ended (it always does one or the other).
    HRESULT WaitReady()
    {
        platform::Waitable* objects[] = {m_ready.get(), m_thread.get()};
        platform::waitForMultiple(objects, false, INFINITE);
        return m_ready->isSet() && !HasEnded() ? S_OK : VYK_E_SINK_THREAD_ENDED;
    }

    HRESULT Post(std::unique_ptr<AsyncEventRecord> record, bool normal)
    {
        {
            std::lock_guard lock(m_mutex);
            if (m_closed) return VYK_E_SINK_THREAD_ENDED;
            (normal ? m_normal : m_low).push_back(std::move(record));
        }
        if (!platform::postThreadMessage(m_thread->id(), normal ? WM_VYK_EVENT : WM_VYK_EVENT_LOW, 0, 0)) {
            const DWORD error = platform::lastError();
            return error ? HRESULT_FROM_WIN32(error) : E_FAIL;
        }
        return S_OK;
    }

    // Tells the thread to end once no record is waiting; false when it has already ended.
    bool Quit() { return platform::postThreadMessage(m_thread->id(), WM_QUIT, 0, 0); }
    // Ends the call to another process the thread waits in, and every later one: the program is ending
    // and waits for no peer.
    void CancelCalls() { m_calls->cancel(); }
    bool HasEnded() const { return m_thread->hasEnded(); }
    DWORD Id() const { return m_thread->id(); }
    platform::Thread& Handle() { return *m_thread; }

private:
    static bool SinkHasGone(HRESULT hr)
    {
        return hr == RPC_E_DISCONNECTED || hr == CO_E_OBJNOTCONNECTED || hr == VYK_E_SINK_THREAD_ENDED ||
               hr == VYK_E_CALL_FAILED || hr == RPC_E_TIMEOUT || hr == RPC_E_CALL_CANCELED;
    }

    std::unique_ptr<AsyncEventRecord> Take()
    {
        std::lock_guard lock(m_mutex);
        auto& queue = !m_normal.empty() ? m_normal : m_low;
        if (queue.empty()) return nullptr;
        std::unique_ptr<AsyncEventRecord> record = std::move(queue.front());
        queue.pop_front();
        return record;
    }

    // Delivers `first` and, in the same call into the sink's apartment, the records that wait behind it (or
    // arrive meanwhile), at most kMaxBatch in all. Gives the first failure that says the sink has gone, else
    // the last record's result.
    HRESULT DeliverBatch(std::unique_ptr<AsyncEventRecord> first)
    {
        HRESULT last = S_OK;
        const HRESULT reached = platform::Apartment::runOn(m_home, [&]() -> HRESULT {
            last = Deliver(*first);
            for (int n = 1; n < kMaxBatch && !SinkHasGone(last); ++n) {
                std::unique_ptr<AsyncEventRecord> next = Take();
                if (!next) break;
                last = Deliver(*next);
            }
            return S_OK;
        });
        return FAILED(reached) ? reached : last;
    }

    HRESULT Deliver(AsyncEventRecord& record)
    {
        DISPPARAMS params;
        params.rgvarg = record.args.empty() ? nullptr : record.args.data();
        params.cArgs = UINT(record.args.size());
        try {
            Variant result;
            return m_sink->Invoke(record.dispid, GUID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params,
                                  &result, nullptr, nullptr);
        } catch (...) {
            return VYK_E_SINK_THREAD_ENDED;
        }
    }

    DWORD Run()
    {
        // A sink in another process that does not answer within the bound is given up, and its reference
        // released with the thread.
        const platform::remote::CallLimitScope bounded(m_calls);
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        if (auto home = platform::apartmentOf(m_sink.get());
            home && home->kind() == platform::Apartment::Kind::SingleThreaded)
            m_home = std::move(home);
        platform::ThreadMessage message;
        platform::peekMessage(message, 0, 0, false); // the queue exists before anyone is told to post
        m_ready->set();
        for (;;) {
            while (platform::peekMessage(message, WM_VYK_EVENT, WM_VYK_EVENT_LOW, true)) {
            }
            if (std::unique_ptr<AsyncEventRecord> record = Take()) {
                const HRESULT hr = m_home ? DeliverBatch(std::move(record)) : Deliver(*record);
                if (SinkHasGone(hr) && m_endsWhenSinkGone) break;
                continue;
            }
            if (platform::peekMessage(message, WM_QUIT, WM_QUIT, true)) break;
            if (platform::pumpingWait({}, false, INFINITE, platform::PumpMode::ReturnOnMessage) ==
                WAIT_FAILED)
                break;
        }
        // Records not delivered are dropped with the queue.
        std::deque<std::unique_ptr<AsyncEventRecord>> normal, low;
        {
            std::lock_guard lock(m_mutex);
            m_closed = true;
            normal.swap(m_normal);
            low.swap(m_low);
        }
        while (platform::peekMessage(message, 0, 0, true)) {
        }
        m_sink.reset();
        m_home.reset();
        CoUninitialize();
        return 0;
    }

    static constexpr int kMaxBatch = 64;

    ComPtr<IDispatch> m_sink;
    // The sink's single-threaded apartment when it is a proxy for one of this process; set and used by the
    // delivery thread only.
    std::shared_ptr<platform::Apartment> m_home;
    std::shared_ptr<platform::Event> m_ready;
    std::shared_ptr<platform::Thread> m_thread;
    const std::shared_ptr<platform::remote::CallLimit> m_calls;
    std::mutex m_mutex;
    std::deque<std::unique_ptr<AsyncEventRecord>> m_normal;
    std::deque<std::unique_ptr<AsyncEventRecord>> m_low;
    bool m_closed = false;
    const bool m_endsWhenSinkGone;
};

} // namespace async_detail
