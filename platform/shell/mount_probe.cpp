/*
 * Builds the mount table from mountinfo text, then classifies and labels its entries. Parsing
 * gives each entry a first kind from its file system and device name. The constructor then reads
 * sysfs to turn Fixed entries into Removable, and attaches labels from the label folder; kindOf
 * depends on the kind parsing gave. After construction the queries only read m_mounts, while
 * driveSpace asks the kernel directly.
 */
#include "platform/shell/mount_probe.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <sys/statvfs.h>

namespace platform::shell {

namespace {

// Mount table fields are written with octal escapes for blanks, tabs, new lines and backslashes.
QString unescapeMountField(QStringView field)
{
    QString out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        // An escape needs three characters after the backslash: "\040" reads as octal 040, a
        // blank, and i skips its three digits. A backslash without valid digits is copied as it
        // is.
        if (field[i] == u'\\' && field.size() - i > 3) {
            bool ok = false;
            const int code = field.mid(i + 1, 3).toInt(&ok, 8);
            if (ok) {
                out += QChar(code);
                i += 3;
                continue;
            }
        }
        out += field[i];
    }
    return out;
}

// udev writes label links with "\x20"-style escapes.
QString unescapeLabel(const QString& name)
{
    QString out;
    for (qsizetype i = 0; i < name.size(); ++i) {
        // Trace: in "MY\x20DISC" the hex digits "20" give a blank and i jumps past "x20", so the
        // result is "MY DISC".
        if (name[i] == u'\\' && name.size() - i > 3 && name[i + 1] == u'x') {
            bool ok = false;
            const int code = QStringView(name).mid(i + 2, 2).toInt(&ok, 16);
            if (ok) {
                out += QChar(code);
                i += 3;
                continue;
            }
        }
        out += name[i];
    }
    return out;
}

QString deviceName(const QString& source)
{
    // Only sources under /dev name a device: "/dev/sda1" gives "sda1", while a share such as
    // "server:/export" or "tmpfs" gives an empty name.
    return source.startsWith(QLatin1String("/dev/")) ? QFileInfo(source).fileName() : QString();
}

bool isOpticalDevice(const QString& device)
{
    return device.startsWith(QLatin1String("sr"));
}

// The whole disk of a partition's name: "sdb1" -> "sdb", "nvme0n1p2" -> "nvme0n1", "mmcblk0p1" -> "mmcblk0".
QString diskOfPartition(const QString& device)
{
    qsizetype end = device.size();
    // Trailing digits are stripped, then a "p" between digits. "sdb1" stops at "sdb"; "nvme0n1p2"
    // stops at "nvme0n1p" and loses the "p". A name with no trailing digits, or with nothing but
    // digits, is returned whole.
    while (end > 0 && device[end - 1].isDigit())
        --end;
    if (end == device.size() || end == 0) return device;
    if (device[end - 1] == u'p' && end >= 2 && device[end - 2].isDigit()) return device.left(end - 1);
    return device.left(end);
}

bool readRemovableFlag(const QString& sysfsRoot, const QString& disk)
{
    QFile flag(sysfsRoot + QStringLiteral("/block/") + disk + QStringLiteral("/removable"));
    // A missing or unreadable flag file counts as not removable, so the mount stays Fixed.
    return flag.open(QIODevice::ReadOnly) && flag.readAll().trimmed() == "1";
}

void attachLabels(std::vector<MountEntry>& mounts, const QString& labelFolder)
{
    const QDir labels(labelFolder);
    if (!labels.exists()) return;
    // System is included because the links resolve to device files. Each link target is compared
    // with every mount's source, so several mounts of one device all get its label.
    for (const QFileInfo& link : labels.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot)) {
        const QString device = link.symLinkTarget();
        for (MountEntry& mount : mounts)
            if (!device.isEmpty() && mount.source == device) mount.label = unescapeLabel(link.fileName());
    }
}

bool isBelowOrAt(const QString& path, const QString& mountPoint)
{
    // Any absolute path lies under the root mount. For other mounts the next character must be
    // "/", so "/media/cd" is not under "/media/c".
    if (mountPoint == QLatin1String("/")) return true;
    return path == mountPoint || (path.startsWith(mountPoint) && path[mountPoint.size()] == u'/');
}

} // namespace

MountProbe::MountProbe()
    : MountProbe([] {
          MountSources sources;
          QFile table(QStringLiteral("/proc/self/mountinfo"));
          if (table.open(QIODevice::ReadOnly)) sources.mountInfoText = QString::fromUtf8(table.readAll());
          return sources;
      }())
{
}

MountProbe::MountProbe(const MountSources& sources) : m_mounts(parseMountInfo(sources.mountInfoText))
{
    // This runs only after parsing has filled in every kind and source, which kindOf and
    // attachLabels both need.
    for (MountEntry& mount : m_mounts)
        mount.kind = kindOf(mount, sources.sysfsRoot);
    attachLabels(m_mounts, sources.labelFolder);
}

bool MountProbe::isNetworkFileSystem(const QString& fileSystem)
{
    static const QStringList network{QStringLiteral("cifs"),
                                     QStringLiteral("smb3"),
                                     QStringLiteral("smbfs"),
                                     QStringLiteral("nfs"),
                                     QStringLiteral("nfs4"),
                                     QStringLiteral("fuse.sshfs"),
                                     QStringLiteral("sshfs"),
                                     QStringLiteral("afs"),
                                     QStringLiteral("9p"),
                                     QStringLiteral("ncpfs"),
                                     QStringLiteral("ceph"),
                                     QStringLiteral("glusterfs"),
                                     QStringLiteral("fuse.glusterfs"),
                                     QStringLiteral("davfs")};
    return network.contains(fileSystem);
}

// Line: id parent major:minor root mount-point options [optional fields] - fstype source super-options
std::vector<MountEntry> MountProbe::parseMountInfo(const QString& text)
{
    std::vector<MountEntry> mounts;
    for (QStringView line : QStringView(text).split(u'\n', Qt::SkipEmptyParts)) {
        const auto fields = line.split(u' ', Qt::SkipEmptyParts);
        const auto separator = std::find(fields.begin(), fields.end(), u"-");
        // The separator must be present, with a file system and a source after it. Lines that are
        // too short are skipped without notice.
        if (fields.size() < 5 || separator == fields.end() || fields.end() - separator < 3) continue;
        MountEntry mount;
        // The number of optional fields varies, so the file system and source are read relative to
        // "-", not by position.
        mount.mountPoint = unescapeMountField(fields[4]);
        mount.fileSystem = separator[1].toString();
        mount.source = unescapeMountField(separator[2]);
        const QString device = deviceName(mount.source);
        // The order matters: a network file system beats optical, and optical beats Fixed. A
        // non-/dev source that is neither, such as "proc" or "tmpfs", keeps the default Virtual.
        if (isNetworkFileSystem(mount.fileSystem))
            mount.kind = DriveKind::Network;
        else if (mount.fileSystem == QLatin1String("iso9660") || mount.fileSystem == QLatin1String("udf") ||
                 isOpticalDevice(device))
            mount.kind = DriveKind::Optical;
        else if (!device.isEmpty())
            mount.kind = DriveKind::Fixed;
        mounts.push_back(std::move(mount));
    }
    return mounts;
}

DriveKind MountProbe::kindOf(const MountEntry& mount, const QString& sysfsRoot) const
{
    if (mount.kind != DriveKind::Fixed) return mount.kind;
    // Only Fixed entries look at sysfs, and they look up the whole disk: "/dev/sdb1" reads
    // <sysfsRoot>/block/sdb/removable.
    return readRemovableFlag(sysfsRoot, diskOfPartition(deviceName(mount.source))) ? DriveKind::Removable
                                                                                   : DriveKind::Fixed;
}

std::optional<MountEntry> MountProbe::mountOf(const QString& path) const
{
    // The longest mount point wins, so "/media/usb/x" picks "/media/usb" over "/". Because the
    // test is ">=", the later of two equal mount points wins.
    if (!path.startsWith(u'/')) return std::nullopt;
    const MountEntry* best = nullptr;
    for (const MountEntry& mount : m_mounts)
        if (isBelowOrAt(path, mount.mountPoint) &&
            (!best || mount.mountPoint.size() >= best->mountPoint.size()))
            best = &mount;
    if (!best) return std::nullopt;
    return *best;
}

std::vector<MountEntry> MountProbe::localMounts() const
{
    std::vector<MountEntry> local;
    for (const MountEntry& mount : m_mounts)
        if (mount.kind != DriveKind::Network && mount.kind != DriveKind::Virtual) local.push_back(mount);
    return local;
}

std::vector<MountEntry> MountProbe::networkMounts() const
{
    std::vector<MountEntry> network;
    for (const MountEntry& mount : m_mounts)
        if (mount.kind == DriveKind::Network) network.push_back(mount);
    return network;
}

QString MountProbe::displayName(const MountEntry& mount)
{
    const QString device = deviceName(mount.source);
    // All three conditions must hold; any other mount, including an unlabelled optical one, shows
    // as its mount point.
    if (mount.kind == DriveKind::Optical && !mount.label.isEmpty() && !device.isEmpty())
        return QStringLiteral("%1 (%2)").arg(mount.label, device);
    return mount.mountPoint;
}

std::optional<DriveSpace> MountProbe::driveSpace(const QString& path)
{
    struct statvfs info {};
    if (::statvfs(QFile::encodeName(path).constData(), &info) != 0) return std::nullopt;
    // f_bavail counts blocks free to unprivileged users and f_blocks counts all blocks. Both are
    // in f_frsize units and are widened to 64 bits before multiplying.
    return DriveSpace{std::uint64_t(info.f_bavail) * info.f_frsize,
                      std::uint64_t(info.f_blocks) * info.f_frsize};
}

} // namespace platform::shell
