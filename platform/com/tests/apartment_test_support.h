// Support for apartment tests: a worker QThread that is a single-threaded apartment, and a watchdog that
// turns a deadlock into a failed test run instead of a hang.
#pragma once

#include "platform/com/apartment.h"

#include <QThread>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

namespace platform::testing {

// A worker thread that enters an STA, runs its event loop until quit() and leaves the apartment.
class StaThread : public QThread {
public:
    StaThread() { setObjectName(QStringLiteral("sta worker")); }
    ~StaThread() override { stop(); }

    // Starts the thread and returns its apartment once it is ready.
    std::shared_ptr<Apartment> begin()
    {
        auto ready = m_ready.get_future();
        start();
        m_apartment = ready.get();
        return m_apartment;
    }
    void stop()
    {
        quit();
        wait();
        // Also through a lock of our own: ThreadSanitizer does not see QThread::wait's (Qt is not
        // instrumented), and would take what the thread left for a race with what this thread frees.
        std::unique_lock lock(m_endMutex);
        m_endChanged.wait(lock, [this] { return m_ended || !m_started; });
    }
    std::shared_ptr<Apartment> apartment() const { return m_apartment; }

protected:
    void run() override
    {
        {
            std::lock_guard lock(m_endMutex);
            m_started = true;
        }
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        m_ready.set_value(Apartment::current());
        exec();
        CoUninitialize();
        std::lock_guard lock(m_endMutex);
        m_ended = true;
        m_endChanged.notify_all();
    }

private:
    std::mutex m_endMutex;
    std::condition_variable m_endChanged;
    bool m_started = false;
    bool m_ended = false;
    std::promise<std::shared_ptr<Apartment>> m_ready;
    std::shared_ptr<Apartment> m_apartment;
};

// Ends the process with a message when it is not dismissed within the time given.
class Watchdog {
public:
    explicit Watchdog(std::chrono::seconds limit, const char* what = "test")
        : m_thread([this, limit, what] {
              std::unique_lock lock(m_mutex);
              if (!m_done.wait_for(lock, limit, [this] { return m_dismissed; })) {
                  std::fprintf(stderr, "watchdog: %s still running after %lld s, assuming a deadlock\n", what,
                               static_cast<long long>(limit.count()));
                  std::_Exit(3);
              }
          })
    {
    }
    ~Watchdog()
    {
        {
            std::lock_guard lock(m_mutex);
            m_dismissed = true;
        }
        m_done.notify_all();
        m_thread.join();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_dismissed = false;
    std::thread m_thread;
};

} // namespace platform::testing
