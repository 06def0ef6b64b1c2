#include "platform/shell/folder_namespace.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <dirent.h>
#include <sys/stat.h>

namespace platform::shell {

namespace {

enum class EntryType { Folder, File, Other };

// The entry's type from d_type; a link or an unknown type is stated (following links).
EntryType entryType(int directoryFd, const dirent& entry)
{
    switch (entry.d_type) {
    case DT_DIR:
        return EntryType::Folder;
    case DT_REG:
        return EntryType::File;
    case DT_LNK:
    case DT_UNKNOWN:
        break;
    default:
        return EntryType::Other;
    }
    struct stat info {};
    if (::fstatat(directoryFd, entry.d_name, &info, 0) != 0) return EntryType::Other;
    if (S_ISDIR(info.st_mode)) return EntryType::Folder;
    return S_ISREG(info.st_mode) ? EntryType::File : EntryType::Other;
}

// Calls visit(name, type) for every entry of a folder except "." and "..", false when it cannot be read.
template <class Visit> bool readFolder(const QString& folder, Visit&& visit)
{
    DIR* directory = ::opendir(QFile::encodeName(folder).constData());
    if (!directory) return false;
    const int fd = ::dirfd(directory);
    while (const dirent* entry = ::readdir(directory)) {
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
        visit(*entry, fd);
    }
    ::closedir(directory);
    return true;
}

// A character folded for case-blind comparison, ASCII without a table look-up.
QChar foldedChar(QChar c)
{
    const char16_t u = c.unicode();
    if (u < 0x80) return QChar(u >= u'A' && u <= u'Z' ? char16_t(u + 32) : u);
    return c.toCaseFolded();
}

// Names compared character by character, each folded: no folded copy is made.
int compareFolded(QStringView a, QStringView b)
{
    const qsizetype common = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < common; ++i) {
        const char16_t x = foldedChar(a[i]).unicode();
        const char16_t y = foldedChar(b[i]).unicode();
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

FolderEntry mountFolder(const MountEntry& mount)
{
    return {mount.mountPoint, MountProbe::displayName(mount), FolderRoot::None, mount.kind};
}

} // namespace

FolderNamespace::FolderNamespace() : FolderNamespace(MountProbe(), QDir::homePath()) {}

FolderNamespace::FolderNamespace(MountProbe probe, QString homeFolder)
    : m_probe(std::move(probe)), m_home(std::move(homeFolder))
{
}

std::vector<FolderEntry> FolderNamespace::roots()
{
    return {{{}, QStringLiteral("Computer"), FolderRoot::Computer, DriveKind::Virtual},
            {{}, QStringLiteral("Network"), FolderRoot::Network, DriveKind::Virtual}};
}

std::vector<FolderEntry> FolderNamespace::rootChildren(FolderRoot root) const
{
    std::vector<FolderEntry> children;
    if (root == FolderRoot::Computer) {
        if (!m_home.isEmpty()) children.push_back({m_home, m_home, FolderRoot::None, DriveKind::Fixed});
        for (const MountEntry& mount : m_probe.localMounts())
            if (mount.mountPoint != QLatin1String("/") && mount.mountPoint != m_home)
                children.push_back(mountFolder(mount));
        children.push_back({QStringLiteral("/"), QStringLiteral("/"), FolderRoot::None, DriveKind::Fixed});
    } else if (root == FolderRoot::Network) {
        for (const MountEntry& mount : m_probe.networkMounts())
            children.push_back(mountFolder(mount));
    }
    return children;
}

std::optional<std::vector<FolderEntry>> FolderNamespace::listSubFolders(const QString& folder)
{
    std::vector<FolderEntry> folders;
    const bool read = readFolder(folder, [&](const dirent& entry, int fd) {
        if (entry.d_name[0] == '.' || entry.d_type == DT_REG || entry.d_type == DT_CHR) return;
        if (entryType(fd, entry) != EntryType::Folder) return;
        const QString name = QFile::decodeName(entry.d_name);
        folders.push_back({joinPath(folder, name), name, FolderRoot::None, DriveKind::Virtual});
    });
    if (!read) return std::nullopt;
    std::sort(folders.begin(), folders.end(), [](const FolderEntry& a, const FolderEntry& b) {
        return folderNameLess(a.displayName, b.displayName);
    });
    return folders;
}

std::optional<std::vector<FoundFile>> FolderNamespace::listFiles(const QString& folder,
                                                                 const QStringList& patterns)
{
    std::vector<FoundFile> files;
    const bool read = readFolder(folder, [&](const dirent& entry, int fd) {
        if (entry.d_type == DT_DIR) return;
        const QString name = QFile::decodeName(entry.d_name);
        const bool matches = std::any_of(patterns.begin(), patterns.end(), [&](const QString& pattern) {
            return matchesWildcard(name, pattern);
        });
        if (matches && entryType(fd, entry) == EntryType::File) files.push_back({name});
    });
    if (!read) return std::nullopt;
    return files;
}

bool matchesWildcard(QStringView name, QStringView pattern)
{
    // The literal tail after the last "*" must end the name: most names that do not match fail here.
    const qsizetype tail = pattern.size() - 1 - pattern.lastIndexOf(u'*');
    if (tail < pattern.size()) {
        if (name.size() < tail) return false;
        for (qsizetype i = 1; i <= tail; ++i) {
            const QChar want = pattern[pattern.size() - i];
            if (want != u'?' && foldedChar(want) != foldedChar(name[name.size() - i])) return false;
        }
    }
    // Greedy match with one back-track point for the last "*".
    qsizetype n = 0, p = 0, starP = -1, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == u'*') {
            starP = p++;
            starN = n;
        } else if (p < pattern.size() &&
                   (pattern[p] == u'?' || foldedChar(pattern[p]) == foldedChar(name[n]))) {
            ++p;
            ++n;
        } else if (starP >= 0) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == u'*')
        ++p;
    return p == pattern.size();
}

QString withoutTrailingSeparators(const QString& path)
{
    qsizetype end = path.size();
    while (end > 1 && path[end - 1] == u'/')
        --end;
    return path.left(end);
}

QString joinPath(const QString& folder, const QString& name)
{
    QString path;
    path.reserve(folder.size() + 1 + name.size());
    path.append(folder);
    if (!folder.endsWith(u'/')) path.append(u'/');
    return path.append(name);
}

int comparePathToFolder(const QString& target, const QString& folder)
{
    const QString targetPath = withoutTrailingSeparators(target);
    const QString folderPath = withoutTrailingSeparators(folder);
    if (targetPath.isEmpty() || folderPath.isEmpty()) return -1;
    if (targetPath == folderPath) return 0;
    const QString prefix = folderPath.endsWith(u'/') ? folderPath : folderPath + u'/';
    return targetPath.startsWith(prefix) ? 1 : -1;
}

bool folderNameLess(const QString& a, const QString& b)
{
    const int order = compareFolded(a, b);
    return order != 0 ? order < 0 : a < b;
}

} // namespace platform::shell
