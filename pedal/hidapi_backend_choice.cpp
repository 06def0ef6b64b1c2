// PedalScan.so searches the machine's HID devices.
#include "pedal/pedal_scan_backend.h"

#include "platform/hid/hidapi_backend.h"

std::unique_ptr<platform::hid::HidBackend> makePedalScanBackend()
{
    return std::make_unique<platform::hid::HidapiBackend>();
}
