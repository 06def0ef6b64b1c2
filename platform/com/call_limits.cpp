/*
 * Bounds the waits a thread makes on other processes. A CallLimitScope puts a CallLimit in a
 * thread-local slot, and the connection brackets each wait with beginWait and endWait. One
 * detached CallDeadlines thread completes the waiting PendingResult with RPC_E_TIMEOUT once its
 * deadline passes. Each wait gets a fresh number, so an expiry registered for an earlier wait
 * finds a different number and does nothing. cancel() completes the current wait and makes every
 * later beginWait return false.
 */
#include "platform/com/call_limits.h"

#include "platform/com/apartment.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <thread>
#include <vector>

namespace platform::remote {

namespace {
std::atomic<int> g_callBackTimeout = 10000;
thread_local CallLimit* t_limit = nullptr;
} // namespace

// The thread that ends waits whose time-out has passed. Started on first use and never ended.
class CallDeadlines {
public:
    static CallDeadlines& instance()
    {
        // Allocated and never deleted, so the `this` captured by the detached thread stays valid
        // through static destruction.
        static CallDeadlines* const deadlines = new CallDeadlines;
        return *deadlines;
    }

    void add(std::chrono::steady_clock::time_point when, std::weak_ptr<CallLimit> limit, std::uint64_t wait)
    {
        {
            std::lock_guard lock(m_mutex);
            // A multimap, because several waits may fall due at the same instant.
            m_due.emplace(when, Due{std::move(limit), wait});
        }
        m_changed.notify_one();
    }

private:
    struct Due {
        std::weak_ptr<CallLimit> limit;
        std::uint64_t wait;
    };

    CallDeadlines()
    {
        // Detached, so the thread runs for the rest of the process.
        std::thread([this] { run(); }).detach();
    }

    void run()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            if (m_due.empty()) {
                m_changed.wait(lock);
                continue;
            }
            const auto first = m_due.begin();
            // Any wake before the earliest deadline, whether a notification or a spurious one,
            // restarts the loop, since add() may have put an earlier entry first; only a real
            // time-out goes on to collect.
            if (m_changed.wait_until(lock, first->first) == std::cv_status::no_timeout) continue;
            std::vector<Due> expired;
            const auto now = std::chrono::steady_clock::now();
            // Takes every entry due by now, not just the first, so deadlines that passed during
            // the wait all expire in this round.
            while (!m_due.empty() && m_due.begin()->first <= now) {
                expired.push_back(std::move(m_due.begin()->second));
                m_due.erase(m_due.begin());
            }
            // expire takes each limit's own mutex, so it runs with this mutex released and add()
            // is not held up meanwhile.
            lock.unlock();
            for (const Due& due : expired)
                if (const auto limit = due.limit.lock()) limit->expire(due.wait);
            lock.lock();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::multimap<std::chrono::steady_clock::time_point, Due> m_due;
};

int callBackTimeout()
{
    return g_callBackTimeout.load();
}

void setCallBackTimeout(int milliseconds)
{
    g_callBackTimeout = milliseconds;
}

void CallLimit::cancel()
{
    std::lock_guard lock(m_mutex);
    m_cancelled = true;
    // Completed under the lock: the waiter clears m_waiting under it before its result goes.
    if (m_waiting) m_waiting->complete(RPC_E_CALL_CANCELED);
}

bool CallLimit::isCancelled() const
{
    std::lock_guard lock(m_mutex);
    return m_cancelled;
}

bool CallLimit::beginWait(PendingResult* result)
{
    std::uint64_t wait = 0;
    {
        std::lock_guard lock(m_mutex);
        if (m_cancelled) return false;
        m_waiting = result;
        // Pre-increment numbers the waits 1, 2, 3 and so on; a deadline set for wait 1 that fires
        // during wait 2 finds m_wait == 2 and completes nothing.
        wait = ++m_wait;
    }
    // Registered outside the lock; a time-out of 0 or less registers nothing, so the wait ends
    // only by cancellation or reply.
    if (m_timeoutMs > 0)
        CallDeadlines::instance().add(std::chrono::steady_clock::now() +
                                          std::chrono::milliseconds(m_timeoutMs),
                                      weak_from_this(), wait);
    return true;
}

void CallLimit::expire(std::uint64_t wait)
{
    std::lock_guard lock(m_mutex);
    // Checked under the mutex that endWait clears m_waiting under, so a wait that has ended is
    // never completed.
    if (m_waiting && m_wait == wait) m_waiting->complete(RPC_E_TIMEOUT);
}

void CallLimit::endWait()
{
    std::lock_guard lock(m_mutex);
    m_waiting = nullptr;
}

CallLimitScope::CallLimitScope(std::shared_ptr<CallLimit> limit)
    : m_limit(std::move(limit)), m_previous(std::exchange(t_limit, m_limit.get()))
{
}

CallLimitScope::~CallLimitScope()
{
    t_limit = m_previous;
}

CallLimit* CallLimitScope::current()
{
    return t_limit;
}

} // namespace platform::remote
