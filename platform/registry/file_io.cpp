/*
 * Reads, stats, atomically rewrites and locks files through POSIX calls, turning errno into Win32
 * error codes with win32ErrorFromErrno. signatureOf turns a stat result into the FileSignature
 * that statFile and readFileWithin report, so a caller can compare a later stat with the version
 * it read. writeFileAtomically writes a uniquely named temporary beside the target, fsyncs it and
 * renames it over the target. removeStaleTemporaries deletes leftovers matching that same name
 * prefix and requires a held FileLock. FileLock owns one descriptor carrying an exclusive flock,
 * which is swapped on each successful lock call and closed on destruction.
 */
#include "platform/registry/file_io.h"

#include "platform/registry/file_limits.h"

#include "platform/base/win_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Temporary files are named "<name>.tmp-<pid>-<count>-<random>".
constexpr char kTemporaryInfix[] = ".tmp-";
constexpr int kTemporaryAttempts = 16;

FileSignature signatureOf(const struct stat& st)
{
    FileSignature s;
    s.exists = true;
    s.device = quint64(st.st_dev);
    s.inode = quint64(st.st_ino);
    s.size = qint64(st.st_size);
    // Nanoseconds since the epoch in one number; e.g. 2 s and 500 ns give 2000000500.
    s.mtimeNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    s.ctimeNs = qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return s;
}

bool writeAll(int fd, const char* data, qsizetype size)
{
    while (size > 0) {
        // write may take fewer bytes than asked, so the loop advances by what was written until
        // nothing is left.
        const ssize_t n = ::write(fd, data, size_t(size));
        if (n < 0) {
            // A signal interrupting the call is not a failure; the same write is retried.
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

} // namespace

LONG statFile(const QString& path, FileSignature& signature)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
        // Cleared on every failure so exists reads false; a missing file then equals a default
        // FileSignature, which callers compare against.
        signature = {};
        return errno == ENOENT ? ERROR_SUCCESS : win32ErrorFromErrno(errno);
    }
    signature = signatureOf(st);
    return ERROR_SUCCESS;
}

LONG readFile(const QString& path, QByteArray& data, FileSignature* signature)
{
    return readFileWithin(path, data, kMaxHiveFileBytes, signature);
}

LONG readFileWithin(const QString& path, QByteArray& data, qint64 maxBytes, FileSignature* signature)
{
    Q_ASSERT(maxBytes >= 0);
    data.clear();
    // Non-blocking: opening a pipe for reading waits for a writer otherwise.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return win32ErrorFromErrno(errno);
    const auto fail = [&](LONG error) {
        ::close(fd);
        data.clear();
        return error;
    };
    struct stat st {};
    if (::fstat(fd, &st) != 0) return fail(win32ErrorFromErrno(errno));
    // Checked before S_ISREG so that a folder gets ERROR_ACCESS_DENIED rather than
    // ERROR_BAD_FILE_TYPE.
    if (S_ISDIR(st.st_mode)) return fail(ERROR_ACCESS_DENIED);
    if (!S_ISREG(st.st_mode)) return fail(ERROR_BAD_FILE_TYPE);
    // Rejects an oversized file before reading any of it; the loop below checks again because the
    // file may grow after fstat.
    if (st.st_size > maxBytes) return fail(ERROR_FILE_TOO_LARGE);
    // Taken from the open descriptor, so it describes these bytes even if the path is renamed over
    // meanwhile.
    if (signature) *signature = signatureOf(st);
    data.reserve(qsizetype(st.st_size));
    char buffer[65536];
    for (;;) {
        // At most one byte past the limit is asked for, to tell a file of exactly maxBytes from a
        // larger one; with maxBytes 10 and 10 bytes read, room is 1, and one more byte makes the
        // size 11 and fails.
        const qint64 room = maxBytes + 1 - data.size();
        const ssize_t n = ::read(fd, buffer, size_t(std::min<qint64>(qint64(sizeof buffer), room)));
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(win32ErrorFromErrno(errno));
        }
        // A read of zero bytes is the end of the file.
        if (n == 0) break;
        data.append(buffer, n);
        if (data.size() > maxBytes) return fail(ERROR_FILE_TOO_LARGE);
    }
    ::close(fd);
    return ERROR_SUCCESS;
}

void removeStaleTemporaries(const QString& path, const FileLock& writersLock)
{
    Q_ASSERT(writersLock.isLocked());
    const QFileInfo info(path);
    QDir folder = info.absoluteDir();
    // Matches every temporary of this target whatever its pid, count or random part.
    const QString pattern = info.fileName() + QLatin1String(kTemporaryInfix) + QLatin1Char('*');
    // Hidden is included so that the temporaries of a target whose name starts with a dot are
    // listed too.
    const QStringList names = folder.entryList({pattern}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names)
        folder.remove(name);
}

LONG writeFileAtomically(const QString& path, const QByteArray& data, FileAccess access)
{
    // A random part besides pid and count: a writer killed mid-write leaves its file, and a later process
    // may get the same pid.
    static std::atomic<unsigned> counter{0};
    const QByteArray target = QFile::encodeName(path);
    const QByteArray prefix = target + kTemporaryInfix + QByteArray::number(qint64(::getpid())) + '-' +
                              QByteArray::number(counter.fetch_add(1));
    QByteArray temporary;

    // The mode the file ends with; set exactly (not through the umask) unless a new file may take the
    // umask's.
    mode_t mode = access == FileAccess::OwnerOnly ? 0600 : 0666;
    bool setMode = access == FileAccess::OwnerOnly;
    struct stat st {};
    if (::stat(target.constData(), &st) == 0) {
        // An existing file's mode is kept; OwnerOnly drops the group and other bits but keeps the
        // special and owner bits, so 0644 becomes 0600.
        mode = st.st_mode & (access == FileAccess::OwnerOnly ? 07700 : 07777);
        setMode = true;
    }

    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < kTemporaryAttempts; ++attempt) {
        temporary = prefix + '-' + QByteArray::number(QRandomGenerator::global()->generate64(), 36);
        // O_EXCL never opens an existing file; the umask still narrows the creation mode, which
        // fchmod then sets exactly when required.
        fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode & 0777);
        // Only a name clash tries another random name; any other error stops, and errno is
        // reported below (EEXIST after 16 clashes).
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) return win32ErrorFromErrno(errno);
    bool ok = true;
    // Permissions are fixed before any byte is written.
    if (setMode) ok = ::fchmod(fd, mode) == 0;
    // fsync before rename, so the new name never points at data not yet on disk.
    ok = ok && writeAll(fd, data.constData(), data.size()) && ::fsync(fd) == 0;
    // Saved now because close and rename may overwrite errno.
    int err = ok ? 0 : errno;
    // A failing close counts only when all before it succeeded, so the first error is the one
    // reported.
    if (::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    // rename replaces the target in one step; readers see either the old or the new file.
    if (ok && ::rename(temporary.constData(), target.constData()) != 0) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        ::unlink(temporary.constData());
        return win32ErrorFromErrno(err ? err : EIO);
    }
    return ERROR_SUCCESS;
}

FileLock::~FileLock()
{
    if (m_fd >= 0) ::close(m_fd); // closing the last descriptor releases the flock
}

LONG FileLock::lockFile(const QString& path)
{
    // The lock file is made owner-only if missing; its contents are never used, only its flock.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return win32ErrorFromErrno(errno);
    return lockFd(fd);
}

LONG FileLock::lockDirectory(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return win32ErrorFromErrno(errno);
    return lockFd(fd);
}

LONG FileLock::lockFd(int fd)
{
    // Blocks until the exclusive lock is granted; interruptions are retried, and any other error
    // closes the descriptor, which lockFd owns from the call on.
    while (::flock(fd, LOCK_EX) != 0) {
        if (errno == EINTR) continue;
        const int err = errno;
        ::close(fd);
        return win32ErrorFromErrno(err);
    }
    // The previous lock is released only once the new one is held.
    if (m_fd >= 0) ::close(m_fd);
    m_fd = fd;
    return ERROR_SUCCESS;
}

} // namespace platform
