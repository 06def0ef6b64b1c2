// CAsyncEventFirer: asynchronous events of a control, fired through the control's own connection point in the
// manner of the control framework: Fire(dispatch id, parameter types, arguments ...), one type byte per
// argument. Each connected sink gets a delivery thread, as with CAsyncEvents, with these differences: every
// record has normal priority, a sink that has gone keeps its thread (its calls fail and are dropped) until it
// is dropped or the firer is destroyed, and Fire reports nothing.
//
// Threads: Fire, DropGoneSinks and the destructor run on the control's UI thread; while they wait for a
// delivery thread to end they keep that thread's calls and messages flowing.
#pragma once

#include "platform/com/connection_points.h"
#include "platform/kernel/lock_assert.h"

#include <cstdarg>
#include <map>
#include <memory>
#include <vector>

namespace async_detail {
class DeliveryThread;
}

// Type bytes of Fire: the VT codes, and 14 for a narrow (Windows-1252) string given as const char*.
inline constexpr BYTE VTS_ANSI_STRING = 14;

class CAsyncEventFirer {
public:
    explicit CAsyncEventFirer(platform::ConnectionPoint& point);
    // Tells every delivery thread to quit and waits for them at most 4999 ms in all.
    ~CAsyncEventFirer();
    CAsyncEventFirer(const CAsyncEventFirer&) = delete;
    CAsyncEventFirer& operator=(const CAsyncEventFirer&) = delete;

    // `types` is a zero-terminated string of type bytes, one per argument that follows:
    // VT_I2 int (16-bit value), VT_I4 int, VT_R4 double, VT_R8 double, VT_CY const CY*, VT_DATE double,
    // VT_BSTR const char16_t*, VT_DISPATCH IDispatch*, VT_ERROR SCODE, VT_BOOL int, VT_VARIANT const
    // Variant*, VT_UNKNOWN IUnknown*, 14 const char*, VT_UI1 int (byte value); any other byte takes no
    // argument and gives an empty one.
    void Fire(DISPID dispid, const BYTE* types, ...);
    // Ends the delivery threads of sinks that are no longer connected (the control calls it whenever a sink
    // unsubscribes).
    void DropGoneSinks();

    std::size_t DeliveryThreadCount() const { return m_threads.size(); }

private:
    void FireArgs(DISPID dispid, const BYTE* types, va_list args);

    platform::ConnectionPoint& m_point;
    std::map<DWORD, std::shared_ptr<async_detail::DeliveryThread>> m_threads; // by cookie; UI thread only
    platform::ThreadOwner m_uiThread; // the thread that made the firer
};

// The packing of Fire's arguments into Variants in Invoke order (the first argument last); false when a
// string could not be copied.
bool PackEventArguments(const BYTE* types, va_list args, std::vector<Variant>& out);
