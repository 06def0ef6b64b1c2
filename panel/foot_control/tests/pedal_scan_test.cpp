// Loading the USB foot-control library: the probe's statuses against the stand-in libraries.
#include "panel/foot_control/pedal_scan.h"
#include "panel/foot_control/usb_device.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace platform::hid;

namespace {

TEST(PedalScan, TheProbeAnswersTheStatusOfLibraryAndDevice)
{
    // A fresh temporary folder holds no library, so loading from it answers
    // PEDAL_STATUS_NO_DRIVER.
    QTemporaryDir emptyFolder;
    const struct {
        const char* name;
        QString folder;
        PedalStatus expected;
    } cases[] = {
        {"no library", emptyFolder.path(), PEDAL_STATUS_NO_DRIVER},
        {"an export missing", QStringLiteral(VYK_PEDAL_SCAN_PARTIAL_DIR), PEDAL_STATUS_EXPORT_MISSING},
        {"no device", QStringLiteral(VYK_PEDAL_SCAN_ABSENT_DIR), PEDAL_STATUS_UNPLUGGED},
        {"a device", QStringLiteral(VYK_PEDAL_SCAN_PRESENT_DIR), PEDAL_STATUS_OK},
    };
    // Each case is checked twice: the free probe must give the expected status, and the client's
    // ProbeFootControl must set that same status and return true only for PEDAL_STATUS_OK.
    for (const auto& c : cases) {
        const QString path = pedalScanPath(c.folder);
        EXPECT_EQ(probeFootControl(path), c.expected) << c.name;
        // Starting from PEDAL_STATUS_NOT_TRIED, which no case expects, shows that ProbeFootControl
        // really wrote the status.
        PedalStatus status = PEDAL_STATUS_NOT_TRIED;
        EXPECT_EQ(CUSBDevice(path).ProbeFootControl(&status), c.expected == PEDAL_STATUS_OK) << c.name;
        EXPECT_EQ(status, c.expected) << c.name;
    }
}

TEST(PedalScan, OnlyTheResultsByteIsRead)
{
#if defined(__x86_64__)
    PedalScanFunctions functions;
    // The library in this folder must load before its functions are called; ASSERT ends the test
    // otherwise.
    ASSERT_EQ(loadPedalScan(pedalScanPath(QStringLiteral(VYK_PEDAL_SCAN_STRAY_DIR)), &functions),
              PEDAL_STATUS_OK);
    void* watch = nullptr;
    ASSERT_TRUE(
        functions.startWatch(kFootControlProductId, kFootControlUsagePage, kFootControlUsage, &watch));
    char buffer[49];
    // Starting at -1 shows that getData wrote the length; a false read must leave it at 0.
    int length = -1;
    EXPECT_FALSE(functions.getData(&watch, buffer, 49, &length)) << "the gone device read as there";
    EXPECT_EQ(length, 0);
    functions.stopWatch(&watch);
#else
    GTEST_SKIP() << "the stand-in with stray bits is written for x86-64";
#endif
}

TEST(PedalScan, TheLibraryIsLookedForInTheProgramsFolder)
{
    EXPECT_EQ(programFolder(), QCoreApplication::applicationDirPath());
    // pedalScanPath joins the folder and the library name, so "/opt/suite" gives
    // "/opt/suite/PedalScan.so".
    EXPECT_EQ(pedalScanPath(QStringLiteral("/opt/suite")), QStringLiteral("/opt/suite/PedalScan.so"));
}

} // namespace
