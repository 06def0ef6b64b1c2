// The USB foot-control library PedalScan.so: its three C exports, declared once for the library, the panel's
// table of them and the test stand-ins. The results are one byte: 1 (TRUE) or 0 (FALSE).
//
// The caller passes the address of its handle variable to all three; the handle is opaque. Threads: GetData
// is meant for one polling thread; StopWatch never runs at the same time as GetData on the same handle.
#pragma once

// The library exports these whatever visibility its sources are compiled with.
#pragma GCC visibility push(default)
extern "C" {

// Opens the first foot control (vendor kFootControlVendorId) of the product whose top-level collection has
// the usage page and usage, and starts reading its input reports. *handle is the watch, or null when none
// matched or its reader did not start; TRUE when the reader started.
unsigned char StartWatch(int product, int usagePage, int usage, void** handle);

// Ends the reader, closes the device and frees the watch; *handle = null. Always TRUE.
unsigned char StopWatch(void** handle);

// Copies at most `length` report bytes not yet taken, oldest first, to `buffer` and sets *count to their
// number: TRUE while the reader runs (with *count 0 when nothing is new or another call is under way), FALSE
// once it has ended (the device is gone: stop and start again).
unsigned char GetData(void** handle, char* buffer, int length, int* count);
}
#pragma GCC visibility pop

using PedalScanStartWatch = decltype(&StartWatch);
using PedalScanStopWatch = decltype(&StopWatch);
using PedalScanGetData = decltype(&GetData);

// The vendor of the foot controls.
inline constexpr int kFootControlVendorId = 0x05F3;
