#include "sources/disk/disk_file_set.h"
#include "platform/media/mmio.h"
#include "shared/store/store_codes.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <utility>

namespace {

// The first bytes of a file, read at once: they hold the header of nearly every file.
constexpr std::size_t kHeaderBytes = 4096;
// Files whose headers the disk fetches while earlier ones are parsed; each holds a descriptor meanwhile.
constexpr std::size_t kHeadersInFlight = 128;
// A day is read by one thread for each this many files, by at most kMostHeaderReaders.
constexpr std::size_t kFilesPerHeaderReader = 256;
constexpr std::size_t kMostHeaderReaders = 4;

// Reads the first bytes of a file from offset count on, until kHeaderBytes or its end; -1 on failure.
ssize_t readHead(int fd, char* head, ssize_t count)
{
    while (count < ssize_t(kHeaderBytes)) {
        const ssize_t n = ::pread(fd, head + count, kHeaderBytes - std::size_t(count), off_t(count));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) break;
        count += n;
    }
    return count;
}

// Only a regular file is a store file (links followed); a name that cannot be stated has no bytes, and
// opening it gives its code.
bool statStoreFile(int dirFd, const char* name, std::uint64_t* size)
{
    struct stat st {};
    const bool stated = ::fstatat(dirFd, name, &st, 0) == 0;
    if (stated && !S_ISREG(st.st_mode)) return false;
    *size = stated ? std::uint64_t(std::max<off_t>(0, st.st_size)) : 0;
    return true;
}

// Whether a listed entry may be a regular file: the types that readdir knows otherwise are passed over.
bool mayBeRegularFile(unsigned char type)
{
    return type == DT_REG || type == DT_LNK || type == DT_UNKNOWN;
}

// The code of a folder that cannot be listed.
long listingFailure(int error)
{
    if (error == ENOENT || error == ENOTDIR) return VYK_PATH_NOT_FOUND;
    return long(platform::mmioErrorFromErrno(error));
}

DWORD lowBits(std::uint64_t size)
{
    return DWORD(size & 0xFFFFFFFFu);
}

DWORD clampToDword(std::uint64_t size)
{
    return DWORD(std::min<std::uint64_t>(size, 0xFFFFFFFFu));
}

} // namespace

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

long CDiskFileSet::findStoreFiles(const QString& folder, const StoreDayRule& rule, const Take& take,
                                  Sizes sizes, std::vector<Entry>* found) const
{
    std::vector<Entry>& entries = *found;
    entries.clear();
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir) return listingFailure(errno);
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (!entry) break;
        if (!mayBeRegularFile(entry->d_type) || !rule.MayHaveForm(entry->d_name)) continue;
        const QString name = QFile::decodeName(entry->d_name);
        if (!rule.HasForm(name)) continue;
        const ULONGLONG start = StartTimeFromName(name);
        if (!take(name, start)) continue;
        std::uint64_t size = 0;
        if (sizes == Sizes::stated && !statStoreFile(::dirfd(dir), entry->d_name, &size)) continue;
        entries.push_back(Entry{name, QByteArray(entry->d_name), lowBits(size), clampToDword(size), start});
    }
    // A listing cut short would open a shorter day.
    const int error = errno;
    ::closedir(dir);
    if (error != 0) {
        entries.clear();
        return listingFailure(error);
    }
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
    return 0;
}

std::vector<CDiskFileSet::Entry> CDiskFileSet::statNamedFiles(const QString& folder, const StoreDayRule& rule,
                                                              std::vector<QByteArray> names, const Take& take)
{
    std::vector<Entry> entries;
    if (names.empty()) return entries;
    const QByteArray prefix = QFile::encodeName(folder) + '/';
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    for (const QByteArray& native : names) {
        const QString name = QFile::decodeName(native);
        if (!rule.HasForm(name)) continue;
        const ULONGLONG start = StartTimeFromName(name);
        if (!take(name, start)) continue;
        // A name that is gone is not listed; unlike a listing, nothing lists it between its end and a stat.
        struct stat st {};
        if (::stat((prefix + native).constData(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        const auto size = std::uint64_t(std::max<off_t>(0, st.st_size));
        entries.push_back(Entry{name, native, lowBits(size), clampToDword(size), start});
    }
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
    return entries;
}

std::vector<QByteArray> CDiskFileSet::namesStartedSince(const FILETIME& since)
{
    std::vector<QByteArray> names;
    std::lock_guard lock(GetMutex());
    for (int i = GetCount() - 1; i >= 0 && GetAt(i)->GetStartTime().value() >= since.value(); --i)
        names.push_back(QFile::encodeName(GetAt(i)->GetName()));
    return names;
}

std::vector<std::unique_ptr<CVelmAudio>>
CDiskFileSet::readFiles(const QString& folder, std::vector<Entry>& entries, std::vector<long>* codes) const
{
    std::vector<std::unique_ptr<CVelmAudio>> files(entries.size());
    codes->assign(entries.size(), 0);
    // The set's folder is the same for every listed name: it is looked up once, here (the readers below
    // touch no member of the set, whose mutex this thread holds).
    const QString pathPrefix = MakeFullPath(QString());
    const int dirFd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A large day is read by several threads, each its own run of names (in name order, as the files were
    // made), so that a cold disk fetches their inodes side by side: each open waits for its inode.
    const std::size_t readers =
        std::clamp<std::size_t>(entries.size() / kFilesPerHeaderReader, 1, kMostHeaderReaders);
    const std::size_t share = (entries.size() + readers - 1) / readers;
    const HeaderReader reader{pathPrefix, dirFd, std::max<std::size_t>(kHeadersInFlight / readers, 1),
                              entries,    files, *codes};
    std::vector<std::thread> helpers;
    for (std::size_t r = 1; r < readers; ++r) {
        const std::size_t from = r * share, to = std::min(entries.size(), from + share);
        try {
            helpers.emplace_back([&reader, from, to] { reader.read(from, to); });
        } catch (const std::system_error&) {
            reader.read(from, to); // no thread to spare: this one reads that run too
        }
    }
    reader.read(0, std::min(share, entries.size()));
    for (std::thread& helper : helpers)
        helper.join();
    if (dirFd >= 0) ::close(dirFd);
    return files;
}

// Touches only the entries, files and codes of the run [from, to).
void CDiskFileSet::HeaderReader::read(std::size_t from, std::size_t to) const
{
    char head[kHeaderBytes];
    // A name with a separator is its own path, as MakeFullPath makes it.
    const auto separated = [](const QString& name) { return name.contains(u'/') || name.contains(u'\\'); };
    // A file that cannot be opened or read here is made as always, which gives its code. The start read
    // from the name in the listing goes with it.
    const auto make = [&](std::size_t i, ssize_t count) {
        const Entry& entry = entries[i];
        const QByteArrayView bytes(head, count < 0 ? 0 : count);
        const QByteArrayView* given = count < 0 ? nullptr : &bytes;
        long* code = &codes[i];
        // Listed in the set's folder: the files share its text and make no path of their own.
        if (!pathPrefix.isEmpty() && !separated(entry.name))
            files[i].reset(CVelmAudio::CreateListedAudio(pathPrefix, entry.name, entry.size, code,
                                                         entry.present, entry.start, given));
        else
            files[i].reset(
                CVelmAudio::CreateVelmAudio(separated(entry.name) ? entry.name : pathPrefix + entry.name,
                                            entry.size, code, entry.present, entry.start, given));
    };
    const auto readWaiting = [&](std::pair<std::size_t, int> waiting) {
        const ssize_t count = readHead(waiting.second, head, 0);
        ::close(waiting.second);
        make(waiting.first, count);
    };
    std::deque<std::pair<std::size_t, int>> waiting;
    for (std::size_t i = from; i < to; ++i) {
        const platform::RegularFile opened =
            dirFd < 0 ? platform::RegularFile{-1, EBADF, {}}
                      : platform::openRegularFile(dirFd, entries[i].native.constData());
        // A pipe, device or folder under a store file's name is no file of the day.
        if (opened.fd < 0 && opened.error == 0) continue;
        if (opened.fd < 0) {
            make(i, -1);
            continue;
        }
        const int fd = opened.fd;
        const auto size = std::uint64_t(std::max<off_t>(0, opened.info.st_size));
        entries[i].size = lowBits(size);
        entries[i].present = clampToDword(size);
        // A header in memory is taken at once; for the others the disk is asked now and read later, so
        // that it fetches many at a time instead of one after another.
        iovec buffer{head, kHeaderBytes};
        const ssize_t cached = ::preadv2(fd, &buffer, 1, 0, RWF_NOWAIT);
        if (cached == ssize_t(kHeaderBytes) || (cached >= 0 && cached >= ssize_t(entries[i].present))) {
            ::close(fd);
            make(i, cached);
            continue;
        }
        ::posix_fadvise(fd, 0, off_t(kHeaderBytes), POSIX_FADV_WILLNEED);
        waiting.emplace_back(i, fd);
        if (waiting.size() >= inFlight) {
            readWaiting(waiting.front());
            waiting.pop_front();
        }
    }
    for (const auto& w : waiting)
        readWaiting(w);
}

void CDiskFileSet::StopWatching()
{
    std::lock_guard scan(m_scanMutex);
    m_changes.Stop();
    m_untaken.clear();
}

void CDiskFileSet::SetWatchNames(bool on)
{
    std::lock_guard scan(m_scanMutex);
    m_changes.SetWatchNames(on);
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
    // Each file read with the index of its entry.
    struct Found {
        std::unique_ptr<CVelmAudio> file;
        std::size_t entry;
    };
    std::vector<Found> found;
    const StoreDayRule rule(location, day);
    const auto ofTheDay = [&](const QString& name, ULONGLONG start) { return rule.IsOfDay(name, start); };
    // The folder's stat and the clock before the listing, so that the first scan of new files may take it.
    m_openListing.reset();
    OpenListing listing;
    listing.folder = QFile::encodeName(folder);
    const bool stated = ::stat(listing.folder.constData(), &listing.info) == 0;
    ::clock_gettime(CLOCK_REALTIME, &listing.listedAt);
    listing.generation = m_generation.fetch_add(1) + 1;
    std::vector<Entry> entries;
    // Each file's size is taken from the file once it is open.
    const long listed = findStoreFiles(folder, rule, ofTheDay, Sizes::fromOpen, &entries);
    m_listings.fetch_add(1);
    if (listed != 0) return listed;
    std::vector<long> codes;
    std::vector<std::unique_ptr<CVelmAudio>> read = readFiles(folder, entries, &codes);
    found.reserve(entries.size());
    for (std::size_t i = 0; i < read.size(); ++i) {
        // A file of the day that this user may not read makes the day unreadable, not shorter.
        if (codes[i] == long(MMIOERR_ACCESSDENIED)) return codes[i];
        if (read[i])
            found.push_back({std::move(read[i]), i});
        else if (kept == 0)
            kept = codes[i];
    }
    // In start order each file is added behind the last; the start read from the name once is compared,
    // which orders as its date does and keeps name order among equal starts.
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        return a.file->GetStartTime().value() < b.file->GetStartTime().value();
    });
    // The listed names the set did not take (no file, or one it refused).
    std::vector<bool> taken(entries.size(), false);
    for (auto& [file, entry] : found) {
        if (Add(file.get()) < 0) continue;
        file.release();
        taken[entry] = true;
    }
    if (stated) {
        for (std::size_t i = 0; i < entries.size(); ++i)
            if (!taken[i]) listing.untaken.push_back(entries[i].native);
        m_openListing = std::move(listing);
    }
    if (GetCount() > 0) {
        RechainFrom(0);
        return 0;
    }
    return kept != 0 ? kept : VYK_FILES_NOT_FOUND;
}

void CDiskFileSet::adoptOpenListing(unsigned generation, const QByteArray& folder)
{
    std::optional<OpenListing> listing;
    {
        std::lock_guard lock(GetMutex());
        listing = std::exchange(m_openListing, std::nullopt);
    }
    if (!listing || listing->generation != generation || listing->folder != folder) return;
    m_changes.Adopt(folder, listing->info, listing->listedAt);
    m_untaken = std::move(listing->untaken);
}

long CDiskFileSet::ScanNewFiles(const FILETIME& since)
{
    std::lock_guard scan(m_scanMutex);
    QString folder;
    QString location;
    QByteArray native;
    struct stat folderInfo {};
    {
        std::lock_guard lock(GetMutex());
        folder = GetFolder();
        location = GetLocation();
        const CVykDateTime day = GetDate();
        if (location.isEmpty() || folder.isEmpty() || day.GetStatus() != CVykDateTime::valid)
            return VYK_NO_AUDIO;
        // The folder's stat tells the changes too; as FolderExists, it follows links.
        native = QFile::encodeName(folder);
        if (::stat(native.constData(), &folderInfo) != 0 || !S_ISDIR(folderInfo.st_mode))
            return VYK_PATH_NOT_FOUND;
    }
    const CVykDateTime sinceDay(since);
    const StoreDayRule rule(location, sinceDay);
    const auto startedSince = [&](const QString&, ULONGLONG start) {
        return start >= since.value() && SameDay(CVykDateTime(FILETIME::fromValue(start)), sinceDay);
    };
    // A set filled again since the last scan starts from a new listing.
    if (const unsigned generation = m_generation.load(); generation != m_watchedGeneration) {
        m_changes.Stop();
        m_untaken.clear();
        m_watchedGeneration = generation;
        adoptOpenListing(generation, native);
    }
    CStoreFolderChanges::Changes changes = m_changes.Take(native, folderInfo);
    std::vector<Entry> entries;
    if (changes.listAgain) {
        // A listing that failed vouches for nothing: the next scan lists again.
        const long listed = findStoreFiles(folder, rule, startedSince, Sizes::stated, &entries);
        m_listings.fetch_add(1);
        if (listed == 0) m_changes.Listed(folderInfo);
    } else {
        std::vector<QByteArray> names = std::move(changes.added);
        names.insert(names.end(), m_untaken.begin(), m_untaken.end());
        for (QByteArray& name : namesStartedSince(since))
            names.push_back(std::move(name));
        entries = statNamedFiles(folder, rule, std::move(names), startedSince);
    }
    m_untaken.clear();
    for (const Entry& entry : entries) {
        if (IndexOfFile(MakeFullPath(entry.name)) < 0) {
            // A file without its header yet is tried again on every scan, as a listing would.
            if (AddFile(entry.name, entry.size) != 0) m_untaken.push_back(entry.native);
        } else {
            SetFileSize(entry.name, entry.size, entry.size);
        }
    }
    return GetCount() == 0 ? VYK_FILES_NOT_FOUND : 0;
}
