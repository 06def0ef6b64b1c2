/*
 * Implements the blocking waits on kernel objects and a pumping wait that also runs the calling
 * thread's Qt events and thread messages. Every wait validates its arguments, takes the
 * process-wide kernel lock, and registers one Waiter on each object through Registration. The
 * pumping wait also registers it on the thread's message queue. It then loops: tryTake checks and
 * acquires the objects as one step under SharedStateHold, and when nothing is ready the waiter is
 * rearmed and either sleeps on its futex word or lets the event dispatcher block until a wake or
 * the deadline. Registration and the hold undo themselves in their destructors, while the lock is
 * still held.
 */
#include "platform/kernel/wait.h"

#include "platform/base/win_error.h"
#include "platform/kernel/kernel_internal.h"
#include "platform/kernel/thread.h"
#include "platform/kernel/user_wait.h"
#include "platform/kernel/wait_engine.h"

#include <QAbstractEventDispatcher>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <optional>

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;
using detail::WaitEngine;

// Checks run in order and the first failure sets the last error. Only the pumping wait allows an
// empty list. Duplicates are refused only for wait-all, so an any-wait may list one object twice.
// The pairwise scan costs at most 2016 comparisons for 64 objects.
bool validate(std::span<Waitable* const> objects, bool waitAll, bool allowEmpty)
{
    if ((objects.empty() && !allowEmpty) || objects.size() > MAXIMUM_WAIT_OBJECTS) {
        setLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    if (std::find(objects.begin(), objects.end(), nullptr) != objects.end()) {
        setLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    if (waitAll) {
        for (std::size_t i = 0; i < objects.size(); ++i) {
            if (std::find(objects.begin() + i + 1, objects.end(), objects[i]) != objects.end()) {
                setLastError(ERROR_INVALID_PARAMETER);
                return false;
            }
        }
    }
    return true;
}

// Holds the state that objects share with other processes for one check-and-take; kernel lock held.
class SharedStateHold {
public:
    // Locks in list order and unlocks in reverse. Because the object locks nest, an object listed
    // twice is simply locked twice.
    explicit SharedStateHold(std::span<Waitable* const> objects) : objects_(objects)
    {
        for (Waitable* object : objects_)
            WaitEngine::lockSharedStateLocked(*object);
    }
    ~SharedStateHold()
    {
        for (auto it = objects_.rbegin(); it != objects_.rend(); ++it)
            WaitEngine::unlockSharedStateLocked(**it);
    }
    SharedStateHold(const SharedStateHold&) = delete;
    SharedStateHold& operator=(const SharedStateHold&) = delete;

private:
    std::span<Waitable* const> objects_;
};

// Takes the objects when the wait is satisfied; kernel lock held.
std::optional<DWORD> tryTake(std::span<Waitable* const> objects, bool waitAll, DWORD self)
{
    // Wait-all first checks every object without touching any, so a failed check leaves all of
    // them untaken. It still acquires all of them when one is abandoned and reports the lowest
    // such index: with {event, abandoned mutex, abandoned mutex} the result is WAIT_ABANDONED_0 +
    // 1. Wait-any takes only the first signalled object in list order: with only object 2
    // signalled, it returns WAIT_OBJECT_0 + 2.
    VYK_ASSERT_HELD(detail::kernelLock());
    // Reached only by the pumping wait, whose list may be empty.
    if (objects.empty()) return std::nullopt;
    SharedStateHold hold(objects);
    if (waitAll) {
        for (Waitable* object : objects) {
            if (!WaitEngine::isSignaledForLocked(*object, self)) return std::nullopt;
        }
        std::optional<DWORD> abandoned;
        for (std::size_t i = 0; i < objects.size(); ++i) {
            if (WaitEngine::acquireLocked(*objects[i], self) && !abandoned)
                abandoned = WAIT_ABANDONED_0 + DWORD(i);
        }
        return abandoned ? *abandoned : WAIT_OBJECT_0;
    }
    for (std::size_t i = 0; i < objects.size(); ++i) {
        if (WaitEngine::isSignaledForLocked(*objects[i], self)) {
            const bool abandoned = WaitEngine::acquireLocked(*objects[i], self);
            return (abandoned ? WAIT_ABANDONED_0 : WAIT_OBJECT_0) + DWORD(i);
        }
    }
    return std::nullopt;
}

// Registers a waiter on objects (and a queue) for the life of a wait; kernel lock held at both ends.
class Registration {
public:
    // A wait-all with one object is registered as a plain wait, so the object is not told it needs
    // others. The destructor runs before the caller's unique_lock is released, because the lock is
    // declared first.
    Registration(std::span<Waitable* const> objects, bool waitAll, DWORD threadId, detail::Waiter& waiter,
                 detail::MessageQueue* queue)
        : objects_(objects), waitAll_(waitAll && objects.size() > 1), threadId_(threadId), waiter_(waiter),
          queue_(queue)
    {
        for (Waitable* object : objects_)
            WaitEngine::addWaiterLocked(*object, waiter_, threadId_, waitAll_);
        if (queue_) queue_->waiters.push_back(&waiter_);
    }
    ~Registration()
    {
        for (Waitable* object : objects_)
            WaitEngine::removeWaiterLocked(*object, waiter_, threadId_, waitAll_);
        if (queue_) {
            auto& list = queue_->waiters;
            list.erase(std::remove(list.begin(), list.end(), &waiter_), list.end());
        }
    }
    Registration(const Registration&) = delete;
    Registration& operator=(const Registration&) = delete;

private:
    std::span<Waitable* const> objects_;
    const bool waitAll_; // needs more than one object
    const DWORD threadId_;
    detail::Waiter& waiter_;
    detail::MessageQueue* queue_;
};

} // namespace

// INFINITE is still added to the deadline, but that deadline is then never read.
DWORD waitForMultiple(std::span<Waitable* const> objects, bool waitAll, DWORD timeoutMs)
{
    if (!validate(objects, waitAll, false)) return WAIT_FAILED;
    const DWORD self = currentThreadId();
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);

    std::unique_lock lock(detail::kernelLock());
    // A zero time-out makes one look without registering, so the objects never see waitStarted or
    // waitEnded.
    if (timeoutMs == 0) {
        auto result = tryTake(objects, waitAll, self);
        return result ? *result : WAIT_TIMEOUT;
    }

    // Registered before the first look, so that a change from another process between the look and the
    // registration still counts for this wait.
    detail::Waiter waiter;
    Registration registration(objects, waitAll, self, waiter, nullptr);
    for (;;) {
        // A wake-up can come from any listed object or be spurious, so every round looks again
        // before sleeping.
        if (auto result = tryTake(objects, waitAll, self)) return *result;
        waiter.rearm();
        if (!waiter.sleep(lock, timeoutMs == INFINITE ? nullptr : &deadline)) {
            // The last look lets an object signalled at the moment of the time-out still win.
            auto result = tryTake(objects, waitAll, self);
            return result ? *result : WAIT_TIMEOUT;
        }
    }
}

// Wraps the list in a span and forwards to the span overload.
DWORD waitForMultiple(std::initializer_list<Waitable*> objects, bool waitAll, DWORD timeoutMs)
{
    return waitForMultiple(std::span<Waitable* const>(objects.begin(), objects.size()), waitAll, timeoutMs);
}

// Forwards a one-element span over a local pointer as a wait-any.
DWORD waitForSingle(Waitable& object, DWORD timeoutMs)
{
    Waitable* one = &object;
    return waitForMultiple(std::span<Waitable* const>(&one, 1), false, timeoutMs);
}

DWORD pumpingWait(std::span<Waitable* const> objects, bool waitAll, DWORD timeoutMs, PumpMode mode)
{
    if (!validate(objects, waitAll, true)) return WAIT_FAILED;
    const DWORD self = currentThreadId();
    // With three objects a message yields 3, one past the last object index.
    const DWORD messageResult = WAIT_OBJECT_0 + DWORD(objects.size());
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    // Rounds up, so 0.4 ms left gives 1 and the timer never fires before the deadline. The result
    // is clamped to the int range of QTimer, and a passed deadline gives 0.
    auto remainingMs = [&] {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        return left > 0 ? int(std::min<long long>(left, INT32_MAX)) : 0;
    };

    detail::Waiter waiter;
    waiter.dispatcher = QAbstractEventDispatcher::instance();
    const UserWait::InputGate gate; // under a UserWait only the input it admits is dispatched
    // Wakes the dispatcher at the deadline; a timer that fires early is started again.
    std::optional<QTimer> deadlineTimer;
    if (waiter.dispatcher && timeoutMs != INFINITE && timeoutMs != 0) {
        deadlineTimer.emplace();
        deadlineTimer->setTimerType(Qt::PreciseTimer);
        deadlineTimer->setSingleShot(true);
        deadlineTimer->start(remainingMs());
    }

    std::unique_lock lock(detail::kernelLock());
    detail::MessageQueue& queue = detail::currentQueueLocked();
    // Registering on the queue lets a posted thread message wake the waiter just as a signalled
    // object does.
    Registration registration(objects, waitAll, self, waiter, &queue);
    bool pendingRun = false;
    for (;;) {
        // A ready object takes precedence over a waiting message.
        if (auto result = tryTake(objects, waitAll, self)) return *result;
        if (mode == PumpMode::ReturnOnMessage && !queue.messages.empty()) return messageResult;
        if (timeoutMs == 0) {
            // One pass over what is pending, without blocking, then a last look.
            if (pendingRun) return WAIT_TIMEOUT;
            pendingRun = true;
            // The lock is dropped while handlers run, since they may wait or signal objects
            // themselves.
            lock.unlock();
            if (mode == PumpMode::DispatchMessages) detail::dispatchCurrentThreadMessages();
            if (waiter.dispatcher) waiter.dispatcher->processEvents(QEventLoop::AllEvents);
            lock.lock();
            continue;
        }
        if (timeoutMs != INFINITE && Clock::now() >= deadline) return WAIT_TIMEOUT;
        // Rearming before the unlock keeps a wake made during dispatching: wakeLocked either sets
        // the word that sleep then sees, or wakes the dispatcher.
        waiter.rearm();

        lock.unlock();
        int dispatched = 0;
        if (mode == PumpMode::DispatchMessages) dispatched = detail::dispatchCurrentThreadMessages();
        // When messages were handled, the loop looks again at once instead of blocking, since a
        // handler may have signalled an object.
        if (dispatched == 0) {
            if (waiter.dispatcher) {
                if (deadlineTimer && !deadlineTimer->isActive())
                    deadlineTimer->start(std::max(1, remainingMs()));
                waiter.dispatcher->processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::AllEvents);
                lock.lock();
            } else {
                lock.lock();
                // The result is ignored; the next round checks the deadline itself.
                waiter.sleep(lock, timeoutMs == INFINITE ? nullptr : &deadline);
            }
        } else {
            lock.lock();
        }
    }
}

// Wraps the list in a span and forwards to the span overload.
DWORD pumpingWait(std::initializer_list<Waitable*> objects, bool waitAll, DWORD timeoutMs, PumpMode mode)
{
    return pumpingWait(std::span<Waitable* const>(objects.begin(), objects.size()), waitAll, timeoutMs, mode);
}

} // namespace platform
