// A scripted stand-in for the machine's HID devices, for tests (no virtual HID device exists here): devices
// are plugged in with their descriptor, reports are fed to them as a hidraw node gives them, and a device can
// be unplugged, after which its open handles fail their reads. It counts what is open.
//
// Threads: every member may be called from any thread. Copies made by share() are the same devices.
#pragma once

#include "platform/hid/hid_backend.h"

#include <chrono>

namespace platform::hid {

class FakeHidBackend final : public HidBackend {
public:
    struct Device {
        std::string path;
        std::uint16_t vendorId = 0;
        std::uint16_t productId = 0;
        std::vector<std::uint8_t> reportDescriptor;
    };

    FakeHidBackend();

    // Another backend over the same devices.
    std::unique_ptr<HidBackend> share() const;

    // Plugs a device in (replacing one at the same path, which counts as unplugged first).
    void plug(Device device);
    // Unplugs the device: it is no longer listed and every read of an open handle fails.
    void unplug(const std::string& path);
    // Unplugs every device and forgets what was counted.
    void reset();
    // Queues a report for the open handles of the device to read (each handle reads every report fed after
    // it opened).
    void feed(const std::string& path, std::vector<std::uint8_t> report);

    // Handles open now, on one device or on all.
    int openHandles(const std::string& path) const;
    int openHandles() const;
    // Opens made so far, and reads that have returned so far, on one device.
    int opensMade(const std::string& path) const;
    int readsMade(const std::string& path) const;
    // The longest time a read of the device was told to wait for a report, in ms (0: none waited).
    int longestReadTimeoutMs(const std::string& path) const;
    // Reports fed and not yet read, over the device's open handles.
    int queuedReports(const std::string& path) const;
    // Waits up to `timeout` until a handle of the device waits in a read with a time-out and nothing is left
    // to read; false when that did not come.
    bool waitForBlockedRead(const std::string& path, std::chrono::milliseconds timeout) const;

    std::vector<HidDeviceInfo> enumerate(std::uint16_t vendorId, std::uint16_t productId) override;
    std::unique_ptr<HidDevice> open(const std::string& path) override;

    struct State;

private:
    explicit FakeHidBackend(std::shared_ptr<State> state);
    std::shared_ptr<State> state_;
};

} // namespace platform::hid
