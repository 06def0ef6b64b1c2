// The USB foot-control library, PedalScan.so beside the program: its three C exports as a table of functions
// (which tests replace with fakes), loading it by path, and the probe of the panel.
//
// Threads: free-threaded; a table keeps its library loaded while any copy of it lives.
#pragma once

#include "interfaces/pedal_scan.h"
#include "platform/hid/pedal_status.h"

#include <QString>

#include <functional>
#include <memory>

// What the panel asks of the foot control: the foot control of product 255, usage page 12, usage 3.
inline constexpr int kFootControlProductId = 255;
inline constexpr int kFootControlUsagePage = 12;
inline constexpr int kFootControlUsage = 3;

struct PedalScanFunctions {
    // Opens the first matching device into *watch (null when none); true when its reader started.
    std::function<bool(int productId, int usagePage, int usage, void** watch)> startWatch;
    // Closes the device and sets *watch to null.
    std::function<bool(void** watch)> stopWatch;
    // Copies at most `size` new report bytes, oldest first, and sets *length; false when the device is gone.
    std::function<bool(void** watch, char* buffer, int size, int* length)> getData;
    // The loaded library, closed when the last copy of the table goes; null for fakes.
    std::shared_ptr<void> library;
};

// The folder of the running program (/proc/self/exe).
QString programFolder();

// The library's path in a folder: folder + "/PedalScan.so".
QString pedalScanPath(const QString& folder);

// Loads the library at `path` and resolves its exports into *functions: PEDAL_STATUS_OK,
// PEDAL_STATUS_NO_DRIVER (the library cannot be loaded) or PEDAL_STATUS_EXPORT_MISSING.
platform::hid::PedalStatus loadPedalScan(const QString& path, PedalScanFunctions* functions);

// Whether a foot control answers: PEDAL_STATUS_OK when the watch starts (it is stopped at once),
// PEDAL_STATUS_UNPLUGGED when not, or the status of loading. The library is unloaded before returning.
platform::hid::PedalStatus probeFootControl(const QString& path);
