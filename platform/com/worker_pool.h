// Threads for calls to free-threaded objects that arrive over a connection.
//
// A task runs on an idle thread of the pool, or on a new one when every thread is busy: a callee may wait for
// a call back that needs another thread, so a fixed number could deadlock. The pool thus holds about as many
// threads as tasks ever ran at once (a task that comes while a thread is on its way back from its last one
// starts another), and uses them again. Threads wait for work until the pool is destroyed,
// which joins them; a task that destroys the pool from one of its threads (it held the pool's owner) leaves
// that thread to end on its own.
//
// All members may be called from any thread.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>

namespace platform::remote {

class WorkerPool {
public:
    WorkerPool();
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    void run(std::function<void()> task);
    // How many threads the pool holds.
    std::size_t threadCount() const;

private:
    struct State;
    const std::shared_ptr<State> m_state;
};

} // namespace platform::remote
