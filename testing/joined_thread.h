// A thread of a test's own on which Qt may run (Qt adopts it): its body may run event loops, quit() ends
// them as QThread::quit does, and join() returns once the thread has ended, Qt's own end of it included.
//
// Tests use it in place of a QThread that they wait for and destroy: QThread::wait returns on a wake-up that
// the ending thread gives under Qt's own lock, which ThreadSanitizer does not see (Qt is not built with it),
// so the QThread's destruction looks to it like a race with that wake-up, and what the thread did last is
// unordered with what the waiter does next. A join ends the whole thread first, and ThreadSanitizer sees it.
//
// Threads: construct, quit, join and destroy on one thread (the test's); the body runs on the new one.
#pragma once

#include <QAbstractEventDispatcher>
#include <QEventLoop>
#include <QThread>
#include <QtGlobal>

#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <pthread.h>
#include <thread>
#include <utility>

namespace vyk::testing {

class JoinedThread {
public:
    // Makes the thread's event dispatcher, on the thread.
    using DispatcherMaker = std::function<QAbstractEventDispatcher*()>;

    // Starts `body` on a new thread named `name` (at most 15 characters). As a started QThread, the thread
    // has its event dispatcher before the body runs: Qt's own, or the one `makeDispatcher` makes.
    explicit JoinedThread(std::function<void()> body, const char* name = "test worker",
                          DispatcherMaker makeDispatcher = {})
    {
        m_bodyEnded = m_bodyEnd.get_future();
        m_thread = std::thread([this, body = std::move(body), name, make = std::move(makeDispatcher)] {
            ::pthread_setname_np(::pthread_self(), name);
            if (make)
                QThread::currentThread()->setEventDispatcher(make());
            else
                QEventLoop(); // an event loop made makes Qt's dispatcher of the thread
            {
                QThread* self = QThread::currentThread();
                std::lock_guard lock(m_mutex);
                m_qThread = self;
                m_running = self;
                if (m_quitEarly) self->quit(); // the body's first event loop returns at once
            }
            body();
            {
                std::lock_guard lock(m_mutex);
                m_running = nullptr;
            }
            m_bodyEnd.set_value();
        });
    }
    // Ends the body's event loops (quit) and waits for the thread.
    ~JoinedThread()
    {
        quit();
        join();
    }
    JoinedThread(const JoinedThread&) = delete;
    JoinedThread& operator=(const JoinedThread&) = delete;

    // Ends the event loops the body runs, and makes the next one it begins return at once (as QThread::quit
    // does); nothing once the body has returned.
    void quit()
    {
        Q_ASSERT(std::this_thread::get_id() == m_owner);
        std::lock_guard lock(m_mutex);
        if (m_running)
            m_running->quit();
        else if (!m_qThread)
            m_quitEarly = true;
    }
    // Returns once the thread has ended.
    void join()
    {
        Q_ASSERT(std::this_thread::get_id() == m_owner);
        if (m_thread.joinable()) m_thread.join();
    }
    // Returns once the thread has ended, unless its body is still running after `bound` (a hang): false then,
    // and the thread is left running (the test fails; destroying this object quits and waits for it).
    bool join(std::chrono::milliseconds bound)
    {
        if (m_thread.joinable() && m_bodyEnded.wait_for(bound) != std::future_status::ready) return false;
        join();
        return true;
    }
    // Qt's object for the thread, as QThread::currentThread() gives it there (null until the thread has
    // begun). It goes with the thread: after the end only its address is of use, to compare with one noted
    // before.
    QThread* qThread() const
    {
        std::lock_guard lock(m_mutex);
        return m_qThread;
    }

private:
    const std::thread::id m_owner = std::this_thread::get_id();
    mutable std::mutex m_mutex;
    QThread* m_qThread = nullptr; // guarded by m_mutex
    QThread* m_running = nullptr; // guarded by m_mutex; m_qThread while the body runs
    bool m_quitEarly = false;     // guarded by m_mutex
    std::promise<void> m_bodyEnd;
    std::future<void> m_bodyEnded;
    std::thread m_thread; // last: started once the members above are made
};

} // namespace vyk::testing
