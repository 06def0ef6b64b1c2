// Report descriptors written for the tests, the fuzz corpus and the test build of the foot-control library:
// a foot control of three pedals like the panel reads, and the shapes a descriptor reader must cope with.
#pragma once

#include <cstdint>
#include <vector>

namespace platform::hid::samples {

// Consumer page (0x0C), usage 3; three pedal buttons in one byte, no report IDs: 1-byte input reports.
inline const std::vector<std::uint8_t> kFootControl = {
    0x05, 0x0C, 0x09, 0x03, 0xA1, 0x01,             // usage page 12, usage 3, application collection
    0x05, 0x09, 0x19, 0x01, 0x29, 0x03,             // buttons 1 to 3
    0x15, 0x00, 0x25, 0x01, 0x75, 0x01, 0x95, 0x03, // logical 0..1, 3 x 1 bit
    0x81, 0x02,                                     // input (data, variable)
    0x95, 0x05, 0x81, 0x01,                         // 5 bits of padding
    0x91, 0x02,                                     // an output item: not an input report
    0xC0};

// The same usages on another page (the generic desktop).
inline const std::vector<std::uint8_t> kOtherUsagePage = {0x05, 0x01, 0x09, 0x03, 0xA1, 0x01, 0x75,
                                                          0x08, 0x95, 0x01, 0x81, 0x02, 0xC0};

// Report 1 of 2 bytes and report 2 of 4 bytes, and a feature report of 8 bytes.
inline const std::vector<std::uint8_t> kTwoReportIds = {0x05, 0x0C, 0x09, 0x03, 0xA1, 0x01, 0x85, 0x01, 0x75,
                                                        0x08, 0x95, 0x02, 0x81, 0x02, 0x85, 0x02, 0x95, 0x04,
                                                        0x81, 0x02, 0x85, 0x03, 0x95, 0x08, 0xB1, 0x02, 0xC0};

// A keyboard-like collection, a long item, then the foot control's, named by a 4-byte usage that holds its
// page, with a nested collection whose 12 bits Push and Pop keep to themselves. All of it is the one
// unnumbered input report: 16 + 12 + 8 bits, 5 bytes.
inline const std::vector<std::uint8_t> kSeveralCollections = {
    0x05, 0x01, 0x09, 0x06, 0xA1, 0x01, 0x75, 0x08, 0x95, 0x02, 0x81, 0x02, 0xC0, // 2 bytes
    0xFE, 0x02, 0x10, 0xAA, 0xBB,                                                 // a long item
    0x0B, 0x03, 0x00, 0x0C, 0x00, 0xA1, 0x01,                                     // 0x000C:0003
    0xA4, 0x75, 0x04, 0x95, 0x03, 0xA1, 0x02, 0x81, 0x02, 0xC0, 0xB4,             // 12 bits
    0x95, 0x01, 0x81, 0x02, // 8 bits, the sizes before Push
    0xC0};

// A device without input reports (output only).
inline const std::vector<std::uint8_t> kNoInputReports = {0x05, 0x0C, 0x09, 0x03, 0xA1, 0x01, 0x75,
                                                          0x08, 0x95, 0x02, 0x91, 0x02, 0xC0};

// One input report of 65 bytes, longer than a read may be.
inline const std::vector<std::uint8_t> kLongReport = {0x05, 0x0C, 0x09, 0x03, 0xA1, 0x01, 0x75,
                                                      0x08, 0x95, 0x41, 0x81, 0x02, 0xC0};

// An input report of `bytes` bytes (1 to 255) on the foot control's usages, without report IDs.
inline std::vector<std::uint8_t> footControlWithReportBytes(int bytes)
{
    return {0x05, 0x0C, 0x09, 0x03, 0xA1, 0x01, 0x75, 0x08, 0x95, std::uint8_t(bytes), 0x81, 0x02, 0xC0};
}

} // namespace platform::hid::samples
