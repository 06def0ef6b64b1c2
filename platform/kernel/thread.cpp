/*
 * Runs each body on a detached system thread under an id the kernel allocates, then marks the
 * Thread ended with its exit code under the kernel lock and wakes its waiters, so the handle is a
 * waitable signalled from the body's return onward. The lambda holds a shared_ptr, so the Thread
 * lives until run returns. The priority is stored under the lock and applied as a nice value once
 * run has recorded the system thread id.
 */
#include "platform/kernel/thread.h"

#include "platform/base/win_error.h"
#include "platform/kernel/kernel_internal.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <system_error>
#include <thread>

namespace platform {

namespace {
// Maps each priority to a nice value, lower meaning more favoured: Highest gives -10, Idle 19. An
// out-of-range enum value gets 0.
int niceValue(ThreadPriority priority)
{
    switch (priority) {
    case ThreadPriority::Idle:
        return 19;
    case ThreadPriority::Lowest:
        return 10;
    case ThreadPriority::BelowNormal:
        return 5;
    case ThreadPriority::Normal:
        return 0;
    case ThreadPriority::AboveNormal:
        return -5;
    case ThreadPriority::Highest:
        return -10;
    case ThreadPriority::TimeCritical:
        return -20;
    }
    return 0;
}
} // namespace

DWORD currentThreadId()
{
    return detail::currentThreadRecord().id;
}

Thread::Thread(Key, DWORD id) : id_(id) {}

std::shared_ptr<Thread> Thread::start(Body body)
{
    // The id is allocated before the system thread exists, so the returned handle has it at once.
    auto thread = std::make_shared<Thread>(Key{}, detail::allocateThreadId());
    try {
        std::thread([thread, body = std::move(body)]() mutable { thread->run(std::move(body)); }).detach();
    } catch (const std::system_error&) {
        // std::thread's constructor throws system_error when the system refuses a thread; the
        // caller then gets null.
        setLastError(ERROR_MAX_THRDS_REACHED);
        return nullptr;
    }
    return thread;
}

void Thread::run(Body body)
{
    detail::setCurrentThreadId(id_);
    {
        std::lock_guard lock(detail::kernelLock());
        // Recorded under the same lock as setPriority, so a concurrent change either finds
        // systemTid_ still 0 (and this line applies the stored priority) or finds the id and
        // applies it itself.
        systemTid_ = int(::syscall(SYS_gettid));
        applyPriorityLocked();
    }
    DWORD code = body();
    body = nullptr; // the body's captures go before anyone learns that the thread has ended
    // Done before ended_ is set, so a waiter woken below never sees the thread ended with its
    // record unfinished.
    detail::currentThreadRecord().finish();
    std::lock_guard lock(detail::kernelLock());
    ended_ = true;
    exitCode_ = code;
    // Flag, code and wake happen under one hold of the lock, so a woken waiter's isSignaledFor
    // sees ended_ true and exitCode() no longer STILL_ACTIVE.
    wakeWaitersLocked();
}

bool Thread::hasEnded() const
{
    std::lock_guard lock(detail::kernelLock());
    return ended_;
}

DWORD Thread::exitCode() const
{
    std::lock_guard lock(detail::kernelLock());
    return exitCode_;
}

void Thread::setPriority(ThreadPriority priority)
{
    std::lock_guard lock(detail::kernelLock());
    priority_ = priority;
    applyPriorityLocked();
}

ThreadPriority Thread::priority() const
{
    std::lock_guard lock(detail::kernelLock());
    return priority_;
}

void Thread::applyPriorityLocked()
{
    VYK_ASSERT_HELD(detail::kernelLock());
    // Linux nice values are per thread. Raising priority needs a privilege the process usually lacks;
    // the refusal is ignored, as priorities are a hint here.
    if (systemTid_ != 0 && !ended_) (void)::setpriority(PRIO_PROCESS, id_t(systemTid_), niceValue(priority_));
}

bool Thread::isSignaledFor(DWORD) const
{
    return ended_;
}

// A successful wait changes nothing on a thread, so an ended thread stays signalled for every
// later waiter.
bool Thread::acquire(DWORD)
{
    return false;
}

} // namespace platform
