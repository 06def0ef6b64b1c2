// The test build of the foot-control library (PedalScan.so over scripted HID devices, in a folder of its
// own): a test that loads it gets its devices through this export and plugs in, feeds and unplugs foot
// controls. The devices live as long as the library stays loaded, so the test keeps it loaded while it
// scripts them.
#pragma once

#include "testing/fake_hid_backend.h"

using FakePedalScanDevicesFunction = platform::hid::FakeHidBackend* (*)();
inline constexpr const char* kFakePedalScanDevicesSymbol = "VykFakePedalScanDevices";
