// The HID devices as the foot-control library sees them: a list of present devices (node path, vendor,
// product, report descriptor), and a device opened for reading its input reports with a time-out. The
// hidapi backend (hidapi_backend.h) reads the machine's devices; the fake (testing/fake_hid_backend.h)
// scripts them for tests.
//
// Threads: a backend may be used from any thread, one call at a time; an open device is read by one thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform::hid {

struct HidDeviceInfo {
    std::string path;
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    // The report descriptor; empty when it could not be read.
    std::vector<std::uint8_t> reportDescriptor;
};

// What HidDevice::read gives besides a length.
inline constexpr int kHidReadTimedOut = 0;
inline constexpr int kHidReadFailed = -1;

// An open device; closed when destroyed.
class HidDevice {
public:
    virtual ~HidDevice() = default;
    // Reads one input report as the device node gives it (starting with its report ID only when the device
    // numbers its reports; a longer report is cut to `size`), waiting at most timeoutMs (0: only what is
    // there): its length, kHidReadTimedOut when none came, kHidReadFailed when the device failed (it is
    // gone).
    virtual int read(std::uint8_t* buffer, std::size_t size, int timeoutMs) = 0;
};

class HidBackend {
public:
    virtual ~HidBackend() = default;
    // The present devices of the vendor and the product (0: any), each node once.
    virtual std::vector<HidDeviceInfo> enumerate(std::uint16_t vendorId, std::uint16_t productId) = 0;
    // Opens the device at `path` for reading; null when it cannot be opened.
    virtual std::unique_ptr<HidDevice> open(const std::string& path) = 0;
};

} // namespace platform::hid
