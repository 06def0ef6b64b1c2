// Asynchronous event delivery: a connection point whose events never make the firer wait for a sink.
//
// Every subscribed sink gets a delivery thread of its own (multithreaded apartment, lowest priority). Firing
// copies the event's arguments into a record, hands it to the thread of each sink and returns; the thread
// calls the sink's IDispatch::Invoke. Records of one sink arrive in the order they were fired, except that a
// low-priority record (0x433) waits while normal ones (0x432) are waiting.
//
// The sink is marshalled as its event interface (declared a dispatch interface by the point) when it
// subscribes, on the subscribing thread: a sink that lives in a single-threaded apartment (the UI thread) is
// called on that thread through its proxy, which reaches the event interface even when the sink's own
// IDispatch is another.
//
// Threads and locks: Advise, Unadvise, firing and teardown may run on any threads at once. One mutex of the
// point guards its sinks and the sink-thread table (keyed by cookie); it is never held while waiting for a
// thread to start or to end, nor while a sink is called. A delivery thread that has not ended within 5000 ms
// of being told to quit is left to end by itself: it owns its records and its reference to the sink, and
// touches nothing of the point. A caller on the thread of a single-threaded apartment keeps that thread's
// calls flowing while it waits, so a sink of that thread that is being called can finish.
#pragma once

#include "platform/com/connection_points.h"
#include "platform/com/dispatch.h"
#include "shared/events/event_record.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

inline constexpr HRESULT CO_S_NOTALLINTERFACES = 0x00080012;

inline constexpr DWORD kDeliveryThreadStopMs = 5000;
// How long a teardown or an unsubscription waits for a delivery thread to end: kDeliveryThreadStopMs unless a
// test set another (process-wide; 0 puts the default back), so that a wait it must not sit out is longer
// than the test's bound.
DWORD deliveryThreadStopMs();
void setDeliveryThreadStopMs(DWORD ms);

namespace async_detail {
class DeliveryThread;
}

// The connection point of one event interface with asynchronous delivery; the base keeps the cookies and
// enumeration. Its reference count is its container's.
class AsyncEventPoint : public platform::ConnectionPoint {
public:
    AsyncEventPoint(IConnectionPointContainer& container, REFIID iid);
    // Ends the delivery threads that are left and releases every sink.
    ~AsyncEventPoint() override;

    // The sink must answer the point's interface; it is marshalled here for the delivery thread.
    HRESULT Advise(IUnknown* pUnkSink, DWORD* pdwCookie) override;
    // Ends the sink's delivery thread (told to quit and awaited at most 5000 ms, unless the caller is that
    // thread), then drops the sink. CONNECT_E_NOCONNECTION for a cookie no sink has.
    HRESULT Unadvise(DWORD dwCookie) override;

    // Hands the event to every sink: `args` (argCount of them, in Invoke order) are copied. S_OK when every
    // sink got it, CO_S_NOTALLINTERFACES when one did not (a sink whose thread has ended is unsubscribed).
    HRESULT PostEvent(DISPID dispid, USHORT argCount, const Variant* args, BOOL normalPriority);
    // PostEvent with arguments in natural order.
    template <class... Args> HRESULT FireEvent(DISPID dispid, bool normalPriority, Args&&... args)
    {
        Variant list[sizeof...(Args) + 1] = {Variant(std::forward<Args>(args))..., Variant()};
        std::reverse(list, list + sizeof...(Args));
        return PostEvent(dispid, USHORT(sizeof...(Args)), list, normalPriority);
    }
    // Ends every delivery thread (at most 5000 ms in all) and empties the table; the subscriptions stay.
    void StopDeliveryThreads();

    bool HasSinks() const;
    std::size_t DeliveryThreadCount() const;
    // Waits at most `timeoutMs` for the delivery thread of a sink to end; true when it has ended or the sink
    // has none.
    bool WaitForDeliveryThreadEnd(DWORD cookie, DWORD timeoutMs) const;

private:
    // The sink's delivery thread, started when it has none; S_FALSE when the sink has left meanwhile.
    HRESULT DeliveryThreadFor(DWORD cookie, const ComPtr<IDispatch>& sink,
                              std::shared_ptr<async_detail::DeliveryThread>& thread);

    mutable std::mutex m_mutex;
    std::map<DWORD, ComPtr<IDispatch>> m_sinks; // by cookie, as any thread may call them
    std::map<DWORD, std::shared_ptr<async_detail::DeliveryThread>> m_threads;
};

// The connection point template of the components: T is the owning class (an AsyncConnectionPointContainer),
// piid the event interface.
template <class T, const IID* piid> class CAsyncEvents : public AsyncEventPoint {
public:
    explicit CAsyncEvents(T& owner) : AsyncEventPoint(owner, *piid) {}
};

// The connection point container over asynchronous event points held as members: list it among a ComObject's
// interfaces and add each point in the constructor.
class AsyncConnectionPointContainer : public platform::ConnectionPointContainer {
protected:
    AsyncConnectionPointContainer() = default;
    ~AsyncConnectionPointContainer() = default;
    void AddEventPoint(AsyncEventPoint& point) { addMemberConnectionPoint(point); }
};
