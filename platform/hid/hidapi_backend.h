// The machine's HID devices through hidapi (its hidraw backend). hidapi has no call for a report
// descriptor, so each node's descriptor is read from sysfs: <sysfs root>/hidrawN/device/report_descriptor.
//
// Threads: as HidBackend; hid_init runs once per process, on first use.
#pragma once

#include "platform/hid/hid_backend.h"

namespace platform::hid {

inline constexpr const char* kHidrawSysfsRoot = "/sys/class/hidraw";

class HidapiBackend final : public HidBackend {
public:
    explicit HidapiBackend(std::string sysfsRoot = kHidrawSysfsRoot);

    std::vector<HidDeviceInfo> enumerate(std::uint16_t vendorId, std::uint16_t productId) override;
    std::unique_ptr<HidDevice> open(const std::string& path) override;

private:
    std::string sysfsRoot_;
};

// Where sysfs keeps the report descriptor of the hidraw node `devicePath` ("/dev/hidraw" and a number); empty
// for any other path.
std::string hidrawReportDescriptorPath(const std::string& devicePath, const std::string& sysfsRoot);

// The descriptor in `file`: at most kHidMaxDescriptorSize bytes (a longer file is refused), empty when it
// cannot be read.
std::vector<std::uint8_t> readReportDescriptorFile(const std::string& file);

} // namespace platform::hid
