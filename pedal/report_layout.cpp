// The report layout: see report_layout.h.
#include "pedal/report_layout.h"

#include <algorithm>
#include <cstring>

ReportLayout reportLayoutOf(const platform::hid::HidReportDescriptorSummary& descriptor)
{
    // A longest input report of 8 bytes gives a length of 9; the extra byte holds the ID.
    const int longest = descriptor.longestInputReportBytes;
    return {longest > 0 ? 1 + longest : 0, descriptor.numberedReports};
}

int readLimitOf(int reportLength)
{
    if (reportLength <= 0) return 0;
    if (reportLength > kMaxReadBytes) return kMaxReadBytes;
    // Only whole reports fit: a length of 9 gives 7 * 9 = 63, and a length of 64 gives 64.
    return kMaxReadBytes / reportLength * reportLength;
}

void placeReport(const ReportLayout& layout, const std::uint8_t* raw, int rawLength, std::uint8_t* out)
{
    int placed = 0;
    // Unnumbered reports get a 0 ID byte first; numbered ones already carry their ID in raw.
    if (!layout.numberedReports && layout.reportLength > 0) out[placed++] = 0;
    const int copied = std::clamp(rawLength, 0, layout.reportLength - placed);
    if (copied > 0) std::memcpy(out + placed, raw, std::size_t(copied));
    placed += copied;
    // Short reports are zero-padded and long ones are cut. For length 9, unnumbered, with 5 raw
    // bytes: out[0] is 0, bytes 1-5 are copied and bytes 6-8 are 0.
    std::fill(out + placed, out + layout.reportLength, std::uint8_t(0));
}
