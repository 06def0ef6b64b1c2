// COpenAudio: the reading half of the web audio source. The shared store reader over the set of a location's
// day in the download folder, whose files the downloader fills stretch by stretch while the reader runs:
// a file is opened only when the "Audio Buffer Time" after the read position is present in it, a block never
// reaches a missing byte, and a file whose present bytes run out before its data end gives its last whole
// blocks, then "Buffering" (24596), and is closed until the buffer time ahead is present again.
//
// The downloader grows the files through DataArrived (the set's mutex alone); what it fetches next follows
// the read position and the range (WebPieceChoice::NextMissingPiece).
//
// Lock order of the web source (web_downloader.h): the object mutex, the listing mutex, the thread lock, the
// reader's mutex, the set's mutex, the downloader's leaf locks innermost. The reader's operations assert that
// they never take the reader's mutex while the set's is held.
#pragma once

#include "sources/reader/store_audio_reader.h"

inline constexpr DWORD kDefaultBufferTime = kDefaultLookAhead; // ms
inline constexpr DWORD kMinimumBufferTime = kMinimumLookAhead; // ms

class COpenAudio : public CStoreAudioReader {
public:
    COpenAudio();

    // "Audio Buffer Time": how much audio after the read position must be present before a file is opened;
    // below kMinimumBufferTime counts as that.
    DWORD GetBufferTime() const { return GetLookAhead(); }
    void SetBufferTime(DWORD ms) { SetLookAhead(ms); }
    // 1 delivers 16-bit PCM; any other mode the stored bytes.
    long SetDecodeMode(short mode) { return SetOutputMode(WORD(mode)); }
    short GetDecodeMode() const { return short(GetOutputMode()); }

    // Clamps *ms into the range, makes it the read position and closes the current file;
    // VYK_TIME_OUT_OF_RANGE when no file holds it.
    long SeekTo(LONG* ms) { return Seek(ms); }
    long EnsureConverter(const WAVEFORMATEX* format) { return PrepareConverter(format); }
    // Empties the set and the range (0 to the end), the read position 0.
    void Reset() { Forget(); }
    // Removes the files, keeping folder, location, day and range.
    void RemoveFiles() { Close(); }

    // Bytes [from, to) of the file of that name (its path or name, ".wav" or ".tmp") are on disk now: the
    // file and the set's timing grow; *fromMs and *toMs become the offsets of both ends. FALSE for a file
    // that is not in the set. Takes the set's mutex only, so the downloader's progress never waits for a
    // block read to end.
    BOOL DataArrived(const QString& name, DWORD from, DWORD to, LONG* fromMs, LONG* toMs);
    // Whether every byte of the range is present.
    BOOL IsRangePresent();
};
