// CVelmAudio: one readable store file. It reads the file's wave format and the place of its audio data,
// converts between instants, offsets on its set's timeline and byte positions, reads the audio bytes and, for
// a file that is still arriving, keeps its missing byte ranges and switches its extension between ".tmp" and
// ".wav".
//
// Times are FILETIME values and offsets 100-ns units; the millisecond values are those divided by 10000.
// Codes are 0, VYK_STORE_OUT_OF_MEMORY, VYK_NO_WAVE_FORMAT (no usable wave format), or MMIOERR codes of the
// RIFF reader.
//
// Threads: no lock of its own; the set that owns a file holds its mutex around every call. A file's read
// handle is used by one thread at a time.
#pragma once

#include "shared/convert/wave_format_tags.h"
#include "shared/store/missing_data.h"
#include "shared/store/velm_file.h"

#include <memory>

namespace platform {
class MmioFile;
}

// A copy of a format with its extra bytes: with ordinary set, allocated by std::malloc (free with std::free);
// else by the COM task allocator with 6 spare bytes (free with CoTaskMemFree). None for none.
WAVEFORMATEX* CopyWaveFormat(const WAVEFORMATEX* format, bool ordinary = false);

class CVelmAudio : public CVelmFile, public CMissingData {
public:
    CVelmAudio(const QString& path, DWORD size);
    // The same with the start already read from the name (StartTimeFromName of the path) by the caller, so
    // that the name is parsed once.
    CVelmAudio(const QString& path, DWORD size, ULONGLONG start);
    // Copies the name, sizes, format, data bounds, offsets, times and missing ranges; no read handle. A copy
    // leaves the renaming of the file to the original: its destruction renames nothing.
    CVelmAudio(const CVelmAudio& other);
    // A file listed in folder under name, its start read from the name already.
    CVelmAudio(const QString& folder, const QString& name, DWORD size, ULONGLONG start);
    CVelmAudio& operator=(const CVelmAudio&) = delete;
    ~CVelmAudio() override;

    // A file whose size is set with SetSize(size, present); none with the code when that fails. present is
    // the size on disk when the caller has just measured it (0: measured here).
    static CVelmAudio* CreateVelmAudio(const QString& path, DWORD size, long* code, DWORD present = 0);
    // The same for a file that the caller listed: its start already read from its name, and, when head is
    // given, its first bytes already read (4096, or the whole of a shorter file), so that neither the name is
    // parsed nor the file opened again for its header.
    static CVelmAudio* CreateVelmAudio(const QString& path, DWORD size, long* code, DWORD present,
                                       ULONGLONG start, const QByteArrayView* head);
    // The same for a file listed in folder under name (no "/" or "\\"): the files of a listing share the
    // folder's text, and a path is joined only when asked for.
    static CVelmAudio* CreateListedAudio(const QString& folder, const QString& name, DWORD size, long* code,
                                         DWORD present, ULONGLONG start, const QByteArrayView* head);

    // A file belongs to its set: these count nothing.
    ULONG AddRef() { return 1; }
    ULONG Release() { return 0; }

    // Grows the file to total bytes with present bytes on disk (0: measure the file) and reads the header.
    long SetSize(DWORD total, DWORD present);
    long ReadHeader();

    // The own format; without it, the lent format when lent is set.
    const WAVEFORMATEX* GetFormat(bool lent) const;
    WaveFormatPtr GetFormatPtr(bool lent) const;
    bool HasOwnFormat() const { return m_ownFormat != nullptr; }
    // The first bytes of a store file, where its header lies (a record of the largest extra size with room
    // for the chunks around it); a file whose header is not in them is no store file.
    static constexpr DWORD kHeaderSpan = 256 * 1024;
    // Whether the header is overdue: no own format although the first kHeaderSpan bytes are present.
    bool HeaderOverdue() const;
    // A refused file (its header overdue, say) is fetched no more and reads of it fail with the code; 0 for
    // none. A copy keeps it.
    void Refuse(long code) { m_refusal = code; }
    long GetRefusal() const { return m_refusal; }
    // No own format, and fetching brings none: the file is refused, or every byte of it is there.
    bool HeaderUnavailable() const;
    // Takes `same` for its own format when the two are equal, byte for byte with their extra bytes, so that
    // the files of a day hold one copy of their format.
    void ShareOwnFormat(const WaveFormatPtr& same);
    // Lends a format (kept alive by this file while it uses it); without an own format, the data start too.
    void SetDefaultFormat(DWORD dataStart, WaveFormatPtr format);

    FILETIME GetStartTime() const { return FILETIME::fromValue(m_startTime); }
    FILETIME GetEndTime() const { return FILETIME::fromValue(m_endTime); }
    DWORD GetDataStart() const { return m_dataStart; }
    DWORD GetDataEnd() const { return m_dataEnd; }
    DWORD GetStoredDataEnd() const { return m_storedDataEnd; }
    DWORD GetPlayableEnd() const { return std::min(m_dataEnd, m_present); }
    DWORD GetPresentEnd() const { return m_present; }
    // The data chunk states its size (a writer that has not closed the file leaves 0 there).
    bool HasDataSize() const { return m_dataSized; }

    int SetStartOffset(LONGLONG offset);
    LONG GetStartOffset() const { return LONG(m_startOffset / 10000); }
    LONG GetEndOffset() const { return LONG(m_endOffset / 10000); }
    LONGLONG GetStartOffset100ns() const { return m_startOffset; }
    LONGLONG GetEndOffset100ns() const { return m_endOffset; }

    // -1 before the file, 1 after it, else 0 and the DATE of the offset in whole seconds.
    int TimeAtOffset(LONG ms, DATE* date) const;
    // -1 before the start time, 1 after the end time (both ends inside), else 0 and the offset.
    int OffsetAtTime(const FILETIME& time, LONG* ms) const;
    // The byte of an offset (block-aligned when asked); 0xFFFFFFFF outside the file or without a format.
    DWORD ByteAtOffset(LONG ms, bool aligned) const;
    LONG OffsetAtByte(DWORD byte) const;

    // Whether every byte of [from, to] (ms, both inclusive) that falls into the file is present.
    BOOL IsRangePresent(LONG from, LONG to) const;
    // The offsets of the present data, when the file has a format, data and no missing range.
    BOOL GetPresentSpan(LONG* from, LONG* to) const;
    // The first missing bytes at or after the byte of ms.
    BOOL FindMissingAfter(LONG ms, DWORD* from, DWORD* to) const;
    // Marks the bytes from the present count up to size as missing and the file as incomplete.
    BOOL Extend(DWORD size);
    // Bytes [from, to) are on disk now; the file becomes complete when nothing is missing.
    int DataArrived(DWORD from, DWORD to);

    BOOL MarkIncomplete();
    BOOL MarkComplete();
    void CompleteIfNoneMissing();
    BOOL TestChanged(bool clear);

    // Cuts the playable data to the first bytes of the data (the set's overlap rule); the end follows.
    void CutPlayableData(DWORD bytes);
    // Makes the file empty: its end is its start and nothing of it plays.
    void MakeEmpty();
    bool IsEmptied() const { return m_emptied; }
    // Undoes a cut or an emptying: the whole stored data plays (the set judges the file again).
    void RestorePlayableData();

    long OpenData();
    long CloseData();
    long SeekData(DWORD byte);
    DWORD TellData();
    // Reads up to *size bytes (0: 4096 into a new buffer); without a buffer one is allocated with the COM
    // task allocator (freed by the caller, shrunk to the bytes read, none when nothing was read). *size
    // becomes the count read.
    long ReadData(DWORD* size, BYTE** buffer);
    bool IsOpen() const;

private:
    // file (none: out of memory) sized with setSize, or deleted with the failure's code.
    static CVelmAudio* sized(CVelmAudio* file, DWORD size, long* code, DWORD present,
                             const QByteArrayView* head);
    void UpdateEndTime();
    // The format in force for conversions with its bytes per second, or none when it has none or a zero rate.
    const WAVEFORMATEX* conversionFormat(DWORD* bps) const;
    // SetSize and ReadHeader, with the file's first bytes when the caller read them (else none).
    long setSize(DWORD total, DWORD present, const QByteArrayView* head);
    long readHeader(const QByteArrayView* head);
    // Parses the header from an open file (or its first bytes in memory) at its start.
    long readHeaderFrom(platform::MmioFile& file);
    BOOL renameExtension(const QString& from, const QString& to);

    ULONGLONG m_startTime = 0;
    ULONGLONG m_endTime = 0;
    LONGLONG m_startOffset = 0;
    LONGLONG m_endOffset = 0;
    DWORD m_dataStart = 0;
    DWORD m_dataEnd = 0;
    DWORD m_storedDataEnd = 0;
    DWORD m_present = 0;
    WaveFormatPtr m_ownFormat;
    WaveFormatPtr m_format;
    bool m_timingChanged = false;
    bool m_emptied = false;
    bool m_dataSized = false;
    bool m_isCopy = false;
    long m_refusal = 0;
    std::unique_ptr<platform::MmioFile> m_handle;
};
