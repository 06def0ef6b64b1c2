// CArrayVelmAudio: the audio of one location and one day as one timeline. It owns the store files
// (CVelmAudio) of that location that start on that day, in start order, laid end to end in milliseconds: a
// file's start offset is its predecessor's end offset, overlaps between neighbours are cut away, real-time
// gaps of 2500 ms or more are kept as breaks. It maps offsets, times and bytes, and names the next piece a
// downloader must fetch.
//
// Paths are joined with "/"; paths and names are compared exactly, locations without regard to case.
// Codes are `long`: 0, the store codes (store_codes.h), the shared message ids and the common HRESULTs.
//
// Threads: one re-entrant mutex guards the whole set; every operation holds it from start to end, including
// its calls into the files. Pointers to files (GetAt, FindFile, FileAtOffset) stay valid until the files are
// removed (RemoveAll, Reset, destruction); an owner that removes files on one thread while another uses such
// a pointer holds GetMutex() around that use.
#pragma once

#include "platform/com/variant.h"
#include "platform/kernel/lock_assert.h"
#include "shared/store/velm_audio.h"
#include "shared/time/vyk_date_time.h"

#include <memory>
#include <mutex>
#include <vector>

// True when both are valid and their DATEs have the same whole days.
bool SameDay(const CVykDateTime& a, const CVykDateTime& b);

class CArrayVelmAudio {
public:
    CArrayVelmAudio();
    virtual ~CArrayVelmAudio();
    CArrayVelmAudio(const CArrayVelmAudio&) = delete;
    CArrayVelmAudio& operator=(const CArrayVelmAudio&) = delete;

    // Empties this set and fills it with copies of the other's files; the copies share nothing that the other
    // set may free.
    void Copy(const CArrayVelmAudio& other);

    // Adds the file of that name (made a full path) or updates its size: 0, VYK_FILE_MISMATCH when it does
    // not belong to the set, or the code of reading it.
    long AddFile(const QString& name, DWORD size);
    // Takes the file and gives its index, or -1 (the file stays the caller's) when it does not belong here.
    int Add(CVelmAudio* file);
    long SetFileSize(const QString& name, DWORD total, DWORD present);
    BOOL DataArrived(const QString& name, DWORD from, DWORD to, LONG* fromMs, LONG* toMs);

    int SetDefaultFormat(DWORD dataStart, WaveFormatPtr format);
    // Every file after the one at index borrows the format of the file before it (its own, or the one it
    // borrows) and is judged against it by TrimOverlap, in order.
    int RechainFrom(int index);
    // The overlap rules for two neighbours, applied afresh to the headers known now: next follows previous
    // on the timeline, whole; it is emptied when it ends inside previous (both headers in), else previous is
    // cut where it starts. A cut made before is undone first; an emptied previous stays as it was judged.
    void TrimOverlap(CVelmAudio* previous, CVelmAudio* next);

    int RebuildBreaks();
    // The breaks as VT_ARRAY | VT_I4 (lower bound 0); VT_EMPTY when there are none.
    long GetBreaks(Variant* breaks) const;
    std::vector<LONG> GetBreakList() const;
    LONG GetBreak(int index) const;
    int GetBreakCount() const;
    BOOL IsBreak(LONG ms) const;

    int GetCount() const;
    CVelmAudio* GetAt(int index) const;
    CVelmAudio* FindFile(const QString& text) const;
    int IndexOfFile(const QString& text) const;
    QString MakeFullPath(const QString& name) const;

    LONG GetTotalLength() const;
    // -1 stands for the total length.
    int IndexAtOffset(LONG ms) const;
    CVelmAudio* FileAtOffset(LONG ms) const;
    // The last file that starts at or before the time; 0 before the first file, -1 for an empty set.
    int IndexAtFileTime(const FILETIME& time) const;
    int IndexAtFileTime(DATE time) const;
    // 0 inside a file (the latest-starting file with audio that holds the time, whatever emptied files lie
    // beside it); VYK_S_BEFORE_FIRST_FILE, VYK_S_IN_GAP or VYK_S_AFTER_LAST_FILE, with the nearest file edge;
    // E_FAIL for another day or an empty set; E_POINTER without ms. A DATE in [0, 1) is a time of the set's
    // day.
    long OffsetFromTime(DATE time, LONG* ms) const;
    // 0, or VYK_TIME_OUT_OF_RANGE with DATE 0 when no file holds the offset.
    long TimeFromOffset(LONG ms, DATE* time) const;
    // The name of the file whose bytes [*from, *to) must be fetched next so that position to rangeEnd can
    // play; *to 0 means to the end of the file, and a file without its header gives 0 and 0. Empty when
    // nothing is missing. A refused file, and one whose bytes are all there without a header, are passed
    // over: fetching them again brings nothing.
    QString GetNextMissingPiece(LONG position, LONG rangeStart, LONG rangeEnd, DWORD* from, DWORD* to) const;
    // The same for one file of the set: whether it lacks bytes [*from, *to) for position (in it or before it)
    // to rangeEnd.
    bool MissingPieceOf(const CVelmAudio& file, LONG position, LONG rangeStart, LONG rangeEnd, DWORD* from,
                        DWORD* to) const;
    BOOL IsRangePresent(LONG from, LONG to) const;
    // The bytes that the store files holding [from, to] take, headers included (-1: the total length);
    // 0 when the offsets are not on the timeline.
    DWORD GetByteSize(LONG from, LONG to) const;

    CVykDateTime GetDate();
    void SetDate(DATE date);
    CVykDateTime GetEndTime() const;
    QString GetFolder();
    void SetFolder(const QString& folder);
    QString GetLocation();
    void SetLocation(const QString& location);
    // Single-file mode: the folder text is the full path of the one file.
    void SetFolderMode(bool on);
    bool GetFolderMode() const;
    BOOL IsVelmFormat(bool testFolder) const;
    BOOL HasFormat() const;
    DWORD GetDefaultDataStart() const;

    void RemoveAll();
    void Reset();

    using Mutex = platform::TrackedMutex<std::recursive_mutex>;
    Mutex& GetMutex() const { return m_mutex; }

private:
    using Lock = std::lock_guard<Mutex>;

    // The first file's start day when files are loaded, else the stored day.
    CVykDateTime currentDay() const;

    std::vector<std::unique_ptr<CVelmAudio>> m_files;
    std::vector<LONG> m_breaks;
    QString m_location;
    QString m_folder;
    CVykDateTime m_day;
    DWORD m_defaultDataStart = 18;
    WaveFormatPtr m_defaultFormat;
    bool m_folderMode = false;
    mutable Mutex m_mutex;
};
