/*
 * Reads RIFF data from a file or from memory behind one cursor and turns open failures into MMIO
 * result codes. MmioFile holds either a descriptor or a byte array, because each open first closes
 * the other, and m_pos is the shared position. read, seek and tell move or report m_pos, and
 * descend and ascend walk chunks by setting it. File reads use pread at m_pos, so the descriptor's
 * own offset is never used.
 */
#include "platform/media/mmio.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

// Most codes map by kind alone; only ENOENT looks at the path, to tell a missing folder from a
// missing file. Any errno not listed is CANNOTOPEN.
MMRESULT mmioErrorFromErrno(int err, const QString& path)
{
    switch (err) {
    case ENOENT:
        // A missing folder is a missing path, as the file system of the recorder reported it.
        if (!path.isEmpty() && !QFileInfo(path).dir().exists()) return MMIOERR_PATHNOTFOUND;
        return MMIOERR_FILENOTFOUND;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
        return MMIOERR_PATHNOTFOUND;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
        return MMIOERR_ACCESSDENIED;
    case EBUSY:
    case ETXTBSY:
    case EWOULDBLOCK:
        return MMIOERR_SHARINGVIOLATION;
    case EMFILE:
    case ENFILE:
        return MMIOERR_TOOMANYOPENFILES;
    case ENOMEM:
        return MMIOERR_OUTOFMEMORY;
    case ENETDOWN:
    case ENETUNREACH:
    case EHOSTUNREACH:
    case ETIMEDOUT:
    case ECONNRESET:
    case ECONNABORTED:
    case ESTALE:
        return MMIOERR_NETWORKERROR;
    default:
        return MMIOERR_CANNOTOPEN;
    }
}

// Opens read-only and non-blocking, so that opening a FIFO or device cannot hang, and retries
// interrupted calls. A failure leaves fd negative, with the errno kept in error.
RegularFile openRegularFile(int dirFd, const char* path)
{
    RegularFile file;
    int fd;
    do {
        fd = ::openat(dirFd, path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        file.error = errno;
        // A name of something else (a device this user may not open) is no regular file either.
        struct stat st {};
        // When the open failed but the name exists and is not a regular file, error is cleared to
        // 0.
        if (::fstatat(dirFd, path, &st, 0) == 0 && !S_ISREG(st.st_mode)) file.error = 0;
        return file;
    }
    // fstat on the descriptor checks the very file that was opened, not whatever the name points
    // to now.
    if (::fstat(fd, &file.info) != 0) {
        file.error = errno;
        ::close(fd);
        return file;
    }
    if (!S_ISREG(file.info.st_mode)) {
        ::close(fd);
        return file;
    }
    file.fd = fd;
    return file;
}

MmioFile::~MmioFile()
{
    close();
}

// An empty encoded name is reported as not found without a system call; a failure with no errno is
// reported as access denied.
MMRESULT MmioFile::open(const QString& path)
{
    close();
    const QByteArray native = QFile::encodeName(path);
    if (native.isEmpty()) return MMIOERR_FILENOTFOUND;
    const RegularFile file = openRegularFile(AT_FDCWD, native.constData());
    if (file.fd < 0) return file.error != 0 ? mmioErrorFromErrno(file.error, path) : MMIOERR_ACCESSDENIED;
    m_fd = file.fd;
    m_pos = 0;
    return MMRESULT(0);
}

// Replaces any open file; reads then come from the array, starting at 0.
MMRESULT MmioFile::openMemory(const QByteArray& bytes)
{
    close();
    m_bytes = bytes;
    m_memory = true;
    m_pos = 0;
    return MMRESULT(0);
}

// An interrupted close counts as closed. Every field is reset even when close fails, so the object
// can be opened again.
MMRESULT MmioFile::close()
{
    MMRESULT result = MMRESULT(0);
    if (m_fd >= 0 && ::close(m_fd) != 0 && errno != EINTR) result = MMIOERR_CANNOTCLOSE;
    m_fd = -1;
    m_memory = false;
    m_bytes.clear();
    m_pos = 0;
    return result;
}

// The file's size is read anew on each call, so a growing file grows here too; -1 when nothing is
// open or fstat fails.
std::int64_t MmioFile::length() const
{
    if (m_memory) return m_bytes.size();
    struct stat st {};
    if (m_fd < 0 || ::fstat(m_fd, &st) != 0) return -1;
    return st.st_size;
}

// Reads until size bytes or the end of data, retrying interrupted reads. The count is short only
// at the end. -1 means a bad call or a read error, and m_pos is then unchanged. At or past the end
// it returns 0.
LONG MmioFile::read(void* buffer, LONG size)
{
    if (!isOpen() || size < 0 || (size > 0 && !buffer)) return -1;
    if (m_memory) {
        const std::int64_t available = std::max<std::int64_t>(0, m_bytes.size() - m_pos);
        const std::int64_t count = std::min<std::int64_t>(size, available);
        if (count > 0) std::memcpy(buffer, m_bytes.constData() + m_pos, std::size_t(count));
        m_pos += count;
        return LONG(count);
    }
    std::int64_t total = 0;
    auto* out = static_cast<char*>(buffer);
    while (total < size) {
        const ssize_t n = ::pread(m_fd, out + total, std::size_t(size - total), off_t(m_pos + total));
        if (n < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (n == 0) break;
        total += n;
    }
    m_pos += total;
    return LONG(total);
}

// Positions may lie past the end of the data, but not below 0 or above LONG's maximum; a rejected
// seek leaves m_pos as it was. At 100, seek(-40, SEEK_CUR) gives 60.
LONG MmioFile::seek(LONG offset, int origin)
{
    if (!isOpen()) return -1;
    std::int64_t base = 0;
    switch (origin) {
    case SEEK_SET:
        break;
    case SEEK_CUR:
        base = m_pos;
        break;
    case SEEK_END:
        base = length();
        if (base < 0) return -1;
        break;
    default:
        return -1;
    }
    const std::int64_t target = base + offset;
    if (target < 0 || target > std::numeric_limits<LONG>::max()) return -1;
    m_pos = target;
    return LONG(target);
}

LONG MmioFile::tell() const
{
    if (!isOpen() || m_pos > std::numeric_limits<LONG>::max()) return -1;
    return LONG(m_pos);
}

// Scans chunk headers from m_pos: an id and a size read as DWORDs in the machine's byte order,
// plus a form type for RIFF and LIST. A chunk that does not match is skipped with its pad byte: a
// header at 12 with size 5 has its data at 20 and the next header at 20 + 5 + 1 = 26. On a match,
// m_pos is left after the header (after the form type for RIFF and LIST), and dwDataOffset is left
// at the form type.
MMRESULT MmioFile::descend(MMCKINFO& ck, const MMCKINFO* parent, UINT flags)
{
    if (!isOpen()) return MMIOERR_CANNOTREAD;
    // A parent of size 0 has not been closed by its writer: it reaches to the end of the file. No walk
    // goes past the file's end, whatever its chunks claim.
    std::int64_t end = length();
    if (end < 0) return MMIOERR_CANNOTREAD;
    if (parent && parent->cksize != 0)
        end = std::min(end, std::int64_t(parent->dwDataOffset) + parent->cksize);
    for (;;) {
        if (m_pos + 8 > end) return MMIOERR_CHUNKNOTFOUND;
        DWORD header[2];
        if (read(header, 8) != 8) return MMIOERR_CHUNKNOTFOUND;
        const FOURCC id = header[0];
        const DWORD size = header[1];
        const std::int64_t dataOffset = m_pos;
        FOURCC type = 0;
        const bool isForm = id == FOURCC_RIFF || id == FOURCC_LIST;
        if (isForm && read(&type, 4) != 4) return MMIOERR_CHUNKNOTFOUND;
        bool match;
        if (flags & MMIO_FINDRIFF)
            match = id == FOURCC_RIFF && type == ck.fccType;
        else if (flags & MMIO_FINDLIST)
            match = id == FOURCC_LIST && type == ck.fccType;
        else if (flags & MMIO_FINDCHUNK)
            match = id == ck.ckid;
        else
            match = true;
        if (match) {
            // dwDataOffset is a DWORD, so a chunk whose data starts beyond 4 GiB cannot be
            // reported.
            if (dataOffset > std::numeric_limits<DWORD>::max()) return MMIOERR_CHUNKNOTFOUND;
            ck.ckid = id;
            ck.cksize = size;
            ck.fccType = type;
            ck.dwDataOffset = DWORD(dataOffset);
            ck.dwFlags = 0;
            return MMRESULT(0);
        }
        m_pos = dataOffset + std::int64_t(size) + (size & 1);
    }
}

// Moves past the chunk's data and pad byte without reading or checking, so a following descend
// starts at the next sibling.
MMRESULT MmioFile::ascend(const MMCKINFO& ck)
{
    if (!isOpen()) return MMIOERR_CANNOTSEEK;
    m_pos = std::int64_t(ck.dwDataOffset) + ck.cksize + (ck.cksize & 1);
    return MMRESULT(0);
}

} // namespace platform
