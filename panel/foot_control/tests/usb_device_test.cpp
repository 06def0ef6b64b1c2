// The polling thread of the USB foot-control client against a scripted fake library.
#include "panel/foot_control/usb_device.h"

#include "platform/kernel/event.h"
#include "platform/kernel/wait.h"
#include "testing/test_bounds.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

using namespace platform::hid;

namespace {

// Upper bound for every wait on the polling thread, so a broken thread fails the test instead of
// hanging it.
constexpr DWORD kWaitLimitMs = test_bounds::kGenerousMs;

// One answer of GetData: its result and its bytes.
struct Answer {
    bool ok;
    std::string bytes;
};

// Three bytes with the pedal bits in the middle, e.g. report(4) is {0, 4, 0}; the tests expect
// report(1), report(2), report(4) and report(0) to give codes 1, 3, 2 and 0.
std::string report(unsigned char pedals)
{
    return std::string{char(0), char(pedals), char(0)};
}

// A PedalScan whose device is always there and whose GetData plays a script, then answers "nothing new".
// GetData blocks while `holdGetData` is on, until `releaseGetData` is set.
class FakePedalScan : public std::enable_shared_from_this<FakePedalScan> {
public:
    explicit FakePedalScan(std::deque<Answer> script) : script_(std::move(script)) {}
    // A test keeps its own pointer to this event, so after dropping the fake it can see that the
    // last copy of the function table let go too.
    ~FakePedalScan() { destroyed->set(); }

    // Each function captures a shared_ptr to the fake, so the fake lives as long as any copy of
    // the table, even one held by a detached thread; shared_from_this needs the fake already owned
    // by a shared_ptr.
    PedalScanFunctions table()
    {
        PedalScanFunctions functions;
        const std::shared_ptr<FakePedalScan> self = shared_from_this();
        // Hands out the address of device_ as a non-null handle, so the poller treats the device
        // as open; each open is counted.
        functions.startWatch = [self](int, int, int, void** watch) {
            const std::lock_guard<std::mutex> lock(self->lock_);
            ++self->starts;
            *watch = &self->device_;
            return true;
        };
        functions.stopWatch = [self](void** watch) {
            const std::lock_guard<std::mutex> lock(self->lock_);
            ++self->stops;
            *watch = nullptr;
            return true;
        };
        functions.getData = [self](void**, char* buffer, int size, int* length) {
            return self->getData(buffer, size, length);
        };
        return functions;
    }

    // Entry is signalled before any hold, so a test knows the thread is inside a read; an empty
    // script answers true with length 0, otherwise the next answer is cut to size, e.g. three
    // bytes into a 49-byte buffer give length 3.
    bool getData(char* buffer, int size, int* length)
    {
        getDataEntered.set();
        // The hold happens outside lock_, so startCount and stopCount stay callable while a read
        // is held.
        if (holdGetData) platform::waitForSingle(releaseGetData, INFINITE);
        const std::lock_guard<std::mutex> lock(lock_);
        *length = 0;
        if (script_.empty()) {
            scriptPlayed.set();
            return true;
        }
        const Answer answer = script_.front();
        script_.pop_front();
        *length = std::min(int(answer.bytes.size()), size);
        std::memcpy(buffer, answer.bytes.data(), std::size_t(*length));
        return answer.ok;
    }

    int startCount()
    {
        const std::lock_guard<std::mutex> lock(lock_);
        return starts;
    }
    int stopCount()
    {
        const std::lock_guard<std::mutex> lock(lock_);
        return stops;
    }

    bool holdGetData = false;
    platform::Event getDataEntered{true, false};
    platform::Event releaseGetData{true, false};
    platform::Event scriptPlayed{true, false};
    std::shared_ptr<platform::Event> destroyed = platform::Event::create(true, false);

private:
    std::mutex lock_;
    std::deque<Answer> script_;
    int starts = 0;
    int stops = 0;
    int device_ = 0;
};

// The fake as the polling thread's library; the loader does not keep it alive.
CUSBDevice::PedalScanLoader loaderOf(const std::shared_ptr<FakePedalScan>& fake)
{
    // Only a weak pointer is kept: once the fake is gone the load answers PEDAL_STATUS_NO_DRIVER,
    // and only copies of table() keep the fake alive.
    return [weak = std::weak_ptr<FakePedalScan>(fake)](PedalScanFunctions* functions) {
        const auto fake = weak.lock();
        if (!fake) return PEDAL_STATUS_NO_DRIVER;
        *functions = fake->table();
        return PEDAL_STATUS_OK;
    };
}

class UsbDevicePolling : public ::testing::Test {
protected:
    void waitForCodes(std::size_t count)
    {
        const QDeadlineTimer deadline(kWaitLimitMs);
        // Codes arrive through queued calls, so events are pumped on the test thread until enough
        // have come or the deadline passes.
        while (codes.size() < count && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, int(deadline.remainingTime()));
    }
    void start(CUSBDevice& device)
    {
        device.StartPolling(&receiver, [this](unsigned code) { codes.push_back(code); });
    }

    QObject receiver;
    std::vector<unsigned> codes;
};

TEST_F(UsbDevicePolling, PedalChangesArePostedToTheReceiver)
{
    // Reports 0, 1, 1, 4, 0 must give codes 1, 2, 0: the first 0 and the repeated 1 post nothing.
    auto fake = std::make_shared<FakePedalScan>(std::deque<Answer>{
        {true, report(0)}, {true, report(1)}, {true, report(1)}, {true, report(4)}, {true, report(0)}});
    CUSBDevice device(QStringLiteral("/nowhere/PedalScan.so"), loaderOf(fake));
    start(device);
    waitForCodes(3);
    // Waiting for the script to run out makes sure every answer was read before the stop, so one
    // open and one close are expected.
    ASSERT_EQ(platform::waitForSingle(fake->scriptPlayed, kWaitLimitMs), WAIT_OBJECT_0);
    device.StopPolling();
    QCoreApplication::processEvents();
    EXPECT_EQ(codes, (std::vector<unsigned>{1, 2, 0}));
    EXPECT_EQ(fake->startCount(), 1);
    EXPECT_EQ(fake->stopCount(), 1);
}

TEST_F(UsbDevicePolling, AFailedReadClosesTheDeviceAndOpensItAgain)
{
    // The failed second read closes the device and the next cycle opens it again, so two opens and
    // two closes, one of them at the stop, are expected.
    auto fake = std::make_shared<FakePedalScan>(
        std::deque<Answer>{{true, report(0)}, {false, {}}, {true, report(2)}});
    CUSBDevice device(QStringLiteral("/nowhere/PedalScan.so"), loaderOf(fake));
    start(device);
    waitForCodes(1);
    device.StopPolling();
    EXPECT_EQ(codes, std::vector<unsigned>{3});
    EXPECT_EQ(fake->startCount(), 2);
    EXPECT_EQ(fake->stopCount(), 2);
}

// The thread waits on the stop between reads, so the stop finds it ended within its wait, not held up.
TEST_F(UsbDevicePolling, ANormalStopEndsTheThreadAtOnce)
{
    auto fake = std::make_shared<FakePedalScan>(std::deque<Answer>{});
    CUSBDevice device(QStringLiteral("/nowhere/PedalScan.so"), loaderOf(fake));
    start(device);
    ASSERT_EQ(platform::waitForSingle(fake->getDataEntered, kWaitLimitMs), WAIT_OBJECT_0);
    device.StopPolling();
    EXPECT_FALSE(device.isPolling());
    EXPECT_EQ(CUSBDevice::liveThreads(), 0);
}

TEST_F(UsbDevicePolling, ALibraryThatDoesNotLoadEndsTheThread)
{
    // With no loader given, the default one loads from "/nowhere", which this test expects to
    // fail, so the thread ends without polling.
    CUSBDevice device(QStringLiteral("/nowhere/PedalScan.so"));
    start(device);
    device.StopPolling();
    EXPECT_EQ(CUSBDevice::liveThreads(), 0);
}

TEST_F(UsbDevicePolling, StoppingDuringAHungReadWaitsBoundedAndKeepsTheThreadsState)
{
    auto fake = std::make_shared<FakePedalScan>(std::deque<Answer>{{true, report(2)}, {true, report(1)}});
    fake->holdGetData = true;
    CUSBDevice device(QStringLiteral("/nowhere/PedalScan.so"), loaderOf(fake));
    start(device);
    ASSERT_EQ(platform::waitForSingle(fake->getDataEntered, kWaitLimitMs), WAIT_OBJECT_0);

    QElapsedTimer stopping;
    stopping.start();
    device.StopPolling();
    // The stop waits the full kStopWaitMs before giving up; up to 50 ms less is accepted.
    EXPECT_GE(stopping.elapsed(), CUSBDevice::kStopWaitMs - 50);
    EXPECT_LT(stopping.elapsed(),
              CUSBDevice::kStopWaitMs + test_bounds::kGenerousMs); // the read is held for good
    EXPECT_FALSE(device.isPolling());
    // The detached thread still counts as live while its read is held.
    EXPECT_EQ(CUSBDevice::liveThreads(), 1);

    // The held-up thread goes on with its own state, posts nothing and ends.
    const std::shared_ptr<platform::Event> destroyed = fake->destroyed;
    // Releasing lets the held read return report(2); the receiver is already forgotten, so nothing
    // is posted, and the thread sees the stop, closes the device and ends, dropping its copies of
    // the table.
    fake->releaseGetData.set();
    fake.reset();
    ASSERT_EQ(platform::waitForSingle(*destroyed, kWaitLimitMs), WAIT_OBJECT_0);
    QCoreApplication::processEvents();
    EXPECT_TRUE(codes.empty());
}

} // namespace
