// Test support of the foot-control library: the scripted devices of the library linked into the test, a foot
// control plugged into them, and waits bounded by the room of testing/test_bounds.h.
#pragma once

#include "interfaces/pedal_scan.h"
#include "platform/hid/tests/sample_descriptors.h"
#include "testing/pedal_scan/fake_pedal_scan.h"
#include "testing/test_bounds.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

extern "C" platform::hid::FakeHidBackend* VykFakePedalScanDevices();

inline constexpr auto kGenerousWait = test_bounds::kGenerous;
inline constexpr int kPanelProduct = 255;
inline constexpr int kPanelUsagePage = 12;
inline constexpr int kPanelUsage = 3;

// Polls `done` until it holds or the bound passes.
inline bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds bound = kGenerousWait)
{
    const auto end = std::chrono::steady_clock::now() + bound;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

class PedalDevicesTest : public ::testing::Test {
protected:
    void SetUp() override { devices.reset(); }
    void TearDown() override { devices.reset(); }

    void plug(const std::string& path, std::vector<std::uint8_t> descriptor, int product = kPanelProduct,
              int vendor = kFootControlVendorId)
    {
        devices.plug({path, std::uint16_t(vendor), std::uint16_t(product), std::move(descriptor)});
    }

    platform::hid::FakeHidBackend& devices = *VykFakePedalScanDevices();
};
