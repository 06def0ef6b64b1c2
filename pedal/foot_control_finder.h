// Finds the foot control among the HID devices: vendor kFootControlVendorId, the given product, and a
// top-level collection of the given usage page and usage in its report descriptor. A device with another
// usage, an unreadable descriptor or no input reports is skipped unopened; one that does not open is skipped
// too, and the search goes on.
#pragma once

#include "pedal/report_layout.h"
#include "platform/hid/hid_backend.h"

#include <memory>
#include <optional>

struct FoundFootControl {
    std::unique_ptr<platform::hid::HidDevice> device;
    ReportLayout layout;
};

std::optional<FoundFootControl> FindFootControl(platform::hid::HidBackend& backend, int product,
                                                int usagePage, int usage);
