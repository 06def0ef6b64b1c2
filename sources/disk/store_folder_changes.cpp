/*
 * Take is the entry for each look at a store folder. The first look, or a look after Stop or at a
 * folder of different identity, starts an inotify watch before the caller lists. It asks for that
 * listing unless an adopted one still holds. Later looks drain the watch's queue for added names,
 * or, without a watch, compare the folder times with those of the last listing. Listed and
 * noteListing record those times and whether they lay too close to the look to trust. Each public
 * call holds a Serial, which asserts in debug builds that no two calls overlap.
 */
#include "sources/disk/store_folder_changes.h"

#include "sources/disk/folder_watch.h"

#include <QtGlobal>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>
#include <utility>

namespace {

// Only creations and moves into the folder yield names; IN_EXCL_UNLINK drops events for entries
// already unlinked.
constexpr std::uint32_t kWatchedEvents =
    IN_CREATE | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_EXCL_UNLINK;
// The folder's own end: the watch says nothing more after these.
constexpr std::uint32_t kWatchEnds = IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT;
// Folder times nearer than this to the listing may hide a change made in the same clock tick; the widest
// tick among the file systems a store lies on (two seconds) is taken for all.
constexpr std::int64_t kRacyNs = 2'000'000'000;

std::int64_t nanoseconds(const timespec& t)
{
    // For example, {5 s, 250 ns} gives 5'000'000'250.
    return std::int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

bool operator==(const timespec& a, const timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

} // namespace

CStoreFolderChanges::Serial::Serial(std::atomic<bool>& busy) : m_busy(busy)
{
    // A second call already in progress finds the flag set and trips the assert.
    [[maybe_unused]] const bool wasBusy = m_busy.exchange(true);
    Q_ASSERT_X(!wasBusy, Q_FUNC_INFO, "calls to a CStoreFolderChanges are serialised by its owner");
}

CStoreFolderChanges::Serial::~Serial()
{
    m_busy.store(false);
}

CStoreFolderChanges::~CStoreFolderChanges()
{
    Stop();
}

void CStoreFolderChanges::SetWatchNames(bool on)
{
    // Stop takes its own Serial, so it runs before this call's Serial; nested ones would trip the
    // assert.
    Stop();
    const Serial serial(m_busy);
    m_watchNames = on;
}

void CStoreFolderChanges::Stop()
{
    const Serial serial(m_busy);
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
    m_started = false;
    m_listed = false;
    m_folder.clear();
    // The adopted listing is forgotten too.
    m_adopted.reset();
}

void CStoreFolderChanges::Adopt(const QByteArray& folder, const struct stat& folderInfo,
                                const timespec& listedAt)
{
    const Serial serial(m_busy);
    m_adopted = Adopted{folder, folderInfo, listedAt};
}

bool CStoreFolderChanges::takeAdopted(const QByteArray& folder, const struct stat& folderInfo)
{
    // The adopted listing is taken out whatever the outcome, so it is used at most once.
    const std::optional<Adopted> adopted = std::exchange(m_adopted, std::nullopt);
    const auto sameFolder = [&](const struct stat& info) {
        return info.st_dev == adopted->info.st_dev && info.st_ino == adopted->info.st_ino &&
               info.st_mtim == adopted->info.st_mtim && info.st_ctim == adopted->info.st_ctim;
    };
    if (!adopted || adopted->folder != folder || !sameFolder(folderInfo)) return false;
    // Stated again now that the watch runs: a change before this shows in the times, a later one in the
    // watch.
    struct stat now {};
    if (::stat(folder.constData(), &now) != 0 || !sameFolder(now)) return false;
    const std::int64_t newest = std::max(nanoseconds(now.st_mtim), nanoseconds(now.st_ctim));
    // With the listing at 100.0 s and the newest folder time at 99.5 s, the gap of 0.5 s is under
    // kRacyNs, so a listing is asked for. A newest time of 97.0 s passes.
    if (nanoseconds(adopted->listedAt) - newest < kRacyNs) return false;
    // Set to the listing's clock, so noteListing judges raciness against the listing and not
    // against this look.
    m_lookedAt = adopted->listedAt;
    noteListing(now);
    return true;
}

bool CStoreFolderChanges::startWatch(const QByteArray& folder)
{
    // With no fd, Take falls back to comparing folder times.
    if (!m_watchNames || IsNetworkFileSystem(folder)) return false;
    const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0) return false;
    if (::inotify_add_watch(fd, folder.constData(), kWatchedEvents) < 0) {
        ::close(fd);
        return false;
    }
    m_fd = fd;
    return true;
}

bool CStoreFolderChanges::readEvents(std::vector<QByteArray>* added)
{
    bool complete = true;
    alignas(inotify_event) char buffer[16384];
    for (;;) {
        const ssize_t count = ::read(m_fd, buffer, sizeof buffer);
        // A read interrupted by a signal is retried.
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) {
            // EAGAIN: the queue is empty. Anything else leaves the names unknown.
            if (count < 0 && errno != EAGAIN) complete = false;
            break;
        }
        for (ssize_t at = 0; at < count;) {
            inotify_event event;
            // The header is copied out of the buffer. The name follows it, and len counts its NUL
            // padding, which strnlen trims.
            std::memcpy(&event, buffer + at, sizeof event);
            const char* name = buffer + at + sizeof event;
            at += ssize_t(sizeof event + event.len);
            // An overflow marks the names incomplete, but the queue is still drained.
            if (event.mask & (IN_Q_OVERFLOW | kWatchEnds)) complete = false;
            if (event.mask & kWatchEnds) {
                // The folder went or was replaced: the next look starts a new watch and lists it.
                ::close(m_fd);
                m_fd = -1;
                m_started = false;
                return false;
            }
            if ((event.mask & (IN_CREATE | IN_MOVED_TO)) && event.len > 0)
                added->push_back(QByteArray(name, qsizetype(::strnlen(name, event.len))));
        }
    }
    return complete;
}

bool CStoreFolderChanges::timesUnchanged(const struct stat& folderInfo) const
{
    return !m_racy && folderInfo.st_mtim == m_modified && folderInfo.st_ctim == m_changed;
}

CStoreFolderChanges::Changes CStoreFolderChanges::Take(const QByteArray& folder,
                                                       const struct stat& folderInfo)
{
    Changes changes;
    // A different path, device or inode restarts everything. Stop is called before this call's
    // Serial exists, since Stop takes its own.
    if (m_started && (folder != m_folder || folderInfo.st_dev != m_device || folderInfo.st_ino != m_inode))
        Stop();
    const Serial serial(m_busy);
    ::clock_gettime(CLOCK_REALTIME, &m_lookedAt);
    if (!m_started) {
        // The watch begins before the listing that follows, so no name falls between the two.
        startWatch(folder);
        m_started = true;
        m_folder = folder;
        m_device = folderInfo.st_dev;
        m_inode = folderInfo.st_ino;
        changes.listAgain = !takeAdopted(folder, folderInfo);
        return changes;
    }
    // Until Listed is called, every look returns the default listAgain of true.
    if (!m_listed) return changes;
    if (m_fd >= 0) {
        changes.listAgain = !readEvents(&changes.added);
        // Names read before the events became incomplete are dropped, since a listing covers them.
        if (changes.listAgain) changes.added.clear();
        return changes;
    }
    // Without a watch, a listing is asked for unless both times are unchanged and the last listing
    // was not racy.
    changes.listAgain = !timesUnchanged(folderInfo);
    return changes;
}

void CStoreFolderChanges::Listed(const struct stat& folderInfo)
{
    const Serial serial(m_busy);
    // Listed after a Stop is ignored.
    if (!m_started) return;
    noteListing(folderInfo);
}

void CStoreFolderChanges::noteListing(const struct stat& folderInfo)
{
    m_listed = true;
    m_modified = folderInfo.st_mtim;
    m_changed = folderInfo.st_ctim;
    const std::int64_t newest = std::max(nanoseconds(m_modified), nanoseconds(m_changed));
    // With the look at 1000.0 s and the newest time at 999.0 s, the listing is racy. The next look
    // then lists again even with equal times, until a listing's times lie 2 s or more before its
    // look.
    m_racy = nanoseconds(m_lookedAt) - newest < kRacyNs;
}
