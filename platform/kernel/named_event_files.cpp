/*
 * Backs named events with files in a per-user folder. encodeEventName turns a name into a file
 * name, and ensureEventFolder checks that folder. FolderLock takes an exclusive flock on ".lock"
 * and so serialises the steps that create, open or remove event files. openEventFile leaves a
 * shared flock on each event file, so a later exclusive try tells a live file from one left by a
 * process that died. OFD byte locks mark bytes as held by one open file, and NamedStateLock keeps
 * a single nesting write lock on byte 0 of ".state" per folder; failures go out through
 * setLastError with errno mapped to Win32 codes.
 */
#include "platform/kernel/named_event_files.h"

#include "platform/base/private_folder.h"
#include "platform/base/win_error.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <memory>

namespace platform::detail {

namespace {

// Must run right after the failing system call, while errno still belongs to that call.
void setLastErrorFromErrno()
{
    setLastError(DWORD(win32ErrorFromErrno(errno)));
}

} // namespace

// The loop runs over unsigned char so bytes above 127 stay positive and c >> 4 and c & 15 both
// index 0..15. '/' and '.' are encoded too; for example "a b" gives "ev-a%20b".
std::string encodeEventName(const std::string& name)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string encoded = "ev-";
    for (unsigned char c : name) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
            c == '-') {
            encoded += char(c);
        } else {
            encoded += '%';
            encoded += hex[c >> 4];
            encoded += hex[c & 15];
        }
    }
    return encoded;
}

bool ensureEventFolder(const std::string& path)
{
    if (const LONG code = makePrivateFolders(path)) {
        // Something other than a folder at its name is no folder of ours.
        setLastError(code == ERROR_DIRECTORY ? DWORD(ERROR_ACCESS_DENIED) : DWORD(code));
        return false;
    }
    struct stat st {};
    // lstat does not follow a symlink at path, so a link fails the S_ISDIR check below.
    if (::lstat(path.c_str(), &st) != 0) {
        setLastErrorFromErrno();
        return false;
    }
    // The folder must belong to the caller's real uid.
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) {
        setLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    // Any group or other bit is dropped to 0700, and a folder already at 0700 or tighter is left
    // alone.
    if ((st.st_mode & 077) != 0 && ::chmod(path.c_str(), 0700) != 0) {
        setLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    return true;
}

// Opens or creates ".lock" as 0600 without following a symlink, then blocks for the exclusive
// flock, retrying when a signal interrupts. On failure fd_ stays -1 and held() reports false.
FolderLock::FolderLock(const std::string& folder)
{
    fd_ = ::open((folder + "/.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ < 0) {
        setLastErrorFromErrno();
        return;
    }
    while (::flock(fd_, LOCK_EX) != 0) {
        if (errno != EINTR) {
            setLastErrorFromErrno();
            ::close(fd_);
            fd_ = -1;
            return;
        }
    }
}

FolderLock::~FolderLock()
{
    if (fd_ >= 0) ::close(fd_); // closing drops the lock
}

// OFD locks belong to the open file description, not the process, so two descriptors opened
// separately in one process conflict. l_len 1 covers only the byte at offset. Interrupted calls
// are retried, and any other failure leaves errno for the caller.
bool lockByte(int fd, off_t offset, short type, bool wait)
{
    struct flock range {};
    range.l_type = type;
    range.l_whence = SEEK_SET;
    range.l_start = offset;
    range.l_len = 1;
    while (::fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &range) != 0) {
        if (errno != EINTR) return false;
    }
    return true;
}

// A write-lock probe reports any conflicting lock, read or write, held through another open file
// description. Locks held through fd itself read as free, and a failed fcntl also returns false.
bool byteHeldByOther(int fd, off_t offset)
{
    struct flock range {};
    range.l_type = F_WRLCK;
    range.l_whence = SEEK_SET;
    range.l_start = offset;
    range.l_len = 1;
    return ::fcntl(fd, F_OFD_GETLK, &range) == 0 && range.l_type != F_UNLCK;
}

// The non-blocking exclusive flock sorts the cases. Success means no descriptor holds the shared
// flock, so the file is reinitialised, or unlinked when not creating. EWOULDBLOCK means a live
// holder, and the file is kept only if its size equals stateSize. Only the unheld path removes the
// file, and every failure after the open closes fd.
int openEventFile(const std::string& path, bool create, const void* initialState, std::size_t stateSize,
                  bool& existed)
{
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | (create ? O_CREAT : 0), 0600);
    if (fd < 0) {
        setLastError(errno == ENOENT ? DWORD(ERROR_FILE_NOT_FOUND) : DWORD(win32ErrorFromErrno(errno)));
        return -1;
    }
    auto fail = [&](DWORD error, bool removeFile) {
        setLastError(error);
        if (removeFile) ::unlink(path.c_str());
        ::close(fd);
        return -1;
    };
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        // Nobody holds it: new, or left behind by a holder that ended without closing.
        if (!create) return fail(ERROR_FILE_NOT_FOUND, true);
        // Truncating first makes a stale file of another size end exactly stateSize bytes long; a
        // short write counts as a failure.
        if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, initialState, stateSize, 0) != ssize_t(stateSize))
            return fail(DWORD(win32ErrorFromErrno(errno)), true);
        existed = false;
    } else if (errno == EWOULDBLOCK) {
        struct stat st {};
        if (::fstat(fd, &st) != 0) return fail(DWORD(win32ErrorFromErrno(errno)), false);
        // Held, but not an event of this layout.
        if (std::size_t(st.st_size) != stateSize) return fail(ERROR_INVALID_HANDLE, false);
        existed = true;
    } else {
        return fail(DWORD(win32ErrorFromErrno(errno)), false);
    }
    // Converting exclusive to shared is not atomic, but nobody can look while the folder lock is held.
    if (::flock(fd, LOCK_SH) != 0) return fail(DWORD(win32ErrorFromErrno(errno)), false);
    return fd;
}

// Tries first..first+count-1 without waiting and returns the index of the first byte it locks. For
// example, with bytes 0 and 1 held elsewhere and count 4, it returns 2. EAGAIN or EACCES moves the
// scan on, while other errors stop it. count 0 falls straight to ERROR_TOO_MANY_OPEN_FILES.
int claimFreeByte(int fd, off_t first, unsigned count)
{
    for (unsigned i = 0; i < count; ++i) {
        if (lockByte(fd, first + off_t(i), F_WRLCK, false)) return int(i);
        if (errno != EAGAIN && errno != EACCES) {
            setLastErrorFromErrno();
            return -1;
        }
    }
    setLastError(ERROR_TOO_MANY_OPEN_FILES);
    return -1;
}

// The caller's kernel lock guards the map. operator[] makes the entry first, and it is erased
// again when ".state" cannot be opened, so the next call retries.
NamedStateLock* NamedStateLock::forFolderLocked(const std::string& folder)
{
    // Kept to the end of the process, past the static destructors.
    static auto& locks = *new std::map<std::string, std::unique_ptr<NamedStateLock>>; // kernel lock
    auto& lock = locks[folder];
    if (!lock) {
        const int fd = ::open((folder + "/.state").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) {
            setLastErrorFromErrno();
            locks.erase(folder);
            return nullptr;
        }
        lock.reset(new NamedStateLock(fd));
    }
    return lock.get();
}

// Only the outermost call takes the byte-0 write lock, blocking while another open file holds it.
// depth_ rises only on success, so a failed lock needs no unlock.
bool NamedStateLock::lock()
{
    if (depth_ == 0 && !lockByte(fd_, 0, F_WRLCK, true)) {
        setLastErrorFromErrno();
        return false;
    }
    ++depth_;
    return true;
}

void NamedStateLock::unlock()
{
    // An unlock at depth 0 is ignored, and the byte is released when the count returns to 0.
    if (depth_ > 0 && --depth_ == 0) lockByte(fd_, 0, F_UNLCK, true);
}

} // namespace platform::detail
