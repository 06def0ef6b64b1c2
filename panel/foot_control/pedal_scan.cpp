// The USB foot-control library: see pedal_scan.h.
#include "panel/foot_control/pedal_scan.h"

#include <QFile>
#include <QFileInfo>

#include <dlfcn.h>

using namespace platform::hid;

QString programFolder()
{
    // Resolves the /proc/self/exe link to the executable's path and keeps only its folder.
    return QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).path();
}

QString pedalScanPath(const QString& folder)
{
    return folder + QStringLiteral("/PedalScan.so");
}

PedalStatus loadPedalScan(const QString& path, PedalScanFunctions* functions)
{
    void* handle = ::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return PEDAL_STATUS_NO_DRIVER;
    // Owns the handle from here on, so each early return below closes the library again, and
    // *functions is filled only on success.
    std::shared_ptr<void> library(handle, [](void* loaded) { ::dlclose(loaded); });
    const auto startWatch = reinterpret_cast<PedalScanStartWatch>(::dlsym(handle, "StartWatch"));
    const auto stopWatch = reinterpret_cast<PedalScanStopWatch>(::dlsym(handle, "StopWatch"));
    const auto getData = reinterpret_cast<PedalScanGetData>(::dlsym(handle, "GetData"));
    if (startWatch == nullptr || stopWatch == nullptr || getData == nullptr)
        return PEDAL_STATUS_EXPORT_MISSING;
    // The wrappers capture the raw export pointers and turn a nonzero int result into true; they
    // stay callable only while library keeps the handle loaded.
    functions->startWatch = [startWatch](int productId, int usagePage, int usage, void** watch) {
        return startWatch(productId, usagePage, usage, watch) != 0;
    };
    functions->stopWatch = [stopWatch](void** watch) { return stopWatch(watch) != 0; };
    functions->getData = [getData](void** watch, char* buffer, int size, int* length) {
        return getData(watch, buffer, size, length) != 0;
    };
    functions->library = std::move(library);
    return PEDAL_STATUS_OK;
}

PedalStatus probeFootControl(const QString& path)
{
    // A local table, so the library is closed when it goes out of scope at any return.
    PedalScanFunctions functions;
    const PedalStatus loaded = loadPedalScan(path, &functions);
    if (loaded != PEDAL_STATUS_OK) return loaded;
    void* watch = nullptr;
    if (!functions.startWatch(kFootControlProductId, kFootControlUsagePage, kFootControlUsage, &watch))
        return PEDAL_STATUS_UNPLUGGED;
    // Only a watch that startWatch opened is stopped; a null watch is left alone.
    if (watch != nullptr) functions.stopWatch(&watch);
    return PEDAL_STATUS_OK;
}
