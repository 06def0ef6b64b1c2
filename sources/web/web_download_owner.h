// The web audio object as its downloader sees it (WebDownloadOwner), and what it tells the downloader.
#pragma once

#include "interfaces/vyk_audio.h"
#include "platform/com/variant.h"
#include "platform/kernel/leaf_mutex.h"
#include "shared/store/array_velm_audio.h"

#include <QString>

#include <mutex>
#include <vector>

// The read position and the play range (its end resolved), read together under the reader's mutex.
struct WebReadState {
    LONG position = 0;
    LONG rangeStart = 0;
    LONG rangeEnd = 0;
};

// What LengthChanged and RangeChanged tell.
struct WebAudioSpan {
    DATE start = 0, end = 0;
    LONG totalLength = 0;
    LONG rangeStart = 0, rangeEnd = 0;
    DATE rangeStartTime = 0, rangeEndTime = 0;
};

// The web audio object as the downloader sees it.
class WebDownloadOwner {
public:
    virtual ~WebDownloadOwner() = default;
    // The reader's file set.
    virtual CArrayVelmAudio& DownloadFiles() = 0;
    // Takes the reader's mutex.
    virtual WebReadState GetReadState() = 0;
    virtual WebAudioSpan GetAudioSpan() = 0;
    // Closes the reader's open file.
    virtual long CloseReaderFile() = 0;
    virtual bool IsAudioOpened() = 0;
    virtual bool IsMonitoring() = 0;
    virtual HRESULT OpenAudio() = 0;
    // Posts an event of _DVYKAudioEvents (arguments in natural order) once the caller's locks are released.
    virtual void PostAudioEvent(DISPID dispid, std::vector<Variant> args, bool normalPriority) = 0;
    // Records the failure with its text in the object's error map and sets it as error information.
    virtual void RecordError(HRESULT code, const QString& text) = 0;
};

// The set's mutex, taken in the web source's lock order: never under a leaf lock.
inline std::unique_lock<CArrayVelmAudio::Mutex> LockDownloadFiles(CArrayVelmAudio& files)
{
    VYK_ASSERT_NO_LEAF_HELD();
    return std::unique_lock(files.GetMutex());
}
