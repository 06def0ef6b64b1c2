// Thread message queues: messages posted to a thread by id and taken by that thread with peek or get.
//
// A thread has a queue from its first peekMessage, getMessage or pumpingWait (or ThreadMessageDispatcher)
// on; posting to a thread without one fails with ERROR_INVALID_THREAD_ID. The queue and the messages left
// in it are dropped when the thread ends. A post wakes the thread's getMessage, its pumping wait, and its
// Qt event loop when a ThreadMessageDispatcher is installed. Filters: min and max both 0 take every
// message, otherwise ids in [min, max]; the filter applies to WM_QUIT as to any other message.
#pragma once

#include "platform/kernel/thread_message.h"

#include <functional>
#include <memory>

namespace platform {

// Thread-safe; fails with ERROR_INVALID_THREAD_ID when the thread has no queue (not yet, or no longer).
bool postThreadMessage(DWORD threadId, UINT id, WPARAM wParam, LPARAM lParam);

// The calling thread's queue. peekMessage never blocks: true when a matching message was there, which is
// removed when remove is set. getMessage blocks until a matching message arrives; false for WM_QUIT.
bool peekMessage(ThreadMessage& message, UINT filterMin, UINT filterMax, bool remove);
bool getMessage(ThreadMessage& message, UINT filterMin = 0, UINT filterMax = 0);
// Posts WM_QUIT (wParam = exitCode) to the calling thread's own queue.
void postQuitMessage(int exitCode);

// Delivers the thread messages of the thread that creates it to a handler, from that thread's Qt event
// loop (or its pumping wait in PumpMode::DispatchMessages), oldest first, WM_QUIT included. Create and
// destroy it on that thread; messages posted while it exists wake the thread's event loop. At most one
// per thread: a second one replaces the first until it is destroyed.
class ThreadMessageDispatcher {
public:
    using Handler = std::function<void(const ThreadMessage&)>;
    explicit ThreadMessageDispatcher(Handler handler);
    ~ThreadMessageDispatcher();
    ThreadMessageDispatcher(const ThreadMessageDispatcher&) = delete;
    ThreadMessageDispatcher& operator=(const ThreadMessageDispatcher&) = delete;

    // Hands every waiting message to the handler now; returns how many.
    int dispatchPending();

    struct State;

private:
    std::shared_ptr<State> state_;
};

} // namespace platform
