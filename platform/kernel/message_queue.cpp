/*
 * Implements per-thread message queues, kept in a process-wide map keyed by thread id and guarded
 * by the kernel lock. A post appends to the target queue and wakes each getMessage waiter. If the
 * queue has dispatchers, the post also sends one Qt event to the newest dispatcher's Receiver,
 * whose event() drains the queue into the handler through dispatchPending. Dispatchers stack per
 * queue and only the back one drains, so destroying it hands leftover messages to the one below.
 * ThreadRecord::finish detaches the queue from the map and from its dispatchers before freeing it
 * outside the lock.
 */
#include "platform/kernel/message_queue.h"

#include "platform/base/win_error.h"
#include "platform/kernel/event_handoff.h"
#include "platform/kernel/kernel_internal.h"
#include "platform/kernel/mutex.h"
#include "platform/kernel/thread.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include <algorithm>
#include <unordered_map>

namespace platform {

namespace detail {

namespace {
class Receiver;
}

// Shared by a dispatcher and its Receiver, which holds only a weak_ptr, so an event delivered
// after the state is freed does nothing. eventPosted keeps at most one dispatch event in flight
// per dispatcher.
struct DispatcherState : std::enable_shared_from_this<DispatcherState> {
    ThreadMessageDispatcher::Handler handler;
    Receiver* receiver = nullptr; // lives on the thread; null once the dispatcher is gone
    MessageQueue* queue = nullptr;
    bool eventPosted = false;
};

namespace {

// Queues by thread id; kernel lock. Never destroyed, so that late thread exits find it.
std::unordered_map<DWORD, MessageQueue*>& queues()
{
    static auto* map = new std::unordered_map<DWORD, MessageQueue*>;
    return *map;
}

QEvent::Type dispatchEventType()
{
    // Registered once by the function-local static, so every post and the receiver's type check
    // use the same value.
    static const auto type = QEvent::Type(QEvent::registerEventType());
    return type;
}

bool matches(const ThreadMessage& message, UINT filterMin, UINT filterMax)
{
    // Both zero means no filter; otherwise the range is inclusive, so min 5 and max 5 take only id
    // 5, and min above max takes nothing.
    if (filterMin == 0 && filterMax == 0) return true;
    return message.id >= filterMin && message.id <= filterMax;
}

class Receiver final : public QObject {
public:
    explicit Receiver(std::weak_ptr<DispatcherState> state) : state_(std::move(state)) {}
    bool event(QEvent* event) override;
    bool inEvent() const { return inEvent_ > 0; }

private:
    std::weak_ptr<DispatcherState> state_;
    int inEvent_ = 0;
};

// Asks the current dispatcher's thread to run its messages; kernel lock held.
void notifyDispatcherLocked(MessageQueue& queue)
{
    VYK_ASSERT_HELD(kernelLock());
    if (queue.dispatchers.empty()) return;
    // Only the back, newest dispatcher is told; older ones stay silent until it is removed.
    DispatcherState* state = queue.dispatchers.back();
    if (state->receiver && !state->eventPosted) {
        state->eventPosted = true;
        auto* event = new QEvent(dispatchEventType());
        handOverEvent(event);
        QCoreApplication::postEvent(state->receiver, event);
    }
}

int dispatchPending(const std::shared_ptr<DispatcherState>& state)
{
    int count = 0;
    for (;;) {
        ThreadMessage message;
        {
            std::lock_guard lock(kernelLock());
            // Checked again before each message, so the loop stops once the thread has finished,
            // the queue is empty, the dispatcher's destructor has cleared its receiver, or a newer
            // dispatcher was pushed by a handler.
            if (!state->queue || state->queue->messages.empty() || !state->receiver ||
                state->queue->dispatchers.back() != state.get())
                return count;
            message = state->queue->messages.front();
            state->queue->messages.pop_front();
        }
        // The handler runs without the kernel lock, so it may post messages or create and destroy
        // dispatchers.
        state->handler(message);
        ++count;
    }
}

bool Receiver::event(QEvent* event)
{
    takeOverEvent(event);
    if (event->type() != dispatchEventType()) return QObject::event(event);
    // Counts nesting so the destructor can tell that it runs from a handler called below and must
    // defer deleting this object.
    ++inEvent_;
    if (auto state = state_.lock()) {
        {
            std::lock_guard lock(kernelLock());
            // Cleared before draining, so a post made while the handler runs sends a new event
            // instead of being missed.
            state->eventPosted = false;
        }
        dispatchPending(state);
    }
    --inEvent_;
    return true;
}

} // namespace

// Creates the calling thread's queue on first use and registers it by thread id; the thread record
// owns it.
MessageQueue& currentQueueLocked()
{
    VYK_ASSERT_HELD(kernelLock());
    ThreadRecord& record = currentThreadRecord();
    if (!record.queue) {
        record.queue = std::make_unique<MessageQueue>();
        record.queue->threadId = record.id;
        queues()[record.id] = record.queue.get();
    }
    return *record.queue;
}

void ThreadRecord::finish()
{
    // Takes the queue so that it is destroyed only after the kernel lock is released.
    std::unique_ptr<MessageQueue> dropped;
    {
        std::lock_guard lock(kernelLock());
        for (Mutex* mutex : ownedMutexes)
            mutex->abandonLocked();
        ownedMutexes.clear();
        if (queue) {
            queues().erase(id);
            // A null queue makes dispatchPending stop and lets the dispatcher's destructor skip
            // the freed queue.
            for (DispatcherState* state : queue->dispatchers)
                state->queue = nullptr;
            dropped = std::move(queue);
        }
    }
}

} // namespace detail

using detail::DispatcherState;
using detail::kernelLock;
using detail::MessageQueue;

struct ThreadMessageDispatcher::State : DispatcherState {};

bool postThreadMessage(DWORD threadId, UINT id, WPARAM wParam, LPARAM lParam)
{
    std::lock_guard lock(kernelLock());
    auto it = detail::queues().find(threadId);
    if (it == detail::queues().end()) {
        setLastError(ERROR_INVALID_THREAD_ID);
        return false;
    }
    MessageQueue& queue = *it->second;
    queue.messages.push_back({id, wParam, lParam});
    // Every waiter is woken, even one whose filter rejects this id; it rescans and sleeps again.
    for (detail::Waiter* waiter : queue.waiters)
        detail::wakeLocked(*waiter);
    detail::notifyDispatcherLocked(queue);
    return true;
}

bool peekMessage(ThreadMessage& message, UINT filterMin, UINT filterMax, bool remove)
{
    std::lock_guard lock(kernelLock());
    MessageQueue& queue = detail::currentQueueLocked();
    for (auto it = queue.messages.begin(); it != queue.messages.end(); ++it) {
        if (detail::matches(*it, filterMin, filterMax)) {
            message = *it;
            // Only the first matching message goes; earlier ones with other ids stay in order.
            if (remove) queue.messages.erase(it);
            return true;
        }
    }
    return false;
}

bool getMessage(ThreadMessage& message, UINT filterMin, UINT filterMax)
{
    std::unique_lock lock(kernelLock());
    MessageQueue& queue = detail::currentQueueLocked();
    detail::Waiter waiter;
    bool registered = false;
    for (;;) {
        auto it = std::find_if(queue.messages.begin(), queue.messages.end(), [&](const ThreadMessage& m) {
            return detail::matches(m, filterMin, filterMax);
        });
        if (it != queue.messages.end()) {
            message = *it;
            queue.messages.erase(it);
            break;
        }
        if (!registered) {
            // Registered once per call; the waiter lives on this stack frame, so it is removed
            // again before returning.
            queue.waiters.push_back(&waiter);
            registered = true;
        }
        waiter.rearm();
        waiter.sleep(lock);
    }
    if (registered)
        queue.waiters.erase(std::remove(queue.waiters.begin(), queue.waiters.end(), &waiter),
                            queue.waiters.end());
    // A WM_QUIT is still copied out and removed; only the result signals it.
    return message.id != WM_QUIT;
}

void postQuitMessage(int exitCode)
{
    const DWORD self = currentThreadId();
    {
        std::lock_guard lock(kernelLock());
        // Creates the queue first, so the post to the own thread cannot fail with
        // ERROR_INVALID_THREAD_ID.
        detail::currentQueueLocked();
    }
    postThreadMessage(self, WM_QUIT, WPARAM(exitCode), 0);
}

ThreadMessageDispatcher::ThreadMessageDispatcher(Handler handler) : state_(std::make_shared<State>())
{
    state_->handler = std::move(handler);
    auto* receiver = new detail::Receiver(std::static_pointer_cast<DispatcherState>(state_));
    std::lock_guard lock(kernelLock());
    MessageQueue& queue = detail::currentQueueLocked();
    state_->receiver = receiver;
    state_->queue = &queue;
    queue.dispatchers.push_back(state_.get());
    // Without this, messages already queued would wait for the next post.
    if (!queue.messages.empty()) detail::notifyDispatcherLocked(queue);
}

ThreadMessageDispatcher::~ThreadMessageDispatcher()
{
    detail::Receiver* receiver = nullptr;
    {
        std::lock_guard lock(kernelLock());
        receiver = state_->receiver;
        state_->receiver = nullptr;
        if (MessageQueue* queue = state_->queue) {
            auto& list = queue->dispatchers;
            list.erase(std::remove(list.begin(), list.end(), state_.get()), list.end());
            state_->queue = nullptr;
            // Messages left for the dispatcher that becomes current again.
            if (!queue->messages.empty()) detail::notifyDispatcherLocked(*queue);
        }
    }
    // Destroyed from a handler that the receiver called: it is still inside its event().
    if (receiver->inEvent())
        receiver->deleteLater();
    else
        delete receiver;
}

int ThreadMessageDispatcher::dispatchPending()
{
    return detail::dispatchPending(state_);
}

namespace detail {

int dispatchCurrentThreadMessages()
{
    std::shared_ptr<DispatcherState> state;
    {
        std::lock_guard lock(kernelLock());
        MessageQueue& queue = currentQueueLocked();
        if (queue.dispatchers.empty()) return 0;
        // shared_from_this keeps the state alive through the drain even if a handler destroys the
        // dispatcher.
        state = queue.dispatchers.back()->shared_from_this();
    }
    return dispatchPending(state);
}

} // namespace detail

} // namespace platform
