// A small reader of HID report descriptors: the usage page and usage of each top-level collection, whether
// the reports are numbered (report IDs), and the length of the longest input report. Every item is read
// inside the descriptor's bytes; a descriptor cut short or with values out of range is refused whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform::hid {

// The kernel's limit on a report descriptor.
inline constexpr std::size_t kHidMaxDescriptorSize = 4096;

enum class HidDescriptorStatus {
    Ok,
    // An item's data runs past the end.
    Truncated,
    // Report ID 0 or above 255, a Report Size above 256 bits, a Report Count above 12288, a report longer
    // than 16384 bytes, a Pop without a Push or an End Collection without a Collection.
    ValueOutOfRange,
    // Pushes or collections nested too deep.
    TooDeep,
    // Longer than kHidMaxDescriptorSize.
    TooLong,
};

struct HidCollectionUsage {
    std::uint16_t usagePage = 0;
    std::uint16_t usage = 0;
    bool operator==(const HidCollectionUsage&) const = default;
};

struct HidReportDescriptorSummary {
    HidDescriptorStatus status = HidDescriptorStatus::Ok;
    // In the order of the descriptor.
    std::vector<HidCollectionUsage> topLevelCollections;
    // Whether the device sends a report ID before each report.
    bool numberedReports = false;
    // The longest input report in bytes, without its report ID; 0 when the device has none.
    int longestInputReportBytes = 0;
};

// Reads the descriptor's `size` bytes at `data`; anything but status Ok leaves the rest of the summary empty.
HidReportDescriptorSummary parseHidReportDescriptor(const std::uint8_t* data, std::size_t size);

} // namespace platform::hid
