/*
 * Thin wrappers over POSIX file calls that return a result of 0 or more, or the negated errno
 * instead of -1. system() gives the one shared instance used when no replacement is passed in.
 */
#include "savers/disk/writer/store_file_system.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

// For example, a failed call with errno ENOENT gives -ENOENT, and 3 stays 3.
int orErrno(long result)
{
    return result < 0 ? -errno : int(result);
}

} // namespace

int StoreFileSystem::open(const char* path, int flags, mode_t mode)
{
    // O_CLOEXEC is added to every open, so no descriptor is inherited across exec.
    return orErrno(::open(path, flags | O_CLOEXEC, mode));
}

// Only EINTR is retried; a short write is returned as its count, and the caller decides what that
// means.
long StoreFileSystem::write(int fd, const void* data, std::size_t size, off_t offset)
{
    for (;;) {
        const ssize_t written = ::pwrite(fd, data, size, offset);
        if (written >= 0) return long(written);
        if (errno != EINTR) return -errno;
    }
}

int StoreFileSystem::sync(int fd)
{
    return orErrno(::fsync(fd));
}

int StoreFileSystem::syncFileSystem(int fd)
{
    return orErrno(::syncfs(fd));
}

int StoreFileSystem::link(const char* from, const char* to)
{
    // linkat never replaces; following the descriptor's link names an unnamed file.
    return orErrno(::linkat(AT_FDCWD, from, AT_FDCWD, to, AT_SYMLINK_FOLLOW));
}

int StoreFileSystem::unlink(const char* path)
{
    return orErrno(::unlink(path));
}

int StoreFileSystem::statvfs(const char* path, struct statvfs* info)
{
    return orErrno(::statvfs(path, info));
}

// A function-local static, built on first use and shared by every caller.
StoreFileSystem& StoreFileSystem::system()
{
    static StoreFileSystem calls;
    return calls;
}
