// The search for the foot control: see foot_control_finder.h.
#include "pedal/foot_control_finder.h"

#include "interfaces/pedal_scan.h"

#include <algorithm>
#include <cstdint>
#include <limits>

using namespace platform::hid;

namespace {

// True for 0-65535, the range of the 16-bit ids and usages.
bool fitsUnsigned16(int value)
{
    return value >= 0 && value <= std::numeric_limits<std::uint16_t>::max();
}

} // namespace

std::optional<FoundFootControl> FindFootControl(HidBackend& backend, int product, int usagePage, int usage)
{
    // Product 0 would list every product of the vendor; no foot control has it.
    if (product == 0 || !fitsUnsigned16(product) || !fitsUnsigned16(usagePage) || !fitsUnsigned16(usage))
        return std::nullopt;
    // The casts are exact once the range checks above have passed.
    const HidCollectionUsage wanted{std::uint16_t(usagePage), std::uint16_t(usage)};
    for (const HidDeviceInfo& info : backend.enumerate(kFootControlVendorId, std::uint16_t(product))) {
        // Each entry is checked again against vendor and product rather than relying on the
        // enumeration's filter.
        if (info.vendorId != kFootControlVendorId || info.productId != product) continue;
        const HidReportDescriptorSummary descriptor =
            parseHidReportDescriptor(info.reportDescriptor.data(), info.reportDescriptor.size());
        const auto& collections = descriptor.topLevelCollections;
        // A descriptor that failed to parse, or that lacks the wanted usage among its top-level
        // collections, is passed over before any open.
        if (descriptor.status != HidDescriptorStatus::Ok ||
            std::find(collections.begin(), collections.end(), wanted) == collections.end())
            continue;
        const ReportLayout layout = reportLayoutOf(descriptor);
        if (layout.reportLength == 0) continue; // nothing to read: no foot control
        // The first device that opens is returned. A failed open moves on to the next entry.
        if (auto device = backend.open(info.path)) return FoundFootControl{std::move(device), layout};
    }
    // Reached when nothing matched or no match opened.
    return std::nullopt;
}
