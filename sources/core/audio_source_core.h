// CAudioSourceCore: what every audio object over a store reader does alike: the location and day of its
// description, the range by positions and by times and the lookups of its files. The object keeps its
// interfaces, its checks of a new path or location and its failure codes; it lends this core its reader, its
// state lock and the steps that differ (AudioSourceHost).
//
// Threads and locks: the object's own. A call that changes state takes the state lock first, as the object's
// operations of several steps do; RangeChanged is fired after it is let go of. Helpers marked "state lock
// held" assert it.
#pragma once

#include "platform/base/types.h"
#include "platform/com/variant.h"
#include "platform/kernel/lock_assert.h"
#include "sources/reader/store_audio_reader.h"

#include <QString>

#include <mutex>

// The object behind the core: its IVYKAudioInfo steps and how it fails and fires.
class AudioSourceHost {
public:
    virtual HRESULT OpenAudio() = 0;
    virtual HRESULT CloseAudio() = 0;
    virtual HRESULT TimeToPosition(DATE time, LONG* position) = 0;
    // The object's code of a message id, recorded with its text.
    virtual HRESULT FailWithId(UINT id) = 0;
    // A code recorded as the object records its own (E_INVALIDARG of a bad argument).
    virtual HRESULT FailWithCode(HRESULT code) = 0;
    // Fires RangeChanged; no lock of the object held.
    virtual void RangeChanged(LONG start, LONG end, DATE startTime, DATE endTime) = 0;
    // A range start is asked for at `time`, before the audio opens for it. State lock held.
    virtual void RangeStartWanted(DATE) {}
    // A range bound moved by position. State lock held.
    virtual void RangeMoved() {}

protected:
    ~AudioSourceHost() = default;
};

class CAudioSourceCore {
public:
    using Mutex = platform::TrackedMutex<std::recursive_mutex>;
    using Lock = std::unique_lock<Mutex>;

    CAudioSourceCore(AudioSourceHost& host, CStoreAudioReader& reader, Mutex& stateLock);

    // IVYKAudio, once the object has accepted the value: a new location or day closes the audio.
    HRESULT PutLocation(const QString& location);
    HRESULT GetLocation(QString* location);
    HRESULT PutDate(DATE day);
    HRESULT GetDate(DATE* day);
    HRESULT GetRangeStart(DATE* time);
    HRESULT GetRangeEnd(DATE* time);
    HRESULT PutRangeStart(DATE time);
    HRESULT PutRangeEnd(DATE time);

    // IVYKAudioInfo's range by positions, and both bounds by times (VYK_S_RANGE_ADJUSTED where a bound
    // moved to a file's edge).
    HRESULT PutRangeStartPosition(LONG position);
    HRESULT PutRangeEndPosition(LONG position);
    HRESULT SetRangePositions(LONG start, LONG end);
    HRESULT SetRange(DATE start, DATE end);
    // The open audio's extent (the host opens it first): the range by positions, the day's start and end,
    // the lengths and the breaks.
    HRESULT GetRangeStartPosition(LONG* position);
    HRESULT GetRangeEndPosition(LONG* position);
    HRESULT GetAudioStart(DATE* time);
    HRESULT GetAudioEnd(DATE* time);
    HRESULT GetAudioLength(LONG* length);
    HRESULT GetRangeLength(LONG* length);
    HRESULT GetBreaks(Variant* breaks);
    // Fires RangeChanged with the reader's range.
    void FireRange();
    // A clone's range: the source's bounds by position where they narrow the whole audio.
    HRESULT CopyRange(CAudioSourceCore& source);

    // The file index of a position (VT_DATE: a time); -1 for none.
    int FileIndex(const Variant& at);
    // The indexes of from..to; false when either has none or they are reversed. The audio is open.
    bool FileSpan(const Variant& from, const Variant& to, int* first, int* last);
    // The paths and start positions of the files first..last as arrays; false for a span the set lacks.
    bool FilePaths(int first, int last, Variant* paths);
    bool FilePositions(int first, int last, Variant* positions);
    // The local path of the file at a position (VT_I4, VT_UI4), a time (VT_DATE) or an index (else); no
    // path where there is none. False for a time outside the files.
    bool FilePath(const Variant& which, QString* path);

private:
    // `read` of the reader into *out once the host has opened the audio.
    template <class Value, class Read> HRESULT openedValue(Value* out, Read read);
    // A DATE of [0, 1) is a time of the audio's day. State lock held.
    DATE completeTime(DATE time);
    // The position of the last millisecond of the second that `time` names. State lock held.
    HRESULT endTimeToPosition(DATE time, LONG* position);

    AudioSourceHost& m_host;
    CStoreAudioReader& m_reader;
    Mutex& m_stateLock;
};
