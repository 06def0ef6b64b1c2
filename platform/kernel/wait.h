// Waits on kernel objects: one object, several objects (any or all), and the pumping wait that keeps the
// calling thread's Qt events and thread messages flowing while it waits.
//
// Results: WAIT_OBJECT_0 + i (object i was taken; with waitAll, all were), WAIT_ABANDONED_0 + i (object i
// is a mutex whose owner ended; the caller now owns it), WAIT_TIMEOUT, WAIT_FAILED (last error set:
// ERROR_INVALID_PARAMETER for no objects, more than MAXIMUM_WAIT_OBJECTS or one object twice in a
// wait-all; ERROR_INVALID_HANDLE for a null object). Time-outs are in ms; 0 only tests, INFINITE never
// times out. A wait-all takes every object in one step, never some of them while waiting for the rest,
// and only a released waiter consumes an auto-reset event or a semaphore count.
#pragma once

#include "platform/kernel/waitable.h"

#include <initializer_list>
#include <span>

namespace platform {

DWORD waitForSingle(Waitable& object, DWORD timeoutMs);
DWORD waitForMultiple(std::span<Waitable* const> objects, bool waitAll, DWORD timeoutMs);
DWORD waitForMultiple(std::initializer_list<Waitable*> objects, bool waitAll, DWORD timeoutMs);

// What the pumping wait does with the thread messages of the calling thread.
enum class PumpMode {
    // Return WAIT_OBJECT_0 + objects.size() as soon as a thread message is waiting in the queue
    // (messages stay queued for the caller to peek).
    ReturnOnMessage,
    // Hand waiting thread messages to the thread's ThreadMessageDispatcher (message_queue.h) and go on
    // waiting; without a dispatcher they stay queued.
    DispatchMessages,
};

// Waits like waitForMultiple while running the calling thread's Qt events (its event dispatcher, when the
// thread has one): queued calls and timers of the thread run during the wait, and a signalled object or a
// posted thread message wakes it at once. Creates the calling thread's message queue. objects may be empty.
// waitAll asks for all objects; a thread message (ReturnOnMessage) ends the wait either way. A time-out of
// 0 runs what is pending once, without blocking, before it gives up. Under a UserWait (user_wait.h) only the
// user input it admits is dispatched.
DWORD pumpingWait(std::span<Waitable* const> objects, bool waitAll, DWORD timeoutMs, PumpMode mode);
DWORD pumpingWait(std::initializer_list<Waitable*> objects, bool waitAll, DWORD timeoutMs, PumpMode mode);

} // namespace platform
