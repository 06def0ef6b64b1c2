// The optical drives without a disc tool run: the tool's media reports and long listings parsed, the codes a
// run's messages map to, the drive list from a sysfs tree of our own plus image files, and disc paths split
// into drive and folder.
#include "platform/shell/optical_drive.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace platform::shell;

namespace {

TEST(OpticalDriveReports, MediaStatusAndSpaceGiveStateAndFreeBytes)
{
    // Media space is counted in sectors ("100s"), and each sector is 2048 bytes. A status the
    // parser does not know, or no report at all, gives NotReady with no free bytes, even when a
    // space line is present.
    struct Case {
        const char* name;
        const char* report;
        MediaState state;
        std::uint64_t freeBytes;
    } const cases[] = {
        {"blank", "Media status : is blank\nMedia space  : 100s\nAfter commit : 100s\n", MediaState::Blank,
         100 * 2048},
        {"appendable", "Media status : is written , is appendable\nMedia space  : 7s\n",
         MediaState::Appendable, 7 * 2048},
        {"closed has no room", "Media status : is written , is closed\nMedia space  : 0s\n",
         MediaState::Closed, 0},
        {"no disc", "Media status : is not present\n", MediaState::None, 0},
        {"unknown status", "Media status : is unsuitable\nMedia space  : 9s\n", MediaState::NotReady, 0},
        {"no report", "", MediaState::NotReady, 0},
    };
    for (const Case& c : cases) {
        const MediaProbe probe = parseMediaReport(QString::fromLatin1(c.report));
        EXPECT_EQ(probe.state, c.state) << c.name;
        EXPECT_EQ(probe.freeBytes, c.freeBytes) << c.name;
    }
}

TEST(OpticalDriveReports, LongListingGivesNamesKindsAndSizes)
{
    // The "total" line gives no entry. A leading "d" marks a folder. Names sit in single quotes,
    // and a quote inside a name is written '"'"' in the shell's way. The date column is either
    // time-of-day or a year.
    const QString listing =
        QStringLiteral("total 3\n"
                       "drwxr-xr-x    1 0        0               0 Dec 14 19:51 'REC'\n"
                       "-rw-r--r--    1 0        0            1234 Dec 14 19:51 'autorun.inf'\n"
                       "-rw-r--r--    1 0        0               5 Jan  2  2025 'it'\"'\"'s [1] *.vyk'\n");
    const std::vector<DiscEntry> entries = parseLongListing(listing);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].name, QStringLiteral("REC"));
    EXPECT_TRUE(entries[0].folder);
    EXPECT_EQ(entries[1].name, QStringLiteral("autorun.inf"));
    EXPECT_FALSE(entries[1].folder);
    EXPECT_EQ(entries[1].size, 1234u);
    EXPECT_EQ(entries[2].name, QStringLiteral("it's [1] *.vyk"));
}

TEST(OpticalDriveReports, ARunsMessagesNameItsCode)
{
    // Builds a run that started and ended with code 5 and the given error text, so only the text
    // decides the code.
    auto failed = [](const char* errors) {
        DiscToolRun run;
        run.started = true;
        run.exitCode = 5;
        run.errors = QString::fromLatin1(errors);
        return run;
    };
    // A run that never started means the tool is missing. A timed-out run counts before any exit
    // code.
    DiscToolRun missing;
    DiscToolRun hung;
    hung.started = true;
    hung.timedOut = true;
    DiscToolRun fine;
    fine.started = true;
    fine.exitCode = 0;
    // A warning on the error stream does not turn a zero exit into a failure.
    fine.errors = QStringLiteral("xorriso : WARNING : Not found in ISO image: '/x'\n");
    struct Case {
        const char* name;
        DiscToolRun run;
        DiscError code;
    } const cases[] = {
        {"success", fine, DiscError::None},
        {"not started", missing, DiscError::ToolMissing},
        {"timed out", hung, DiscError::ToolTimedOut},
        {"name taken",
         failed(
             "xorriso : FAILURE : While grafting '/REC/a' : file object exists and may not be overwritten\n"
             "xorriso : aborting : -abort_on 'FAILURE' encountered 'FAILURE'\n"),
         DiscError::NameOnDisc},
        {"source missing",
         failed("xorriso : FAILURE : Cannot determine attributes of source file '/s/x' : No such file\n"),
         DiscError::SourceUnreadable},
        {"drive",
         failed("libburn : SORRY : Neither stdio-path nor its directory exist\n"
                "xorriso : FAILURE : Cannot acquire drive 'stdio:/n/x.iso'\n"),
         DiscError::DriveNotReady},
        {"checksum", failed("xorriso : SORRY : Event triggered by MD5 comparison mismatch\n"),
         DiscError::ChecksumMismatch},
        {"other", failed("xorriso : FAILURE : Something else\n"), DiscError::ToolFailed},
    };
    for (const Case& c : cases) {
        const DiscStatus status = statusOfRun(c.run);
        EXPECT_EQ(status.code, c.code) << c.name;
        // The message is empty exactly when the code is None.
        EXPECT_EQ(status.message.isEmpty(), c.code == DiscError::None) << c.name;
        EXPECT_FALSE(status.message.contains(QLatin1String("aborting"))) << c.name;
    }
}

class OpticalDriveListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(sysfs.isValid());
        // Created out of order and mixed with non-optical devices, so the listing must filter and
        // sort.
        for (const char* name : {"sr1", "sda", "sr0", "loop0"})
            QDir(sysfs.path()).mkpath(QStringLiteral("block/") + QLatin1String(name));
    }
    // The image list is shared state that listOpticalDrives reads without being passed it.
    // Clearing it keeps one test's images out of the next.
    void TearDown() override { setImageDrivesForTesting({}); }

    QTemporaryDir sysfs;
};

TEST_F(OpticalDriveListTest, ListsTheSrDevicesThenTheImageFiles)
{
    setImageDrivesForTesting({QStringLiteral("/tmp/disc.iso")});
    const std::vector<OpticalDrive> drives = listOpticalDrives(sysfs.path());
    // sr0 comes before sr1 whatever the order the folders were made. sda and loop0 are skipped,
    // and the image files follow the devices.
    ASSERT_EQ(drives.size(), 3u);
    EXPECT_EQ(drives[0].devicePath, QStringLiteral("/dev/sr0"));
    EXPECT_EQ(drives[0].toolAddress(), QStringLiteral("/dev/sr0"));
    EXPECT_EQ(drives[1].devicePath, QStringLiteral("/dev/sr1"));
    EXPECT_TRUE(drives[2].imageFile);
    // An image file is addressed to the tool with a "stdio:" prefix, while a device uses its plain
    // path.
    EXPECT_EQ(drives[2].toolAddress(), QStringLiteral("stdio:/tmp/disc.iso"));

    setImageDrivesForTesting({});
    EXPECT_EQ(listOpticalDrives(sysfs.path()).size(), 2u);
}

TEST_F(OpticalDriveListTest, DiscPathsSplitIntoDriveAndFolder)
{
    setImageDrivesForTesting({QStringLiteral("/tmp/disc.iso")});
    struct Case {
        const char* path;
        const char* device; // nullptr: on no optical drive
        const char* folder;
    } const cases[] = {
        {"/dev/sr0", "/dev/sr0", "/"},
        {"/dev/sr0/", "/dev/sr0", "/"},
        {"/dev/sr1/REC/2026", "/dev/sr1", "/REC/2026"},
        {"/tmp/disc.iso/REC", "/tmp/disc.iso", "/REC"},
        {"/dev/sr10", nullptr, nullptr},
        {"/dev/sda", nullptr, nullptr},
        {"/tmp/disc.isoX", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        const std::optional<DiscLocation> location = locateOnDisc(QString::fromLatin1(c.path), sysfs.path());
        ASSERT_EQ(location.has_value(), c.device != nullptr) << c.path;
        if (!location) continue;
        EXPECT_EQ(location->drive.devicePath, QLatin1String(c.device)) << c.path;
        EXPECT_EQ(location->discFolder, QLatin1String(c.folder)) << c.path;
    }
}

TEST_F(OpticalDriveListTest, TheTreeShowsUnmountedDrivesWhoseDiscTakesASession)
{
    const QStringList images{QStringLiteral("/i/blank.iso"), QStringLiteral("/i/closed.iso"),
                             QStringLiteral("/i/unready.iso"), QStringLiteral("/i/mounted.iso")};
    setImageDrivesForTesting(images);
    // sr0 and mounted.iso appear in the table, so the tree shows them by their mount folders.
    const MountProbe mounts(
        MountSources{QStringLiteral("1 0 8:2 / / rw - ext4 /dev/sda2 rw\n"
                                    "2 1 11:0 / /media/ann/DISC rw - iso9660 /dev/sr0 ro\n"
                                    "3 1 7:0 / /media/ann/IMG rw - iso9660 /i/mounted.iso ro\n"),
                     sysfs.path(), QStringLiteral("/nonexistent")});
    QStringList probed;
    // Records every drive probed. sr1 reports no disc, the images report what their names say, and
    // any other drive reports Appendable.
    const auto fakeProbe = [&](const OpticalDrive& drive) {
        probed << drive.devicePath;
        MediaProbe probe;
        if (drive.devicePath.endsWith(QLatin1String("sr1")))
            probe.state = MediaState::None;
        else if (drive.devicePath.contains(QLatin1String("blank")))
            probe.state = MediaState::Blank;
        else if (drive.devicePath.contains(QLatin1String("closed")))
            probe.state = MediaState::Closed;
        else
            probe.state = drive.devicePath.contains(QLatin1String("unready")) ? MediaState::NotReady
                                                                              : MediaState::Appendable;
        return probe;
    };
    const std::vector<OpticalDrive> shown = unmountedWritableDrives(mounts, fakeProbe, sysfs.path());
    // Of the unmounted drives only the blank image is kept. No disc, closed and not-ready media
    // are left out.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].devicePath, QStringLiteral("/i/blank.iso"));
    // Mounted drives show as their mount folder and are not probed.
    EXPECT_FALSE(probed.contains(QStringLiteral("/dev/sr0")));
    EXPECT_FALSE(probed.contains(QStringLiteral("/i/mounted.iso")));
}

} // namespace
