/*
 * Writes one RIFF/WAVE store file through a StoreFileSystem. Create opens an unnamed file, or a
 * hidden one where the file system has none, and writes a header with placeholder sizes. Write
 * appends data at the running offset, and Finish patches the RIFF, data and fact fields. Name or
 * Close links the file under its path and records its device and inode, so RemoveNamed can later
 * delete that exact file. Failures map errno values and steps to VYK writer codes through
 * StoreWriterCode.
 */
#include "savers/disk/writer/store_file_writer.h"

#include "savers/disk/writer/store_writer_codes.h"

#include <QFile>
#include <QRandomGenerator>

#include <algorithm>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr WORD kAacTag = 0x180;

// Little-endian: 0x12345678 is appended as 78 56 34 12.
void appendDword(QByteArray& bytes, DWORD value)
{
    for (int i = 0; i < 4; ++i)
        bytes.append(char((value >> (8 * i)) & 0xFF));
}

// The size field is given by the caller, not measured. Odd content gets one zero pad byte that the
// size does not count.
void appendChunk(QByteArray& bytes, const char* id, const QByteArray& content, DWORD size)
{
    bytes.append(id, 4);
    appendDword(bytes, size);
    bytes.append(content);
    if (content.size() % 2) bytes.append('\0');
}

QByteArray dword(DWORD value)
{
    QByteArray bytes;
    appendDword(bytes, value);
    return bytes;
}

} // namespace

// Errno values map first; any other value falls to the step. For example, ENOENT while opening
// gives CANNOT_MAKE but PATH_NOT_FOUND while linking, and EIO while linking gives CANNOT_CLOSE.
LONG StoreWriterCode(StoreFileStep step, int error)
{
    switch (error) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return VYK_WRITER_CANNOT_EXPAND;
    case EACCES:
    case EPERM:
    case EROFS:
        return VYK_WRITER_ACCESS_DENIED;
    case EMFILE:
    case ENFILE:
        return VYK_WRITER_TOO_MANY_FILES;
    case ENOMEM:
        return VYK_WRITER_NO_MEMORY;
    case EEXIST:
        return VYK_WRITER_NAME_EXISTS;
    case ENAMETOOLONG:
        return VYK_WRITER_PATH_TOO_LONG;
    case ENOENT:
    case ENOTDIR:
        return step == StoreFileStep::Open ? VYK_WRITER_CANNOT_MAKE : VYK_WRITER_PATH_NOT_FOUND;
    default:
        break;
    }
    switch (step) {
    case StoreFileStep::Open:
        return VYK_WRITER_CANNOT_OPEN;
    case StoreFileStep::Link:
        return VYK_WRITER_CANNOT_CLOSE;
    case StoreFileStep::Write:
    case StoreFileStep::Sync:
        break;
    }
    return VYK_WRITER_CANNOT_WRITE;
}

CCreateVelmAudio::CCreateVelmAudio(const QString& path, StoreFileSystem& fs) : m_path(path), m_fs(fs) {}

CCreateVelmAudio* CCreateVelmAudio::CreateInstance(const QString& path, long* error, StoreFileSystem* fs)
{
    auto* writer = new (std::nothrow) CCreateVelmAudio(path, fs ? *fs : StoreFileSystem::system());
    if (error) *error = writer ? 0 : VYK_WRITER_NO_MEMORY;
    return writer;
}

CCreateVelmAudio::~CCreateVelmAudio()
{
    Close();
}

QString CCreateVelmAudio::GetFileName() const
{
    const qsizetype slash = m_path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? m_path : m_path.mid(slash + 1);
}

DWORD CCreateVelmAudio::BytesPerSecond(const WAVEFORMATEX& format)
{
    DWORD bps = format.nAvgBytesPerSec;
    if ((format.wFormatTag & 0x0FFF) == kAacTag) bps += 9u * format.nChannels;
    return bps;
}

// With an fmt of F bytes (even), the fmt chunk ends at 20+F, so the fact count sits at 28+F. The
// offsets written out are those of the fields patch later fills.
QByteArray CCreateVelmAudio::HeaderBytes(const WAVEFORMATEX& format, const QByteArray& fileName,
                                         DWORD* factOffset, DWORD* dataSizeOffset)
{
    const QByteArray fmt(reinterpret_cast<const char*>(&format),
                         qsizetype(sizeof(WAVEFORMATEX)) + format.cbSize);
    QByteArray bytes("RIFF", 4);
    appendDword(bytes, kPlaceholder);
    bytes.append("WAVE", 4);
    appendChunk(bytes, "fmt ", fmt, DWORD(fmt.size()));
    if (factOffset) *factOffset = DWORD(bytes.size()) + 8;
    appendChunk(bytes, "fact", dword(kPlaceholder), 4);
    appendChunk(bytes, "info", fileName, DWORD(fileName.size()));
    if (dataSizeOffset) *dataSizeOffset = DWORD(bytes.size()) + 4;
    bytes.append("data", 4);
    appendDword(bytes, kPlaceholder);
    return bytes;
}

// A short write counts as a failure as well as an errno, so 0 means every byte landed.
long CCreateVelmAudio::writeAt(const void* data, DWORD size, off_t offset)
{
    const long written = m_fs.write(m_fd, data, size, offset);
    if (written < 0) return StoreWriterCode(StoreFileStep::Write, int(-written));
    return DWORD(written) == size ? 0 : VYK_WRITER_CANNOT_WRITE;
}

long CCreateVelmAudio::openUnnamed()
{
    const QByteArray path = QFile::encodeName(m_path);
    const qsizetype slash = path.lastIndexOf('/');
    // The folder is taken from the path: "/a/b.wav" gives "/a", "/b.wav" gives "/" and "b.wav"
    // gives ".".
    const QByteArray folder = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : path.left(slash);
    int fd = m_fs.open(folder.constData(), O_TMPFILE | O_RDWR, 0644);
    if (fd == -EOPNOTSUPP || fd == -EISDIR || fd == -EINVAL) {
        // The file system has no unnamed files: a hidden name, which no store listing takes for a store file.
        const QByteArray hidden =
            folder + "/.vyk-partial-" + QByteArray::number(QRandomGenerator::global()->generate64(), 16);
        // O_EXCL with a random 64-bit hex suffix never reuses an existing file, and m_hiddenPath
        // is set only once the file is really open.
        fd = m_fs.open(hidden.constData(), O_CREAT | O_EXCL | O_RDWR, 0644);
        if (fd >= 0) m_hiddenPath = hidden;
    }
    if (fd < 0) return StoreWriterCode(StoreFileStep::Open, -fd);
    m_fd = fd;
    return 0;
}

// Close first finishes and names any file still open from before. m_named is reset, so RemoveNamed
// no longer reaches an earlier file.
long CCreateVelmAudio::Create(const WAVEFORMATEX* format)
{
    Close();
    m_named = false;
    if (!format) return VYK_WRITER_CANNOT_MAKE;
    if (m_path.size() >= VYK_WRITER_MAX_PATH) return VYK_WRITER_PATH_TOO_LONG;
    if (const long code = openUnnamed()) return code;
    const QByteArray header =
        HeaderBytes(*format, GetFileName().toLatin1(), &m_factOffset, &m_dataSizeOffset);
    if (const long code = writeAt(header.constData(), DWORD(header.size()), 0)) {
        dropFile();
        return code;
    }
    // The format, with its cbSize extra bytes, is kept for patch's sample count.
    m_format =
        QByteArray(reinterpret_cast<const char*>(format), qsizetype(sizeof(WAVEFORMATEX)) + format->cbSize);
    m_writeFailure = 0;
    m_dataStart = DWORD(header.size());
    m_dataSize = 0;
    return 0;
}

long CCreateVelmAudio::Write(const VYKBUFFER& buffer)
{
    if (m_fd < 0 || m_finished) return VYK_WRITER_NO_FILE;
    if (buffer.dwSize == 0) return 0;
    // The size must leave room in 32 bits for the data so far and one pad byte, so patch's RIFF
    // size cannot wrap.
    if (!buffer.pBuffer || buffer.dwSize > 0xFFFFFFFFu - m_dataStart - m_dataSize - 1)
        return VYK_WRITER_CANNOT_WRITE;
    // The first failure sticks: later writes return it without touching the file, and Finish drops
    // the file with it.
    if (m_writeFailure) return m_writeFailure;
    if (const long code = writeAt(buffer.pBuffer, buffer.dwSize, off_t(m_dataStart) + m_dataSize)) {
        m_writeFailure = code;
        return code;
    }
    m_dataSize += buffer.dwSize;
    return 0;
}

// For example, data of 5 bytes at offset 72 ends at 77. A pad byte goes there, and the RIFF size
// becomes 78-8 = 70.
long CCreateVelmAudio::patch()
{
    const off_t end = off_t(m_dataStart) + m_dataSize;
    if (m_dataSize % 2) {
        const char pad = 0;
        if (const long code = writeAt(&pad, 1, end)) return code;
    }
    const DWORD riffSize = DWORD(end + (m_dataSize % 2) - 8);
    const DWORD dataSize = m_dataSize;
    if (const long code = writeAt(&riffSize, 4, 4)) return code;
    if (const long code = writeAt(&dataSize, 4, m_dataSizeOffset)) return code;
    WAVEFORMATEX format{};
    std::memcpy(&format, m_format.constData(), sizeof(format));
    // The count is rounded to nearest: 4000 bytes at 8000 Hz and 16000 bytes per second gives
    // 32,008,000 / 16000 = 2000. With zero bytes per second no count is written.
    if (const DWORD bps = BytesPerSecond(format)) {
        const unsigned long long count =
            (static_cast<unsigned long long>(m_dataSize) * format.nSamplesPerSec + bps / 2) / bps;
        const DWORD samples = DWORD(std::min<unsigned long long>(count, 0xFFFFFFFFu));
        if (const long code = writeAt(&samples, 4, m_factOffset)) return code;
    }
    return 0;
}

// The link goes from /proc/self/fd/N for an unnamed file, or from the hidden name. Device and
// inode are kept for RemoveNamed.
long CCreateVelmAudio::name(bool synced)
{
    if (!synced) {
        if (const int done = m_fs.sync(m_fd); done < 0) return StoreWriterCode(StoreFileStep::Sync, -done);
    }
    const QByteArray from =
        m_hiddenPath.isEmpty() ? "/proc/self/fd/" + QByteArray::number(m_fd) : m_hiddenPath;
    if (const int linked = m_fs.link(from.constData(), QFile::encodeName(m_path).constData()); linked < 0)
        return StoreWriterCode(StoreFileStep::Link, -linked);
    struct stat info {};
    if (::fstat(m_fd, &info) == 0) {
        m_device = info.st_dev;
        m_inode = info.st_ino;
    }
    m_named = true;
    return 0;
}

long CCreateVelmAudio::Close()
{
    if (const long code = Finish()) return code;
    return Name(false);
}

// Runs once per open file (m_finished); a failed patch or an earlier write failure drops the file
// and returns that code.
long CCreateVelmAudio::Finish()
{
    if (m_fd < 0 || m_finished) return 0;
    const long code = m_writeFailure ? m_writeFailure : patch();
    if (code) {
        dropFile();
        return code;
    }
    m_finished = true;
    return 0;
}

long CCreateVelmAudio::SyncFileSystem()
{
    if (m_fd < 0) return VYK_WRITER_NO_FILE;
    const int done = m_fs.syncFileSystem(m_fd);
    return done < 0 ? StoreWriterCode(StoreFileStep::Sync, -done) : 0;
}

// After linking, dropFile closes the descriptor and unlinks the hidden name, so only the final
// name is left; on a link failure that also discards the hidden file.
long CCreateVelmAudio::Name(bool synced)
{
    if (const long code = Finish()) return code;
    if (m_fd < 0) return 0;
    const long code = name(synced);
    dropFile();
    return code;
}

void CCreateVelmAudio::Abandon()
{
    dropFile();
}

// m_finished is reset here, so the next Create starts clean.
void CCreateVelmAudio::dropFile()
{
    if (m_fd < 0) return;
    if (!m_hiddenPath.isEmpty()) m_fs.unlink(m_hiddenPath.constData());
    ::close(m_fd);
    m_fd = -1;
    m_finished = false;
    m_hiddenPath.clear();
}

// The name is deleted only if it still holds the same device and inode. m_named is cleared first,
// so a second call returns false.
bool CCreateVelmAudio::RemoveNamed()
{
    if (!m_named) return false;
    m_named = false;
    const QByteArray path = QFile::encodeName(m_path);
    struct stat info {};
    if (::lstat(path.constData(), &info) != 0 || info.st_dev != m_device || info.st_ino != m_inode)
        return false;
    return m_fs.unlink(path.constData()) == 0;
}
