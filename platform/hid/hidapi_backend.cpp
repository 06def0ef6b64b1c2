// The hidapi backend: see hidapi_backend.h.
#include "platform/hid/hidapi_backend.h"

#include "platform/hid/hid_report_descriptor.h"

#include <hidapi/hidapi.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <set>

namespace platform::hid {

namespace {

constexpr const char* kHidrawNodePrefix = "/dev/hidraw";

// hidapi's state: made on first use, and freed when the program ends or the library holding this code is
// unloaded (hidapi keeps its last error text until hid_exit).
class HidapiLibrary {
public:
    // Runs during static destruction, and only after a successful `hid_init`.
    ~HidapiLibrary()
    {
        if (initialised_) hid_exit();
    }
    bool initialise()
    {
        // `call_once` makes concurrent first calls run `hid_init` once; a failure is remembered
        // and never retried.
        std::call_once(once_, [this] { initialised_ = hid_init() == 0; });
        return initialised_;
    }

private:
    std::once_flag once_;
    bool initialised_ = false;
};

HidapiLibrary g_hidapi;

bool initialiseHidapi()
{
    return g_hidapi.initialise();
}

class HidapiDevice final : public HidDevice {
public:
    explicit HidapiDevice(hid_device* device) : device_(device) {}
    // Each wrapper owns its handle; copying is deleted so the handle is closed once.
    ~HidapiDevice() override { hid_close(device_); }
    HidapiDevice(const HidapiDevice&) = delete;
    HidapiDevice& operator=(const HidapiDevice&) = delete;

    int read(std::uint8_t* buffer, std::size_t size, int timeoutMs) override
    {
        // hidapi's negative result is mapped to `kHidReadFailed`; 0 already means no report within
        // the time-out.
        const int length = hid_read_timeout(device_, buffer, size, timeoutMs);
        return length < 0 ? kHidReadFailed : length;
    }

private:
    hid_device* device_;
};

} // namespace

std::string hidrawReportDescriptorPath(const std::string& devicePath, const std::string& sysfsRoot)
{
    const std::string prefix = kHidrawNodePrefix;
    // At least one character must follow the prefix, so `"/dev/hidraw"` alone is refused.
    if (devicePath.size() <= prefix.size() || devicePath.compare(0, prefix.size(), prefix) != 0) return {};
    const std::string number = devicePath.substr(prefix.size());
    // Digits only: `"/dev/hidraw3"` gives `<root>/hidraw3/device/report_descriptor`.
    if (!std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; })) return {};
    return sysfsRoot + "/hidraw" + number + "/device/report_descriptor";
}

std::vector<std::uint8_t> readReportDescriptorFile(const std::string& file)
{
    // `O_NONBLOCK` keeps the open from blocking on a special file; only regular files are read
    // below.
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return {};
    // One byte more than the limit, so that an over-long file can be recognised.
    std::vector<std::uint8_t> bytes(kHidMaxDescriptorSize + 1);
    std::size_t length = 0;
    struct stat status {};
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
        while (length < bytes.size()) {
            const ssize_t got = ::read(fd, bytes.data() + length, bytes.size() - length);
            // End of file or an error stops the loop, keeping any bytes already read.
            if (got <= 0) break;
            length += std::size_t(got);
        }
    }
    ::close(fd);
    // A file that fills the whole buffer is longer than any descriptor and yields an empty result.
    if (length > kHidMaxDescriptorSize) length = 0; // not a descriptor
    bytes.resize(length);
    return bytes;
}

HidapiBackend::HidapiBackend(std::string sysfsRoot) : sysfsRoot_(std::move(sysfsRoot)) {}

std::vector<HidDeviceInfo> HidapiBackend::enumerate(std::uint16_t vendorId, std::uint16_t productId)
{
    std::vector<HidDeviceInfo> devices;
    if (!initialiseHidapi()) return devices;
    // 0 for the vendor or product matches any.
    hid_device_info* const list = hid_enumerate(vendorId, productId);
    // The hidraw backend lists a node once per top-level usage; the descriptor gives them all.
    std::set<std::string> seen;
    for (const hid_device_info* entry = list; entry != nullptr; entry = entry->next) {
        // Skips entries without a path, and later entries for a path already seen.
        if (entry->path == nullptr || !seen.insert(entry->path).second) continue;
        HidDeviceInfo info;
        info.path = entry->path;
        info.vendorId = entry->vendor_id;
        info.productId = entry->product_id;
        const std::string descriptor = hidrawReportDescriptorPath(info.path, sysfsRoot_);
        // The descriptor stays empty when the path is not a hidraw node or the file cannot be
        // read.
        if (!descriptor.empty()) info.reportDescriptor = readReportDescriptorFile(descriptor);
        devices.push_back(std::move(info));
    }
    // The entries' fields were copied into `devices`, so the list can be freed.
    hid_free_enumeration(list);
    return devices;
}

std::unique_ptr<HidDevice> HidapiBackend::open(const std::string& path)
{
    if (!initialiseHidapi()) return nullptr;
    hid_device* const device = hid_open_path(path.c_str());
    if (device == nullptr) return nullptr;
    return std::make_unique<HidapiDevice>(device);
}

} // namespace platform::hid
