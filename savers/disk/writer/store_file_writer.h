// CCreateVelmAudio: writes one store file, a RIFF WAVE file holding a segment's stored audio bytes, its wave
// format, a "fact" sample count and an "info" chunk with its own file name, as CVelmAudio reads it back.
//
// The file is written unnamed in the destination folder (O_TMPFILE; where the file system refuses it, under a
// hidden name that is no store name), flushed, and named only by Close (or Name), by a link that never
// replaces an existing name (VYK_WRITER_NAME_EXISTS). A failed Create or Close leaves no file under the
// destination name. Close is Finish then Name with a sync of its own; a caller naming many files finishes
// each, syncs their file system once (SyncFileSystem) and names them, paying for one sync instead of one per
// file.
//
// Calling order: CreateInstance, Create once, any number of Write, Close or Finish [SyncFileSystem] Name
// (destroying the writer closes it).
// Threads: one thread at a time.
#pragma once

#include "interfaces/vyk_buffer.h"
#include "platform/media/wave_format.h"
#include "savers/disk/writer/store_file_system.h"

#include <QByteArray>
#include <QString>

#include <sys/types.h>

class CCreateVelmAudio {
public:
    // Chunk sizes and the sample count stay this while the file is open.
    static constexpr DWORD kPlaceholder = 0x7FFFFFFF;

    // A writer bound to the path, or none with *error VYK_WRITER_NO_MEMORY. fs defaults to the system's
    // calls.
    static CCreateVelmAudio* CreateInstance(const QString& path, long* error = nullptr,
                                            StoreFileSystem* fs = nullptr);
    ~CCreateVelmAudio();
    CCreateVelmAudio(const CCreateVelmAudio&) = delete;
    CCreateVelmAudio& operator=(const CCreateVelmAudio&) = delete;

    // Opens the unnamed file and writes the header with the format (18 + cbSize bytes); 0 or a code of
    // store_writer_codes.h. A file already open is closed first.
    long Create(const WAVEFORMATEX* format);
    // Appends the buffer's bytes; VYK_WRITER_NO_FILE without a file, VYK_WRITER_CANNOT_WRITE when short.
    long Write(const VYKBUFFER& buffer);
    // Writes the sizes, the pad byte and the sample count, flushes and names the file; 0 or a code. Without a
    // file 0. After a failure no file has the name; a file whose Write failed is never named (the code of
    // that failure again).
    long Close();
    // Writes the sizes, the pad byte and the sample count, and keeps the file open and unnamed; 0 or a code
    // (the file is then dropped). Write refuses more bytes after it.
    long Finish();
    // Flushes every file of the file system the finished file lies on; 0 or a code.
    long SyncFileSystem();
    // Names the finished file (finishing it first when it is not); synced: its bytes were flushed since
    // Finish, else it is flushed here. 0 or a code; the file is closed either way.
    long Name(bool synced);
    // Closes the file without naming it: its bytes are gone.
    void Abandon();
    // Deletes the file this writer named, when the name still names it (same device and inode); true then.
    bool RemoveNamed();

    const QString& GetPath() const { return m_path; }
    // The name part of the path: the text behind the last "/", or the whole path.
    QString GetFileName() const;
    bool IsOpen() const { return m_fd >= 0; }
    bool IsFinished() const { return m_finished; }
    bool WasNamed() const { return m_named; }

    // Bytes per second of a format: nAvgBytesPerSec, plus 9 × nChannels for MPEG-2 AAC (tag & 0x0FFF 0x180).
    static DWORD BytesPerSecond(const WAVEFORMATEX& format);
    // The header that Create writes (placeholders in place), and the offsets of its fields.
    static QByteArray HeaderBytes(const WAVEFORMATEX& format, const QByteArray& fileName, DWORD* factOffset,
                                  DWORD* dataSizeOffset);

private:
    CCreateVelmAudio(const QString& path, StoreFileSystem& fs);
    long openUnnamed();
    long patch();
    long name(bool synced);
    void dropFile();
    long writeAt(const void* data, DWORD size, off_t offset);

    QString m_path;
    StoreFileSystem& m_fs;
    int m_fd = -1;
    QByteArray m_hiddenPath; // the fallback's hidden name while the file is open; empty for an unnamed file
    QByteArray m_format;     // 18 + cbSize bytes of the format given to Create
    DWORD m_factOffset = 0;
    DWORD m_dataSizeOffset = 0;
    DWORD m_dataStart = 0;
    DWORD m_dataSize = 0;
    bool m_named = false;
    bool m_finished = false; // patched, open and unnamed
    long m_writeFailure = 0; // the first failed Write of the open file
    dev_t m_device = 0;
    ino_t m_inode = 0;
};
