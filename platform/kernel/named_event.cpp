#include "platform/kernel/named_event.h"

#include "platform/base/win_error.h"
#include "platform/kernel/timing.h"
#include "platform/kernel/waitable.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

// One file per name in a per-user folder. Every holder keeps a shared flock on the file; the name exists
// while somebody holds one, so a file left by a killed holder counts as absent and is taken over.
// Creating, opening and closing run under an exclusive flock on the folder's lock file, which makes
// create-or-open atomic between processes. Byte 0 of the file is the state (1 signalled), byte 1 the kind
// (1 manual reset). An auto-reset event is consumed under an OFD write lock on byte 0.

namespace platform {

namespace {

constexpr DWORD kPollMs = 4;
constexpr std::size_t kMaxFileName = 240;

std::string encodeName(const std::string& name)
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

// Prepares the folder: it must be ours, a real directory, and closed to others.
bool ensureFolder(const std::string& path)
{
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        setLastError(DWORD(win32ErrorFromErrno(errno)));
        return false;
    }
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        setLastError(DWORD(win32ErrorFromErrno(errno)));
        return false;
    }
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) {
        setLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    if ((st.st_mode & 077) != 0 && ::chmod(path.c_str(), 0700) != 0) {
        setLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    return true;
}

// Holds the folder lock for the life of the object.
class FolderLock {
public:
    explicit FolderLock(const std::string& folder)
    {
        fd_ = ::open((folder + "/.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd_ < 0) {
            setLastError(DWORD(win32ErrorFromErrno(errno)));
            return;
        }
        while (::flock(fd_, LOCK_EX) != 0) {
            if (errno != EINTR) {
                setLastError(DWORD(win32ErrorFromErrno(errno)));
                ::close(fd_);
                fd_ = -1;
                return;
            }
        }
    }
    ~FolderLock()
    {
        if (fd_ >= 0) ::close(fd_); // closing drops the lock
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

bool writeByte(int fd, off_t offset, unsigned char value)
{
    return ::pwrite(fd, &value, 1, offset) == 1;
}

int readByte(int fd, off_t offset)
{
    unsigned char value = 0;
    return ::pread(fd, &value, 1, offset) == 1 ? value : -1;
}

bool lockStateByte(int fd, short type)
{
    struct flock range {};
    range.l_type = type;
    range.l_whence = SEEK_SET;
    range.l_start = 0;
    range.l_len = 1;
    while (::fcntl(fd, F_OFD_SETLKW, &range) != 0) {
        if (errno != EINTR) return false;
    }
    return true;
}

// Opens or creates the file of name; fd >= 0 on success with a shared lock held. Folder lock held.
int openHeld(const std::string& folder, const std::string& name, bool create, bool manualReset,
             bool initialState, bool& existed)
{
    const std::string path = folder + "/" + encodeName(name);
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | (create ? O_CREAT : 0), 0600);
    if (fd < 0) {
        setLastError(errno == ENOENT ? DWORD(ERROR_FILE_NOT_FOUND) : DWORD(win32ErrorFromErrno(errno)));
        return -1;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        // Nobody holds it: new, or left behind by a holder that ended without closing.
        if (!create) {
            ::unlink(path.c_str());
            ::close(fd);
            setLastError(ERROR_FILE_NOT_FOUND);
            return -1;
        }
        const unsigned char contents[2] = {initialState ? (unsigned char)1 : (unsigned char)0,
                                           manualReset ? (unsigned char)1 : (unsigned char)0};
        if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, contents, 2, 0) != 2) {
            setLastError(DWORD(win32ErrorFromErrno(errno)));
            ::unlink(path.c_str());
            ::close(fd);
            return -1;
        }
        existed = false;
    } else if (errno == EWOULDBLOCK) {
        existed = true;
    } else {
        setLastError(DWORD(win32ErrorFromErrno(errno)));
        ::close(fd);
        return -1;
    }
    // Converting exclusive to shared is not atomic, but nobody can look while the folder lock is held.
    if (::flock(fd, LOCK_SH) != 0) {
        setLastError(DWORD(win32ErrorFromErrno(errno)));
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

std::string NamedEvent::folder()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/') return std::string(runtime) + "/vyk-events";
    return "/tmp/vyk-" + std::to_string(::getuid());
}

NamedEvent::NamedEvent(std::string name, std::string path, int fd, bool alreadyExisted)
    : name_(std::move(name)), path_(std::move(path)), fd_(fd), alreadyExisted_(alreadyExisted)
{
}

std::unique_ptr<NamedEvent> NamedEvent::create(const std::string& name, bool manualReset, bool initialState)
{
    if (name.empty()) {
        setLastError(ERROR_INVALID_NAME);
        return nullptr;
    }
    if (encodeName(name).size() > kMaxFileName) {
        setLastError(ERROR_FILENAME_EXCED_RANGE);
        return nullptr;
    }
    const std::string dir = folder();
    if (!ensureFolder(dir)) return nullptr;
    FolderLock lock(dir);
    if (!lock.held()) return nullptr;
    bool existed = false;
    const int fd = openHeld(dir, name, true, manualReset, initialState, existed);
    if (fd < 0) return nullptr;
    setLastError(existed ? DWORD(ERROR_ALREADY_EXISTS) : DWORD(ERROR_SUCCESS));
    return std::unique_ptr<NamedEvent>(new NamedEvent(name, dir + "/" + encodeName(name), fd, existed));
}

std::unique_ptr<NamedEvent> NamedEvent::open(const std::string& name)
{
    if (name.empty()) {
        setLastError(ERROR_INVALID_NAME);
        return nullptr;
    }
    if (encodeName(name).size() > kMaxFileName) {
        setLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    const std::string dir = folder();
    if (!ensureFolder(dir)) return nullptr;
    FolderLock lock(dir);
    if (!lock.held()) return nullptr;
    bool existed = false;
    const int fd = openHeld(dir, name, false, false, false, existed);
    if (fd < 0) return nullptr;
    setLastError(ERROR_SUCCESS);
    return std::unique_ptr<NamedEvent>(new NamedEvent(name, dir + "/" + encodeName(name), fd, true));
}

NamedEvent::~NamedEvent()
{
    FolderLock lock(path_.substr(0, path_.rfind('/')));
    // The last holder removes the file; the others just let go.
    if (lock.held() && ::flock(fd_, LOCK_EX | LOCK_NB) == 0) ::unlink(path_.c_str());
    ::close(fd_);
}

bool NamedEvent::isManualReset() const
{
    return readByte(fd_, 1) == 1;
}

bool NamedEvent::set()
{
    if (!writeByte(fd_, 0, 1)) {
        setLastError(DWORD(win32ErrorFromErrno(errno)));
        return false;
    }
    return true;
}

bool NamedEvent::reset()
{
    if (!writeByte(fd_, 0, 0)) {
        setLastError(DWORD(win32ErrorFromErrno(errno)));
        return false;
    }
    return true;
}

bool NamedEvent::isSet() const
{
    return readByte(fd_, 0) == 1;
}

bool NamedEvent::tryConsume()
{
    if (isManualReset()) return isSet();
    if (readByte(fd_, 0) != 1) return false;
    if (!lockStateByte(fd_, F_WRLCK)) return false;
    const bool taken = readByte(fd_, 0) == 1 && writeByte(fd_, 0, 0);
    lockStateByte(fd_, F_UNLCK);
    return taken;
}

DWORD NamedEvent::wait(DWORD timeoutMs)
{
    const ULONGLONG start = tickCount64();
    for (;;) {
        if (tryConsume()) return WAIT_OBJECT_0;
        const ULONGLONG elapsed = tickCount64() - start;
        if (timeoutMs != INFINITE && elapsed >= timeoutMs) return WAIT_TIMEOUT;
        DWORD pause = kPollMs;
        if (timeoutMs != INFINITE) pause = DWORD(std::min<ULONGLONG>(pause, timeoutMs - elapsed));
        sleep(pause);
    }
}

} // namespace platform
