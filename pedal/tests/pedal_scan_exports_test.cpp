// The library's exports over scripted devices: which device is the foot control, what a search that finds
// none leaves, null pointers, an unplugged device and the way back; and PedalScan.so itself on this machine,
// which has no foot control.
#include "pedal/tests/pedal_test_support.h"
#include "platform/hid/hidapi_backend.h"

#include <dirent.h>
#include <dlfcn.h>

using namespace platform::hid;

namespace {

// Stops any watch a test left open before the base fixture resets the scripted devices, so no
// worker is still reading one of them.
class PedalScanExportsTest : public PedalDevicesTest {
protected:
    void TearDown() override
    {
        if (handle != nullptr) StopWatch(&handle);
        PedalDevicesTest::TearDown();
    }
    void* handle = nullptr;
};

TEST_F(PedalScanExportsTest, TheFootControlIsTheDeviceOfVendorProductAndUsages)
{
    std::vector<std::uint8_t> truncated = samples::kFootControl;
    // The cut descriptor is expected to be refused; the case "a descriptor cut short" opens
    // nothing.
    truncated.resize(truncated.size() - 2); // the output item's byte and the end of the collection
    struct Plugged {
        const char* node;
        std::vector<std::uint8_t> descriptor;
        int product;
        int vendor;
    };
    const struct {
        const char* name;
        std::vector<Plugged> plugged;
        const char* opened; // null: none
    } cases[] = {
        {"the foot control", {{"/dev/hidraw0", samples::kFootControl, 255, 0x05F3}}, "/dev/hidraw0"},
        {"its usages in a second collection",
         {{"/dev/hidraw0", samples::kSeveralCollections, 255, 0x05F3}},
         "/dev/hidraw0"},
        {"another usage page skipped, the search goes on",
         {{"/dev/hidraw0", samples::kOtherUsagePage, 255, 0x05F3},
          {"/dev/hidraw1", samples::kFootControl, 255, 0x05F3}},
         "/dev/hidraw1"},
        {"only another usage page", {{"/dev/hidraw0", samples::kOtherUsagePage, 255, 0x05F3}}, nullptr},
        {"another product", {{"/dev/hidraw0", samples::kFootControl, 254, 0x05F3}}, nullptr},
        {"another vendor", {{"/dev/hidraw0", samples::kFootControl, 255, 0x05F4}}, nullptr},
        {"no input reports", {{"/dev/hidraw0", samples::kNoInputReports, 255, 0x05F3}}, nullptr},
        {"a descriptor cut short", {{"/dev/hidraw0", truncated, 255, 0x05F3}}, nullptr},
        {"an empty descriptor", {{"/dev/hidraw0", {}, 255, 0x05F3}}, nullptr},
        {"nothing plugged in", {}, nullptr},
    };
    // Each case starts from reset devices, so open counts and handles from one case do not carry
    // into the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        devices.reset();
        for (const Plugged& p : c.plugged)
            plug(p.node, p.descriptor, p.product, p.vendor);
        handle = &handle; // anything: a search that finds nothing leaves null
        // StartWatch gives 1 and a handle only when it opened a device. Every case expects at most
        // one open, and when there is one it is of the node named in opened.
        EXPECT_EQ(StartWatch(kPanelProduct, kPanelUsagePage, kPanelUsage, &handle), c.opened ? 1 : 0);
        EXPECT_EQ(handle != nullptr, c.opened != nullptr);
        EXPECT_EQ(devices.openHandles(), c.opened ? 1 : 0);
        // A count of 0 on every other node shows the search skipped them without opening them.
        // This includes the node with another usage page, even though the search goes on past it.
        for (const Plugged& p : c.plugged)
            EXPECT_EQ(devices.opensMade(p.node), c.opened && std::string(c.opened) == p.node ? 1 : 0)
                << p.node;
        // StopWatch gives 1 and clears the handle even when the search found nothing and the
        // handle is already null.
        EXPECT_EQ(StopWatch(&handle), 1);
        EXPECT_EQ(handle, nullptr);
        EXPECT_EQ(devices.openHandles(), 0);
    }
}

// Null pointers in each export are met with a return value and a zeroed count, never a
// dereference.
TEST_F(PedalScanExportsTest, NullPointersChangeNothing)
{
    plug("/dev/hidraw0", samples::kFootControl);
    // A null place for the handle means there is nowhere to put one, so no device is opened at
    // all.
    EXPECT_EQ(StartWatch(kPanelProduct, kPanelUsagePage, kPanelUsage, nullptr), 0);
    EXPECT_EQ(devices.opensMade("/dev/hidraw0"), 0);
    EXPECT_EQ(StopWatch(nullptr), 1);
    EXPECT_EQ(StopWatch(&handle), 1); // no watch
    char buffer[8];
    int count = -1;
    // Without a watch, GetData gives 0 but still sets count to 0.
    EXPECT_EQ(GetData(nullptr, buffer, 8, &count), 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(GetData(&handle, buffer, 8, &count), 0);

    ASSERT_EQ(StartWatch(kPanelProduct, kPanelUsagePage, kPanelUsage, &handle), 1);
    devices.feed("/dev/hidraw0", {0x02});
    ASSERT_TRUE(devices.waitForBlockedRead("/dev/hidraw0", kGenerousWait)); // the report is in the ring
    count = -1;
    // While the watch runs, a null buffer or a null count gives 1 and takes nothing, so the fed
    // report is still there at the third call.
    EXPECT_EQ(GetData(&handle, nullptr, 8, &count), 1);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(GetData(&handle, buffer, 8, nullptr), 1);
    EXPECT_EQ(GetData(&handle, buffer, 8, &count), 1);
    // Two bytes: the report ID 0 the ring puts before a foot control's one-byte report, then the
    // value.
    ASSERT_EQ(count, 2);
    EXPECT_EQ(buffer[1], 0x02);
}

TEST_F(PedalScanExportsTest, AnUnpluggedFootControlEndsTheWatchAndAStartFindsItAgain)
{
    plug("/dev/hidraw0", samples::kFootControl);
    ASSERT_EQ(StartWatch(kPanelProduct, kPanelUsagePage, kPanelUsage, &handle), 1);
    // Unplugging makes the worker's next read fail, which ends the worker.
    devices.unplug("/dev/hidraw0");
    char buffer[8];
    int count = -1;
    // Polled because the worker ends on its own thread, some time after the unplug.
    ASSERT_TRUE(waitUntil([&] { return GetData(&handle, buffer, 8, &count) == 0; }));
    EXPECT_EQ(count, 0);
    // Stopping a watch whose worker has already ended still gives 1 and releases the device.
    EXPECT_EQ(StopWatch(&handle), 1);
    EXPECT_EQ(StartWatch(kPanelProduct, kPanelUsagePage, kPanelUsage, &handle), 0); // still unplugged
    EXPECT_EQ(devices.openHandles(), 0);

    plug("/dev/hidraw0", samples::kFootControl);
    ASSERT_EQ(StartWatch(kPanelProduct, kPanelUsagePage, kPanelUsage, &handle), 1);
    devices.feed("/dev/hidraw0", {0x04});
    // The new watch reads again; a count of 2 is the report ID and the value.
    ASSERT_TRUE(waitUntil([&] { return GetData(&handle, buffer, 8, &count) == 1 && count == 2; }));
    EXPECT_EQ(buffer[1], 0x04);
}

// The read under way waits for a report 250 ms at most, and the stop waits for that read alone.
TEST_F(PedalScanExportsTest, StopWatchEndsAReadInProgressWithin250Ms)
{
    plug("/dev/hidraw0", samples::kFootControl);
    ASSERT_EQ(StartWatch(kPanelProduct, kPanelUsagePage, kPanelUsage, &handle), 1);
    ASSERT_TRUE(devices.waitForBlockedRead("/dev/hidraw0", kGenerousWait));
    const int readsBefore = devices.readsMade("/dev/hidraw0");
    EXPECT_EQ(StopWatch(&handle), 1);
    // At most one read beyond those counted shows that the stop waited only for the read under
    // way.
    EXPECT_LE(devices.readsMade("/dev/hidraw0"), readsBefore + 1);
    EXPECT_LE(devices.longestReadTimeoutMs("/dev/hidraw0"), 250);
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(devices.openHandles(), 0);
}

// The count includes the descriptor opendir itself holds. That descriptor is there on both calls,
// so the comparison at 383 is unaffected.
int openDescriptors()
{
    int count = 0;
    DIR* folder = ::opendir("/proc/self/fd");
    while (::readdir(folder) != nullptr)
        ++count;
    ::closedir(folder);
    return count;
}

TEST(PedalScanLibrary, WithoutAFootControlTheLibraryFindsNoneAndLeavesNothingOpen)
{
    // Skipped when a real device of the foot control's vendor is present, because the test expects
    // the search to find none.
    if (!HidapiBackend().enumerate(kFootControlVendorId, 0).empty())
        GTEST_SKIP() << "a foot control is plugged in";
    // RTLD_LOCAL keeps the library's symbols out of the global scope. dlsym on its handle then
    // finds the library's own exports, not those of the test build linked into this test.
    void* library = ::dlopen(VYK_PEDAL_SCAN_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << ::dlerror();
    const auto startWatch = reinterpret_cast<PedalScanStartWatch>(::dlsym(library, "StartWatch"));
    const auto stopWatch = reinterpret_cast<PedalScanStopWatch>(::dlsym(library, "StopWatch"));
    const auto getData = reinterpret_cast<PedalScanGetData>(::dlsym(library, "GetData"));
    ASSERT_TRUE(startWatch && stopWatch && getData);
    EXPECT_EQ(::dlsym(library, "makePedalScanBackend"), nullptr); // the three exports only
    void* watch = nullptr;
    startWatch(kPanelProduct, kPanelUsagePage, kPanelUsage,
               &watch); // hidapi's first use may keep what it opens
    // Counted after that first search, so that whatever hidapi keeps open from then on is already
    // in before.
    const int before = openDescriptors();
    // Set to non-null so the check at 382 shows that StartWatch cleared it.
    watch = &watch;
    EXPECT_EQ(startWatch(kPanelProduct, kPanelUsagePage, kPanelUsage, &watch), 0);
    EXPECT_EQ(watch, nullptr);
    // An equal count shows the failed search closed every descriptor it opened.
    EXPECT_EQ(openDescriptors(), before);
    EXPECT_EQ(stopWatch(&watch), 1);
    ::dlclose(library);
}

} // namespace
