#include "platform/kernel/waitable.h"

#include "platform/kernel/kernel_internal.h"
#include "platform/kernel/mutex.h"

#include <QAbstractEventDispatcher>

#include <algorithm>
#include <atomic>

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

KernelLock& kernelLock()
{
    static KernelLock lock;
    return lock;
}

void wakeLocked(Waiter& waiter)
{
    VYK_ASSERT_HELD(kernelLock());
    waiter.woken = true;
    if (waiter.dispatcher)
        waiter.dispatcher->wakeUp();
    else
        waiter.cv.notify_one();
}

void WaitEngine::removeWaiterLocked(Waitable& object, Waiter& waiter, DWORD threadId, bool waitAll)
{
    VYK_ASSERT_HELD(kernelLock());
    auto& list = object.waiters_;
    list.erase(std::remove(list.begin(), list.end(), &waiter), list.end());
    object.waitEndedLocked(threadId, waitAll);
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

DWORD currentThreadId()
{
    return detail::currentThreadRecord().id;
}

} // namespace platform
