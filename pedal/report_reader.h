// The reader of one foot control (the opaque handle of the library's exports): a worker thread reads the
// device's input reports into a ring of 240 bytes, which GetData drains.
//
// The ring holds at most 239 bytes, so equal indices always mean empty. Each pass of the worker reads whole
// reports, at most the read limit and what the ring has room for: the first read waits up to 100 ms, the
// rest of the pass takes only reports already there. With no room for a report the worker waits until
// GetData frees some or a stop comes. A failed read (the device is gone) ends the worker; GetData then gives
// false until the caller stops and starts again.
//
// Threads: the owner starts, stops and destroys; GetData from one polling thread, never at the same time as
// Stop. lock_ guards the indices, the ring and stop_; the device read runs outside it.
#pragma once

#include "pedal/report_layout.h"
#include "platform/hid/hid_backend.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

class CReportReader {
public:
    static constexpr int kRingSize = 240;
    static constexpr int kMaxHeld = kRingSize - 1;
    static constexpr int kReadTimeoutMs = 100;

    CReportReader(std::unique_ptr<platform::hid::HidDevice> device, ReportLayout layout);
    ~CReportReader(); // stops the worker, then closes the device
    CReportReader(const CReportReader&) = delete;
    CReportReader& operator=(const CReportReader&) = delete;

    // Starts the worker with an empty ring; false when one runs or its thread cannot be made.
    bool StartReader();
    // Tells the worker to stop and joins it (within one read time-out).
    void Stop();
    // Copies at most `length` bytes, oldest first, and sets *count: true while the worker runs (count 0 when
    // another call is under way), false once it has ended. A null buffer or count takes nothing.
    bool GetData(char* buffer, int length, int* count);

    int readLimit() const { return readLimit_; }
    // The bytes in the ring now.
    int held() const;

private:
    void ReaderThread();
    // Bytes held and the room for whole reports of this pass; lock_ held.
    int heldLocked(const std::unique_lock<std::mutex>& lock) const;
    int readSizeLocked(const std::unique_lock<std::mutex>& lock) const;
    // Reads one pass of reports into `pass`: their bytes, or -1 when the device failed.
    int readPass(std::uint8_t* pass, int readSize);

    const std::unique_ptr<platform::hid::HidDevice> device_;
    const ReportLayout layout_;
    const int readLimit_;

    mutable std::mutex lock_;
    std::condition_variable roomOrStop_;
    int readIndex_ = 0;
    int writeIndex_ = 0;
    std::array<std::uint8_t, kRingSize> ring_{};
    bool stop_ = false;

    std::atomic<bool> workerRunning_{false};
    std::atomic<bool> getDataBusy_{false};
    std::thread worker_;
};
