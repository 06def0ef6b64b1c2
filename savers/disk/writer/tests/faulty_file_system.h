// A StoreFileSystem for tests that fails one chosen call (counted over open, write, sync (of a file or the
// file system), link, unlink and statvfs, from 1) with a chosen errno, and otherwise makes the system's
// calls. Optionally refuses unnamed files, as file systems without O_TMPFILE do.
#pragma once

#include "savers/disk/writer/store_file_system.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>

class FaultyFileSystem : public StoreFileSystem {
public:
    enum class Call { None, Open, Write, Sync, Link, Unlink, Statvfs };

    // Fails call number failAt (0: none) with error.
    explicit FaultyFileSystem(int failAt = 0, int error = EIO, bool refuseUnnamed = false)
        : m_failAt(failAt), m_error(error), m_refuseUnnamed(refuseUnnamed)
    {
    }

    int calls() const { return m_calls.load(); }
    // The syncs asked for, of single files and of whole file systems.
    int fileSyncs() const { return m_fileSyncs.load(); }
    int fileSystemSyncs() const { return m_fileSystemSyncs.load(); }
    bool failed() const { return failedCall() != Call::None; }
    // The call that was failed; None before it.
    Call failedCall() const { return m_failedCall.load(); }

    int open(const char* path, int flags, mode_t mode) override
    {
        if (int fault = next(Call::Open)) return fault;
        if (m_refuseUnnamed && (flags & O_TMPFILE) == O_TMPFILE) return -EOPNOTSUPP;
        return StoreFileSystem::open(path, flags, mode);
    }
    long write(int fd, const void* data, std::size_t size, off_t offset) override
    {
        if (int fault = next(Call::Write)) return fault;
        return StoreFileSystem::write(fd, data, size, offset);
    }
    int sync(int fd) override
    {
        ++m_fileSyncs;
        if (int fault = next(Call::Sync)) return fault;
        return StoreFileSystem::sync(fd);
    }
    int syncFileSystem(int fd) override
    {
        ++m_fileSystemSyncs;
        if (int fault = next(Call::Sync)) return fault;
        return StoreFileSystem::syncFileSystem(fd);
    }
    int link(const char* from, const char* to) override
    {
        if (int fault = next(Call::Link)) return fault;
        return StoreFileSystem::link(from, to);
    }
    int unlink(const char* path) override
    {
        if (int fault = next(Call::Unlink)) return fault;
        return StoreFileSystem::unlink(path);
    }
    int statvfs(const char* path, struct statvfs* info) override
    {
        if (int fault = next(Call::Statvfs)) return fault;
        return StoreFileSystem::statvfs(path, info);
    }

private:
    int next(Call call)
    {
        if (++m_calls == m_failAt) {
            m_failedCall = call;
            return -m_error;
        }
        return 0;
    }

    std::atomic<int> m_calls{0};
    std::atomic<int> m_fileSyncs{0};
    std::atomic<int> m_fileSystemSyncs{0};
    std::atomic<Call> m_failedCall{Call::None};
    int m_failAt;
    int m_error;
    bool m_refuseUnnamed;
};
