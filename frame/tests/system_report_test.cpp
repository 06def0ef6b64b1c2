// The system information report: the frame's lines from a fixed probe, the blocks of the contributors, the
// dialog's rows and the copied text, and the real probe of this computer.
#include "frame/resources/frame_strings.h"
#include "frame/sysinfo/system_info_dlg.h"
#include "frame/sysinfo/system_report.h"
#include "interfaces/vyk_services.h"
#include "platform/com/com_object.h"
#include "platform/com/variant.h"
#include "testing/recording_ui_services.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <sys/sysinfo.h>

namespace {

// Every value is fixed so that CollectFrameLines can be compared line for line. The public fields
// let a test change the version, memory, drives, ports, writable ports and colour depth.
class FixedProbe final : public SystemProbe {
public:
    QString DateTimeText() const override { return QStringLiteral("Monday, 14 December 2026 10:20:30"); }
    QString ModuleVersion() const override { return version; }
    QString OperatingSystem() const override
    {
        return QStringLiteral("Debian GNU/Linux 12, Linux 6.1 x86_64");
    }
    QString Processor() const override { return QStringLiteral("Test CPU @ 2.0GHz"); }
    std::uint64_t TotalMemoryBytes() const override { return memory; }
    QStringList LocalDrives() const override { return drives; }
    QStringList SerialPorts() const override { return ports; }
    // A port counts as available only when it is listed in writable.
    bool IsPortWritable(const QString& port) const override { return writable.contains(port); }
    QSize ScreenSize() const override { return {1920, 1080}; }
    int BitsPerPixel() const override { return bits; }
    QString QtVersion() const override { return QStringLiteral("6.4.2"); }
    QString CLibraryVersion() const override { return QStringLiteral("glibc 2.36"); }
    QString AlsaVersion() const override { return QStringLiteral("1.2.8"); }
    QString DesktopSession() const override { return QStringLiteral("GNOME, xcb"); }
    QString ShortDatePicture() const override { return QStringLiteral("dd/MM/yyyy"); }

    QString version = QStringLiteral("2.0.17.3");
    // 8 << 30 bytes is 8589934592, reported as 8192 MB.
    std::uint64_t memory = 8ull << 30;
    QStringList drives{QStringLiteral("/"), QStringLiteral("/home")};
    QStringList ports;
    QStringList writable;
    // At 24 bits the screen reports 2^24 = 16777216 colours.
    int bits = 24;
};

// A contributor with IVYKSystemInfo: its lines, or a failure.
class FakeContributor final
    : public platform::ComObject<FakeContributor, platform::DispatchImpl<FakeContributor, IVYKSystemInfo>> {
public:
    static const platform::DispatchTable& dispatchTable()
    {
        return VYKSystemInfoDispatchTable<FakeContributor>();
    }
    // On failure the stored HRESULT is returned and pVal is left untouched; otherwise pVal gets a
    // BSTR SafeArray with one element per line, in order.
    HRESULT get_SystemInfo(Variant* pVal) override
    {
        if (FAILED(failure)) return failure;
        platform::SafeArray array(VT_BSTR, ULONG(lines.size()));
        for (qsizetype i = 0; i < lines.size(); ++i)
            array.putElement(LONG(i), Variant(lines[i]));
        *pVal = Variant(array);
        return S_OK;
    }
    QStringList lines;
    HRESULT failure = S_OK;
};

// A component without IVYKSystemInfo.
class PlainComponent final
    : public platform::ComObject<PlainComponent, platform::DispatchImpl<PlainComponent, IDispatch>> {
public:
    static const platform::DispatchTable& dispatchTable()
    {
        // The table is empty, and the object implements only IDispatch, so a query for
        // IVYKSystemInfo on it fails.
        static const platform::DispatchTable table{};
        return table;
    }
};

// Builds a contributor that answers with lines, or with failure when that is a failed HRESULT.
ComPtr<FakeContributor> contributor(QStringList lines, HRESULT failure = S_OK)
{
    ComPtr<FakeContributor> made;
    EXPECT_EQ(FakeContributor::create(made), S_OK);
    made->lines = std::move(lines);
    made->failure = failure;
    return made;
}

QStringList reportLines(const Variant& report)
{
    QStringList lines;
    // The report must be a SafeArray of BSTR; with no array the check above still records the
    // mismatch, and an empty list comes back.
    EXPECT_EQ(report.vt(), VT_ARRAY | VT_BSTR);
    if (!report.parray()) return lines;
    for (ULONG i = 0; i < report.parray()->count(); ++i) {
        Variant line;
        report.parray()->getElement(LONG(i), &line);
        lines << line.bstrVal();
    }
    return lines;
}

TEST(SystemReport, TheFramesLinesComeInTheirOrderWithTheProbesValues)
{
    FixedProbe probe;
    probe.ports = {QStringLiteral("/dev/ttyUSB0"), QStringLiteral("/dev/ttyS0")};
    probe.writable = {QStringLiteral("/dev/ttyUSB0")};
    const QStringList expected{
        QStringLiteral("VYK Velm\t"),
        QStringLiteral("Date\tMonday, 14 December 2026 10:20:30"),
        QStringLiteral("\t "),
        QStringLiteral("Release Version\tVYK Velm 2.0 - Build 17"),
        QStringLiteral("Version\t2.0.17.3"),
        QStringLiteral("OS\tDebian GNU/Linux 12, Linux 6.1 x86_64"),
        QStringLiteral("CPU\tTest CPU @ 2.0GHz"),
        QStringLiteral("Memory\t8192 MB"),
        QStringLiteral("Installed Drives\t/, /home"),
        QStringLiteral("Installed COM ports\t/dev/ttyS0, /dev/ttyUSB0"),
        QStringLiteral("Available COM ports\t/dev/ttyUSB0"),
        QStringLiteral("Screen Resolution\t1920 * 1080"),
        QStringLiteral("Screen Colors\t16777216"),
        QStringLiteral("Qt Version\t6.4.2"),
        QStringLiteral("C Library Version\tglibc 2.36"),
        QStringLiteral("ALSA Version\t1.2.8"),
        QStringLiteral("Desktop Session\tGNOME, xcb"),
        QStringLiteral("Regional Settings Short Date Style\tdd/MM/yyyy"),
    };
    EXPECT_EQ(CollectFrameLines(probe), expected);
}

TEST(SystemReport, VersionsMemoryAndColoursAreCountedInSixtyFourBits)
{
    // The first two parts give major.minor and the third gives the build; an empty version gives
    // zeros.
    EXPECT_EQ(ReleaseVersionText(QStringLiteral("2.0.17.3")), QStringLiteral("2.0 - Build 17"));
    EXPECT_EQ(ReleaseVersionText(QString()), QStringLiteral("0.0 - Build 0"));
    struct Memory {
        std::uint64_t bytes;
        std::uint64_t megabytes;
    };
    // 256 MiB less 655360 bytes still reports 256, but one byte less reports 255. So a total up to
    // 640 KiB short of a megabyte boundary reaches it, and 4 GiB less the same amount gives 4096.
    for (const Memory& m : {Memory{(256ull << 20) - 655360, 256}, Memory{(256ull << 20) - 655361, 255},
                            Memory{8ull << 30, 8192}, Memory{(4ull << 30) - 655360, 4096}})
        EXPECT_EQ(ReportedMemoryMegabytes(m.bytes), m.megabytes) << m.bytes;
    struct Colours {
        int bits;
        std::uint64_t colours;
    };
    // 32 bits gives 2^32 = 4294967296, which needs 64 bits. A 1-bit display is reported as 16
    // colours, not 2.
    for (const Colours& c :
         {Colours{1, 16}, Colours{8, 256}, Colours{24, 16777216}, Colours{32, 4294967296ull}})
        EXPECT_EQ(ReportedScreenColours(c.bits), c.colours) << c.bits;
}

TEST(SystemReport, PortsSortCaseBlindByTheirFullNamesAndEmptyListsLoseTheirTab)
{
    // Names compare as whole strings ignoring case, so ttyACM0 precedes ttyS1 and ttyS10 follows
    // ttyS1 rather than being ordered by number.
    EXPECT_EQ(SortedPorts({QStringLiteral("/dev/ttyS10"), QStringLiteral("/dev/TTYS1"),
                           QStringLiteral("/dev/ttyS1"), QStringLiteral("/dev/ttyACM0")}),
              (QStringList{QStringLiteral("/dev/ttyACM0"), QStringLiteral("/dev/ttyS1"),
                           QStringLiteral("/dev/TTYS1"),
                           QStringLiteral("/dev/ttyS10")})); // an equal name goes before the one it meets
    // An empty list yields the label alone, with no tab.
    EXPECT_EQ(ListLine(QStringLiteral("Installed COM ports"), {}), QStringLiteral("Installed COM ports"));
    EXPECT_EQ(
        ListLine(QStringLiteral("Installed Drives"), {QStringLiteral("/"), QStringLiteral("/media/usb")}),
        QStringLiteral("Installed Drives\t/, /media/usb"));
    FixedProbe probe;
    const QStringList lines = CollectFrameLines(probe);
    // FixedProbe has no ports by default, so both port lines appear bare instead of being dropped.
    EXPECT_TRUE(lines.contains(QStringLiteral("Installed COM ports")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Available COM ports")));
}

TEST(SystemReport, ContributorsAddTheirBlocksOnlyWhenTheyAnswer)
{
    FixedProbe probe;
    const QStringList frameLines = CollectFrameLines(probe);
    const auto quorrel = contributor({QStringLiteral("VYK Quorrel\t"), QStringLiteral("Version\t3.1")});
    const auto player = contributor({QStringLiteral("VYK Ostrel\t")});
    const auto failing = contributor({QStringLiteral("never")}, E_FAIL);
    ComPtr<PlainComponent> plain;
    ASSERT_EQ(PlainComponent::create(plain), S_OK);
    const QString lastError = QStringLiteral("Unable to connect to VYK Quorrel. (0xe001a01b)");
    struct Case {
        const char* name;
        // Taken from the cases: the first slot is the client, the second the client's last-error
        // text, and the other two further contributors.
        SystemInfoContributors contributors;
        QStringList added;
    };
    // Each answering contributor adds a lone tab line and then its own lines. The last-error line
    // follows the client's place whenever a client is given, even one without IVYKSystemInfo, and
    // has no separator before it.
    const Case cases[] = {
        {"nothing", {}, {}},
        {"no client: no last error line", {nullptr, lastError, nullptr, nullptr}, {}},
        {"every block",
         {quorrel.get(), lastError, player.get(), nullptr},
         {QStringLiteral("\t"), QStringLiteral("VYK Quorrel\t"), QStringLiteral("Version\t3.1"),
          QStringLiteral("VYK Quorrel last error\t") + lastError, QStringLiteral("\t"),
          QStringLiteral("VYK Ostrel\t")}},
        {"client without the interface: the last error follows the frame's lines",
         {plain.get(), lastError, nullptr, player.get()},
         {QStringLiteral("VYK Quorrel last error\t") + lastError, QStringLiteral("\t"),
          QStringLiteral("VYK Ostrel\t")}},
        {"failing contributors add nothing", {failing.get(), QString(), failing.get(), plain.get()}, {}},
    };
    for (const Case& c : cases) {
        Variant report;
        ASSERT_EQ(CollectSystemInfo(probe, c.contributors, &report), S_OK) << c.name;
        EXPECT_EQ(reportLines(report), frameLines + c.added) << c.name;
    }
    // A null output pointer is refused with E_POINTER.
    EXPECT_EQ(CollectSystemInfo(probe, {}, nullptr), E_POINTER);
}

class SystemInfoDialogTest : public ::testing::Test {
protected:
    RecordingUiServices ui;
    // Message boxes go to the recording services, so the tests read them back instead of showing
    // them.
    ScopedUiServices scopedUi{ui};
};

TEST_F(SystemInfoDialogTest, LinesSplitAtTheirFirstTabAndCopyAsTwoColumns)
{
    CSystemInfoDlg dialog(nullptr);
    // Each line splits at its first tab only, and the description loses its trailing whitespace,
    // so "/a\tb \t\n" keeps its inner tab. A lone tab gives an empty item and an empty
    // description.
    dialog.SetReport(QStringList{QStringLiteral("VYK Velm\t"), QStringLiteral("Path\t/a\tb \t\n"),
                                 QStringLiteral("Installed COM ports"), QStringLiteral("\t")});
    EXPECT_EQ(dialog.Items(), (QStringList{QStringLiteral("VYK Velm"), QStringLiteral("Path"),
                                           QStringLiteral("Installed COM ports"), QString()}));
    EXPECT_EQ(dialog.Descriptions(), (QStringList{QString(), QStringLiteral("/a\tb"), QString(), QString()}));
    // The copy writes item, tab and description for every row, ending each with CRLF, and keeps
    // the tab even when the description is empty.
    EXPECT_EQ(dialog.CopyText(),
              QStringLiteral("VYK Velm\t\r\nPath\t/a\tb\r\nInstalled COM ports\t\r\n\t\r\n"));
    dialog.show();
    ASSERT_EQ(dialog.List()->topLevelItemCount(), 4);
    EXPECT_EQ(dialog.List()->topLevelItem(1)->text(1), QStringLiteral("/a\tb"));
    EXPECT_EQ(dialog.List()->headerItem()->text(0), QStringLiteral("Item"));

    QString copied;
    // The writer reports success, so no box may follow.
    dialog.SetClipboardWriter([&](const QString& text) { return copied = text, true; });
    dialog.OnCopy();
    EXPECT_EQ(copied, dialog.CopyText());
    EXPECT_TRUE(ui.boxes().empty());
}

TEST_F(SystemInfoDialogTest, TheCopyReachesTheClipboardAndARefusedCopyShowsItsBox)
{
    CSystemInfoDlg dialog(nullptr);
    dialog.SetReport(QStringList{QStringLiteral("Memory\t8192 MB")});
    dialog.OnCopy();
    // Without a writer of its own, the dialog puts the text on the application clipboard.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Memory\t8192 MB\r\n"));
    dialog.SetClipboardWriter([](const QString&) { return false; });
    dialog.OnCopy();
    ASSERT_EQ(ui.boxes().size(), 1u);
    // A refused copy shows the clipboard-failed text with its code in parentheses, owned by the
    // dialog.
    EXPECT_EQ(ui.boxes()[0].text, FrameText(IDS_CLIPBOARD_FAILED) + QStringLiteral(" (0xe001058a)"));
    EXPECT_EQ(ui.boxes()[0].owner, &dialog);
}

TEST(LinuxSystemProbe, ReadsTheRunningSystem)
{
    const LinuxSystemProbe probe;
    struct sysinfo info {};
    ASSERT_EQ(::sysinfo(&info), 0);
    // The probe must give the same product of totalram and mem_unit that sysinfo reports, so large
    // memory does not overflow.
    EXPECT_EQ(probe.TotalMemoryBytes(), std::uint64_t(info.totalram) * info.mem_unit);
    EXPECT_FALSE(probe.OperatingSystem().isEmpty());
    EXPECT_FALSE(probe.LocalDrives().isEmpty());
    EXPECT_EQ(probe.QtVersion(), QString::fromLatin1(qVersion()));
    EXPECT_TRUE(probe.CLibraryVersion().startsWith(QLatin1String("glibc ")));
    EXPECT_FALSE(probe.AlsaVersion().isEmpty());
    EXPECT_FALSE(probe.ShortDatePicture().isEmpty());
    EXPECT_TRUE(probe.ScreenSize().isValid());
    for (const QString& port : probe.SerialPorts())
        EXPECT_TRUE(port.startsWith(QLatin1String("/dev/"))) << port.toStdString();
    const QStringList lines = CollectFrameLines(probe);
    // The count stays 18 whatever this machine has, because empty lists still give their bare
    // line.
    EXPECT_EQ(lines.size(), 18);
    for (const QString& line : lines)
        std::printf("%s\n", qPrintable(line));
}

TEST(LinuxSystemProbe, ReadsItsFilesParts)
{
    // PRETTY_NAME wins and loses its quotes; without it, NAME is used as it stands.
    EXPECT_EQ(LinuxSystemProbe::OsReleaseName(
                  QStringLiteral("NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 "
                                 "(bookworm)\"\n")),
              QStringLiteral("Debian GNU/Linux 12 (bookworm)"));
    EXPECT_EQ(LinuxSystemProbe::OsReleaseName(QStringLiteral("NAME=Alpine\n")), QStringLiteral("Alpine"));
    // The value after "model name\t: " is taken.
    EXPECT_EQ(
        LinuxSystemProbe::CpuModelName(QStringLiteral("processor\t: 0\nmodel name\t: Test CPU @ 2.0GHz\n")),
        QStringLiteral("Test CPU @ 2.0GHz"));

    QTemporaryDir tty;
    // Builds a fake tty directory: each entry gets a device directory, optionally a driver
    // directory and optionally a type file holding type.
    auto makePort = [&](const char* name, const char* type, bool driver) {
        const QString entry = tty.filePath(QString::fromLatin1(name));
        QDir().mkpath(entry + (driver ? QStringLiteral("/device/driver") : QStringLiteral("/device")));
        if (type) {
            QFile file(entry + QStringLiteral("/type"));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(type);
        }
    };
    // Only entries with a driver and no type of 0 count, so ttyS0 and ttyUSB0 remain, each
    // reported as a /dev path.
    makePort("ttyS0", "4\n", true);
    makePort("ttyS1", "0\n", true); // a legacy port without hardware
    makePort("ttyUSB0", nullptr, true);
    makePort("tty1", nullptr, false); // a virtual console
    QStringList ports = LinuxSystemProbe::SerialPortsIn(tty.path());
    // Directory listing order is not fixed, so the result is sorted before comparing.
    ports.sort();
    EXPECT_EQ(ports, (QStringList{QStringLiteral("/dev/ttyS0"), QStringLiteral("/dev/ttyUSB0")}));
}

} // namespace
