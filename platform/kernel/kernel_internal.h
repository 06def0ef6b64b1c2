// Internals shared by the kernel objects' sources; not for use outside platform/kernel.
//
// Lock rule: every waitable object's state, every waiter list, the thread records' owned-mutex lists and
// the message queues are guarded by the one kernel lock. Nothing calls out (handlers, Qt event
// processing) while holding it, except QCoreApplication::postEvent and QAbstractEventDispatcher::wakeUp,
// which take only Qt's own internal locks. The named events' state lock (named_event_files.h) is taken
// only under it, for a few loads and stores, and nothing is taken under that one.
//
// Wakes: a blocked thread is marked woken under the kernel lock, but the wake itself (a futex wake on the
// waiter's word) is made when its waker lets the lock go, so the woken thread never wakes into a lock its
// waker still holds only to sleep on that lock in turn.
#pragma once

#include "platform/kernel/lock_assert.h"
#include "platform/kernel/thread_message.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

class QAbstractEventDispatcher;
class QObject;

namespace platform {
class Mutex;
}

namespace platform::detail {

// The kernel lock; letting it go delivers the wakes its holder made (wakeLocked).
class KernelLock : public TrackedMutex<std::mutex> {
public:
    void unlock();
};
KernelLock& kernelLock();

// A thread blocked in a wait: asleep on its word, or in its thread's event dispatcher when it is a
// pumping wait.
struct Waiter {
    std::atomic<std::uint32_t> woken{0}; // 1 once woken; written under the kernel lock
    QAbstractEventDispatcher* dispatcher = nullptr;

    // Kernel lock held; before each look at what the wait needs.
    void rearm() { woken.store(0, std::memory_order_relaxed); }
    // Sleeps until woken or until the deadline (none: no limit); the lock is let go meanwhile and held
    // again on return. Returns whether the waiter was woken.
    bool sleep(std::unique_lock<KernelLock>& lock,
               const std::chrono::steady_clock::time_point* deadline = nullptr);
};
// Marks the waiter woken; its wake goes when the kernel lock is let go (a dispatcher is woken at once).
void wakeLocked(Waiter& waiter);

struct MessageQueue;

// What the kernel keeps per thread.
struct ThreadRecord {
    DWORD id = 0;
    std::vector<Mutex*> ownedMutexes;    // kernel lock
    std::unique_ptr<MessageQueue> queue; // kernel lock

    ~ThreadRecord();
    // Abandons the mutexes the thread still owns and drops its message queue (kernel lock not held).
    // Called when the thread ends; harmless when called again.
    void finish();
};
ThreadRecord& currentThreadRecord();
// Gives the calling thread a preset id; only as the first act of a new thread.
void setCurrentThreadId(DWORD id);
DWORD allocateThreadId();

struct DispatcherState;

struct MessageQueue {
    DWORD threadId = 0;
    std::deque<ThreadMessage> messages;
    std::vector<Waiter*> waiters;              // blocked in getMessage or a pumping wait
    std::vector<DispatcherState*> dispatchers; // the last one receives the messages
};

// The calling thread's queue, created on first use. Kernel lock held.
MessageQueue& currentQueueLocked();
// Hands the calling thread's waiting messages to its current dispatcher; returns how many (0 without one).
int dispatchCurrentThreadMessages();

} // namespace platform::detail
