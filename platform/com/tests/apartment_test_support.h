// Support for apartment tests: a worker thread that is a single-threaded apartment, and a watchdog that
// turns a deadlock into a failed test run instead of a hang.
#pragma once

#include "platform/com/apartment.h"
#include "testing/joined_thread.h"

#include <QEventLoop>
#include <QThread>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace platform::testing {

// A worker thread that enters an STA, runs its event loop until stop() and leaves the apartment. stop()
// returns once the thread has ended (a join, testing/joined_thread.h), so that a fixture may free what the
// thread used as soon as it returns.
class StaThread {
public:
    StaThread() = default;
    ~StaThread() { stop(); }
    StaThread(const StaThread&) = delete;
    StaThread& operator=(const StaThread&) = delete;

    // Starts the thread and returns its apartment once it is ready.
    std::shared_ptr<Apartment> begin()
    {
        // Shared: the thread may still be inside set_value when this call has its apartment and returns.
        auto ready = std::make_shared<std::promise<std::shared_ptr<Apartment>>>();
        auto apartment = ready->get_future();
        m_thread.emplace(
            [ready] {
                CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
                ready->set_value(Apartment::current());
                QEventLoop loop;
                loop.exec();
                CoUninitialize();
            },
            "sta worker");
        m_apartment = apartment.get();
        return m_apartment;
    }
    void stop()
    {
        if (!m_thread) return;
        m_thread->quit();
        m_thread->join();
    }
    std::shared_ptr<Apartment> apartment() const { return m_apartment; }
    // The thread as QThread::currentThread() gives it there; after stop() only its address is of use.
    QThread* qThread() const { return m_thread ? m_thread->qThread() : nullptr; }

private:
    std::optional<vyk::testing::JoinedThread> m_thread;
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
