/*
 * Implements the AutoRun helper for saves onto a disc. The constructor reads the installation
 * folder from the machine settings and lists its AutoRun entries into m_files, with a folder's
 * size summed from every file below it. IsAutoRunTarget, HasRoomFor and PathsForRoot then ask the
 * DiscProbe about the destination's drive and compare it with that list. The static
 * GetDiskFreeBytes sends disc paths to the probe and all other paths to the ordinary free-space
 * query. IsAutoRunTarget and PathsForRoot reset the last error first.
 */
#include "savers/disk/autorun_component.h"

#include "platform/registry/registry_key.h"
#include "savers/disk/writer/disk_space.h"
#include "shared/registration/registry_names.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

using platform::shell::MediaState;

const QString kAutoRunInf = QStringLiteral("autorun.inf");

QString fromName(std::string_view name)
{
    return QString::fromLatin1(name.data(), qsizetype(name.size()));
}

// The sum of the files' sizes below a folder, at every level.
ULONGLONG folderBytes(const QString& folder)
{
    ULONGLONG bytes = 0;
    // Hidden and system files are counted too. Folders themselves add no bytes.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        bytes += ULONGLONG(it.fileInfo().size());
    }
    return bytes;
}

bool discReady(MediaState state)
{
    // Every other state, Blank included, counts as a disc that is present.
    return state != MediaState::None && state != MediaState::NotReady;
}

} // namespace

CVYKAutoRunComponent::CVYKAutoRunComponent(QString destination, DiscProbe& probe)
    : m_destination(std::move(destination)), m_probe(probe)
{
    platform::RegistryKey key;
    // If the key or value is missing, m_autoRunFolder and m_files stay empty, and PathsForRoot
    // then succeeds with no paths.
    if (key.open(HKEY_LOCAL_MACHINE, fromName(RegNames::VelmRoot)) != ERROR_SUCCESS) return;
    const std::optional<QString> installation =
        key.stringValue(fromName(RegNames::LastInstallationDirectory));
    if (!installation || installation->isEmpty()) return;
    m_autoRunFolder = *installation + QLatin1Char('/') + fromName(RegNames::AutoRun);
    listAutoRunFolder();
}

void CVYKAutoRunComponent::listAutoRunFolder()
{
    const QFileInfoList entries =
        QDir(m_autoRunFolder)
            .entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
    for (const QFileInfo& entry : entries) {
        const bool folder = entry.isDir();
        m_files.push_back(
            {entry.fileName(), folder ? folderBytes(entry.filePath()) : ULONGLONG(entry.size()), folder});
    }
}

bool CVYKAutoRunComponent::IsAutoRunTarget()
{
    VYK_ASSERT_ON_THREAD(m_owner);
    m_lastError = 0;
    const auto location = m_probe.locate(m_destination);
    if (!location) return false;
    const platform::shell::MediaProbe media = m_probe.probeMedia(location->drive);
    if (!discReady(media.state)) return false;
    // A blank disc has no root to list and is a target at once.
    if (media.state == MediaState::Blank) return true; // nothing in its root yet
    const auto root = m_probe.listFolder(location->drive, QStringLiteral("/"));
    // A root that cannot be listed makes the drive no target.
    if (!root) return false;
    return std::none_of(root->begin(), root->end(), [](const platform::shell::DiscEntry& entry) {
        return entry.name.compare(kAutoRunInf, Qt::CaseInsensitive) == 0;
    });
}

bool CVYKAutoRunComponent::HasRoomFor(ULONGLONG bytes)
{
    VYK_ASSERT_ON_THREAD(m_owner);
    ULONGLONG freeBytes = 0;
    ULONGLONG totalBytes = 0;
    // Any nonzero result, such as ERROR_NOT_READY for a missing disc, means there is no room.
    if (GetDiskFreeBytes(m_destination, &freeBytes, &totalBytes, m_probe) != 0) return false;
    // For example, 100 MiB of audio plus 5 MiB of AutoRun files needs 125 MiB with the margin, and
    // the free bytes must exceed that.
    ULONGLONG needed = bytes + VYK_AUTORUN_MARGIN_BYTES;
    for (const AutoRunFile& file : m_files)
        needed += file.size;
    return freeBytes > needed;
}

bool CVYKAutoRunComponent::entryReadable(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isDir()) return QFile(path).open(QIODevice::ReadOnly);
    // A folder needs read and execute permission to be listed and entered.
    if (!info.isReadable() || !info.isExecutable()) return false;
    QDirIterator it(path, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo inner(it.next());
        const bool readable = inner.isDir() ? inner.isReadable() && inner.isExecutable()
                                            : QFile(inner.filePath()).open(QIODevice::ReadOnly);
        if (!readable) return false;
    }
    return true;
}

QStringList CVYKAutoRunComponent::PathsForRoot()
{
    VYK_ASSERT_ON_THREAD(m_owner);
    m_lastError = 0;
    // An empty list succeeds without asking the probe about the disc.
    if (m_files.empty()) return {};
    const auto location = m_probe.locate(m_destination);
    std::optional<std::vector<platform::shell::DiscEntry>> root;
    if (location) root = m_probe.listFolder(location->drive, QStringLiteral("/"));
    QStringList paths;
    for (const AutoRunFile& file : m_files) {
        // If the root could not be listed, every name counts as taken, so the call fails with
        // VYK_AUTORUN_CANNOT_COPY.
        const bool taken = !root || std::any_of(root->begin(), root->end(), [&](const auto& entry) {
            return entry.name.compare(file.name, Qt::CaseInsensitive) == 0;
        });
        const QString path = m_autoRunFolder + QLatin1Char('/') + file.name;
        if (taken || !entryReadable(path)) {
            m_lastError = VYK_AUTORUN_CANNOT_COPY;
            // One entry that is taken or unreadable discards all the paths gathered so far.
            return {};
        }
        paths << path;
    }
    return paths;
}

LONG CVYKAutoRunComponent::GetDiskFreeBytes(const QString& path, ULONGLONG* freeBytes, ULONGLONG* totalBytes,
                                            DiscProbe& probe, StoreFileSystem* fs)
{
    if (!freeBytes || !totalBytes) return VYK_DISK_SPACE_NO_ARGUMENT;
    const auto location = probe.locate(path);
    // A path not on a disc drive uses the ordinary file-system query, with the optional file
    // system passed on.
    if (!location) return ::GetDiskFreeBytes(path, freeBytes, totalBytes, fs);
    *freeBytes = 0;
    *totalBytes = 0;
    const platform::shell::MediaProbe media = probe.probeMedia(location->drive);
    if (!discReady(media.state)) return ERROR_NOT_READY;
    *freeBytes = media.freeBytes;
    *totalBytes = media.freeBytes;
    return 0;
}
