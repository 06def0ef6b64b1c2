#include "sources/web/web_download_folder.h"

#include <QFile>

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr char kFolderPrefix[] = "vyk-web-";
constexpr char kHeldSuffix[] = "-held";
// mkdtemp's six characters between them.
constexpr std::size_t kHeldNameLength = sizeof kFolderPrefix - 1 + 6 + sizeof kHeldSuffix - 1;

// The name without its extension (the part a ".tmp" and a ".wav" name share).
QString stem(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot > 0 ? name.left(dot) : name;
}

// Removes name from the folder when it is a regular file (never through a link).
void removeRegular(int folder, const char* name)
{
    struct stat info {};
    if (fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) != 0) return;
    if (S_ISREG(info.st_mode)) unlinkat(folder, name, 0);
}

bool isDownloadName(const std::string& name)
{
    if (name.size() < 4) return false;
    std::string extension = name.substr(name.size() - 4);
    for (char& c : extension)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return extension == ".wav" || extension == ".tmp";
}

int lockFolder(int folder, int how)
{
    int result = 0;
    while ((result = flock(folder, how)) != 0 && errno == EINTR) {
    }
    return result;
}

// Removes the downloads of a folder (its regular ".wav" and ".tmp" files).
void clearDeadFolder(int folder)
{
    const int listing = dup(folder);
    DIR* entries = listing >= 0 ? fdopendir(listing) : nullptr;
    if (!entries) {
        if (listing >= 0) close(listing);
        return;
    }
    while (const dirent* entry = readdir(entries)) {
        if (isDownloadName(entry->d_name)) removeRegular(folder, entry->d_name);
    }
    closedir(entries);
}

bool isHeldName(const std::string& name)
{
    constexpr std::size_t suffix = sizeof kHeldSuffix - 1;
    return name.size() == kHeldNameLength && name.rfind(kFolderPrefix, 0) == 0 &&
           name.compare(name.size() - suffix, suffix, kHeldSuffix) == 0;
}

// Ends released folders on a thread of its own, one after the other. Removing files and closing the last
// descriptor of a removed folder wait for the file system's journal, which on a busy disk takes hundreds of
// milliseconds, and a source is released on the window's thread. Ends still queued when the process ends run
// before it does; a process killed meanwhile leaves a held folder that no one holds, which the next start
// removes.
class FolderEnds {
public:
    static FolderEnds& instance()
    {
        static FolderEnds ends;
        return ends;
    }
    ~FolderEnds()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_changed.notify_all();
        if (m_thread.joinable()) m_thread.join();
    }
    FolderEnds(const FolderEnds&) = delete;
    FolderEnds& operator=(const FolderEnds&) = delete;

    void add(std::function<void()> end)
    {
        {
            std::lock_guard lock(m_mutex);
            m_queue.push_back(std::move(end));
            if (!m_thread.joinable()) m_thread = std::thread([this] { run(); });
        }
        m_changed.notify_all();
    }
    void finish()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_queue.empty() && !m_running; });
    }

private:
    FolderEnds() = default;
    void run()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_changed.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
            if (m_queue.empty()) return; // stopping, with nothing left
            std::function<void()> end = std::move(m_queue.front());
            m_queue.pop_front();
            m_running = true;
            lock.unlock();
            end();
            end = nullptr;
            lock.lock();
            m_running = false;
            m_changed.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::function<void()>> m_queue;
    bool m_running = false;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace

void WebDownloadFolder::removeDeadFolders(const QString& parent)
{
    const int top = open(QFile::encodeName(parent).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (top < 0) return;
    const int listing = dup(top);
    DIR* entries = listing >= 0 ? fdopendir(listing) : nullptr;
    if (!entries) {
        if (listing >= 0) close(listing);
        close(top);
        return;
    }
    while (const dirent* entry = readdir(entries)) {
        const std::string name = entry->d_name;
        if (!isHeldName(name)) continue;
        struct stat info {};
        // Only a folder of this user, never through a link.
        if (fstatat(top, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(info.st_mode) ||
            info.st_uid != geteuid())
            continue;
        const int folder = openat(top, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (folder < 0) continue;
        // Held and unlocked: its process has gone without ending it.
        if (lockFolder(folder, LOCK_EX | LOCK_NB) == 0) {
            clearDeadFolder(folder);
            unlinkat(top, name.c_str(), AT_REMOVEDIR); // only when nothing else is left in it
        }
        close(folder);
    }
    closedir(entries);
    close(top);
}

std::shared_ptr<WebDownloadFolder> WebDownloadFolder::create(const QString& parent)
{
    QString base = parent;
    while (base.size() > 1 && base.endsWith(u'/'))
        base.chop(1);
    if (base.isEmpty()) return nullptr;
    FolderEnds::instance(); // made before any folder, it outlives them all
    removeDeadFolders(base);
    QByteArray made =
        QFile::encodeName(base + u'/' + QLatin1String(kFolderPrefix) + QStringLiteral("XXXXXX"));
    // mkdtemp makes the folder 0700 under a name that did not exist.
    if (!mkdtemp(made.data())) return nullptr;
    // Held while this process lives: locked first, then given the held name, so that a held folder found
    // unlocked is one whose process has died.
    QByteArray path = made;
    int lock = open(made.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (lock >= 0 && lockFolder(lock, LOCK_EX) != 0) {
        close(lock);
        lock = -1;
    }
    if (lock >= 0) {
        const QByteArray held = made + kHeldSuffix;
        if (renameat2(AT_FDCWD, made.constData(), AT_FDCWD, held.constData(), RENAME_NOREPLACE) == 0)
            path = held;
    }
    return std::shared_ptr<WebDownloadFolder>(new WebDownloadFolder(parent, QFile::decodeName(path), lock));
}

// The folder is unlocked only once its downloads are gone: until then no other process takes it for a dead
// one.
WebDownloadFolder::~WebDownloadFolder()
{
    FolderEnds::instance().add([path = m_path, names = std::move(m_names), lock = m_lock] {
        deleteDownloads(path, names);
        if (lock >= 0) close(lock);
    });
}

void WebDownloadFolder::finishEnds()
{
    FolderEnds::instance().finish();
}

void WebDownloadFolder::noteDownload(const QString& name)
{
    std::lock_guard lock(m_mutex);
    m_names.insert(stem(name));
}

void WebDownloadFolder::deleteDownloads(const QString& path, const QSet<QString>& names)
{
    const int folder =
        open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0) return;
    for (const QString& name : names) {
        for (const char* extension : {".wav", ".tmp", ".WAV", ".TMP"})
            removeRegular(folder, QFile::encodeName(name + QLatin1String(extension)).constData());
    }
    close(folder);
    // Only an empty folder goes: a file someone else put there stays with it.
    rmdir(QFile::encodeName(path).constData());
}
