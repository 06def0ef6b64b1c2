/*
 * Maps a Win32-style change-notification filter onto inotify watches and reduces inotify's event
 * records to one changed flag and an error. open resets any earlier state, checks the filter,
 * creates a non-blocking inotify instance through the injected calls, and has watchTree add the
 * root watch and, with a subtree, one watch per folder below. read drains the descriptor and looks
 * each event's watch descriptor up in m_watches to find its path. It then grows or prunes the
 * watched tree as folders appear or move away, and reports the root's loss as an error. m_fd and
 * m_watches are the state close clears, so read answers ERROR_INVALID_HANDLE until open succeeds.
 */
#include "monitor/change_notification.h"

#include "platform/base/win_error.h"

#include <dirent.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace platform {

namespace {

// Plain functions, so that systemInotifyCalls can hold them as function pointers.
int systemInit(int flags)
{
    return ::inotify_init1(flags);
}

int systemAddWatch(int fd, const char* path, std::uint32_t mask)
{
    return ::inotify_add_watch(fd, path, mask);
}

// The events that change names inside a folder; used both to build the watch mask and to test
// events in matches.
constexpr std::uint32_t nameEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;

// The inotify events that the filter asks for.
std::uint32_t maskOfFilter(DWORD filter)
{
    std::uint32_t mask = 0;
    // inotify cannot subscribe to file names apart from folder names, so both bits ask for the
    // same events; matches tells them apart later by IN_ISDIR.
    if (filter & (FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME)) mask |= nameEvents;
    if (filter & (FILE_NOTIFY_CHANGE_ATTRIBUTES | FILE_NOTIFY_CHANGE_SECURITY)) mask |= IN_ATTRIB;
    if (filter & (FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_LAST_WRITE))
        mask |= IN_MODIFY | IN_CLOSE_WRITE;
    if (filter & FILE_NOTIFY_CHANGE_LAST_ACCESS) mask |= IN_ACCESS;
    // A filter of only FILE_NOTIFY_CHANGE_CREATION yields just IN_CREATE, so deletions and renames
    // are not asked for.
    if (filter & FILE_NOTIFY_CHANGE_CREATION) mask |= IN_CREATE;
    return mask;
}

// The Win32 error of a failed watch on `path`.
DWORD errorOfWatch(int err, const QByteArray& path)
{
    switch (err) {
    case ENOSPC: // the user's limit of watches
        return ERROR_NOT_ENOUGH_QUOTA;
    // With IN_ONLYDIR a path that is not a folder fails with ENOTDIR; stat separates an existing
    // non-folder (ERROR_DIRECTORY) from a path whose parts do not exist.
    case ENOTDIR: {
        struct stat st {};
        const bool isFile = ::stat(path.constData(), &st) == 0 && !S_ISDIR(st.st_mode);
        return isFile ? ERROR_DIRECTORY : ERROR_PATH_NOT_FOUND;
    }
    default:
        return DWORD(win32ErrorFromErrno(err));
    }
}

// Errors that mean the system ran out, not that one folder is bad; watchTree and read stop on
// these and skip the others.
bool isLimit(DWORD error)
{
    return error == DWORD(ERROR_NOT_ENOUGH_QUOTA) || error == DWORD(ERROR_TOO_MANY_OPEN_FILES) ||
           error == DWORD(ERROR_NOT_ENOUGH_MEMORY);
}

bool isFolder(const QByteArray& parent, const dirent& entry)
{
    // Some file systems leave d_type as DT_UNKNOWN; lstat then decides without following a link,
    // in step with the IN_DONT_FOLLOW of watches below the root.
    if (entry.d_type == DT_DIR) return true;
    if (entry.d_type != DT_UNKNOWN) return false;
    struct stat st {};
    const QByteArray path = parent + '/' + entry.d_name;
    return ::lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

const InotifyCalls& systemInotifyCalls()
{
    static const InotifyCalls calls{&systemInit, &systemAddWatch};
    return calls;
}

// Only a reference is kept, so the calls object must outlive the notification.
ChangeNotification::ChangeNotification(const InotifyCalls& calls) : m_calls(calls) {}

ChangeNotification::~ChangeNotification()
{
    close();
}

DWORD ChangeNotification::open(const QByteArray& directory, bool watchSubtree, DWORD filter)
{
    // Closing first means a second open drops every earlier watch; each failure below leaves the
    // object closed.
    close();
    // A filter with a bit above 0xFFF, such as 0x1000, is rejected like an empty one.
    if (filter == 0 || (filter & ~FILE_NOTIFY_VALID_MASK)) return ERROR_INVALID_PARAMETER;
    // constData would end the path at an embedded NUL and watch a different folder.
    if (directory.contains('\0')) return ERROR_INVALID_NAME;
    m_fd = m_calls.init(IN_NONBLOCK | IN_CLOEXEC);
    if (m_fd < 0) {
        const DWORD error = DWORD(win32ErrorFromErrno(errno));
        m_fd = -1;
        return error;
    }
    m_subtree = watchSubtree;
    m_filter = filter;
    m_mask = maskOfFilter(filter);
    // Any error of the root watch closes the instance again, dropping the partial watches.
    const DWORD error = watchTree(directory, true, nullptr);
    if (error != 0) close();
    return error;
}

void ChangeNotification::close()
{
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
    m_watches.clear();
}

DWORD ChangeNotification::addWatch(const QByteArray& path, bool root)
{
    // The SELF events let read learn when a watched folder loses its name; IN_ONLYDIR makes a
    // non-folder fail with ENOTDIR.
    std::uint32_t mask = m_mask | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
    if (m_subtree) mask |= IN_CREATE | IN_MOVED_TO | IN_MOVED_FROM; // to follow the folders below
    // Links met below the root are not followed; only the root may be reached through one.
    if (!root) mask |= IN_DONT_FOLLOW;
    const int wd = m_calls.addWatch(m_fd, path.constData(), mask);
    if (wd < 0) return errorOfWatch(errno, path);
    // inotify gives the same descriptor when a folder is watched twice, so this entry then holds
    // the later path.
    m_watches[wd] = Watch{path, root};
    return 0;
}

DWORD ChangeNotification::watchTree(const QByteArray& path, bool root, bool* hasEntries)
{
    if (const DWORD error = addWatch(path, root)) return error;
    // A caller asking for hasEntries gets the root scanned even without a subtree; only a subtree
    // watches and descends into folders.
    if (!m_subtree && !hasEntries) return 0;
    // An explicit stack instead of recursion, so a deep tree does not deepen the call stack.
    std::vector<QByteArray> pending{path};
    while (!pending.empty()) {
        const QByteArray folder = std::move(pending.back());
        pending.pop_back();
        DIR* dir = ::opendir(folder.constData());
        if (!dir) {
            const DWORD error = DWORD(win32ErrorFromErrno(errno));
            if (isLimit(error)) return error;
            continue; // gone or unreadable since: its watch (if any) still reports what it can
        }
        while (const dirent* entry = ::readdir(dir)) {
            // Skipping these keeps them from counting as entries or being watched again as
            // children.
            if (!std::strcmp(entry->d_name, ".") || !std::strcmp(entry->d_name, "..")) continue;
            if (hasEntries) *hasEntries = true;
            if (!m_subtree || !isFolder(folder, *entry)) continue;
            const QByteArray child = folder + '/' + entry->d_name;
            const DWORD error = addWatch(child, false);
            if (isLimit(error)) {
                ::closedir(dir);
                return error;
            }
            // Only folders whose watch succeeded are scanned further, so a folder that vanished
            // since readdir is skipped with everything below it.
            if (error == 0) pending.push_back(child);
        }
        ::closedir(dir);
    }
    return 0;
}

void ChangeNotification::forgetTree(const QByteArray& path)
{
    // The slash keeps a sibling from matching: forgetting "a/b" leaves "a/bc" alone.
    const QByteArray below = path + '/';
    for (auto it = m_watches.begin(); it != m_watches.end();) {
        // The root is never forgotten here; its loss is reported by read as an error instead.
        if (!it->second.root && (it->second.path == path || it->second.path.startsWith(below))) {
            ::inotify_rm_watch(m_fd, it->first);
            it = m_watches.erase(it);
        } else {
            ++it;
        }
    }
}

bool ChangeNotification::matches(std::uint32_t mask) const
{
    // IN_CREATE|IN_ISDIR with a filter of FILE_NAME only fails this name test and can match only
    // through CREATION.
    const bool folder = mask & IN_ISDIR;
    if ((mask & nameEvents) &&
        (m_filter & (folder ? FILE_NOTIFY_CHANGE_DIR_NAME : FILE_NOTIFY_CHANGE_FILE_NAME)))
        return true;
    if ((mask & IN_CREATE) && (m_filter & FILE_NOTIFY_CHANGE_CREATION)) return true;
    if ((mask & IN_ATTRIB) && (m_filter & (FILE_NOTIFY_CHANGE_ATTRIBUTES | FILE_NOTIFY_CHANGE_SECURITY)))
        return true;
    if ((mask & (IN_MODIFY | IN_CLOSE_WRITE)) &&
        (m_filter & (FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_LAST_WRITE)))
        return true;
    return (mask & IN_ACCESS) && (m_filter & FILE_NOTIFY_CHANGE_LAST_ACCESS);
}

ChangeNotification::Changes ChangeNotification::read()
{
    Changes changes;
    if (m_fd < 0) {
        changes.error = ERROR_INVALID_HANDLE;
        return changes;
    }
    // Room for many records at once, aligned so the inotify_event headers are well placed.
    alignas(inotify_event) char buffer[16384];
    for (;;) {
        // The descriptor is non-blocking, so EAGAIN means drained and ends the loop without an
        // error; EINTR retries.
        const ssize_t length = ::read(m_fd, buffer, sizeof buffer);
        if (length < 0) {
            if (errno == EINTR) continue;
            if (errno != EAGAIN) changes.error = DWORD(win32ErrorFromErrno(errno));
            break;
        }
        if (length == 0) break;
        for (ssize_t at = 0; at < length;) {
            inotify_event event;
            // The header is copied out and the name follows it; a record with len 16 advances at
            // by sizeof event + 16.
            std::memcpy(&event, buffer + at, sizeof event);
            const char* name = buffer + at + sizeof event;
            at += ssize_t(sizeof event + event.len);
            if (event.mask & IN_Q_OVERFLOW) { // events were lost: something changed
                changes.changed = true;
                continue;
            }
            const auto it = m_watches.find(event.wd);
            // Events still queued for watches already forgotten are dropped.
            if (it == m_watches.end()) continue;
            if (event.mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT | IN_IGNORED)) {
                // The watched folder no longer has its name: monitoring it has ended. A sub-folder's watch
                // just goes.
                if (it->second.root)
                    changes.error = ERROR_FILE_NOT_FOUND;
                else if (event.mask & IN_IGNORED)
                    m_watches.erase(it);
                continue;
            }
            if (matches(event.mask)) changes.changed = true;
            // Only named folder entries grow or prune the tree, and only with a subtree.
            if (!m_subtree || !(event.mask & IN_ISDIR) || event.len == 0) continue;
            const QByteArray child = it->second.path + '/' + QByteArray(name);
            if (event.mask & (IN_CREATE | IN_MOVED_TO)) {
                // Whatever was put into the new folder before its watch began counts as a change.
                bool hasEntries = false;
                // Errors other than the system's limits are dropped; a limit becomes the result's
                // error and ends reading below.
                const DWORD error = watchTree(child, false, &hasEntries);
                if (isLimit(error)) changes.error = error;
                if (hasEntries && (m_filter & (FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME |
                                               FILE_NOTIFY_CHANGE_CREATION)))
                    changes.changed = true;
            } else if (event.mask & IN_MOVED_FROM) {
                // A folder moved to another watched place shows up there as IN_MOVED_TO and is
                // watched again under its new path.
                forgetTree(child);
            }
        }
        // Records not yet read stay queued once an error is set.
        if (changes.error) break;
    }
    return changes;
}

} // namespace platform
