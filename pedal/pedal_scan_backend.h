// The HID devices the library's exports search: the machine's (hidapi_backend_choice.cpp) in PedalScan.so,
// the scripted fake in its test build. A new backend per search: the library keeps no state between calls.
#pragma once

#include "platform/hid/hid_backend.h"

#include <memory>

std::unique_ptr<platform::hid::HidBackend> makePedalScanBackend();
