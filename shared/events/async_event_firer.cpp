/*
 * Fires a control's events asynchronously. Fire packs its variadic arguments into Variants once,
 * then walks the connection point's current connections and posts a copy to a delivery thread kept
 * per cookie in m_threads, marshalling the sink and starting that thread on the sink's first
 * event. The table is touched only on the UI thread, and threads built here keep running after
 * their sink goes. DropGoneSinks compares the table with a fresh enumeration and quits threads
 * whose cookies vanished, and the destructor quits all of them. Both wait through pumpUntilEnded,
 * so the UI thread's calls keep flowing meanwhile.
 */
#include "shared/events/async_event_firer.h"

#include "platform/com/marshal.h"
#include "platform/kernel/timing.h"
#include "platform/locale/windows_1252.h"
#include "shared/events/async_events.h"
#include "shared/events/delivery_thread.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <new>

namespace {

QString fromAnsi(const char* text)
{
    return platform::fromWindows1252(QByteArray(text));
}

// Waits for the threads to end while the calling thread's calls and messages flow, at most `timeoutMs`.
void pumpUntilEnded(const std::vector<std::shared_ptr<async_detail::DeliveryThread>>& threads,
                    DWORD timeoutMs)
{
    const DWORD start = platform::tickCount();
    const DWORD self = platform::currentThreadId();
    for (const auto& thread : threads) {
        // The caller's own thread is skipped, as it could never end while it waits for itself.
        if (thread->Id() == self) continue;
        // Unsigned subtraction keeps the span right across a tick wraparound. The budget is
        // shared: with 4999 ms and 1200 spent, the next thread gets 3799, and once the budget is
        // used up each later wait is a zero-length check.
        const DWORD spent = platform::tickCount() - start;
        platform::pumpingWait({&thread->Handle()}, false, spent < timeoutMs ? timeoutMs - spent : 0,
                              platform::PumpMode::DispatchMessages);
    }
}

} // namespace

bool PackEventArguments(const BYTE* types, va_list args, std::vector<Variant>& out)
{
    // One Variant per type byte up to the zero terminator; a null `types` gives none, so the loop
    // below never reads it.
    out.assign(types ? std::strlen(reinterpret_cast<const char*>(types)) : 0, Variant());
    for (std::size_t i = 0; i < out.size(); ++i) {
        // Filled from the back so the first argument lands last, as Invoke expects: types {VT_I4,
        // VT_BSTR} put the int in out[1] and the string in out[0].
        Variant& v = out[out.size() - 1 - i];
        switch (types[i]) {
        case VT_I2:
            // Variadic calls promote short, char and bool to int and float to double, so those are
            // read as int or double and narrowed here.
            v = Variant(std::int16_t(va_arg(args, int)));
            break;
        case VT_I4:
            v = Variant(std::int32_t(va_arg(args, int)));
            break;
        case VT_R4:
            v = Variant(float(va_arg(args, double)));
            break;
        case VT_R8:
            v = Variant(va_arg(args, double));
            break;
        case VT_CY: {
            const CY* value = va_arg(args, const CY*);
            v = Variant(value ? *value : CY{});
            break;
        }
        case VT_DATE:
            v = Variant::fromDate(va_arg(args, double));
            break;
        case VT_BSTR: {
            const char16_t* text = va_arg(args, const char16_t*);
            v = Variant(text ? QString::fromUtf16(text) : QString());
            break;
        }
        case VT_DISPATCH:
            v = Variant(va_arg(args, IDispatch*));
            break;
        case VT_ERROR:
            v = Variant::fromError(va_arg(args, SCODE));
            break;
        case VT_BOOL:
            v = Variant::fromBool(va_arg(args, int) ? VARIANT_TRUE : VARIANT_FALSE);
            break;
        case VT_VARIANT: {
            const Variant* value = va_arg(args, const Variant*);
            const HRESULT hr = value ? VariantCopy(&v, value) : S_OK;
            if (FAILED(hr)) v = Variant::fromError(hr);
            break;
        }
        case VT_UNKNOWN:
            v = Variant(va_arg(args, IUnknown*));
            break;
        case VTS_ANSI_STRING: {
            const char* text = va_arg(args, const char*);
            v = Variant(text ? fromAnsi(text) : QString());
            break;
        }
        case VT_UI1:
            v = Variant(std::uint8_t(va_arg(args, int)));
            break;
        default:
            // A type this firer does not know takes no argument and gives an empty one.
            break;
        }
    }
    return true;
}

CAsyncEventFirer::CAsyncEventFirer(platform::ConnectionPoint& point) : m_point(point)
{
    // Its events are Invoke calls: a sink of another apartment is reached through a proxy of this interface.
    platform::declareDispatchInterface(point.iid());
}

CAsyncEventFirer::~CAsyncEventFirer()
{
    VYK_ASSERT_ON_THREAD(m_uiThread);
    std::vector<std::shared_ptr<async_detail::DeliveryThread>> running;
    for (auto& [cookie, thread] : m_threads)
        if (thread->Quit()) running.push_back(thread);
    m_threads.clear();
    pumpUntilEnded(running, deliveryThreadStopMs() - 1);
}

void CAsyncEventFirer::Fire(DISPID dispid, const BYTE* types, ...)
{
    va_list args;
    va_start(args, types);
    FireArgs(dispid, types, args);
    va_end(args);
}

void CAsyncEventFirer::FireArgs(DISPID dispid, const BYTE* types, va_list args)
{
    VYK_ASSERT_ON_THREAD(m_uiThread);
    ComPtr<IEnumConnections> connections;
    // With no enumerator the arguments are never read and no sink gets the event.
    if (FAILED(m_point.EnumConnections(connections.put())) || !connections) return;
    std::vector<Variant> packed;
    try {
        PackEventArguments(types, args, packed);
    } catch (const std::bad_alloc&) {
        return;
    }
    CONNECTDATA data;
    ULONG fetched = 0;
    while (connections->Next(1, &data, &fetched) == S_OK && fetched == 1) {
        // Next hands out a reference to the sink; adopting it releases that reference at the end
        // of each pass.
        ComPtr<IUnknown> sink = ComPtr<IUnknown>::adopt(data.pUnk);
        // operator[] enters an empty slot for a new cookie, which the failure paths below erase so
        // no null thread is left in the table.
        std::shared_ptr<async_detail::DeliveryThread>& thread = m_threads[data.dwCookie];
        if (!thread) {
            ComPtr<IDispatch> dispatch, reachable;
            // The sink's event interface, not its IDispatch, which may be another interface's.
            if (FAILED(sink->QueryInterface(m_point.iid(), dispatch.putVoid())) || !dispatch ||
                FAILED(platform::marshalInterface(m_point.iid(), dispatch.get(), reachable.putVoid()))) {
                m_threads.erase(data.dwCookie);
                continue;
            }
            // With false, a sink that has gone does not end this thread; its calls fail until
            // DropGoneSinks or the destructor quits it.
            auto started = std::make_shared<async_detail::DeliveryThread>(std::move(reachable), false);
            if (FAILED(started->Start())) {
                m_threads.erase(data.dwCookie);
                continue;
            }
            thread = started;
            if (FAILED(thread->WaitReady())) continue;
        }
        try {
            auto record = std::make_unique<AsyncEventRecord>();
            record->dispid = dispid;
            // Each record gets its own copy of the packed arguments, since the delivery thread
            // takes the record and drops it with its queue.
            record->args = packed;
            thread->Post(std::move(record), true);
        } catch (const std::bad_alloc&) {
            // The sink misses this event.
        }
    }
}

void CAsyncEventFirer::DropGoneSinks()
{
    VYK_ASSERT_ON_THREAD(m_uiThread);
    std::vector<DWORD> connected;
    ComPtr<IEnumConnections> connections;
    if (SUCCEEDED(m_point.EnumConnections(connections.put())) && connections) {
        CONNECTDATA data;
        ULONG fetched = 0;
        while (connections->Next(1, &data, &fetched) == S_OK && fetched == 1) {
            connected.push_back(data.dwCookie);
            if (data.pUnk) data.pUnk->Release();
        }
    }
    std::vector<std::shared_ptr<async_detail::DeliveryThread>> gone;
    for (auto it = m_threads.begin(); it != m_threads.end();) {
        // When enumeration fails `connected` stays empty, so every thread is quit and dropped.
        if (std::find(connected.begin(), connected.end(), it->first) != connected.end()) {
            ++it;
            continue;
        }
        if (it->second->Quit()) gone.push_back(it->second);
        // The entry goes whether or not Quit reached a running thread.
        it = m_threads.erase(it);
    }
    // Each sink gets its own 5000 ms.
    for (const auto& thread : gone)
        pumpUntilEnded({thread}, deliveryThreadStopMs());
}
