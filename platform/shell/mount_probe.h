// The mount probe: which mount holds a path, its file system, the kind of drive under it, its volume label
// and its free and total bytes. It reads the mount table (/proc/self/mountinfo), the block devices' removable
// flags (/sys/block/<disk>/removable) and the labels (/dev/disk/by-label); each source can be given for
// tests.
//
// Drive kinds: optical (iso9660 or udf, or an sr device), removable (the disk's removable flag), network
// (cifs, smb3, nfs, nfs4, sshfs and the other network file systems), fixed (every other block device).
//
// Thread rule: a probe holds only what it read at construction; const calls may run on any thread.
#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace platform::shell {

enum class DriveKind { Fixed, Removable, Optical, Network, Virtual };

struct MountEntry {
    QString mountPoint; // unescaped ("\040" is a blank)
    QString fileSystem;
    QString source; // the device or the remote share
    DriveKind kind = DriveKind::Virtual;
    QString label; // the volume label, empty when none is known
};

struct DriveSpace {
    std::uint64_t freeBytes = 0; // free to an unprivileged user
    std::uint64_t totalBytes = 0;
};

// The sources a probe reads; the defaults are the running system's.
struct MountSources {
    QString mountInfoText; // the text of a mountinfo file
    QString sysfsRoot = QStringLiteral("/sys");
    QString labelFolder = QStringLiteral("/dev/disk/by-label");
};

class MountProbe {
public:
    // The running system's mounts.
    MountProbe();
    explicit MountProbe(const MountSources& sources);

    const std::vector<MountEntry>& mounts() const { return m_mounts; }
    // The mount that holds an absolute path (the longest mount point that is the path or one of its
    // ancestors, the later of equal ones); nothing for a relative path or an empty table.
    std::optional<MountEntry> mountOf(const QString& path) const;
    // Local mounts of block devices, the root file system among them, in table order.
    std::vector<MountEntry> localMounts() const;
    std::vector<MountEntry> networkMounts() const;

    // A mount's name as the folder tree shows it: "LABEL (sr0)" for an optical drive with a label, else the
    // mount point.
    static QString displayName(const MountEntry& mount);
    // Free and total bytes of the file system that holds a path; nothing when it cannot be read.
    static std::optional<DriveSpace> driveSpace(const QString& path);

    // The parsed lines of a mountinfo text (kinds from the file system and device name only).
    static std::vector<MountEntry> parseMountInfo(const QString& text);
    static bool isNetworkFileSystem(const QString& fileSystem);

private:
    DriveKind kindOf(const MountEntry& mount, const QString& sysfsRoot) const;

    std::vector<MountEntry> m_mounts;
};

} // namespace platform::shell
