#include "platform/kernel/waitable.h"

#include "platform/kernel/kernel_internal.h"

#include <QAbstractEventDispatcher>

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <utility>

namespace platform {

Waitable::~Waitable() = default;

size_t Waitable::blockedWaitCount() const
{
    std::lock_guard lock(detail::kernelLock());
    return blockedWaitCountLocked();
}

void Waitable::wakeWaitersLocked()
{
    VYK_ASSERT_HELD(detail::kernelLock());
    for (detail::Waiter* waiter : waiters_)
        detail::wakeLocked(*waiter);
}

namespace detail {

namespace {

// The wakes made under the kernel lock by its holder, delivered when it lets the lock go. Plain
// thread-local data: one with a destructor would keep the library loaded. More wakes than fit in one
// hold are made at once.
constexpr int kDeferredWakes = 16;
thread_local std::atomic<std::uint32_t>* t_deferred[kDeferredWakes];
thread_local int t_deferredCount = 0;

void futexWake(std::atomic<std::uint32_t>* word)
{
    ::syscall(SYS_futex, static_cast<void*>(word), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

} // namespace

void KernelLock::unlock()
{
    std::atomic<std::uint32_t>* wakes[kDeferredWakes];
    const int count = std::exchange(t_deferredCount, 0);
    std::copy_n(t_deferred, count, wakes);
    TrackedMutex<std::mutex>::unlock();
    // A word may belong to a wait that has ended meanwhile (its time ran out, or another object released
    // it): the wake is then at most a spurious wake-up of whatever sleeps at that address now, which every
    // futex user allows for. Only the address is used.
    for (int i = 0; i < count; ++i)
        futexWake(wakes[i]);
}

KernelLock& kernelLock()
{
    static KernelLock lock;
    return lock;
}

bool Waiter::sleep(std::unique_lock<KernelLock>& lock, const std::chrono::steady_clock::time_point* deadline)
{
    VYK_ASSERT_HELD(lock);
    while (woken.load(std::memory_order_relaxed) == 0) {
        timespec at{};
        if (deadline) {
            const auto now = std::chrono::steady_clock::now();
            if (now >= *deadline) return false;
            // The futex's absolute time is on the monotonic clock, the steady clock's.
            const auto ns =
                std::chrono::duration_cast<std::chrono::nanoseconds>(deadline->time_since_epoch()).count();
            at.tv_sec = time_t(ns / 1000000000);
            at.tv_nsec = long(ns % 1000000000);
        }
        lock.unlock();
        ::syscall(SYS_futex, static_cast<void*>(&woken), FUTEX_WAIT_BITSET_PRIVATE, 0,
                  deadline ? &at : nullptr, nullptr, FUTEX_BITSET_MATCH_ANY);
        lock.lock();
    }
    return true;
}

void wakeLocked(Waiter& waiter)
{
    VYK_ASSERT_HELD(kernelLock());
    const bool already = waiter.woken.exchange(1, std::memory_order_relaxed) != 0;
    if (waiter.dispatcher) {
        waiter.dispatcher->wakeUp();
    } else if (!already) {
        if (t_deferredCount < kDeferredWakes)
            t_deferred[t_deferredCount++] = &waiter.woken;
        else
            futexWake(&waiter.woken);
    }
}

namespace {
thread_local ThreadRecord t_record;
std::atomic<DWORD> g_nextThreadId{1};
} // namespace

DWORD allocateThreadId()
{
    return g_nextThreadId.fetch_add(1, std::memory_order_relaxed);
}

ThreadRecord& currentThreadRecord()
{
    ThreadRecord& record = t_record;
    if (record.id == 0) record.id = allocateThreadId();
    return record;
}

void setCurrentThreadId(DWORD id)
{
    t_record.id = id;
}

ThreadRecord::~ThreadRecord()
{
    finish();
}

} // namespace detail

} // namespace platform
