// Threads with ids and waitable handles. A Thread is signalled when its body has returned; by then the
// thread's message queue is gone and the mutexes it still owned are abandoned. The thread keeps its own
// reference to the handle, so dropping every other reference while it runs is fine (the thread runs to
// its end; waiting on the handle is the join). Thread-safe.
#pragma once

#include "platform/kernel/waitable.h"

#include <functional>
#include <memory>

inline constexpr DWORD STILL_ACTIVE = 259;

namespace platform {

// Scheduling priorities of the system's threads. On Linux they become nice values where the process may
// set them; a refused change is ignored (best effort).
enum class ThreadPriority : int {
    Idle = -15,
    Lowest = -2,
    BelowNormal = -1,
    Normal = 0,
    AboveNormal = 1,
    Highest = 2,
    TimeCritical = 15,
};

// The calling thread's id: unique in the process for its lifetime, never 0, never reused.
DWORD currentThreadId();

class Thread final : public Waitable {
public:
    using Body = std::function<DWORD()>;

    // Starts body on a new thread; its return value becomes the exit code. Fails (null, last error
    // ERROR_MAX_THRDS_REACHED) when the system refuses the thread.
    static std::shared_ptr<Thread> start(Body body);

    DWORD id() const { return id_; }
    bool hasEnded() const;
    // STILL_ACTIVE while the thread runs.
    DWORD exitCode() const;

    void setPriority(ThreadPriority priority);
    ThreadPriority priority() const;

    struct Key {
        explicit Key() = default;
    };
    Thread(Key, DWORD id); // through start() only

protected:
    bool isSignaledFor(DWORD threadId) const override;
    bool acquire(DWORD threadId) override;

private:
    void run(Body body);
    void applyPriorityLocked();

    const DWORD id_;
    bool ended_ = false;
    DWORD exitCode_ = STILL_ACTIVE;
    int systemTid_ = 0; // the kernel's thread id once the thread runs
    ThreadPriority priority_ = ThreadPriority::Normal;
};

} // namespace platform
