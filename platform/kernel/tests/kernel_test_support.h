// Test support: a watchdog that fails a test that deadlocks instead of letting it hang.
#pragma once

#include "platform/kernel/event.h"
#include "platform/kernel/wait.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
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

} // namespace kernel_test
