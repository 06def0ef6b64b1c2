/*
 * Wraps one POSIX descriptor for a transfer's local file. open maps the three modes to open(2)
 * flags and refuses directories, the position calls go through lseek, and setEnd cuts or extends
 * the file with ftruncate at the current position. open, read and write retry on EINTR, and their
 * failures leave the errno in m_error.
 */
#include "ftp/connection/local_file.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ftp {

bool LocalFile::open(const QString& path, Mode mode)
{
    close();
    if (path.isEmpty()) return false;
    int flags = O_CLOEXEC;
    switch (mode) {
    case Mode::ReadExisting:
        flags |= O_RDONLY;
        break;
    case Mode::CreateAlways:
        flags |= O_WRONLY | O_CREAT | O_TRUNC;
        break;
    case Mode::OpenAlways:
        flags |= O_RDWR | O_CREAT; // read too: the resume reads the size
        break;
    }
    const QByteArray name = QFile::encodeName(path);
    int fd = -1;
    do
        fd = ::open(name.constData(), flags, 0644);
    while (fd < 0 && errno == EINTR);
    // Only OpenAlways, on EACCES or EISDIR, tries once more: O_WRONLY takes the place of O_RDWR,
    // and O_CREAT and O_CLOEXEC are kept.
    if (fd < 0 && mode == Mode::OpenAlways && (errno == EACCES || errno == EISDIR)) {
        // A file one may write but not read (a device as /dev/full) still opens for writing.
        fd = ::open(name.constData(), (flags & ~O_RDWR) | O_WRONLY, 0644);
    }
    if (fd < 0) {
        m_error = errno;
        return false;
    }
    struct stat info {};
    // A directory opens read-only without error, so fstat catches it. A failed fstat is reported
    // as EISDIR too.
    if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
        m_error = EISDIR;
        ::close(fd);
        return false;
    }
    m_fd = fd;
    m_error = 0;
    return true;
}

void LocalFile::close()
{
    if (m_fd < 0) return;
    ::close(m_fd);
    m_fd = -1;
}

std::int64_t LocalFile::position() const
{
    if (m_fd < 0) return -1;
    return ::lseek(m_fd, 0, SEEK_CUR);
}

bool LocalFile::seek(std::int64_t position)
{
    // lseek returns the resulting offset, so success means it equals the one asked for.
    return m_fd >= 0 && position >= 0 && ::lseek(m_fd, off_t(position), SEEK_SET) == off_t(position);
}

std::int64_t LocalFile::seekToEnd()
{
    if (m_fd < 0) return -1;
    return ::lseek(m_fd, 0, SEEK_END);
}

std::int64_t LocalFile::size() const
{
    struct stat info {};
    if (m_fd < 0 || ::fstat(m_fd, &info) != 0) return -1;
    return info.st_size;
}

bool LocalFile::setEnd()
{
    // After seek(100) on a 40-byte file, ftruncate here zero-fills the file to 100 bytes. On a
    // 300-byte file it cuts the file to 100 bytes.
    const std::int64_t at = position();
    if (at < 0) return false;
    int result = 0;
    do
        result = ::ftruncate(m_fd, off_t(at));
    while (result != 0 && errno == EINTR);
    return result == 0;
}

std::int64_t LocalFile::read(char* buffer, std::int64_t length)
{
    if (m_fd < 0) return -1;
    for (;;) {
        const ssize_t n = ::read(m_fd, buffer, std::size_t(length));
        if (n >= 0) return n;
        if (errno != EINTR) {
            m_error = errno;
            return -1;
        }
    }
}

std::int64_t LocalFile::write(const char* data, std::int64_t length)
{
    if (m_fd < 0) return 0;
    std::int64_t written = 0;
    while (written < length) {
        const ssize_t n = ::write(m_fd, data + written, std::size_t(length - written));
        if (n > 0) {
            written += n;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // A write that returns 0 sets no errno, so ENOSPC is recorded. The bytes written so far
        // are still returned.
        m_error = n < 0 ? errno : ENOSPC; // a device that takes nothing more is full
        break;
    }
    return written;
}

} // namespace ftp
