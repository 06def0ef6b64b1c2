// Bounds on the calls a thread makes to other processes.
//
// A call to another process waits for its reply; a peer that never answers would hold the calling thread for
// good. A thread that installs a CallLimit waits at most its time-out for each reply (RPC_E_TIMEOUT after),
// and cancel() from any thread ends the call it waits in, and every later one, at once (RPC_E_CALL_CANCELED).
// The reply of a call given up is dropped when it comes. Calls that a server's STA thread (the UI thread)
// makes back to a client wait at most callBackTimeout() unless the thread has a limit of its own.
#pragma once

#include "platform/com/unknown.h"

#include <cstdint>
#include <memory>
#include <mutex>

// The peer did not answer within the calling thread's time-out.
inline constexpr HRESULT RPC_E_TIMEOUT = VYK_HR(0x8001011F);
// The call was cancelled: the calling thread is being ended.
inline constexpr HRESULT RPC_E_CALL_CANCELED = VYK_HR(0x80010002);

namespace platform {
class PendingResult;
}

namespace platform::remote {

// How long a server's STA thread waits for a client it calls back, in ms (default 10 000).
int callBackTimeout();
void setCallBackTimeout(int milliseconds);

// The limit of one thread's calls; shared by the thread (CallLimitScope) and whoever may cancel them.
// A time-out of 0 or less: no time-out, only cancellation.
class CallLimit : public std::enable_shared_from_this<CallLimit> {
public:
    explicit CallLimit(int timeoutMs) : m_timeoutMs(timeoutMs) {}

    int timeoutMs() const { return m_timeoutMs; }
    // Ends the call the thread waits in, and every later one, with RPC_E_CALL_CANCELED. Any thread.
    void cancel();
    bool isCancelled() const;

    // For the connection: `result` is what a call of the thread waits on until endWait(); it is completed
    // with RPC_E_TIMEOUT once the time-out has passed. False when the limit is cancelled already.
    bool beginWait(PendingResult* result);
    void endWait();

private:
    friend class CallDeadlines;
    // Completes the wait numbered `wait` with RPC_E_TIMEOUT when it is still going on.
    void expire(std::uint64_t wait);

    const int m_timeoutMs;
    mutable std::mutex m_mutex;
    bool m_cancelled = false;
    PendingResult* m_waiting = nullptr;
    std::uint64_t m_wait = 0; // numbers the waits, so that a late expiry hits none
};

// Installs `limit` for the calling thread while it lives.
class CallLimitScope {
public:
    explicit CallLimitScope(std::shared_ptr<CallLimit> limit);
    ~CallLimitScope();
    CallLimitScope(const CallLimitScope&) = delete;
    CallLimitScope& operator=(const CallLimitScope&) = delete;

    // The calling thread's limit, or null.
    static CallLimit* current();

private:
    std::shared_ptr<CallLimit> m_limit;
    CallLimit* m_previous;
};

} // namespace platform::remote
