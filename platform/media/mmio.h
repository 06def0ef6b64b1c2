// Buffered RIFF file reading, as the multimedia file calls did it: open a file (or a block of memory) for
// reading, descend into chunks found by id (or RIFF/LIST chunks found by form type), ascend out of them, read
// and seek. Failures are the MMIOERR codes 257-272; POSIX errors map to the nearest code.
//
// Threads: an MmioFile is used by one thread at a time; it holds no lock.
#pragma once

#include "platform/base/types.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <sys/stat.h>

using FOURCC = DWORD;
using MMRESULT = UINT; // 0 is success (MMSYSERR_NOERROR of the compression manager)

constexpr FOURCC makeFourCC(char a, char b, char c, char d)
{
    return FOURCC(BYTE(a)) | FOURCC(BYTE(b)) << 8 | FOURCC(BYTE(c)) << 16 | FOURCC(BYTE(d)) << 24;
}
// "WAVE" as a FOURCC.
constexpr FOURCC makeFourCC(const char (&text)[5])
{
    return makeFourCC(text[0], text[1], text[2], text[3]);
}

inline constexpr MMRESULT MMIOERR_BASE = 256;
inline constexpr MMRESULT MMIOERR_FILENOTFOUND = 257;
inline constexpr MMRESULT MMIOERR_OUTOFMEMORY = 258;
inline constexpr MMRESULT MMIOERR_CANNOTOPEN = 259;
inline constexpr MMRESULT MMIOERR_CANNOTCLOSE = 260;
inline constexpr MMRESULT MMIOERR_CANNOTREAD = 261;
inline constexpr MMRESULT MMIOERR_CANNOTWRITE = 262;
inline constexpr MMRESULT MMIOERR_CANNOTSEEK = 263;
inline constexpr MMRESULT MMIOERR_CANNOTEXPAND = 264;
inline constexpr MMRESULT MMIOERR_CHUNKNOTFOUND = 265;
inline constexpr MMRESULT MMIOERR_UNBUFFERED = 266;
inline constexpr MMRESULT MMIOERR_PATHNOTFOUND = 267;
inline constexpr MMRESULT MMIOERR_ACCESSDENIED = 268;
inline constexpr MMRESULT MMIOERR_SHARINGVIOLATION = 269;
inline constexpr MMRESULT MMIOERR_NETWORKERROR = 270;
inline constexpr MMRESULT MMIOERR_TOOMANYOPENFILES = 271;
inline constexpr MMRESULT MMIOERR_INVALIDFILE = 272;

// Descend flags.
inline constexpr UINT MMIO_FINDCHUNK = 0x0010;
inline constexpr UINT MMIO_FINDRIFF = 0x0020;
inline constexpr UINT MMIO_FINDLIST = 0x0040;

inline constexpr FOURCC FOURCC_RIFF = makeFourCC("RIFF");
inline constexpr FOURCC FOURCC_LIST = makeFourCC("LIST");

// One chunk as descend finds it: id, size of its data, form type (RIFF and LIST only) and the file position
// of its data (for RIFF and LIST, of the form type).
struct MMCKINFO {
    FOURCC ckid = 0;
    DWORD cksize = 0;
    FOURCC fccType = 0;
    DWORD dwDataOffset = 0;
    DWORD dwFlags = 0;
};

namespace platform {

// The MMIOERR code nearest to a POSIX errno value of a failed open; the path tells a missing file from a
// missing folder.
MMRESULT mmioErrorFromErrno(int err, const QString& path = {});

// A file opened for reading only when it is a regular one.
struct RegularFile {
    int fd = -1;         // open for reading (and non-blocking, which regular files ignore), or -1
    int error = 0;       // the errno of a failed open; 0 with fd -1: the path names no regular file
    struct stat info {}; // of the opened file
};
// Opens path (relative to dirFd, or AT_FDCWD) for reading, following links. The open never blocks (a pipe
// without a writer, a device), and the type is taken from the opened file, so a name replaced meanwhile
// cannot slip through: anything but a regular file is closed again. A path that cannot be opened and names
// something other than a regular file counts as no regular file too.
RegularFile openRegularFile(int dirFd, const char* path);

class MmioFile {
public:
    MmioFile() = default;
    ~MmioFile();
    MmioFile(const MmioFile&) = delete;
    MmioFile& operator=(const MmioFile&) = delete;

    // Opens a regular file for reading, shared with every other reader and writer; 0 or an MMIOERR code.
    // Anything else (a folder, a pipe, a device) is refused with MMIOERR_ACCESSDENIED.
    MMRESULT open(const QString& path);
    // Reads from a copy of the given bytes instead of a file.
    MMRESULT openMemory(const QByteArray& bytes);
    // 0, or MMIOERR_CANNOTCLOSE; closing a closed file does nothing.
    MMRESULT close();
    bool isOpen() const { return m_fd >= 0 || m_memory; }

    // Up to size bytes at the current position: the count read (0 at the end), -1 on an error.
    LONG read(void* buffer, LONG size);
    // Moves to offset from SEEK_SET, SEEK_CUR or SEEK_END: the new position, -1 on an error or a negative
    // result.
    LONG seek(LONG offset, int origin);
    // The current position, -1 when closed.
    LONG tell() const;

    // Finds a chunk from the current position, within parent when given (the search stops at its end, and
    // always at the end of the file).
    // MMIO_FINDCHUNK looks for ck.ckid, MMIO_FINDRIFF for a "RIFF" chunk of form ck.fccType, MMIO_FINDLIST
    // for a "LIST" chunk of form ck.fccType; without a flag the next chunk is taken. On success ck is filled
    // and the position is at the chunk's data (after the form type for RIFF and LIST); MMIOERR_CHUNKNOTFOUND
    // otherwise.
    MMRESULT descend(MMCKINFO& ck, const MMCKINFO* parent, UINT flags);
    // Moves past the end of a chunk found by descend (to the next even position).
    MMRESULT ascend(const MMCKINFO& ck);

private:
    std::int64_t length() const;

    int m_fd = -1;
    bool m_memory = false;
    QByteArray m_bytes;
    std::int64_t m_pos = 0;
};

} // namespace platform
