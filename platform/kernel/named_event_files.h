// Internals of NamedEvent, not for use outside platform/kernel: the per-user folder of names, its locks,
// and the files that stand for the names.
//
// The folder lock (an exclusive flock on ".lock") serialises creating, opening and closing names. The state
// lock (an OFD write lock on byte 0 of ".state") guards the events' shared state; a process that dies lets
// go of both.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

namespace platform::detail {

// The file name that stands for an event name: "ev-" and the name, percent-encoded except [A-Za-z0-9_-].
std::string encodeEventName(const std::string& name);

// Prepares the folder: it must be ours, a real directory, and closed to others. False with the last
// error set.
bool ensureEventFolder(const std::string& path);

// Holds the folder lock for the life of the object; held() false, with the last error set, on failure.
class FolderLock {
public:
    explicit FolderLock(const std::string& folder);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// An OFD lock on one byte of fd (type F_WRLCK or F_UNLCK); wait blocks until it is granted, else a byte
// taken by another open file fails with errno EAGAIN.
bool lockByte(int fd, off_t offset, short type, bool wait);
// Whether another open file, in this process or another, holds a lock on the byte.
bool byteHeldByOther(int fd, off_t offset);
// Locks the first of count bytes from first that no other open file holds; its index, or -1 with the
// last error set (ERROR_TOO_MANY_OPEN_FILES when all are taken).
int claimFreeByte(int fd, off_t first, unsigned count);

// Opens or, with create, creates the file at path; fd >= 0 with a shared flock held. A file that nobody
// holds is new or left by a killed holder: it gets initialState (existed false) or, without create, is
// removed (ERROR_FILE_NOT_FOUND). A held file of another size is not an event (ERROR_INVALID_HANDLE).
// Folder lock held.
int openEventFile(const std::string& path, bool create, const void* initialState, std::size_t stateSize,
                  bool& existed);

// The state lock of one folder. One per folder and process; nests, so that a wait on several named
// events takes it once. Kernel lock held for every call.
class NamedStateLock {
public:
    // The lock of folder, made on first use; null with the last error set when its file cannot be opened.
    static NamedStateLock* forFolderLocked(const std::string& folder);
    bool lock(); // false with the last error set
    void unlock();

private:
    explicit NamedStateLock(int fd) : fd_(fd) {}
    int fd_; // open for the life of the process
    int depth_ = 0;
};

} // namespace platform::detail
