#include "sources/disk/disk_file_set.h"
#include "shared/store_errors.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace {

DWORD lowSize(qint64 size)
{
    return DWORD(std::uint64_t(std::max<qint64>(0, size)) & 0xFFFFFFFFu);
}

bool matchFrom(const QString& name, qsizetype n, const QString& pattern, qsizetype p)
{
    while (p < pattern.size()) {
        const QChar c = pattern[p];
        if (c == u'*') {
            while (p < pattern.size() && pattern[p] == u'*')
                ++p;
            if (p == pattern.size()) return true;
            for (qsizetype i = n; i <= name.size(); ++i)
                if (matchFrom(name, i, pattern, p)) return true;
            return false;
        }
        if (n == name.size()) return false;
        if (c != u'?' &&
            QStringView(name).mid(n, 1).compare(QStringView(pattern).mid(p, 1), Qt::CaseInsensitive))
            return false;
        ++n;
        ++p;
    }
    return n == name.size();
}

} // namespace

bool CDiskFileSet::MatchesPattern(const QString& name, const QString& pattern)
{
    return matchFrom(name, 0, pattern, 0);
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

std::vector<CDiskFileSet::Entry> CDiskFileSet::findStoreFiles(const QString& folder,
                                                              const QString& location) const
{
    std::vector<Entry> entries;
    const QString pattern = location + QStringLiteral("_*_*.wav");
    const QDir dir(folder);
    const QFileInfoList list = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QFileInfo& info : list) {
        if (!MatchesPattern(info.fileName(), pattern)) continue;
        entries.push_back(Entry{info.fileName(), lowSize(info.size())});
    }
    return entries;
}

long CDiskFileSet::ScanFiles()
{
    std::lock_guard lock(GetMutex());
    const QString folder = GetFolder();
    if (!folder.isEmpty()) SetFolderMode(PathIsFile() != FALSE);
    if (folder.isEmpty()) return IDS_NO_AUDIO_SPECIFIED;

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
            code = IDS_FILE_MISMATCH;
        }
        SetFolder(folder);
        return code;
    }

    const QString location = GetLocation();
    const CVykDateTime day = GetDate();
    if (location.isEmpty() || day.GetStatus() != CVykDateTime::valid) return IDS_NO_AUDIO_SPECIFIED;
    if (!FolderExists()) return VYK_PATH_NOT_FOUND;

    long kept = 0;
    std::vector<std::unique_ptr<CVelmAudio>> found;
    for (const Entry& entry : findStoreFiles(folder, location)) {
        const CVykDateTime start(FILETIME::fromValue(StartTimeFromName(entry.name)));
        if (!SameDay(start, day) || LocationFromName(entry.name).compare(location, Qt::CaseInsensitive) != 0)
            continue;
        long code = 0;
        std::unique_ptr<CVelmAudio> file(
            CVelmAudio::CreateVelmAudio(MakeFullPath(entry.name), entry.size, &code));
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
    return kept != 0 ? kept : IDS_AUDIO_FILES_NOT_FOUND;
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
            return IDS_NO_AUDIO_SPECIFIED;
        if (!FolderExists()) return VYK_PATH_NOT_FOUND;
    }
    const CVykDateTime sinceDay(since);
    for (const Entry& entry : findStoreFiles(folder, location)) {
        const FILETIME start = FILETIME::fromValue(StartTimeFromName(entry.name));
        if (start.value() < since.value() || !SameDay(CVykDateTime(start), sinceDay)) continue;
        if (IndexOfFile(MakeFullPath(entry.name)) < 0)
            AddFile(entry.name, entry.size);
        else
            SetFileSize(entry.name, entry.size, entry.size);
    }
    return GetCount() == 0 ? IDS_AUDIO_FILES_NOT_FOUND : 0;
}
