// The scripted HID devices: see fake_hid_backend.h.
#include "testing/fake_hid_backend.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>

namespace platform::hid {

namespace {

// Each open of a device gets its own Handle, so every open reads every report fed after it opened,
// independently of other opens. `gone` is set once the device is unplugged or replaced and is
// never cleared, even if a device is plugged in again at the same path.
struct Handle {
    std::deque<std::vector<std::uint8_t>> reports;
    bool gone = false;
};

// Entries are keyed by path and outlive an unplug, so the counters and any still-open handles
// survive until reset() erases an entry that has no handles left. `readsBlocked` counts the reads
// currently parked in wait_for.
struct DeviceState {
    FakeHidBackend::Device device;
    bool plugged = true;
    std::vector<std::shared_ptr<Handle>> handles;
    int opens = 0;
    int reads = 0;
    int readsBlocked = 0; // reads with a time-out, waiting
    int longestReadTimeoutMs = 0;
};

} // namespace

// Shared through shared_ptr by share() copies and by every FakeHidDevice, so a device handle that
// outlives its backend still finds the lock. One mutex guards all the devices. One condition
// variable wakes both blocked reads and waitForBlockedRead.
struct FakeHidBackend::State {
    mutable std::mutex lock;
    mutable std::condition_variable changed;
    std::map<std::string, DeviceState> devices;

    // The caller holds `lock`. Marking every handle gone and notifying wakes reads that are
    // waiting, so they fail at once instead of waiting out their time-out.
    void unplugLocked(DeviceState& state)
    {
        state.plugged = false;
        for (const auto& handle : state.handles)
            handle->gone = true;
        changed.notify_all();
    }
};

namespace {

class FakeHidDevice final : public HidDevice {
public:
    FakeHidDevice(std::shared_ptr<FakeHidBackend::State> state, std::string path,
                  std::shared_ptr<Handle> handle)
        : state_(std::move(state)), path_(std::move(path)), handle_(std::move(handle))
    {
    }
    // Removing the handle lowers openHandles(). The notify lets waitForBlockedRead re-check its
    // predicate, which looks at the handle list.
    ~FakeHidDevice() override
    {
        const std::lock_guard<std::mutex> lock(state_->lock);
        const auto found = state_->devices.find(path_);
        if (found == state_->devices.end()) return;
        auto& handles = found->second.handles;
        handles.erase(std::remove(handles.begin(), handles.end(), handle_), handles.end());
        state_->changed.notify_all();
    }
    FakeHidDevice(const FakeHidDevice&) = delete;
    FakeHidDevice& operator=(const FakeHidDevice&) = delete;

    // A time-out of 0 or less never waits: it returns a queued report or kHidReadTimedOut. `gone`
    // is tested before the queue, so after an unplug even queued reports are not returned. A
    // report longer than `size` is cut and its tail dropped: a 64-byte report read into a 32-byte
    // buffer returns 32 and the other 32 bytes are lost.
    int read(std::uint8_t* buffer, std::size_t size, int timeoutMs) override
    {
        std::unique_lock<std::mutex> lock(state_->lock);
        const auto found = state_->devices.find(path_);
        if (found == state_->devices.end()) return kHidReadFailed;
        DeviceState& device = found->second;
        device.longestReadTimeoutMs = std::max(device.longestReadTimeoutMs, timeoutMs);
        const auto ready = [this] { return handle_->gone || !handle_->reports.empty(); };
        // readsBlocked is raised and announced before the wait, so waitForBlockedRead can see the
        // reader parked. wait_for releases the lock while it waits, letting feed() and unplug()
        // get in.
        if (timeoutMs > 0 && !ready()) {
            ++device.readsBlocked;
            state_->changed.notify_all();
            state_->changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready);
            --device.readsBlocked;
        }
        // Counts every read that returns, whether it succeeds, times out or fails.
        ++device.reads;
        if (handle_->gone) return kHidReadFailed;
        if (handle_->reports.empty()) return kHidReadTimedOut;
        const std::vector<std::uint8_t> report = std::move(handle_->reports.front());
        handle_->reports.pop_front();
        const std::size_t length = std::min(size, report.size());
        if (length > 0) std::memcpy(buffer, report.data(), length);
        return int(length);
    }

private:
    std::shared_ptr<FakeHidBackend::State> state_;
    std::string path_;
    std::shared_ptr<Handle> handle_;
};

} // namespace

FakeHidBackend::FakeHidBackend() : state_(std::make_shared<State>()) {}

FakeHidBackend::FakeHidBackend(std::shared_ptr<State> state) : state_(std::move(state)) {}

std::unique_ptr<HidBackend> FakeHidBackend::share() const
{
    return std::unique_ptr<HidBackend>(new FakeHidBackend(state_));
}

// operator[] creates the entry for a new path. For an existing path, unplugLocked marks its old
// handles gone. The counters in DeviceState carry over to the replugged device.
void FakeHidBackend::plug(Device device)
{
    const std::lock_guard<std::mutex> lock(state_->lock);
    DeviceState& state = state_->devices[device.path];
    state_->unplugLocked(state); // handles still open fail their reads
    state.device = std::move(device);
    state.plugged = true;
}

void FakeHidBackend::unplug(const std::string& path)
{
    const std::lock_guard<std::mutex> lock(state_->lock);
    const auto found = state_->devices.find(path);
    if (found != state_->devices.end()) state_->unplugLocked(found->second);
}

// Entries that still have open handles are kept, unplugged, with their counters; only entries
// without handles are erased.
void FakeHidBackend::reset()
{
    const std::lock_guard<std::mutex> lock(state_->lock);
    for (auto& [path, state] : state_->devices)
        state_->unplugLocked(state);
    std::erase_if(state_->devices, [](const auto& entry) { return entry.second.handles.empty(); });
}

// Each handle open now gets its own copy; handles opened later never see this report. An unknown
// path is ignored.
void FakeHidBackend::feed(const std::string& path, std::vector<std::uint8_t> report)
{
    const std::lock_guard<std::mutex> lock(state_->lock);
    const auto found = state_->devices.find(path);
    if (found == state_->devices.end()) return;
    for (const auto& handle : found->second.handles)
        handle->reports.push_back(report);
    state_->changed.notify_all();
}

int FakeHidBackend::openHandles(const std::string& path) const
{
    const std::lock_guard<std::mutex> lock(state_->lock);
    const auto found = state_->devices.find(path);
    return found == state_->devices.end() ? 0 : int(found->second.handles.size());
}

int FakeHidBackend::openHandles() const
{
    const std::lock_guard<std::mutex> lock(state_->lock);
    int count = 0;
    for (const auto& [path, state] : state_->devices)
        count += int(state.handles.size());
    return count;
}

int FakeHidBackend::opensMade(const std::string& path) const
{
    const std::lock_guard<std::mutex> lock(state_->lock);
    const auto found = state_->devices.find(path);
    return found == state_->devices.end() ? 0 : found->second.opens;
}

int FakeHidBackend::readsMade(const std::string& path) const
{
    const std::lock_guard<std::mutex> lock(state_->lock);
    const auto found = state_->devices.find(path);
    return found == state_->devices.end() ? 0 : found->second.reads;
}

int FakeHidBackend::longestReadTimeoutMs(const std::string& path) const
{
    const std::lock_guard<std::mutex> lock(state_->lock);
    const auto found = state_->devices.find(path);
    return found == state_->devices.end() ? 0 : found->second.longestReadTimeoutMs;
}

// Returns true only while at least one read is parked and every handle's queue is empty, so a test
// can tell the reader has used up all it was fed. An unknown path waits out the whole time-out and
// returns false.
bool FakeHidBackend::waitForBlockedRead(const std::string& path, std::chrono::milliseconds timeout) const
{
    std::unique_lock<std::mutex> lock(state_->lock);
    return state_->changed.wait_for(lock, timeout, [&] {
        const auto found = state_->devices.find(path);
        if (found == state_->devices.end() || found->second.readsBlocked == 0) return false;
        const auto& handles = found->second.handles;
        return std::all_of(handles.begin(), handles.end(),
                           [](const auto& handle) { return handle->reports.empty(); });
    });
}

int FakeHidBackend::queuedReports(const std::string& path) const
{
    const std::lock_guard<std::mutex> lock(state_->lock);
    const auto found = state_->devices.find(path);
    if (found == state_->devices.end()) return 0;
    int count = 0;
    for (const auto& handle : found->second.handles)
        count += int(handle->reports.size());
    return count;
}

// A vendorId or productId of 0 matches any. Unplugged devices are skipped. The result is in path
// order because it comes from std::map.
std::vector<HidDeviceInfo> FakeHidBackend::enumerate(std::uint16_t vendorId, std::uint16_t productId)
{
    const std::lock_guard<std::mutex> lock(state_->lock);
    std::vector<HidDeviceInfo> devices;
    for (const auto& [path, state] : state_->devices) {
        const Device& device = state.device;
        if (!state.plugged || (vendorId != 0 && device.vendorId != vendorId) ||
            (productId != 0 && device.productId != productId))
            continue;
        devices.push_back({device.path, device.vendorId, device.productId, device.reportDescriptor});
    }
    return devices;
}

// Returns nullptr for an unknown or unplugged path. The new handle starts with an empty queue, so
// reports fed before the open are not seen.
std::unique_ptr<HidDevice> FakeHidBackend::open(const std::string& path)
{
    const std::lock_guard<std::mutex> lock(state_->lock);
    const auto found = state_->devices.find(path);
    if (found == state_->devices.end() || !found->second.plugged) return nullptr;
    auto handle = std::make_shared<Handle>();
    found->second.handles.push_back(handle);
    ++found->second.opens;
    return std::make_unique<FakeHidDevice>(state_, path, std::move(handle));
}

} // namespace platform::hid
