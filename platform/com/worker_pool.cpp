/*
 * Runs each task on a thread that shares one State with the pool. run queues the task and then
 * either wakes an idle thread or starts a new one. Every thread loops in State::work, taking tasks
 * until the stop flag is set. The destructor sets that flag, wakes all threads and joins them,
 * except the calling thread itself, which it detaches. Each thread holds its own shared_ptr to the
 * State, so the mutex and the queue outlive the pool object.
 */
#include "platform/com/worker_pool.h"

#include <cassert>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace platform::remote {

// Shared by the pool and its threads, so that a thread that outlives the pool (see the header) still has it.
struct WorkerPool::State {
    mutable std::mutex mutex;
    std::condition_variable workOrStop;
    std::deque<std::function<void()>> tasks;
    std::vector<std::thread> threads;
    // The number of threads waiting on workOrStop; run compares it with the queue length to decide
    // whether a new thread is needed.
    std::size_t idle = 0;
    bool stopping = false;

    static void work(const std::shared_ptr<State>& state)
    {
        std::unique_lock lock(state->mutex);
        for (;;) {
            ++state->idle;
            state->workOrStop.wait(lock, [&] { return state->stopping || !state->tasks.empty(); });
            --state->idle;
            // A thread returns only on an empty queue, so tasks still queued when the stop comes
            // are run first.
            if (state->tasks.empty()) return; // stopping
            std::function<void()> task = std::move(state->tasks.front());
            state->tasks.pop_front();
            lock.unlock();
            task();
            // Destroying the task here releases its captures outside the lock, so their
            // destructors may call run without deadlocking.
            task = nullptr; // its captures go here, without the lock
            lock.lock();
        }
    }
};

WorkerPool::WorkerPool() : m_state(std::make_shared<State>()) {}

WorkerPool::~WorkerPool()
{
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(m_state->mutex);
        m_state->stopping = true;
        threads.swap(m_state->threads);
    }
    m_state->workOrStop.notify_all();
    for (std::thread& thread : threads) {
        if (thread.get_id() == std::this_thread::get_id())
            thread.detach(); // it returns into State::work, which sees the stop
        else
            thread.join();
    }
}

void WorkerPool::run(std::function<void()> task)
{
    std::lock_guard lock(m_state->mutex);
    assert(!m_state->stopping && "no task after the pool's destruction began");
    m_state->tasks.push_back(std::move(task));
    // A thread is started only when the tasks outnumber the waiting threads; for example, one idle
    // thread and two queued tasks start one new thread.
    if (m_state->idle >= m_state->tasks.size()) {
        m_state->workOrStop.notify_one();
        return;
    }
    m_state->threads.emplace_back([state = m_state] { State::work(state); });
}

std::size_t WorkerPool::threadCount() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->threads.size();
}

} // namespace platform::remote
