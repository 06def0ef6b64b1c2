// CDiskAudioReader: the play range, read position and block length of the disk audio object, and the reading
// of its audio block by block across the store files of its file set, as stored or decoded to 16-bit PCM.
//
// Codes: 0; VYK_BUFFERING "Buffering" (the look-ahead window is not present, or the present data of a growing
// file is used up); VYK_END_OF_RANGE "End of audio range."; VYK_AUDIO_CORRUPT a block length shorter than one
// block of the format; VYK_NO_WAVE_FORMAT a file without a format of its own; VYK_TIME_OUT_OF_RANGE no file
// holds the read position; VYK_STORE_OUT_OF_MEMORY; the codes of opening, seeking and reading a file; the
// converter's failures (recorded in the error map).
//
// Threads and locks: every operation holds the reader's mutex for its whole run, except SetOutputMode and the
// live-end flag (atomic). The reader calls into the current file only while it also holds the set's mutex,
// since the directory monitor's thread grows files and re-chains the set under that mutex (ScanNewFiles).
// Lock order: the owner's locks, then the reader's, then the set's; never the reader's while holding the
// set's. Files leave the set only through Refresh, Forget and Close (or under the reader's mutex), so the
// current file pointer never outlives its file.
#pragma once

#include "interfaces/vyk_audio.h"
#include "shared/convert/vyk_audio_data.h"
#include "shared/convert/wave_converter.h"
#include "shared/errors/error_map.h"
#include "sources/disk/disk_file_set.h"

#include <atomic>
#include <memory>
#include <mutex>

inline constexpr DWORD kMinimumBlockTime = 250;  // ms
inline constexpr DWORD kDefaultLookAhead = 5000; // ms

class CDiskAudioReader {
public:
    // The error map (of the audio object) receives the converter's failures; none records nothing.
    explicit CDiskAudioReader(CVYKErrorMap* errors = nullptr);
    virtual ~CDiskAudioReader();
    CDiskAudioReader(const CDiskAudioReader&) = delete;
    CDiskAudioReader& operator=(const CDiskAudioReader&) = delete;

    CDiskFileSet& FileSet() { return m_files; }
    std::recursive_mutex& GetMutex() const { return m_mutex; }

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
    // VYK_TIME_OUT_OF_RANGE when no file holds it.
    long Seek(LONG* ms);
    // One block into an empty *data, with a task-memory copy of its format and its position; nothing is
    // handed out on a code other than 0.
    long ReadBlock(VYKAUDIODATA* data, WAVEFORMATEX** format, LONG* position);
    long CloseFile();
    long PrepareConverter(const WAVEFORMATEX* format);
    // The format of the decoded blocks; none before the first decoded block. Read under GetMutex().
    const WAVEFORMATEX* GetOutputFormat() const;

    long Refresh();
    void Forget();
    void Close();

    LONG GetPosition() const;
    void SetPosition(LONG ms);
    DWORD GetLookAhead() const;
    DWORD GetBlockTime() const;
    void SetBlockTime(DWORD ms);
    // VYK_OUTPUT_PCM decodes to 16-bit PCM; any other mode gives the data as stored.
    long SetOutputMode(WORD mode);
    WORD GetOutputMode() const { return m_outputMode.load(); }
    BOOL GetLiveEnd() const { return m_liveEnd.load(); }
    void SetLiveEnd(BOOL on);

private:
    using Lock = std::lock_guard<std::recursive_mutex>;

    LONG resolvedEnd() const;
    long readOpenFile(LONG e, VYKAUDIODATA* data, WAVEFORMATEX** format, bool* done);

    CDiskFileSet m_files;
    std::unique_ptr<CWaveConverter> m_converter;
    mutable std::recursive_mutex m_mutex;
    CVelmAudio* m_current = nullptr;
    CVYKErrorMap* m_errors = nullptr;
    DWORD m_blockTime = kMinimumBlockTime;
    DWORD m_lookAhead = kDefaultLookAhead;
    std::atomic<WORD> m_outputMode{VYK_OUTPUT_PCM};
    CVykDateTime m_rangeStartTime;
    CVykDateTime m_rangeEndTime;
    std::atomic<BOOL> m_liveEnd{FALSE};
    LONG m_rangeStart = 0;
    LONG m_rangeEnd = -1;
    LONG m_position = 0;
    bool m_moreData = false;
};
