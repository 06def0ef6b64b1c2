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
    for (const auto& c : cases) {
        const QString path = pedalScanPath(c.folder);
        EXPECT_EQ(probeFootControl(path), c.expected) << c.name;
        PedalStatus status = PEDAL_STATUS_NOT_TRIED;
        EXPECT_EQ(CUSBDevice(path).ProbeFootControl(&status), c.expected == PEDAL_STATUS_OK) << c.name;
        EXPECT_EQ(status, c.expected) << c.name;
    }
}

TEST(PedalScan, TheLibraryIsLookedForInTheProgramsFolder)
{
    EXPECT_EQ(programFolder(), QCoreApplication::applicationDirPath());
    EXPECT_EQ(pedalScanPath(QStringLiteral("/opt/suite")), QStringLiteral("/opt/suite/PedalScan.so"));
}

} // namespace
