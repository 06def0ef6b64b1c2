// What the asynchronous event points and their delivery threads share (async_events.h is the point,
// delivery_thread.h the thread): the record of one event, the thread messages that wake a delivery thread,
// the codes of a delivery that failed and how long a delivery waits for a sink in another process.
#pragma once

#include "platform/com/dispatch.h"
#include "platform/com/hresult.h"
#include "platform/com/variant.h"

#include <vector>

inline constexpr UINT WM_VYK_EVENT = 0x432;     // a record of normal priority is waiting
inline constexpr UINT WM_VYK_EVENT_LOW = 0x433; // a record of low priority is waiting

// The sink's delivery thread has ended (RPC_S_SERVER_UNAVAILABLE as an HRESULT).
inline constexpr HRESULT VYK_E_SINK_THREAD_ENDED = VYK_HR(0x800706BA);
inline constexpr HRESULT VYK_E_CALL_FAILED = VYK_HR(0x800706BE);
// No delivery thread could be started (too many threads).
inline constexpr HRESULT VYK_E_NO_THREAD = VYK_HR(0x800700A4);

// How long a delivery waits for a sink in another process; one that has not answered by then is given up
// (the thread ends and releases it).
inline constexpr int kDeliveryCallTimeoutMs = 30000;

// One event: its dispatch identifier and its arguments in the order Invoke takes them (the last first).
struct AsyncEventRecord {
    DISPID dispid = 0;
    std::vector<Variant> args;
};
