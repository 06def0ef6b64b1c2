// How the foot control's input reports lie in the ring, as the panel reads them: each report starts with its
// report ID (0 for a device that does not number its reports, whose node gives them bare) and is padded to
// the input report length, 1 + the longest input report.
#pragma once

#include "platform/hid/hid_report_descriptor.h"

#include <cstdint>

// The most bytes one pass of the reader takes from the device.
inline constexpr int kMaxReadBytes = 64;

struct ReportLayout {
    // In bytes with the report ID; 0 for a device without input reports.
    int reportLength = 0;
    bool numberedReports = false;
};

ReportLayout reportLayoutOf(const platform::hid::HidReportDescriptorSummary& descriptor);

// The largest multiple of the report length up to kMaxReadBytes; kMaxReadBytes when one report is longer
// (such a device is never read); 0 for a report length of 0.
int readLimitOf(int reportLength);

// Writes the `rawLength` bytes of a report as the node gave it to `out` as the ring keeps it: exactly
// layout.reportLength bytes.
void placeReport(const ReportLayout& layout, const std::uint8_t* raw, int rawLength, std::uint8_t* out);
