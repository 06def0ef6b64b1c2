#include "sources/disk/disk_file_set.h"
#include "shared/store/store_codes.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <dirent.h>
#include <sys/stat.h>

namespace {

constexpr char16_t asciiLower(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c;
}

bool sameIgnoringCase(QChar a, QChar b)
{
    if (a == b) return true;
    if (a.unicode() < 0x80 && b.unicode() < 0x80) return asciiLower(a.unicode()) == asciiLower(b.unicode());
    return a.toCaseFolded() == b.toCaseFolded();
}

// Whether a name's first bytes differ from an ASCII location in more than case; a non-ASCII byte there
// leaves it to the full match.
bool differsFromAsciiPrefix(const char* name, const QByteArray& location)
{
    for (qsizetype i = 0; i < location.size(); ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        if (c >= 0x80) return false;
        if (c == 0 || asciiLower(c) != asciiLower(static_cast<unsigned char>(location[i]))) return true;
    }
    return false;
}

} // namespace

bool CDiskFileSet::MatchesPattern(const QString& name, const QString& pattern)
{
    // Each "*" takes as little as it can; on a mismatch the last "*" takes one character more.
    qsizetype n = 0;
    qsizetype p = 0;
    qsizetype starP = -1;
    qsizetype starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == u'*') {
            starP = ++p;
            starN = n;
        } else if (p < pattern.size() && (pattern[p] == u'?' || sameIgnoringCase(pattern[p], name[n]))) {
            ++n;
            ++p;
        } else if (starP >= 0) {
            p = starP;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == u'*')
        ++p;
    return p == pattern.size();
}

BOOL CDiskFileSet::FolderExists()
{
    const QString folder = GetFolder();
    return !folder.isEmpty() && QFileInfo(folder).isDir() ? TRUE : FALSE;
}

BOOL CDiskFileSet::PathIsFile()
{
    const QString folder = GetFolder();
    if (folder.isEmpty()) return FALSE;
    const QFileInfo info(folder);
    return info.exists() && !info.isDir() ? TRUE : FALSE;
}

bool CDiskFileSet::StartsEarlier(const CVelmAudio* a, const CVelmAudio* b)
{
    return a->GetStartDate() < b->GetStartDate();
}

std::vector<CDiskFileSet::Entry>
CDiskFileSet::findStoreFiles(const QString& folder, const QString& location,
                             const std::function<bool(const QString&)>& take) const
{
    std::vector<Entry> entries;
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir) return entries;
    const QString pattern = location + QStringLiteral("_*_*.wav");
    // Most names of a store folder are other locations': an ASCII location turns them away undecoded.
    const bool plain = std::all_of(location.begin(), location.end(),
                                   [](QChar c) { return c.unicode() < 0x80 && c != u'*' && c != u'?'; });
    const QByteArray prefix = plain ? location.toLatin1() : QByteArray();
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_type == DT_DIR || (plain && differsFromAsciiPrefix(entry->d_name, prefix))) continue;
        const QString name = QFile::decodeName(entry->d_name);
        if (!MatchesPattern(name, pattern) || !take(name)) continue;
        // Anything but a folder is listed (links followed); a name that cannot be stated has no bytes.
        struct stat st {};
        const bool stated = ::fstatat(::dirfd(dir), entry->d_name, &st, 0) == 0;
        if (stated && S_ISDIR(st.st_mode)) continue;
        const std::uint64_t size = stated ? std::uint64_t(std::max<off_t>(0, st.st_size)) : 0;
        entries.push_back(
            Entry{name, DWORD(size & 0xFFFFFFFFu), DWORD(std::min<std::uint64_t>(size, 0xFFFFFFFFu))});
    }
    ::closedir(dir);
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
    return entries;
}

long CDiskFileSet::ScanFiles()
{
    std::lock_guard lock(GetMutex());
    const QString folder = GetFolder();
    if (!folder.isEmpty()) SetFolderMode(PathIsFile() != FALSE);
    if (folder.isEmpty()) return VYK_NO_AUDIO;

    if (GetFolderMode()) {
        SetLocation(QString());
        SetDate(0);
        long code = 0;
        CVelmAudio* file = CVelmAudio::CreateVelmAudio(folder, 0, &code);
        if (!file) return code;
        // The set takes files of its folder only: the folder text is the file's path here.
        SetFolder(QString());
        if (Add(file) < 0) {
            delete file;
            code = VYK_FILE_MISMATCH;
        }
        SetFolder(folder);
        return code;
    }

    const QString location = GetLocation();
    const CVykDateTime day = GetDate();
    if (location.isEmpty() || day.GetStatus() != CVykDateTime::valid) return VYK_NO_AUDIO;
    if (!FolderExists()) return VYK_PATH_NOT_FOUND;

    long kept = 0;
    std::vector<std::unique_ptr<CVelmAudio>> found;
    const auto ofTheDay = [&](const QString& name) {
        const CVykDateTime start(FILETIME::fromValue(StartTimeFromName(name)));
        return SameDay(start, day) && LocationFromName(name).compare(location, Qt::CaseInsensitive) == 0;
    };
    const std::vector<Entry> entries = findStoreFiles(folder, location, ofTheDay);
    found.reserve(entries.size());
    for (const Entry& entry : entries) {
        long code = 0;
        std::unique_ptr<CVelmAudio> file(
            CVelmAudio::CreateVelmAudio(MakeFullPath(entry.name), entry.size, &code, entry.present));
        if (file)
            found.push_back(std::move(file));
        else if (kept == 0)
            kept = code;
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const auto& a, const auto& b) { return StartsEarlier(a.get(), b.get()); });
    for (auto& file : found) {
        if (Add(file.get()) >= 0) file.release();
    }
    if (GetCount() > 0) {
        RechainFrom(0);
        return 0;
    }
    return kept != 0 ? kept : VYK_FILES_NOT_FOUND;
}

long CDiskFileSet::ScanNewFiles(const FILETIME& since)
{
    QString folder;
    QString location;
    {
        std::lock_guard lock(GetMutex());
        folder = GetFolder();
        location = GetLocation();
        const CVykDateTime day = GetDate();
        if (location.isEmpty() || folder.isEmpty() || day.GetStatus() != CVykDateTime::valid)
            return VYK_NO_AUDIO;
        if (!FolderExists()) return VYK_PATH_NOT_FOUND;
    }
    const CVykDateTime sinceDay(since);
    const auto startedSince = [&](const QString& name) {
        const FILETIME start = FILETIME::fromValue(StartTimeFromName(name));
        return start.value() >= since.value() && SameDay(CVykDateTime(start), sinceDay);
    };
    for (const Entry& entry : findStoreFiles(folder, location, startedSince)) {
        if (IndexOfFile(MakeFullPath(entry.name)) < 0)
            AddFile(entry.name, entry.size);
        else
            SetFileSize(entry.name, entry.size, entry.size);
    }
    return GetCount() == 0 ? VYK_FILES_NOT_FOUND : 0;
}
