// Reads the bytes as a HID report descriptor, as the foot-control library reads a device's from sysfs: what
// is read stays within the bytes and within what the kernel allows, and a refused descriptor keeps nothing.
#include "fuzz/fuzz_entry.h"
#include "platform/hid/hid_report_descriptor.h"

#include <cstdio>
#include <cstdlib>

using namespace platform::hid;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const HidReportDescriptorSummary summary = parseHidReportDescriptor(data, size);
    if (summary.status != HidDescriptorStatus::Ok) {
        if (!summary.topLevelCollections.empty() || summary.longestInputReportBytes != 0) {
            std::fprintf(stderr, "a refused descriptor kept what it read\n");
            std::abort();
        }
        return 0;
    }
    if (summary.longestInputReportBytes < 0 || summary.longestInputReportBytes > 16384 ||
        summary.topLevelCollections.size() > size) { // a collection item takes a byte at least
        std::fprintf(stderr, "out of range: %d bytes, %zu collections\n", summary.longestInputReportBytes,
                     summary.topLevelCollections.size());
        std::abort();
    }
    return 0;
}
