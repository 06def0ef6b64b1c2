// The file-system calls of the store file writer and the savers, behind one replaceable seam so that tests
// can fail any call. Every call returns 0 or more on success, else -errno.
//
// Threads: the calls themselves keep no state; a replacement guards its own.
#pragma once

#include <sys/statvfs.h>
#include <sys/types.h>

#include <cstddef>

class StoreFileSystem {
public:
    virtual ~StoreFileSystem() = default;

    // open(2); a descriptor.
    virtual int open(const char* path, int flags, mode_t mode);
    // pwrite(2); the count written.
    virtual long write(int fd, const void* data, std::size_t size, off_t offset);
    // fsync(2).
    virtual int sync(int fd);
    // syncfs(2): everything written to the file system holding fd reaches the disk.
    virtual int syncFileSystem(int fd);
    // Gives the file at from the name to; never replaces an existing name (-EEXIST). from may be a
    // "/proc/self/fd/N" link of an unnamed file.
    virtual int link(const char* from, const char* to);
    // unlink(2).
    virtual int unlink(const char* path);
    // statvfs(3).
    virtual int statvfs(const char* path, struct statvfs* info);

    // The calls of the system.
    static StoreFileSystem& system();
};
