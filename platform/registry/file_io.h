// File helpers shared by the hives and the INI files: whole-file reads with the file's identity, atomic
// replacement (temporary file, fsync, rename) and advisory locks (flock) that
// serialise writers across processes. Not thread-safe by themselves; callers hold their own lock.
#pragma once

#include "platform/base/types.h"

#include <QByteArray>
#include <QString>

#include <sys/types.h>

namespace platform {

// What identifies one version of a file: a rewrite through writeFileAtomically always changes it.
struct FileSignature {
    bool exists = false;
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 mtimeNs = 0;
    qint64 ctimeNs = 0;

    friend bool operator==(const FileSignature&, const FileSignature&) = default;
};

// The signature of the file at path; a missing file gives exists == false and ERROR_SUCCESS.
LONG statFile(const QString& path, FileSignature& signature);

// Reads the whole file; the signature is taken from the open file, so it belongs to the bytes read.
// A missing file gives ERROR_FILE_NOT_FOUND.
LONG readFile(const QString& path, QByteArray& data, FileSignature* signature = nullptr);
// A bounded read of a file others may plant or point at (settings, shortcut and hive files; the limits are in
// file_limits.h): opened without blocking (a pipe waits for a writer otherwise), regular files only. A folder
// gives ERROR_ACCESS_DENIED, anything else that is no regular file (a pipe, a device, a socket)
// ERROR_BAD_FILE_TYPE, a file of more than maxBytes ERROR_FILE_TOO_LARGE, with at most maxBytes + 1 bytes
// read (a file may grow while it is read). Any thread.
LONG readFileWithin(const QString& path, QByteArray& data, qint64 maxBytes,
                    FileSignature* signature = nullptr);

// Who may read a file that writeFileAtomically writes.
enum class FileAccess {
    // A new file gets 0666 less the umask; an existing one keeps its permissions.
    Kept,
    // Its owner alone, for files that hold a secret: a new file is 0600 whatever the umask, an existing one
    // keeps its owner's bits and loses the group's and the others'. The temporary file is made so, so the
    // bytes are never readable by others on the way.
    OwnerOnly,
};

// Replaces the file at path by data: written to a temporary file beside it, flushed to disk and renamed
// over the file, so readers see the old or the new file whole; after a crash the old one may come back.
// Permissions as `access` says; a rewrite never widens them. The folder must exist.
LONG writeFileAtomically(const QString& path, const QByteArray& data, FileAccess access);

// An exclusive flock held until destruction.
class FileLock {
public:
    FileLock() = default;
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Locks a lock file, making it when missing.
    LONG lockFile(const QString& path);
    // Locks a folder itself; nothing is made.
    LONG lockDirectory(const QString& path);
    bool isLocked() const { return m_fd >= 0; }

private:
    LONG lockFd(int fd);
    int m_fd = -1;
};

// Removes the temporary files of path that writers killed mid-write left ("<name>.tmp-*"). Only under the
// lock every writer of path takes (held by the caller): a running writer's file would go too.
void removeStaleTemporaries(const QString& path, const FileLock& writersLock);

} // namespace platform
