// CStoreAudioReader: the play range, read position and block length of an audio object over a store file set
// (CArrayVelmAudio), and the reading of its audio block by block across the set's files, as stored or decoded
// to 16-bit PCM. Files may be present only in part (still recorded, or still downloaded): a file is opened
// only when the look-ahead window after the read position is present, and reading never goes past a missing
// byte. The owner fills the set (from a folder, from a listing) and grows its files.
//
// Codes: 0; VYK_BUFFERING "Buffering" (the look-ahead window is not present, or the present data of a growing
// file is used up); VYK_END_OF_RANGE "End of audio range."; VYK_AUDIO_CORRUPT a block length shorter than one
// block of the format; VYK_NO_WAVE_FORMAT a file without a format of its own or without a byte rate;
// VYK_TIME_OUT_OF_RANGE no file holds the read position; VYK_STORE_OUT_OF_MEMORY; the codes of opening,
// seeking and reading a file; the converter's failures (their records kept until the owner takes them over:
// TakeConverterFailure).
//
// Threads and locks: every operation holds the reader's mutex for its whole run, except SetOutputMode and the
// live-end flag (atomic); the converter's failure records are kept under the reader's mutex too, never
// written into the owner's error records, which the owner guards with a lock of its own. The reader calls
// into the current file only while it also holds the set's mutex, since other threads (a directory monitor,
// a downloader) grow files and re-chain the set under that mutex. Lock order: the owner's locks, then the
// reader's, then the set's; never the reader's while holding the set's. Files leave the set only through
// Reload, Forget and Close (or under the reader's mutex), so the current file pointer never outlives its
// file.
#pragma once

#include "interfaces/vyk_audio.h"
#include "platform/kernel/lock_assert.h"
#include "shared/convert/vyk_audio_data.h"
#include "shared/convert/wave_converter.h"
#include "shared/errors/error_map.h"
#include "shared/store/array_velm_audio.h"

#include <QStringList>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

inline constexpr DWORD kMinimumBlockTime = 250;  // ms
inline constexpr DWORD kDefaultLookAhead = 5000; // ms
inline constexpr DWORD kMinimumLookAhead = 1000; // ms

class CStoreAudioReader {
public:
    using Mutex = platform::TrackedMutex<std::recursive_mutex>;

    // Reads the files of the given set, which it owns.
    explicit CStoreAudioReader(std::unique_ptr<CArrayVelmAudio> files);
    virtual ~CStoreAudioReader();
    CStoreAudioReader(const CStoreAudioReader&) = delete;
    CStoreAudioReader& operator=(const CStoreAudioReader&) = delete;

    CArrayVelmAudio& FileSet() { return *m_files; }
    Mutex& GetMutex() const { return m_mutex; }

    // What the audio is: its folder (or file), location and day, as the set keeps them. Each takes only the
    // set's lock, where the set takes one.
    QString GetFolder() { return m_files->GetFolder(); }
    QString GetLocation() { return m_files->GetLocation(); }
    void SetLocation(const QString& location) { m_files->SetLocation(location); }
    CVykDateTime GetDate() { return m_files->GetDate(); }
    void SetDate(DATE day) { m_files->SetDate(day); }
    BOOL IsStoreAudio(bool checkFiles) { return m_files->IsVelmFormat(checkFiles); }

    // The timeline of the set's files.
    LONG GetTotalLength() const { return m_files->GetTotalLength(); }
    DATE GetEndTime() { return m_files->GetEndTime().GetDate(); }
    DWORD GetByteSize(LONG from, LONG to) { return m_files->GetByteSize(from, to); }
    long TimeFromOffset(LONG ms, DATE* time) { return m_files->TimeFromOffset(ms, time); }
    HRESULT OffsetFromTime(DATE time, LONG* ms) { return m_files->OffsetFromTime(time, ms); }
    void RebuildBreaks() { m_files->RebuildBreaks(); }
    HRESULT GetBreaks(Variant* breaks) { return m_files->GetBreaks(breaks); }
    LONG GetBreak(int index) { return m_files->GetBreak(index); }
    int GetBreakCount() { return m_files->GetBreakCount(); }

    // The set's files.
    int GetFileCount() const { return m_files->GetCount(); }
    int IndexAtFileTime(DATE time) { return m_files->IndexAtFileTime(time); }
    int IndexAtOffset(LONG ms) { return m_files->IndexAtOffset(ms); }
    // Paths or start offsets of the files first..last; false when last is past the set.
    bool GetFilePaths(int first, int last, QStringList* paths);
    bool GetFileStartOffsets(int first, int last, std::vector<LONG>* offsets);
    // The path of the file that holds an offset, or of the file at an index; empty for none.
    QString GetFilePathAtOffset(LONG ms);
    QString GetFilePathAtIndex(int index);
    // The name of the only file of the set; empty unless it has exactly one.
    QString GetOnlyFileName();
    long AddFile(const QString& name, DWORD size) { return m_files->AddFile(name, size); }
    long UpdateFileSize(const QString& name, DWORD size) { return m_files->SetFileSize(name, size, size); }

    // Takes over the source's files; false (nothing taken) when a file could not be copied.
    bool CopyFiles(CStoreAudioReader& source);

    // The channels of the file at the read position (its own or its chain's format); -1 without a format.
    int GetChannels();
    // A task-memory copy of the decoded format of the file at the range start, making its converter;
    // VYK_NO_WAVE_FORMAT without one, VYK_STORE_OUT_OF_MEMORY.
    long CopyRangeStartOutputFormat(WAVEFORMATEX** format);
    // The description of the format of the file at the range start; empty without one.
    QString DescribeRangeStartFormat();

    LONG GetRangeStart() const;
    // -1 resolved to the total length.
    LONG GetRangeEnd() const;
    LONG GetRangeLength() const;
    DATE GetRangeStartTime();
    DATE GetRangeEndTime();
    void SetRangeStartTime(DATE time);
    void SetRangeEndTime(DATE time);
    // False (nothing changes) beyond the total length or below 0.
    BOOL SetRangeStart(LONG ms);
    // The total length (or -1) makes the range follow the audio as it grows; false beyond it or below -1.
    BOOL SetRangeEnd(LONG ms);

    // Clamps *ms into the range, makes it the read position and closes the current file;
    // VYK_TIME_OUT_OF_RANGE when no file holds it. Decoding starts afresh there: the blocks that follow are
    // those a read from the start of the file gives at that place, whatever was read before.
    long Seek(LONG* ms);
    // One block into an empty *data, with a task-memory copy of its format and its position; nothing is
    // handed out on a code other than 0. A file that fails (IsFileFault) is named in *failedFile once; every
    // later read into it in the same output mode passes over it like a gap, up to the next Refresh, Close or
    // Forget, or, when it failed because it was missing, until it is there again.
    // A file is opened once the look-ahead after the position is present; a source whose missing bytes have
    // stopped coming reads what is there with PresentOnly, which asks only for the block at the position.
    enum class ReadWait { LookAhead, PresentOnly };
    long ReadBlock(VYKAUDIODATA* data, WAVEFORMATEX** format, LONG* position, QString* failedFile = nullptr,
                   ReadWait wait = ReadWait::LookAhead);
    // Whether a code of ReadBlock is the failure of the file read (opening, reading, its format, decoding),
    // not a status, a place without a file or a lack of memory.
    static bool IsFileFault(long code);
    // The record (source, description, help) of the converter's failure that a read returned, made from the
    // converter's own texts, handed over once for the owner to keep under its own lock; false without one.
    bool TakeConverterFailure(HRESULT code, CVYKErrorRecord* record);
    long CloseFile();
    long PrepareConverter(const WAVEFORMATEX* format);
    // The format of the decoded blocks; none before the first decoded block. Read under GetMutex().
    const WAVEFORMATEX* GetOutputFormat() const;

    // Empties the set and fills it again with fill (its code returned), in one step under both mutexes, so
    // that no other thread sees the set emptied and not yet filled again.
    long Reload(const std::function<long(CArrayVelmAudio&)>& fill);
    void Forget();
    void Close();

    LONG GetPosition() const;
    void SetPosition(LONG ms);
    DWORD GetLookAhead() const;
    // How much audio after the read position must be present before a file is opened; below
    // kMinimumLookAhead counts as that.
    void SetLookAhead(DWORD ms);
    DWORD GetBlockTime() const;
    void SetBlockTime(DWORD ms);
    // VYK_OUTPUT_PCM decodes to 16-bit PCM; any other mode gives the data as stored.
    long SetOutputMode(WORD mode);
    WORD GetOutputMode() const { return m_outputMode.load(); }
    BOOL GetLiveEnd() const { return m_liveEnd.load(); }
    void SetLiveEnd(BOOL on);
    // Whether the day is followed as it is recorded (its folder monitored): then the last file's decoding
    // ends only when the file is closed; otherwise its data are final.
    void SetFollowing(bool on) { m_following.store(on); }

private:
    // The reader's mutex, taken in the lock order: never first while the set's is held.
    class Lock {
    public:
        explicit Lock(const CStoreAudioReader& reader) : m_guard(lockInOrder(reader)) {}

    private:
        static Mutex& lockInOrder(const CStoreAudioReader& reader)
        {
            VYK_ASSERT_LOCK_ORDER(reader.m_mutex, reader.m_files->GetMutex());
            return reader.m_mutex;
        }
        std::lock_guard<Mutex> m_guard;
    };

    // -1 resolved to the total length. m_mutex held.
    LONG resolvedEnd() const;
    // Seek without ending the decoded stream: the read position moves along it. m_mutex held.
    long moveTo(LONG* ms);

    // The steps of ReadBlock; each runs with m_mutex and the set's mutex held.
    struct BlockRead {
        BYTE* block = nullptr;    // task memory read from the file, until handed out
        DWORD rate = 0;           // the file's bytes per second
        DWORD cur = 0;            // the file's read byte before the block
        bool streamEnded = false; // the block used up a file that a later file follows
    };
    // Live end and range: moves *p to where the block starts; VYK_END_OF_RANGE at or past e.
    long placeReadPosition(LONG* p, LONG e);
    // Remembers the file that failed at p (the current one, else the one that holds p) and names it.
    void markFailedFile(LONG p, long code, QString* failedFile);
    // Moves *p (and the read position) past failed files; VYK_END_OF_RANGE when that reaches e.
    long passOverFailedFiles(LONG* p, LONG e);
    // Opens the file that holds p, positioned at p; "Buffering" unless the look-ahead window is present.
    long openFileAt(LONG p, LONG e, ReadWait wait);
    // One block of the current file into *data (stored or decoded); nothing read leaves *data empty. A block
    // to decode that holds no whole AAC frame because the rest has not arrived yet gives "Buffering".
    long readFromCurrentFile(LONG e, BlockRead* read, VYKAUDIODATA* data, WAVEFORMATEX** format);
    // The bytes of one block time that the range end leaves, in *n.
    long measureBlock(LONG e, const BlockRead& read, DWORD blockSize, DWORD* n);
    // Reads *count bytes; a file cut short on disk gives the whole blocks that came.
    long readWholeBlocks(BlockRead& read, DWORD blockSize, DWORD* count);
    long convertBlock(const BlockRead& read, DWORD count, VYKAUDIODATA* data, WAVEFORMATEX** format);
    // Keeps the converter's texts of a failure above 0xFFFF for TakeConverterFailure. m_mutex held.
    void recordConverterFailure(HRESULT hr);
    long handOutStoredBlock(BlockRead* read, const WAVEFORMATEX* fmt, DWORD count, VYKAUDIODATA* data,
                            WAVEFORMATEX** format);
    // The read position after the block; closes a file that is used up.
    long advancePosition(LONG e, BlockRead& read, LONG* position);
    // Decoding: a stream starts afresh when another file is opened or after a seek, settled on the stored
    // bytes before *byte (CWaveConverter::Settle), which becomes the byte reading goes on from. At the end of
    // a file whose data are final the PCM the converter still holds is added to the block. A growing last
    // file is not ended, so following it decodes on without a seam.
    // A growing file used up keeps its stream's end held; once its data are final (following turned off, the
    // file closed as a refresh reads it, a later file) the next block is that end, given once.
    long startStreamAt(CVelmAudio* file, DWORD* byte);
    long finishStream(VYKAUDIODATA* data, WAVEFORMATEX** format);
    // The held end of a used-up file that has become final, as this block; nothing otherwise.
    long finishHeldStream(VYKAUDIODATA* data, WAVEFORMATEX** format);
    // The file's data are final: a later file of the set follows it, the day is not followed, or the file
    // is closed (its data size written, every byte present, not named as incomplete). The set's mutex held.
    bool isFinal(const CVelmAudio* file) const;
    // Where the present bytes of the file end from byte on: its playable end, or the first missing byte at or
    // after byte when a stretch of it has not arrived. The set's mutex held.
    static DWORD presentEnd(const CVelmAudio* file, DWORD byte);
    // Keeps where the current file ran out of present data, before it is closed to wait.
    void keepResumePoint();

    const std::unique_ptr<CArrayVelmAudio> m_files;
    std::unique_ptr<CWaveConverter> m_converter;
    mutable Mutex m_mutex;
    CVelmAudio* m_current = nullptr;
    CVelmAudio* m_decodedFile = nullptr; // whose stream the converter holds; compared, never used
    // The used-up growing file whose stream's end the converter holds; set only with m_decodedFile, and
    // valid while it equals m_decodedFile (whatever ends that stream clears m_decodedFile).
    CVelmAudio* m_heldEnd = nullptr;
    // The file that ran out of present data, or was used up, the byte where its reading stopped and the read
    // position then; compared, never used. Cleared when reading goes on, on a seek and when files leave the
    // set.
    struct ResumePoint {
        const CVelmAudio* file = nullptr;
        DWORD byte = 0;
        LONG position = 0;
    } m_resume;
    // The paths of the files that failed, with the output mode they failed in (a file that cannot be decoded
    // may still be read as stored): passed over by later reads in that mode. The value: the file (or its
    // folder) was missing, so it is read again once it is back.
    std::map<std::pair<QString, WORD>, bool> m_failedFiles;
    std::map<HRESULT, CVYKErrorRecord> m_converterFailures; // until taken; m_mutex
    DWORD m_blockTime = kMinimumBlockTime;
    DWORD m_lookAhead = kDefaultLookAhead;
    std::atomic<WORD> m_outputMode{VYK_OUTPUT_PCM};
    CVykDateTime m_rangeStartTime;
    CVykDateTime m_rangeEndTime;
    std::atomic<BOOL> m_liveEnd{FALSE};
    std::atomic<bool> m_following{false};
    LONG m_rangeStart = 0;
    LONG m_rangeEnd = -1;
    LONG m_position = 0;
    bool m_moreData = false;
};
