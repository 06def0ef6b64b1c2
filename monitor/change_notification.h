// The change notification of a folder (optionally with its subtree), over inotify: what the monitor's
// notification worker waits on. Opening it answers with the system's error number, as the notification of
// the system did; the changes read between two waits are coalesced into one signal.
//
// The filter holds FILE_NOTIFY_CHANGE_ bits: FILE_NAME and DIR_NAME (created, deleted, renamed files and
// folders), ATTRIBUTES and SECURITY (attribute changes), SIZE and LAST_WRITE (writes), LAST_ACCESS (reads)
// and CREATION (creations). With a subtree every folder below is watched too, folders created later
// included.
//
// Not thread-safe: one worker owns it. The system calls go through InotifyCalls so that tests can make them
// fail (a watch or instance limit) without exhausting the system's real limits.
#pragma once

#include "platform/base/types.h"

#include <QByteArray>

#include <cstdint>
#include <map>

namespace platform {

inline constexpr DWORD FILE_NOTIFY_CHANGE_FILE_NAME = 0x001;
inline constexpr DWORD FILE_NOTIFY_CHANGE_DIR_NAME = 0x002;
inline constexpr DWORD FILE_NOTIFY_CHANGE_ATTRIBUTES = 0x004;
inline constexpr DWORD FILE_NOTIFY_CHANGE_SIZE = 0x008;
inline constexpr DWORD FILE_NOTIFY_CHANGE_LAST_WRITE = 0x010;
inline constexpr DWORD FILE_NOTIFY_CHANGE_LAST_ACCESS = 0x020;
inline constexpr DWORD FILE_NOTIFY_CHANGE_CREATION = 0x040;
inline constexpr DWORD FILE_NOTIFY_CHANGE_SECURITY = 0x100;
// Every bit a filter may hold; others make the filter invalid, as an empty filter does.
inline constexpr DWORD FILE_NOTIFY_VALID_MASK = 0xFFF;

// "Not enough quota is available to process this command.": the system's limit of watches was reached.
inline constexpr LONG ERROR_NOT_ENOUGH_QUOTA = 1816;

// The inotify calls the notification makes; each returns -1 with errno set on failure.
struct InotifyCalls {
    int (*init)(int flags);
    int (*addWatch)(int fd, const char* path, std::uint32_t mask);
};
// The system's own calls.
const InotifyCalls& systemInotifyCalls();

class ChangeNotification {
public:
    explicit ChangeNotification(const InotifyCalls& calls = systemInotifyCalls());
    ~ChangeNotification();
    ChangeNotification(const ChangeNotification&) = delete;
    ChangeNotification& operator=(const ChangeNotification&) = delete;

    // Starts watching `directory` (bytes of the file system's encoding). 0 on success, else the Win32 error:
    // ERROR_INVALID_PARAMETER for an empty or invalid filter, ERROR_FILE_NOT_FOUND / ERROR_PATH_NOT_FOUND for
    // a missing folder, ERROR_DIRECTORY when it is not a folder, ERROR_ACCESS_DENIED,
    // ERROR_TOO_MANY_OPEN_FILES or ERROR_NOT_ENOUGH_QUOTA at the system's limits.
    DWORD open(const QByteArray& directory, bool watchSubtree, DWORD filter);
    void close();
    // Readable while changes wait to be read; -1 when not open.
    int descriptor() const { return m_fd; }

    struct Changes {
        bool changed = false; // something the filter asks for happened
        DWORD error = 0;      // the watch has ended: the folder is gone, or a new sub-folder hit a limit
    };
    // Reads every change that is waiting, without blocking.
    Changes read();

private:
    struct Watch {
        QByteArray path;
        bool root = false;
    };

    // Watches `path` and, with a subtree, the folders below it; 0 or the Win32 error of the first watch
    // (errors below the first are skipped, except the system's limits).
    DWORD watchTree(const QByteArray& path, bool root, bool* hasEntries);
    DWORD addWatch(const QByteArray& path, bool root);
    void forgetTree(const QByteArray& path);
    bool matches(std::uint32_t mask) const;

    const InotifyCalls& m_calls;
    int m_fd = -1;
    bool m_subtree = false;
    DWORD m_filter = 0;
    std::uint32_t m_mask = 0;
    std::map<int, Watch> m_watches;
};

} // namespace platform
