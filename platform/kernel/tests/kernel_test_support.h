// Test support: a watchdog that fails a test that deadlocks instead of letting it hang, and a wait for a
// condition that another thread brings about.
#pragma once

#include "platform/kernel/event.h"
#include "platform/kernel/wait.h"
#include "testing/test_bounds.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>

namespace kernel_test {

class Watchdog {
public:
    explicit Watchdog(DWORD limitMs) : done_(true, false)
    {
        thread_ = std::thread([this, limitMs] {
            if (platform::waitForSingle(done_, limitMs) != WAIT_OBJECT_0) {
                std::fprintf(stderr, "watchdog: no progress within %u ms, deadlock\n", unsigned(limitMs));
                std::abort();
            }
        });
    }
    ~Watchdog()
    {
        done_.set();
        thread_.join();
    }

private:
    platform::Event done_;
    std::thread thread_;
};

// Polls `done` until it holds; false when it did not within a bound generous for a loaded machine.
inline bool waitUntil(const std::function<bool()>& done)
{
    const auto end = std::chrono::steady_clock::now() + test_bounds::kGenerous;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace kernel_test
