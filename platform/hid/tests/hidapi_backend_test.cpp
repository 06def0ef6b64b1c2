// The hidapi backend's own parts: where a hidraw node's report descriptor is in sysfs, reading it within the
// kernel's size, and the machine's devices as hidapi lists them (no foot control here).
#include "platform/hid/hidapi_backend.h"

#include "platform/hid/hid_report_descriptor.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace platform::hid;

namespace {

TEST(HidapiBackend, TheDescriptorOfAHidrawNodeIsInSysfs)
{
    const struct {
        const char* node;
        const char* descriptor;
    } cases[] = {
        {"/dev/hidraw0", "/sys/class/hidraw/hidraw0/device/report_descriptor"},
        {"/dev/hidraw12", "/sys/class/hidraw/hidraw12/device/report_descriptor"},
        {"/dev/hidraw", ""},
        {"/dev/hidraw1/../../etc/passwd", ""},
        {"/dev/hidraw-1", ""},
        {"1-1:1.0", ""}, // a libusb-style path
    };
    for (const auto& c : cases)
        EXPECT_EQ(hidrawReportDescriptorPath(c.node, kHidrawSysfsRoot), c.descriptor) << c.node;
}

TEST(HidapiBackend, ADescriptorFileIsReadUpToTheKernelsLimit)
{
    QTemporaryDir folder;
    const auto write = [&folder](const char* name, qsizetype size) {
        QFile file(folder.filePath(QString::fromLatin1(name)));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(size, '\x05'));
        return file.fileName().toStdString();
    };
    EXPECT_EQ(readReportDescriptorFile(write("small", 13)).size(), 13u);
    EXPECT_EQ(readReportDescriptorFile(write("largest", kHidMaxDescriptorSize)).size(),
              kHidMaxDescriptorSize);
    EXPECT_TRUE(readReportDescriptorFile(write("too large", kHidMaxDescriptorSize + 1)).empty());
    EXPECT_TRUE(readReportDescriptorFile(folder.filePath(QStringLiteral("missing")).toStdString()).empty());
    EXPECT_TRUE(readReportDescriptorFile(folder.path().toStdString()).empty());
    const std::string fifo = folder.filePath(QStringLiteral("fifo")).toStdString();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_TRUE(readReportDescriptorFile(fifo).empty()); // and does not wait for a writer
}

TEST(HidapiBackend, WithoutAFootControlNothingIsListedAndNothingOpens)
{
    HidapiBackend backend;
    if (!backend.enumerate(0x05F3, 0).empty()) GTEST_SKIP() << "a foot control is plugged in";
    EXPECT_EQ(backend.open("/dev/hidraw-none"), nullptr);
    // Whatever else the machine has is listed with the descriptor sysfs gives.
    for (const HidDeviceInfo& device : backend.enumerate(0, 0))
        EXPECT_LE(device.reportDescriptor.size(), kHidMaxDescriptorSize) << device.path;
}

} // namespace
