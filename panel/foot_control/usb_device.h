// The USB foot-control client of the panel: the probe, and the polling thread that reads the foot control
// through PedalScan and tells the panel when the pedals change (a pedal code, as the joystick reader gives).
//
// The polling thread waits up to 250 ms on its stop event between reads. It opens the device again every
// cycle while none answers, so a foot control plugged in later is found. It never touches the panel: each
// change is posted to the receiver's thread, where the callback runs.
//
// Threads: construct, start, stop and destroy on the receiver's thread. StopPolling signals and waits at most
// 1000 ms; a thread held up longer by a library call keeps its state (shared) until it ends, posts nothing
// more, and counts in liveThreads() until then, so the module that holds this code is not unloaded under it.
#pragma once

#include "panel/foot_control/pedal_scan.h"
#include "platform/kernel/lock_assert.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <thread>

class CUSBDevice {
public:
    // The pedal code after a change, delivered on the receiver's thread.
    using CodeChanged = std::function<void(unsigned code)>;
    // Gives the polling thread its table of library functions; the status as loadPedalScan answers it.
    using PedalScanLoader = std::function<platform::hid::PedalStatus(PedalScanFunctions* functions)>;

    static constexpr int kPollIntervalMs = 250;
    static constexpr int kStopWaitMs = 1000;

    // The library at `libraryPath` (empty: PedalScan.so in the program's folder), loaded by `loader` (empty:
    // loadPedalScan of that path).
    explicit CUSBDevice(QString libraryPath = {}, PedalScanLoader loader = {});
    ~CUSBDevice();
    CUSBDevice(const CUSBDevice&) = delete;
    CUSBDevice& operator=(const CUSBDevice&) = delete;

    // Whether a foot control answers; *status as probeFootControl gives it.
    bool ProbeFootControl(platform::hid::PedalStatus* status) const;
    // Starts the polling thread when none runs.
    void StartPolling(QObject* receiver, CodeChanged codeChanged);
    // Stops the polling thread when one runs; see the header comment.
    void StopPolling();
    bool isPolling() const { return state_ != nullptr; }

    // Polling threads of every client that have not ended yet.
    static int liveThreads();

private:
    struct ThreadState;
    static void runFootControlThread(const std::shared_ptr<ThreadState>& state);

    QString libraryPath_;
    PedalScanLoader loader_;
    std::shared_ptr<ThreadState> state_;
    std::thread thread_;
    platform::ThreadOwner owner_;
};
