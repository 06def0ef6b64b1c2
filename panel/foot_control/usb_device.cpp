// The USB foot-control client: see usb_device.h.
#include "panel/foot_control/usb_device.h"

#include "panel/foot_control/pedal_report_reader.h"
#include "platform/kernel/event.h"
#include "platform/kernel/wait.h"

#include <QMetaObject>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

using namespace platform::hid;

namespace {

// Raised before each polling thread is created and lowered as the thread's very last step, after
// it has dropped its state.
std::atomic<int> g_liveThreads{0};

} // namespace

// Shared by the client and its thread: it lives until both are done with it.
struct CUSBDevice::ThreadState {
    PedalScanLoader loader;
    platform::Event stop{true, false};
    platform::Event ended{true, false};
    // The receiver and its callback; cleared under the lock when the client stops waiting for the thread.
    std::mutex receiverLock;
    QObject* receiver = nullptr;
    CodeChanged codeChanged;

    // The check and the queuing happen under the lock, so once forgetReceiver returns no later
    // post can reach the receiver; the callback itself runs on the receiver's thread.
    void post(unsigned code)
    {
        const std::lock_guard<std::mutex> lock(receiverLock);
        if (receiver == nullptr) return;
        QMetaObject::invokeMethod(
            receiver, [codeChanged = codeChanged, code] { codeChanged(code); }, Qt::QueuedConnection);
    }
    void forgetReceiver()
    {
        const std::lock_guard<std::mutex> lock(receiverLock);
        receiver = nullptr;
    }
};

namespace {

// One cycle with the device: open it when none is open, read, and post a change.
template <class Post>
void pollFootControl(const PedalScanFunctions& functions, PedalReportReader& reader, void*& watch,
                     const Post& post)
{
    // While no device is open, each cycle tries to open one; if startWatch leaves the handle null,
    // the cycle ends there and the next one tries again.
    if (watch == nullptr) {
        functions.startWatch(kFootControlProductId, kFootControlUsagePage, kFootControlUsage, &watch);
        if (watch == nullptr) return;
    }
    const int size = reader.readSize();
    int length = 0;
    // A failed read closes the device and nulls the handle so the next cycle reopens it, and the
    // reader drops its partial report.
    if (!functions.getData(&watch, reader.readBuffer(), size, &length)) {
        functions.stopWatch(&watch);
        watch = nullptr;
        reader.dropPartialReport();
        return;
    }
    if (length <= 0) return;
    // The length is capped at the buffer size; take gives a code only for a change, which is then
    // posted.
    if (const std::optional<unsigned> code = reader.take(std::min(length, size))) post(*code);
}

} // namespace

void CUSBDevice::runFootControlThread(const std::shared_ptr<ThreadState>& state)
{
    PedalScanFunctions functions;
    if (state->loader(&functions) == PEDAL_STATUS_OK) {
        PedalReportReader reader;
        void* watch = nullptr;
        // A timeout means no stop yet, so poll once; a set stop ends the loop at most one interval
        // later, unless a library call is held up.
        while (platform::waitForSingle(state->stop, CUSBDevice::kPollIntervalMs) == WAIT_TIMEOUT)
            pollFootControl(functions, reader, watch, [&state](unsigned code) { state->post(code); });
        if (watch != nullptr) functions.stopWatch(&watch);
    }
    // Set only after the last library call, so a join that follows never waits on the library.
    state->ended.set();
}

CUSBDevice::CUSBDevice(QString libraryPath, PedalScanLoader loader)
    : libraryPath_(libraryPath.isEmpty() ? pedalScanPath(programFolder()) : std::move(libraryPath)),
      loader_(std::move(loader))
{
    // The default loader keeps its own copy of the path.
    if (!loader_) {
        loader_ = [path = libraryPath_](PedalScanFunctions* functions) {
            return loadPedalScan(path, functions);
        };
    }
}

CUSBDevice::~CUSBDevice()
{
    StopPolling();
}

bool CUSBDevice::ProbeFootControl(PedalStatus* status) const
{
    *status = probeFootControl(libraryPath_);
    return *status == PEDAL_STATUS_OK;
}

void CUSBDevice::StartPolling(QObject* receiver, CodeChanged codeChanged)
{
    VYK_ASSERT_ON_THREAD(owner_);
    if (state_) return;
    auto state = std::make_shared<ThreadState>();
    state->loader = loader_;
    state->receiver = receiver;
    state->codeChanged = std::move(codeChanged);
    g_liveThreads.fetch_add(1);
    // The thread owns a copy of the state and drops it before lowering the count, so a count of
    // zero means no thread still holds any state.
    thread_ = std::thread([state]() mutable {
        runFootControlThread(state);
        state.reset();
        g_liveThreads.fetch_sub(1);
    });
    state_ = std::move(state);
}

void CUSBDevice::StopPolling()
{
    VYK_ASSERT_ON_THREAD(owner_);
    if (!state_) return;
    state_->stop.set();
    // Joins only a thread that ended within kStopWaitMs; one still inside a library call is
    // detached and keeps its own state.
    if (platform::waitForSingle(state_->ended, kStopWaitMs) == WAIT_OBJECT_0)
        thread_.join();
    else
        thread_.detach(); // held up in a library call: it ends on its own, with its state
    // Forgetting the receiver after the join or detach keeps a detached thread from posting to a
    // receiver that may be gone.
    state_->forgetReceiver();
    state_.reset();
}

int CUSBDevice::liveThreads()
{
    return g_liveThreads.load();
}
