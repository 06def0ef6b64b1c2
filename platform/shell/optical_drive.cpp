/*
 * Finds optical drives and reads their media through the disc tool. The drives are the sr entries
 * in sysfs, followed by image files set through a hook guarded by a mutex. locateOnDisc maps a
 * disc path onto one of these drives. probeMedia and listDiscFolder run the tool at the drive's
 * address and pass its text to parseMediaReport or parseLongListing, which only parse text.
 * unmountedWritableDrives checks the mount table and probes each drive that is not mounted.
 */
#include "platform/shell/optical_drive.h"

#include "platform/shell/folder_paths.h"

#include <QDir>
#include <QRegularExpression>

#include <algorithm>
#include <mutex>

namespace platform::shell {

namespace {

// Each tool run in this file waits up to two minutes.
constexpr int kProbeTimeoutMs = 120'000;
constexpr std::uint64_t kBlockBytes = 2048;

std::mutex g_imageMutex;
QStringList g_imageFiles; // guarded by g_imageMutex

QStringList imageFiles()
{
    // A copy is returned, so callers iterate without holding the lock while the hook may change.
    const std::lock_guard lock(g_imageMutex);
    return g_imageFiles;
}

MediaState stateFromStatusLine(const QString& line)
{
    // Checked in this order; a status line that matches none of them gives NotReady.
    if (line.contains(QLatin1String("is blank"))) return MediaState::Blank;
    if (line.contains(QLatin1String("is appendable"))) return MediaState::Appendable;
    if (line.contains(QLatin1String("is closed"))) return MediaState::Closed;
    if (line.contains(QLatin1String("is not present"))) return MediaState::None;
    return MediaState::NotReady;
}

// The tool quotes names in single quotes and writes a quote inside as '"'"'.
QString unquoteName(QString quoted)
{
    // Trace: it'"'"'s becomes it's.
    return quoted.replace(QLatin1String("'\"'\"'"), QLatin1String("'"));
}

} // namespace

QString OpticalDrive::toolAddress() const
{
    // Trace: the image "/tmp/d.iso" becomes "stdio:/tmp/d.iso".
    return imageFile ? QStringLiteral("stdio:") + devicePath : devicePath;
}

std::vector<OpticalDrive> listOpticalDrives(const QString& sysfsRoot)
{
    std::vector<OpticalDrive> drives;
    QStringList names = QDir(sysfsRoot + QStringLiteral("/block"))
                            .entryList({QStringLiteral("sr*")}, QDir::AllEntries | QDir::System);
    // Sorted so the order is the same from call to call; image drives always follow the device
    // drives.
    names.sort();
    for (const QString& name : names)
        drives.push_back({QStringLiteral("/dev/") + name, false});
    for (const QString& image : imageFiles())
        drives.push_back({image, true});
    return drives;
}

void setImageDrivesForTesting(const QStringList& files)
{
    const std::lock_guard lock(g_imageMutex);
    g_imageFiles = files;
}

std::optional<DiscLocation> locateOnDisc(const QString& path, const QString& sysfsRoot)
{
    for (const OpticalDrive& drive : listOpticalDrives(sysfsRoot)) {
        // The first drive that holds the path wins. "/dev/sr0/REC/2026/" against "/dev/sr0" gives
        // 1 and the folder "/REC/2026"; "/dev/sr0/" alone leaves nothing, which becomes "/".
        const int where = comparePathToFolder(path, drive.devicePath);
        if (where < 0) continue;
        QString folder =
            withoutTrailingSeparators(path).mid(withoutTrailingSeparators(drive.devicePath).size());
        return DiscLocation{drive, folder.isEmpty() ? QStringLiteral("/") : folder};
    }
    return std::nullopt;
}

MediaProbe parseMediaReport(const QString& output)
{
    MediaProbe probe;
    static const QRegularExpression space(QStringLiteral("^Media space\\s*:\\s*(\\d+)s"),
                                          QRegularExpression::MultilineOption);
    for (const QString& line : output.split(u'\n')) {
        // Every status line is read, and the last one sets the state.
        if (line.startsWith(QLatin1String("Media status :"))) probe.state = stateFromStatusLine(line);
    }
    const QRegularExpressionMatch match = space.match(output);
    const bool writable = probe.state == MediaState::Blank || probe.state == MediaState::Appendable;
    // Free bytes are set only for media that takes a session: "Media space : 1000s" gives 1000 ×
    // 2048 = 2048000 bytes.
    if (writable && match.hasMatch()) probe.freeBytes = match.captured(1).toULongLong() * kBlockBytes;
    return probe;
}

std::vector<DiscEntry> parseLongListing(const QString& output)
{
    // mode, links, owner, group, size, month, day, time or year, then the quoted name.
    static const QRegularExpression line(
        QStringLiteral("^(\\S)\\S*\\s+\\d+\\s+\\S+\\s+\\S+\\s+(\\d+)\\s+\\S+\\s+\\S+\\s+\\S+\\s+'(.*)'$"));
    std::vector<DiscEntry> entries;
    // Header and total lines fail the pattern and are skipped. A leading "d" marks a folder, and
    // the greedy name group runs to the last quote, so quotes inside a name stay for unquoteName.
    for (const QString& text : output.split(u'\n', Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch match = line.match(text);
        if (!match.hasMatch()) continue;
        entries.push_back({unquoteName(match.captured(3)), match.captured(1) == QLatin1String("d"),
                           match.captured(2).toULongLong()});
    }
    return entries;
}

MediaProbe probeMedia(const OpticalDrive& drive)
{
    const DiscToolRun run =
        runDiscTool({QStringLiteral("-outdev"), drive.toolAddress(), QStringLiteral("-tell_media_space")},
                    kProbeTimeoutMs);
    // The status line comes among the tool's messages, the space among its results.
    MediaProbe probe = parseMediaReport(run.errors + u'\n' + run.output);
    probe.status = statusOfRun(run);
    // With no disc the status becomes NoDisc, keeping the tool's message when it gave one. Any
    // other failed run forces NotReady, whatever state its text suggested.
    if (probe.state == MediaState::None) {
        const QString message = probe.status.message;
        probe.status = {DiscError::NoDisc, message.isEmpty() ? discErrorText(DiscError::NoDisc) : message};
    } else if (!probe.status.ok()) {
        probe.state = MediaState::NotReady;
    }
    return probe;
}

std::vector<OpticalDrive> unmountedWritableDrives(const MountProbe& mounts, const MediaProbeFunction& probe,
                                                  const QString& sysfsRoot)
{
    std::vector<OpticalDrive> shown;
    for (const OpticalDrive& drive : listOpticalDrives(sysfsRoot)) {
        // A drive is mounted when some mount's source equals its device path. Mounted drives are
        // skipped before probing, so the tool runs only for the rest.
        const bool mounted =
            std::any_of(mounts.mounts().begin(), mounts.mounts().end(),
                        [&](const MountEntry& mount) { return mount.source == drive.devicePath; });
        if (mounted) continue;
        const MediaState state = probe(drive).state;
        if (state == MediaState::Blank || state == MediaState::Appendable) shown.push_back(drive);
    }
    return shown;
}

std::optional<std::vector<DiscEntry>> listDiscFolder(const OpticalDrive& drive, const QString& discFolder,
                                                     DiscStatus* status)
{
    const DiscToolRun run =
        runDiscTool({QStringLiteral("-indev"), drive.toolAddress(), QStringLiteral("-lsl"),
                     discFolder.isEmpty() ? QStringLiteral("/") : discFolder},
                    kProbeTimeoutMs);
    const DiscStatus result = statusOfRun(run);
    // The status is handed back before the check, so a caller gets it on success as well.
    if (status) *status = result;
    if (!result.ok()) return std::nullopt;
    return parseLongListing(run.output);
}

} // namespace platform::shell
