// The test build of PedalScan.so searches scripted devices, which tests reach through the export of
// testing/pedal_scan/fake_pedal_scan.h.
#include "pedal/pedal_scan_backend.h"
#include "testing/pedal_scan/fake_pedal_scan.h"

namespace {

platform::hid::FakeHidBackend& fakeDevices()
{
    static platform::hid::FakeHidBackend devices;
    return devices;
}

} // namespace

extern "C" __attribute__((visibility("default"))) platform::hid::FakeHidBackend* VykFakePedalScanDevices()
{
    return &fakeDevices();
}

std::unique_ptr<platform::hid::HidBackend> makePedalScanBackend()
{
    return fakeDevices().share();
}
