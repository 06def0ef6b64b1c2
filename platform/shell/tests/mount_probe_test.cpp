// The mount probe over mountinfo fixtures and a sysfs tree of our own: drive kinds, labels, the mount of a
// path, the local and network lists, and the optical drive's "LABEL (sr0)" name.
#include "platform/shell/mount_probe.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace platform::shell;

namespace {

// Mountinfo lines keep their fields before " - " and the file system and source after it. "\040"
// is the table's escape for a space in the mount point. The last line is malformed and must be
// skipped without losing the others.
const char* const kMountInfo = "22 1 8:2 / / rw,relatime shared:1 - ext4 /dev/sda2 rw\n"
                               "23 22 0:21 / /proc rw,nosuid - proc proc rw\n"
                               "24 22 8:1 / /boot/efi rw - vfat /dev/sda1 rw\n"
                               "25 22 8:17 / /media/ann/USB\\040STICK rw - vfat /dev/sdb1 rw\n"
                               "26 22 11:0 / /media/ann/HEARINGS rw master:3 - iso9660 /dev/sr0 ro\n"
                               "27 22 0:50 / /mnt/court rw - cifs //server/court rw\n"
                               "28 22 0:51 / /mnt/archive rw - nfs4 server:/archive rw\n"
                               "29 22 0:52 / /mnt/remote rw - fuse.sshfs ann@host:/rec rw\n"
                               "30 22 259:3 / /data rw - xfs /dev/nvme0n1p3 rw\n"
                               "31 22 0:30 / /tmp rw - tmpfs tmpfs rw\n"
                               "garbage line\n";

// Builds a sysfs block tree with removable flags and a label folder of links. Every test reads
// both through a probe built by probe().
class MountProbeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(sysfs.isValid());
        // sda and nvme0n1 are marked fixed and sdb is marked removable. No flag is written for
        // sr0.
        writeFlag(QStringLiteral("sda"), "0");
        writeFlag(QStringLiteral("sdb"), "1");
        writeFlag(QStringLiteral("nvme0n1"), "0");
        QDir(labels.path()).mkpath(QStringLiteral("."));
        // The link name carries the label with "\x20" for its space. The tests expect the label
        // read back as "HEARINGS 2026", for the device the link points to.
        QFile::link(QStringLiteral("/dev/sr0"), labels.filePath(QStringLiteral("HEARINGS\\x202026")));
    }
    void writeFlag(const QString& disk, const char* flag)
    {
        // Writes "<flag>\n" to block/<disk>/removable under the fake sysfs root.
        QDir(sysfs.path()).mkpath(QStringLiteral("block/") + disk);
        QFile file(sysfs.path() + QStringLiteral("/block/") + disk + QStringLiteral("/removable"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(flag);
        file.write("\n");
    }
    MountProbe probe() const
    {
        return MountProbe({QString::fromLatin1(kMountInfo), sysfs.path(), labels.path()});
    }

    QTemporaryDir sysfs;
    QTemporaryDir labels;
};

TEST_F(MountProbeTest, ClassifiesEachMountByFileSystemDeviceAndRemovableFlag)
{
    struct Case {
        const char* path;
        const char* mountPoint;
        const char* fileSystem;
        DriveKind kind;
    };
    // vfat is fixed on sda1 and removable on sdb1, so the disk's flag decides, not the file
    // system. iso9660 on sr0 is optical. cifs, nfs4 and fuse.sshfs are network, and tmpfs is
    // virtual. The partition nvme0n1p3 is expected fixed, the flag written for nvme0n1.
    const Case cases[] = {
        {"/home/ann/rec", "/", "ext4", DriveKind::Fixed},
        {"/boot/efi/x", "/boot/efi", "vfat", DriveKind::Fixed},
        {"/media/ann/USB STICK/Court 1", "/media/ann/USB STICK", "vfat", DriveKind::Removable},
        {"/media/ann/HEARINGS", "/media/ann/HEARINGS", "iso9660", DriveKind::Optical},
        {"/mnt/court/rec", "/mnt/court", "cifs", DriveKind::Network},
        {"/mnt/archive", "/mnt/archive", "nfs4", DriveKind::Network},
        {"/mnt/remote/a", "/mnt/remote", "fuse.sshfs", DriveKind::Network},
        {"/data/store", "/data", "xfs", DriveKind::Fixed},
        {"/tmp/x", "/tmp", "tmpfs", DriveKind::Virtual},
        {"/datax", "/", "ext4", DriveKind::Fixed}, // "/data" is no ancestor of "/datax"
    };
    const MountProbe mounts = probe();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const auto mount = mounts.mountOf(QString::fromUtf8(c.path));
        // Every absolute path has some mount, since "/" covers whatever no deeper mount point
        // does.
        ASSERT_TRUE(mount);
        EXPECT_EQ(mount->mountPoint, QString::fromUtf8(c.mountPoint));
        EXPECT_EQ(mount->fileSystem, QString::fromUtf8(c.fileSystem));
        EXPECT_EQ(mount->kind, c.kind);
    }
    // A relative path belongs to no mount.
    EXPECT_FALSE(mounts.mountOf(QStringLiteral("relative/path")));
}

TEST_F(MountProbeTest, ListsLocalAndNetworkMountsApartAndSkipsVirtualFileSystems)
{
    const MountProbe mounts = probe();
    QStringList local, network;
    for (const MountEntry& m : mounts.localMounts())
        local << m.mountPoint;
    for (const MountEntry& m : mounts.networkMounts())
        network << m.mountPoint;
    // Local mounts keep the table's order and leave out proc, tmpfs and every network mount.
    EXPECT_EQ(local, QStringList({"/", "/boot/efi", "/media/ann/USB STICK", "/media/ann/HEARINGS", "/data"}));
    EXPECT_EQ(network, QStringList({"/mnt/court", "/mnt/archive", "/mnt/remote"}));
}

TEST_F(MountProbeTest, AnOpticalDriveShowsItsLabelAndDevice)
{
    const auto optical = probe().mountOf(QStringLiteral("/media/ann/HEARINGS"));
    ASSERT_TRUE(optical);
    EXPECT_EQ(optical->label, QStringLiteral("HEARINGS 2026"));
    // The optical drive shows its label and then the device's last path part in brackets. The
    // fixed drive shows only its mount point.
    EXPECT_EQ(MountProbe::displayName(*optical), QStringLiteral("HEARINGS 2026 (sr0)"));
    const auto fixed = probe().mountOf(QStringLiteral("/data"));
    EXPECT_EQ(MountProbe::displayName(*fixed), QStringLiteral("/data"));
}

// Uses the running system's own table, so it checks only what every Linux host has: a mount at "/"
// and space on the temporary folder.
TEST(MountProbeSystem, ReadsTheRunningSystemsTableAndSpace)
{
    const MountProbe probe;
    const auto root = probe.mountOf(QStringLiteral("/"));
    ASSERT_TRUE(root);
    EXPECT_EQ(root->mountPoint, QStringLiteral("/"));
    const auto space = MountProbe::driveSpace(QDir::tempPath());
    ASSERT_TRUE(space);
    EXPECT_GT(space->totalBytes, 0u);
    EXPECT_LE(space->freeBytes, space->totalBytes);
    // A folder that does not exist gives no space figures.
    EXPECT_FALSE(MountProbe::driveSpace(QStringLiteral("/no/such/folder/here")));
}

} // namespace
