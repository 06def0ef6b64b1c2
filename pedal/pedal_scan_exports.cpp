// The three C exports of PedalScan.so (interfaces/pedal_scan.h): the handle is a CReportReader. Nothing
// throws past them; a null handle pointer changes nothing.
#include "interfaces/pedal_scan.h"

#include "pedal/foot_control_finder.h"
#include "pedal/pedal_scan_backend.h"
#include "pedal/report_reader.h"

#include <memory>
#include <optional>

namespace {

constexpr unsigned char kTrue = 1;
constexpr unsigned char kFalse = 0;

} // namespace

unsigned char StartWatch(int product, int usagePage, int usage, void** handle)
{
    if (handle == nullptr) return kFalse;
    *handle = nullptr;
    try {
        const auto backend = makePedalScanBackend();
        std::optional<FoundFootControl> found = FindFootControl(*backend, product, usagePage, usage);
        if (!found) return kFalse;
        auto reader = std::make_unique<CReportReader>(std::move(found->device), found->layout);
        if (!reader->StartReader()) return kFalse; // the reader goes, closing the device
        *handle = reader.release();
        return kTrue;
    } catch (...) { // no exception crosses a C export
        return kFalse;
    }
}

unsigned char StopWatch(void** handle)
{
    if (handle == nullptr) return kTrue;
    delete static_cast<CReportReader*>(*handle);
    *handle = nullptr;
    return kTrue;
}

unsigned char GetData(void** handle, char* buffer, int length, int* count)
{
    if (count != nullptr) *count = 0;
    if (handle == nullptr || *handle == nullptr) return kFalse;
    return static_cast<CReportReader*>(*handle)->GetData(buffer, length, count) ? kTrue : kFalse;
}
