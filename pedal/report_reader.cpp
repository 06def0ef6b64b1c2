// The reader of one foot control: see report_reader.h.
#include "pedal/report_reader.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <system_error>

using platform::hid::kHidReadFailed;
using platform::hid::kHidReadTimedOut;

// readLimit_ is fixed here from the layout's report length and caps every pass; the tests show
// readLimitOf(0) is 0 and readLimitOf(5) is 60, the largest multiple of the report up to 64 bytes.
CReportReader::CReportReader(std::unique_ptr<platform::hid::HidDevice> device, ReportLayout layout)
    : device_(std::move(device)), layout_(layout), readLimit_(readLimitOf(layout.reportLength))
{
}

CReportReader::~CReportReader()
{
    Stop();
}

bool CReportReader::StartReader()
{
    // A report length of 0 or less would make readSizeLocked divide by zero, so such a reader
    // never starts. A joinable worker means one was started and not yet joined, including one that
    // ended on a failed read, so a restart needs Stop first.
    if (worker_.joinable() || layout_.reportLength <= 0) return false;
    {
        const std::lock_guard<std::mutex> lock(lock_);
        readIndex_ = 0;
        writeIndex_ = 0;
        stop_ = false;
    }
    // Set before the thread exists so that a GetData right after the start sees the worker
    // running; only the worker clears it, when its loop ends.
    workerRunning_ = true;
    try {
        worker_ = std::thread([this] { ReaderThread(); });
    } catch (const std::system_error&) {
        workerRunning_ = false;
        return false;
    }
    return true;
}

void CReportReader::Stop()
{
    {
        const std::lock_guard<std::mutex> lock(lock_);
        stop_ = true;
    }
    // Wakes a worker waiting for room. A worker inside a device read sees stop_ only after that
    // read returns, which takes at most kReadTimeoutMs.
    roomOrStop_.notify_all();
    if (worker_.joinable()) worker_.join();
}

int CReportReader::heldLocked(const std::unique_lock<std::mutex>& lock) const
{
    assert(lock.owns_lock() && lock.mutex() == &lock_);
    (void)lock;
    // Adding kRingSize keeps the difference non-negative: with readIndex_ 230 and writeIndex_ 10,
    // (10 - 230 + 240) % 240 gives 20 bytes held.
    return (writeIndex_ - readIndex_ + kRingSize) % kRingSize;
}

int CReportReader::held() const
{
    const std::unique_lock<std::mutex> lock(lock_);
    return heldLocked(lock);
}

int CReportReader::readSizeLocked(const std::unique_lock<std::mutex>& lock) const
{
    const int room = std::min(kMaxHeld - heldLocked(lock), readLimit_);
    // Rounds the room down to whole reports. With 200 bytes held and 2-byte reports, min(239 -
    // 200, 64) is 39, and 39 / 2 * 2 is 38. Room for less than one report gives 0, and the worker
    // then waits.
    return room / layout_.reportLength * layout_.reportLength;
}

int CReportReader::readPass(std::uint8_t* pass, int readSize)
{
    int taken = 0;
    while (taken + layout_.reportLength <= readSize) {
        std::uint8_t raw[kMaxReadBytes + 1];
        // Only the first read of a pass waits. Later reads use a zero time-out, so they take only
        // reports already queued, and a stop is never held up longer than one wait.
        const int length = device_->read(raw, sizeof raw, taken == 0 ? kReadTimeoutMs : 0);
        if (length == kHidReadFailed) return -1;
        if (length == kHidReadTimedOut) break;
        // Each report fills reportLength bytes of pass, since taken advances by exactly that much
        // after each read.
        placeReport(layout_, raw, length, pass + taken);
        taken += layout_.reportLength;
    }
    return taken;
}

void CReportReader::ReaderThread()
{
    for (;;) {
        int readSize = 0;
        {
            std::unique_lock<std::mutex> lock(lock_);
            // The predicate is checked again under the lock after every wake. A spurious wake, or
            // a GetData that freed less than one report, therefore starts no read.
            roomOrStop_.wait(lock, [&] { return stop_ || readSizeLocked(lock) > 0; });
            if (stop_) break;
            readSize = readSizeLocked(lock);
        }
        std::uint8_t pass[kMaxReadBytes];
        const int taken = readPass(pass, readSize);
        // The loop ends without stop_ being set, so workerRunning_ turns false and GetData returns
        // false from then on.
        if (taken < 0) break; // the device is gone
        std::unique_lock<std::mutex> lock(lock_);
        // readSize was bounded by the room while the lock was held. Since then, only GetData has
        // moved readIndex_, and it can only free more room, so this copy never overtakes
        // readIndex_.
        for (int i = 0; i < taken; ++i) {
            ring_[std::size_t(writeIndex_)] = pass[i];
            writeIndex_ = (writeIndex_ + 1) % kRingSize;
        }
        assert(heldLocked(lock) <= kMaxHeld);
    }
    workerRunning_ = false;
}

bool CReportReader::GetData(char* buffer, int length, int* count)
{
    if (count != nullptr) *count = 0;
    // A call that overlaps another returns true with count 0 instead of waiting for it.
    if (getDataBusy_.exchange(true)) return true;
    const bool running = worker_.joinable() && workerRunning_;
    if (running && buffer != nullptr && count != nullptr && length > 0) {
        std::unique_lock<std::mutex> lock(lock_);
        const int taken = std::min(heldLocked(lock), length);
        for (int i = 0; i < taken; ++i) {
            buffer[i] = char(ring_[std::size_t(readIndex_)]);
            readIndex_ = (readIndex_ + 1) % kRingSize;
        }
        *count = taken;
        lock.unlock();
        // Notifies only when bytes were taken, since only then can the worker have gained room.
        // The lock is released first so the woken worker does not block on it.
        if (taken > 0) roomOrStop_.notify_all();
    }
    getDataBusy_ = false;
    return running;
}
