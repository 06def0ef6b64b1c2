/*
 * Builds the nodes of the folder trees: two roots without a path, their children from the mount
 * probe, optical drives and the home folder, and the sub-folders and files of real folders read
 * with readdir. Every listing goes through readFolder, takes each entry's type from d_type and
 * stats only links and unknown types. Sub-folder names are sorted by sortFolderNames, which folds
 * each name once into a FoldedKey whose first sixteen bytes compare as two integers. Wildcard
 * matching and folderNameLess use the same per-character folding.
 */
#include "platform/shell/folder_namespace.h"

#include "platform/shell/optical_drive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <string>
#include <string_view>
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
    // Flags 0 make fstatat follow a link, so a link to a folder counts as a folder; a dangling
    // link or a failed stat gives Other.
    if (::fstatat(directoryFd, entry.d_name, &info, 0) != 0) return EntryType::Other;
    if (S_ISDIR(info.st_mode)) return EntryType::Folder;
    return S_ISREG(info.st_mode) ? EntryType::File : EntryType::Other;
}

// Calls visit(name, type) for every entry of a folder except "." and "..", false when it cannot be read.
template <class Visit> bool readFolder(const QString& folder, Visit&& visit)
{
    DIR* directory = ::opendir(QFile::encodeName(folder).constData());
    if (!directory) return false;
    // The descriptor lets entryType stat each entry relative to this folder without joining a
    // path.
    const int fd = ::dirfd(directory);
    while (const dirent* entry = ::readdir(directory)) {
        const char* name = entry->d_name;
        // Only the exact names "." and ".." are skipped here; other dot-names reach visit, and
        // each caller decides on them.
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
        visit(*entry, fd);
    }
    ::closedir(directory);
    return true;
}

// QFile::decodeName of an entry's name; a name of ASCII alone (the usual case) is widened without a decoder.
QString decodeEntryName(const char* name)
{
    const std::size_t length = std::strlen(name);
    const bool ascii = std::all_of(name, name + length, [](char c) { return quint8(c) < 0x80; });
    return ascii ? QString::fromLatin1(name, qsizetype(length)) : QFile::decodeName(name);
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
    // With an equal common part the shorter name sorts first: "ab" before "abc", while "AB" and
    // "ab" tie here.
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// A name's folded characters as bytes whose plain order is compareFolded's: a character below 0x80 is one
// byte, any other three (0x80 + its top four bits, then two of six bits). A key's first sixteen bytes,
// zero-padded, sit in head; only a longer key is kept whole, in a buffer the keys of one sort share.
struct FoldedKey {
    quint64 head[2];
    quint32 offset; // in the buffer, when length > 16
    quint32 length;
    quint32 index;
};

class FoldedKeys {
public:
    // Folds each UTF-16 unit as foldedChar does and sends its bytes through put. The first sixteen
    // go to a local buffer; only when a seventeenth arrives are those sixteen copied to m_long,
    // followed by the rest, so the offset taken before marks the start of the whole long key.
    FoldedKey add(const QString& name, quint32 index)
    {
        FoldedKey key{{0, 0}, 0, 0, index};
        char bytes[16];
        std::size_t length = 0;
        const std::size_t offset = m_long.size();
        auto put = [&](char byte) {
            if (length < sizeof bytes) {
                bytes[length++] = byte;
                return;
            }
            if (length == sizeof bytes) m_long.append(bytes, sizeof bytes);
            m_long.push_back(byte);
            ++length;
        };
        const char16_t* units = reinterpret_cast<const char16_t*>(name.utf16());
        for (qsizetype i = 0; i < name.size(); ++i) {
            const char16_t c = units[i];
            const char16_t u = c < 0x80 ? (c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c)
                                        : QChar(c).toCaseFolded().unicode();
            if (u < 0x80) {
                put(char(u));
            } else {
                // Example: é (U+00E9) gives 0x80, 0x03, 0x29. The lead byte is at least 0x80 and
                // the later ones below 0x40, so the triples order among themselves as the code
                // units do, and after every ASCII byte.
                put(char(0x80 | (u >> 12)));
                put(char((u >> 6) & 0x3f));
                put(char(u & 0x3f));
            }
        }
        for (std::size_t i = 0; i < std::min<std::size_t>(length, sizeof bytes); ++i)
            key.head[i / 8] |= quint64(quint8(bytes[i])) << (56 - 8 * (i % 8));
        key.length = quint32(length);
        key.offset = quint32(offset);
        return key;
    }

    // Keys of equal heads: the whole keys when both are longer than their heads, else the shorter first.
    int compareTails(const FoldedKey& a, const FoldedKey& b) const
    {
        // Example: "abcdefghijklmnop" (16 bytes) and "abcdefghijklmnopq" (17 bytes) share a head,
        // and 16 < 17 puts the first one first.
        if (a.length <= 16 || b.length <= 16)
            return a.length == b.length ? 0 : (a.length < b.length ? -1 : 1);
        // char_traits<char> compares bytes as unsigned char, so bytes of 0x80 and above sort after
        // ASCII here, as they do in the heads.
        return std::string_view(m_long)
            .substr(a.offset, a.length)
            .compare(std::string_view(m_long).substr(b.offset, b.length));
    }

private:
    std::string m_long;
};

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
        // "/" and the home folder are left out among the mounts: each has its own entry, with the
        // home folder first and "/" last.
        for (const MountEntry& mount : m_probe.localMounts())
            if (mount.mountPoint != QLatin1String("/") && mount.mountPoint != m_home)
                children.push_back(mountFolder(mount));
        // Each such drive shows under the last part of its device path, so /dev/sr0 appears as
        // sr0.
        for (const OpticalDrive& drive : unmountedWritableDrives(m_probe))
            children.push_back({drive.devicePath, QFileInfo(drive.devicePath).fileName(), FolderRoot::None,
                                DriveKind::Optical});
        children.push_back({QStringLiteral("/"), QStringLiteral("/"), FolderRoot::None, DriveKind::Fixed});
    } else if (root == FolderRoot::Network) {
        for (const MountEntry& mount : m_probe.networkMounts())
            children.push_back(mountFolder(mount));
    }
    return children;
}

std::optional<std::vector<QString>> FolderNamespace::listSubFolderNames(const QString& folder)
{
    std::vector<QString> names;
    const bool read = readFolder(folder, [&](const dirent& entry, int fd) {
        // This filter uses d_type alone to drop dot-names, regular files and character devices, so
        // only folders, links and unknown types reach entryType's stat.
        if (entry.d_name[0] == '.' || entry.d_type == DT_REG || entry.d_type == DT_CHR) return;
        if (entryType(fd, entry) != EntryType::Folder) return;
        names.push_back(decodeEntryName(entry.d_name));
    });
    if (!read) return std::nullopt;
    sortFolderNames(names);
    return names;
}

std::optional<std::vector<FolderEntry>> FolderNamespace::listSubFolders(const QString& folder)
{
    auto names = listSubFolderNames(folder);
    if (!names) return std::nullopt;
    std::vector<FolderEntry> folders;
    folders.reserve(names->size());
    for (QString& name : *names)
        folders.push_back({joinPath(folder, name), std::move(name), FolderRoot::None, DriveKind::Virtual});
    return folders;
}

std::optional<std::vector<FoundFile>> FolderNamespace::listFiles(const QString& folder,
                                                                 const QStringList& patterns)
{
    std::vector<FoundFile> files;
    const bool read = readFolder(folder, [&](const dirent& entry, int fd) {
        // Folders are dropped by d_type, and the pattern test runs before entryType so that a stat
        // is paid only for names that match; an empty pattern list yields no files.
        if (entry.d_type == DT_DIR) return;
        const QString name = decodeEntryName(entry.d_name);
        const bool matches = std::any_of(patterns.begin(), patterns.end(), [&](const QString& pattern) {
            return matchesWildcard(name, pattern);
        });
        if (matches && entryType(fd, entry) == EntryType::File) files.push_back({name});
    });
    if (!read) return std::nullopt;
    return files;
}

std::optional<std::vector<QString>> FolderNamespace::listFileNames(const QString& folder)
{
    std::vector<QString> names;
    const bool read = readFolder(folder, [&](const dirent& entry, int fd) {
        if (entry.d_type == DT_DIR || entryType(fd, entry) != EntryType::File) return;
        names.push_back(decodeEntryName(entry.d_name));
    });
    if (!read) return std::nullopt;
    return names;
}

bool matchesWildcard(QStringView name, QStringView pattern)
{
    // The literal tail after the last "*" must end the name: most names that do not match fail here.
    const qsizetype tail = pattern.size() - 1 - pattern.lastIndexOf(u'*');
    // Example: "*.TXT" has a tail of 4, so "notes.txt" passes this check and "notes.doc" fails at
    // its last character. With no "*", lastIndexOf gives -1, the tail equals the pattern's size
    // and the check is skipped.
    if (tail < pattern.size()) {
        if (name.size() < tail) return false;
        for (qsizetype i = 1; i <= tail; ++i) {
            const QChar want = pattern[pattern.size() - i];
            if (want != u'?' && foldedChar(want) != foldedChar(name[name.size() - i])) return false;
        }
    }
    // Greedy match with one back-track point for the last "*".
    qsizetype n = 0, p = 0, starP = -1, starN = 0;
    // On a mismatch after a "*", the star takes one more name character and matching resumes just
    // after the star; with no star seen yet, a mismatch ends the match.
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
    // Once the name is used up only trailing stars may remain, so an empty pattern matches only an
    // empty name.
    while (p < pattern.size() && pattern[p] == u'*')
        ++p;
    return p == pattern.size();
}

bool folderNameLess(const QString& a, const QString& b)
{
    const int order = compareFolded(a, b);
    // Names that are equal without regard to case fall back to exact QString order, so "AB" sorts
    // before "ab".
    return order != 0 ? order < 0 : a < b;
}

void sortFolderNames(std::vector<QString>& names)
{
    if (names.size() < 2) return;
    FoldedKeys keys;
    std::vector<FoldedKey> order;
    order.reserve(names.size());
    for (std::size_t i = 0; i < names.size(); ++i)
        order.push_back(keys.add(names[i], quint32(i)));
    // Two integer comparisons settle most pairs. Only equal heads reach compareTails, and fully
    // equal folded keys fall back to the exact names, as folderNameLess does.
    std::sort(order.begin(), order.end(), [&](const FoldedKey& a, const FoldedKey& b) {
        if (a.head[0] != b.head[0]) return a.head[0] < b.head[0];
        if (a.head[1] != b.head[1]) return a.head[1] < b.head[1];
        const int tail = keys.compareTails(a, b);
        return tail != 0 ? tail < 0 : names[a.index] < names[b.index];
    });
    std::vector<QString> sorted;
    sorted.reserve(names.size());
    for (const FoldedKey& key : order)
        sorted.push_back(std::move(names[key.index]));
    names = std::move(sorted);
}

} // namespace platform::shell
