// The audio object contract: IVYKProvideAudio (the pull interface of the player), IVYKAudio (the
// description of an audio), IVYKAudioInfo (the opened audio), IVYKAudioFiles (its store files),
// IVykOpenFromDiskOptions, IVYKSpecifyAudio, IVYKPathLogon and the event interface _DVYKAudioEvents; the
// success and status codes, the output modes; with their identifiers and dispatch member tables.
//
// Every audio source (disk, web) implements IVYKAudioInfo (and through it IVYKAudio and IDispatch),
// IVYKAudioFiles, IVYKProvideAudio, IVYKSystemInfo, IVYKError, IPersistPropertyBag, a connection point for
// _DVYKAudioEvents and IClassFactory on the object itself for cloning. Consumers hold it as IDispatch and
// query what they need. Objects that only carry a description (the audio manager, a browser page)
// implement IVYKAudio alone.
//
// Units: a position is a LONG of milliseconds on the audio's timeline (0 is the first sample of the first
// file; the files follow one another without gaps; real-time gaps between files are breaks). A time is a
// DATE in the local time of the recording. A range is a start and an end position (the end equal to the
// audio length means to the end, wherever that is). Booleans are SHORT or LONG as declared, non-zero true.
// Arrays are SafeArrays with lower bound 0 inside a Variant.
//
// Threads: audio objects are free-threaded and guard themselves; events arrive on a delivery thread of the
// object, never on the caller's thread. IVYKProvideAudio has no proxy: it is called directly across threads
// of one process.
#pragma once

#include "interfaces/vyk_buffer.h"
#include "interfaces/vyk_error_codes.h"
#include "platform/com/face.h"
#include "platform/media/wave_format.h"

#include <QString>
#include <cstdint>

inline constexpr GUID LIBID_VykInterfacesLib = makeGuid("57DD3BE9-8A7A-11D3-A457-00104B116793");
// Declared by the library, implemented by nobody; kept so that the identifiers stay taken.
inline constexpr GUID IID_VykInterfacesReserved1 = makeGuid("1708D2B1-C5C4-4A47-BEBF-8CF7CF63F694");
inline constexpr GUID IID_VykInterfacesReserved2 = makeGuid("A80BDEF1-BAA5-11D4-B204-00A0CC529053");
// The component category "VYK Audio Source" of the audio source classes.
inline constexpr GUID CATID_VykAudioSource = makeGuid("3080A1A0-82C3-11D3-A454-00104B116793");
// A value of an audio source's class key: the path schemes it opens ("file", "ftp"), separated by ';'. The
// audio manager creates a source that names its schemes only for a path of one of them.
inline constexpr char kAudioSourcePathSchemes[] = "PathSchemes";

// ---- codes
// All successes above S_OK are successes: test results with SUCCEEDED, never against S_OK.

inline constexpr HRESULT VYK_S_FORMAT_CHANGED = 16;   // ReadAudio: the block's format differs from the last
inline constexpr HRESULT VYK_S_POSITION_CLAMPED = 17; // Seek: the position was moved into the range
inline constexpr HRESULT VYK_S_RANGE_ADJUSTED = 18;   // SetRange: the range set differs from the one asked
// TimeToPosition answers VYK_S_BEFORE_FIRST_FILE, VYK_S_IN_GAP or VYK_S_AFTER_LAST_FILE (the store model's
// successes, shared/store/store_codes.h) with the position of the nearest file edge.

// Failures of audio objects carry the shared message ids (interfaces/vyk_error_codes.h) under the source's
// facility (disk 0x15, web 0x16); callers compare the low 16 bits (IsAudioStatus), never the whole code.

// Whether `hr` is a failure carrying the message id `id` (any facility).
constexpr bool IsAudioStatus(HRESULT hr, WORD id)
{
    return FAILED(hr) && (std::uint32_t(hr) & 0xFFFF) == id;
}

// ---- output modes
// SetOutputFormat reads only the format tag: WAVE_FORMAT_PCM (1) asks for decoded 16-bit PCM, any other tag
// for the stored data as it is in the files. The reader keeps the tag as its output mode.
inline constexpr WORD VYK_OUTPUT_STORED = 0;
inline constexpr WORD VYK_OUTPUT_PCM = WAVE_FORMAT_PCM;

// The shortest block length BlockTime takes, and the BufferCount that lets the player choose.
inline constexpr LONG VYK_MIN_BLOCK_TIME_MS = 250;
inline constexpr SHORT VYK_BUFFER_COUNT_ANY = -1;

// AudioBytes and RangeBytes as a LONG: byte counts beyond its range (a day of PCM takes some 15 GB) give
// 0x7FFFFFFF rather than a wrapped, possibly negative count that would pass a free-space check.
constexpr LONG ClampAudioBytes(std::int64_t bytes)
{
    return bytes < 0 ? 0 : bytes > 0x7FFFFFFF ? LONG(0x7FFFFFFF) : LONG(bytes);
}

// ---- dispatch identifiers

inline constexpr DISPID DISPID_VYKAUDIO_PATH = 1;
inline constexpr DISPID DISPID_VYKAUDIO_LOCATION = 2;
inline constexpr DISPID DISPID_VYKAUDIO_DATE = 3;
inline constexpr DISPID DISPID_VYKAUDIO_RANGESTART = 4;
inline constexpr DISPID DISPID_VYKAUDIO_RANGEEND = 5;

inline constexpr DISPID DISPID_VYKAUDIOINFO_RANGESTARTPOSITION = 10;
inline constexpr DISPID DISPID_VYKAUDIOINFO_RANGEENDPOSITION = 11;
inline constexpr DISPID DISPID_VYKAUDIOINFO_AUDIOSTART = 12;
inline constexpr DISPID DISPID_VYKAUDIOINFO_AUDIOEND = 13;
inline constexpr DISPID DISPID_VYKAUDIOINFO_AUDIOLENGTH = 14;
inline constexpr DISPID DISPID_VYKAUDIOINFO_RANGELENGTH = 15;
inline constexpr DISPID DISPID_VYKAUDIOINFO_RANGEAVAILABLE = 16;
inline constexpr DISPID DISPID_VYKAUDIOINFO_DISPLAYNAME = 17;
inline constexpr DISPID DISPID_VYKAUDIOINFO_MONITORING = 18;
inline constexpr DISPID DISPID_VYKAUDIOINFO_SETRANGEPOSITIONS = 19;
inline constexpr DISPID DISPID_VYKAUDIOINFO_SETRANGE = 20;
inline constexpr DISPID DISPID_VYKAUDIOINFO_AUDIOBYTES = 21;
inline constexpr DISPID DISPID_VYKAUDIOINFO_RANGEBYTES = 22;
inline constexpr DISPID DISPID_VYKAUDIOINFO_BREAKS = 23;
inline constexpr DISPID DISPID_VYKAUDIOINFO_BREAKPOSITION = 24;
inline constexpr DISPID DISPID_VYKAUDIOINFO_BREAKCOUNT = 25;
inline constexpr DISPID DISPID_VYKAUDIOINFO_GETSEGMENT = 26;
inline constexpr DISPID DISPID_VYKAUDIOINFO_POSITIONTOTIME = 27;
inline constexpr DISPID DISPID_VYKAUDIOINFO_TIMETOPOSITION = 28;
inline constexpr DISPID DISPID_VYKAUDIOINFO_ISSTOREAUDIO = 29;
inline constexpr DISPID DISPID_VYKAUDIOINFO_OPENAUDIO = 30;
inline constexpr DISPID DISPID_VYKAUDIOINFO_CLOSEAUDIO = 31;
inline constexpr DISPID DISPID_VYKAUDIOINFO_UNLOADAUDIO = 32;
inline constexpr DISPID DISPID_VYKAUDIOINFO_REFRESHAUDIO = 33;

inline constexpr DISPID DISPID_VYKAUDIOFILES_FILES = 1;
inline constexpr DISPID DISPID_VYKAUDIOFILES_GETFILES = 2;
inline constexpr DISPID DISPID_VYKAUDIOFILES_FILE = 3;
inline constexpr DISPID DISPID_VYKAUDIOFILES_FILECOUNT = 4;
inline constexpr DISPID DISPID_VYKAUDIOFILES_GETFILEPOSITIONS = 5;
inline constexpr DISPID DISPID_VYKAUDIOFILES_ADDFILE = 6;
inline constexpr DISPID DISPID_VYKAUDIOFILES_REMOVEFILE = 7;
inline constexpr DISPID DISPID_VYKAUDIOFILES_UPDATEFILE = 8;

inline constexpr DISPID DISPID_OPENFROMDISKOPTIONS_LIVEEND = 1;
inline constexpr DISPID DISPID_OPENFROMDISKOPTIONS_BUFFERCOUNT = 2;

inline constexpr DISPID DISPID_VYKSPECIFYAUDIO_AUDIO = 1;

inline constexpr DISPID DISPID_AUDIOEVENTS_OPENED = 1;
inline constexpr DISPID DISPID_AUDIOEVENTS_LENGTHCHANGED = 2;
inline constexpr DISPID DISPID_AUDIOEVENTS_RANGECHANGED = 3;
inline constexpr DISPID DISPID_AUDIOEVENTS_BREAKSCHANGED = 4;
inline constexpr DISPID DISPID_AUDIOEVENTS_DATAAVAILABLE = 5;
inline constexpr DISPID DISPID_AUDIOEVENTS_STATUSMESSAGE = 6;
inline constexpr DISPID DISPID_AUDIOEVENTS_CLOSED = 7;

// ---- interfaces

// The pull interface of the player (custom, not dispatchable). A consumer owns the read position and block
// length of the object it holds. The pull: SetOutputFormat, BlockTime, Seek to the start; then ReadAudio in a
// loop: VYK_S_FORMAT_CHANGED means take the block's format before playing it; "Buffering" means retry with
// the same position; "End of audio range." means the range has been played out.
struct IVYKProvideAudio : IUnknown {
    VYK_DECLARE_IID("F3D437C0-D299-11D2-A417-00104B116793")
    using BaseInterface = IUnknown;

    // The next block at the read position: its buffers (see VYKAUDIODATA: cleared, then filled), a
    // task-memory copy of its format with the extra bytes (a new copy with every block), and the position
    // after it. S_OK, VYK_S_FORMAT_CHANGED (also for the first block), "Buffering", "End of audio range." or
    // another failure; on failure no buffers and no format are returned. E_POINTER for any null argument,
    // reading nothing. The caller frees every buffer, the array and the format.
    virtual HRESULT ReadAudio(VYKAUDIODATA* pData, WAVEFORMATEX** ppFormat, LONG* pPosition) = 0;
    // Moves the read position, clamped into the range: S_OK or VYK_S_POSITION_CLAMPED.
    virtual HRESULT Seek(LONG position) = 0;
    // Closes the store file the reader holds open (the player calls it when it stops or pauses).
    virtual HRESULT CloseFile() = 0;
    // Only the format tag counts (see the output modes); E_INVALIDARG for null.
    virtual HRESULT SetOutputFormat(const WAVEFORMATEX* pFormat) = 0;
    // The format ReadAudio delivers at present (task memory).
    virtual HRESULT GetFormat(WAVEFORMATEX** ppFormat) = 0;
    // The channel count of the stored format at the read position.
    virtual HRESULT get_Channels(SHORT* pVal) = 0;
    virtual HRESULT get_Position(LONG* pVal) = 0;
    virtual HRESULT put_Position(LONG newVal) = 0; // as Seek
    // The number of playback buffers to keep queued; VYK_BUFFER_COUNT_ANY lets the player choose.
    virtual HRESULT get_BufferCount(SHORT* pVal) = 0;
    // Milliseconds of audio per block; put refuses values below VYK_MIN_BLOCK_TIME_MS with E_INVALIDARG.
    virtual HRESULT get_BlockTime(LONG* pVal) = 0;
    virtual HRESULT put_BlockTime(LONG newVal) = 0;
};

// The description of an audio: where, which location, which day, which range. Slots 7 to 16.
#define VYK_MEMBERS_IVYKAudio(X)                                                                             \
    /* The store folder as a URL: "file://" and a local folder for the disk source, "ftp://" and a server    \
     * folder for the web source. The "file://" prefix is compared without regard to case; the path keeps    \
     * its case. A source that does not handle the URL's protocol refuses it with VYK_UNSUPPORTED_PROTOCOL   \
     * here, and OpenAudio on an object without an accepted Path gives the same id, so a caller that tests   \
     * either result learns that it must try another source. */                                              \
    X(PUT, Path, DISPID_VYKAUDIO_PATH, VT_BSTR, HRESULT(const QString& newVal))                              \
    X(GET, Path, DISPID_VYKAUDIO_PATH, VT_BSTR, HRESULT(QString* pVal))                                      \
    /* The location name that starts every store file name of the audio. */                                  \
    X(PUT, Location, DISPID_VYKAUDIO_LOCATION, VT_BSTR, HRESULT(const QString& newVal))                      \
    X(GET, Location, DISPID_VYKAUDIO_LOCATION, VT_BSTR, HRESULT(QString* pVal))                              \
    /* The day of the audio (a time of day may be part of it). */                                            \
    X(PUT, Date, DISPID_VYKAUDIO_DATE, VT_DATE, HRESULT(DATE newVal))                                        \
    X(GET, Date, DISPID_VYKAUDIO_DATE, VT_DATE, HRESULT(DATE* pVal))                                         \
    /* Times of the range ends; a value in [0, 1) is a time of day on the audio's day. */                    \
    X(GET, RangeStart, DISPID_VYKAUDIO_RANGESTART, VT_DATE, HRESULT(DATE* pVal))                             \
    X(PUT, RangeStart, DISPID_VYKAUDIO_RANGESTART, VT_DATE, HRESULT(DATE newVal))                            \
    X(GET, RangeEnd, DISPID_VYKAUDIO_RANGEEND, VT_DATE, HRESULT(DATE* pVal))                                 \
    X(PUT, RangeEnd, DISPID_VYKAUDIO_RANGEEND, VT_DATE, HRESULT(DATE newVal))
struct IVYKAudio : IDispatch {
    VYK_DECLARE_IID("F80B37A9-82A4-11D3-A454-00104B116793")
    using BaseInterface = IDispatch;
    VYK_FACE(IVYKAudio)
};

// The logon that goes with a description's path (the password of an "ftp://" day), handed between the
// suite's own objects that hold a description: an audio source that logs on, the audio manager and a browser
// page. A copy of a description takes it with the path, so that the copy logs on as its original does, while
// get Path, the events and every text leave the password out. It goes from holder to holder, never to a
// caller: enciphered as a shortcut keeps it beside "Path" (its value "Password"), and only the object that
// logs on deciphers it. Custom and internal: no dispatch table reaches it.
struct IVYKPathLogon : IUnknown {
    VYK_DECLARE_IID("AC75C144-51D8-482D-B2EA-B3B23E09F985")
    using BaseInterface = IUnknown;

    // Gives `target` (its TakePathLogon) the logon of the path this object holds; S_FALSE and nothing given
    // when that path has none. E_POINTER for null.
    virtual HRESULT HandPathLogon(IVYKPathLogon* target) = 0;
    // The logon, enciphered, of the path this object holds now (put Path first); it goes when another path is
    // put. An empty text gives none. A path that carries a password of its own keeps it.
    virtual HRESULT TakePathLogon(const QString& enciphered) = 0;
};

// The opened audio; the default interface of the audio source classes. Slots 17 to 43 (RangeAvailable 25,
// IsStoreAudio 39, OpenAudio 40, CloseAudio 41, UnloadAudio 42). Every operation that reports on the audio
// opens it first (OpenAudio) and fails with its failure.
#define VYK_MEMBERS_IVYKAudioInfo(X)                                                                         \
    /* The range ends as positions; put refuses positions outside the audio. */                              \
    X(GET, RangeStartPosition, DISPID_VYKAUDIOINFO_RANGESTARTPOSITION, VT_I4, HRESULT(LONG* pVal))           \
    X(PUT, RangeStartPosition, DISPID_VYKAUDIOINFO_RANGESTARTPOSITION, VT_I4, HRESULT(LONG newVal))          \
    X(GET, RangeEndPosition, DISPID_VYKAUDIOINFO_RANGEENDPOSITION, VT_I4, HRESULT(LONG* pVal))               \
    X(PUT, RangeEndPosition, DISPID_VYKAUDIOINFO_RANGEENDPOSITION, VT_I4, HRESULT(LONG newVal))              \
    /* Time of the first sample. */                                                                          \
    X(GET, AudioStart, DISPID_VYKAUDIOINFO_AUDIOSTART, VT_DATE, HRESULT(DATE* pVal))                         \
    /* Time of the end of the last file. */                                                                  \
    X(GET, AudioEnd, DISPID_VYKAUDIOINFO_AUDIOEND, VT_DATE, HRESULT(DATE* pVal))                             \
    X(GET, AudioLength, DISPID_VYKAUDIOINFO_AUDIOLENGTH, VT_I4, HRESULT(LONG* pVal))                         \
    X(GET, RangeLength, DISPID_VYKAUDIOINFO_RANGELENGTH, VT_I4, HRESULT(LONG* pVal))                         \
    /* Non-zero when all audio of the range can be read now. */                                              \
    X(GET, RangeAvailable, DISPID_VYKAUDIOINFO_RANGEAVAILABLE, VT_I2, HRESULT(SHORT* pVal))                  \
    X(GET, DisplayName, DISPID_VYKAUDIOINFO_DISPLAYNAME, VT_BSTR, HRESULT(QString* pVal))                    \
    /* Whether the object keeps the audio current in the background (a growing recording, a download). */    \
    X(GET, Monitoring, DISPID_VYKAUDIOINFO_MONITORING, VT_I2, HRESULT(SHORT* pVal))                          \
    X(PUT, Monitoring, DISPID_VYKAUDIOINFO_MONITORING, VT_I2, HRESULT(SHORT newVal))                         \
    X(METHOD, SetRangePositions, DISPID_VYKAUDIOINFO_SETRANGEPOSITIONS, VT_EMPTY,                            \
      HRESULT(LONG start, LONG end), VT_I4, VT_I4)                                                           \
    /* S_OK or VYK_S_RANGE_ADJUSTED. */                                                                      \
    X(METHOD, SetRange, DISPID_VYKAUDIOINFO_SETRANGE, VT_EMPTY, HRESULT(DATE start, DATE end), VT_DATE,      \
      VT_DATE)                                                                                               \
    /* Bytes of store files of the whole audio and of the range; sizes beyond 32 bits give 0x7FFFFFFF (a day \
     * of PCM does not fit), so a space check errs on the safe side. */                                      \
    X(GET, AudioBytes, DISPID_VYKAUDIOINFO_AUDIOBYTES, VT_I4, HRESULT(LONG* pVal))                           \
    X(GET, RangeBytes, DISPID_VYKAUDIOINFO_RANGEBYTES, VT_I4, HRESULT(LONG* pVal))                           \
    /* VT_ARRAY | VT_I4 in ascending order: 0, the position of every file that begins a real-time gap (a     \
     * file starting at least 2500 ms after the previous one's end) and the audio length; VT_EMPTY without   \
     * files. The inner entries are the positions where a gap begins; callers looking for gaps skip the      \
     * first and last. */                                                                                    \
    X(GET, Breaks, DISPID_VYKAUDIOINFO_BREAKS, VT_VARIANT, HRESULT(Variant* pVal))                           \
    /* The entry of Breaks at an index (any integer type); E_INVALIDARG outside. */                          \
    X(GET, BreakPosition, DISPID_VYKAUDIOINFO_BREAKPOSITION, VT_I4,                                          \
      HRESULT(const Variant& index, LONG* pVal), VT_VARIANT)                                                 \
    X(GET, BreakCount, DISPID_VYKAUDIOINFO_BREAKCOUNT, VT_I4, HRESULT(LONG* pVal))                           \
    /* The index-th stretch of audio that can be read; VYK_NO_MORE_SEGMENTS past the last. */                \
    X(METHOD, GetSegment, DISPID_VYKAUDIOINFO_GETSEGMENT, VT_EMPTY,                                          \
      HRESULT(LONG index, LONG* start, LONG* end), VT_I4, VT_BYREF | VT_I4, VT_BYREF | VT_I4)                \
    X(METHOD, PositionToTime, DISPID_VYKAUDIOINFO_POSITIONTOTIME, VT_DATE,                                   \
      HRESULT(LONG position, DATE* time), VT_I4)                                                             \
    /* S_OK inside a file; VYK_S_BEFORE_FIRST_FILE, VYK_S_IN_GAP or VYK_S_AFTER_LAST_FILE with the nearest   \
     * file edge (see the codes); VYK_TIME_OUT_OF_RANGE "Time or date is outside allowable range." when the  \
     * time is not on the audio's day. */                                                                    \
    X(METHOD, TimeToPosition, DISPID_VYKAUDIOINFO_TIMETOPOSITION, VT_I4, HRESULT(DATE time, LONG* position), \
      VT_DATE)                                                                                               \
    /* Non-zero when the audio consists of store files (location and start time in the names). */            \
    X(GET, IsStoreAudio, DISPID_VYKAUDIOINFO_ISSTOREAUDIO, VT_I2, HRESULT(SHORT* pVal))                      \
    /* Opens the audio the description names unless it is open; after a successful opening fires Opened,     \
     * LengthChanged, RangeChanged, BreaksChanged, DataAvailable. Failures callers read by their low 16      \
     * bits: VYK_UNSUPPORTED_PROTOCOL (not this source's protocol), VYK_FILES_NOT_FOUND (no files found),    \
     * ERROR_PATH_NOT_FOUND (the path was not found). */                                                     \
    X(METHOD, OpenAudio, DISPID_VYKAUDIOINFO_OPENAUDIO, VT_EMPTY, HRESULT())                                 \
    /* Closes files and background work; fires Closed when it was open. */                                   \
    X(METHOD, CloseAudio, DISPID_VYKAUDIOINFO_CLOSEAUDIO, VT_EMPTY, HRESULT())                               \
    /* CloseAudio, and forgets the files and the range (the disk source also Path, Location and Date). */    \
    X(METHOD, UnloadAudio, DISPID_VYKAUDIOINFO_UNLOADAUDIO, VT_EMPTY, HRESULT())                             \
    /* Looks for changes of the audio and fires the events of what changed. */                               \
    X(METHOD, RefreshAudio, DISPID_VYKAUDIOINFO_REFRESHAUDIO, VT_EMPTY, HRESULT())
struct IVYKAudioInfo : IVYKAudio {
    VYK_DECLARE_IID("B663C9B6-D4F0-11D2-A418-00104B116793")
    using BaseInterface = IVYKAudio;
    VYK_FACE(IVYKAudioInfo)
};

// The store files behind the audio. Spans (from, to) are positions (any integer type) or times (VT_DATE).
#define VYK_MEMBERS_IVYKAudioFiles(X)                                                                        \
    /* VT_ARRAY | VT_BSTR: the local paths (no URL prefix) of all files. */                                  \
    X(GET, Files, DISPID_VYKAUDIOFILES_FILES, VT_VARIANT, HRESULT(Variant* pVal))                            \
    /* VT_ARRAY | VT_BSTR: the local paths of the files that hold the span; E_INVALIDARG when either end     \
     * does not resolve to a file or `to` lies before `from`. */                                             \
    X(METHOD, GetFiles, DISPID_VYKAUDIOFILES_GETFILES, VT_VARIANT,                                           \
      HRESULT(const Variant& from, const Variant& to, Variant* pVal), VT_VARIANT, VT_VARIANT)                \
    /* One file as a URL: "file://" and the full local path (disk source). VT_I4 or VT_UI4 is a position,    \
     * VT_DATE a time, anything else is converted to a 16-bit index. Callers that need the path take it with \
     * AudioFileUrlToPath, which also passes a plain path through unchanged. */                              \
    X(GET, File, DISPID_VYKAUDIOFILES_FILE, VT_BSTR, HRESULT(const Variant& which, QString* pVal),           \
      VT_VARIANT)                                                                                            \
    X(GET, FileCount, DISPID_VYKAUDIOFILES_FILECOUNT, VT_I4, HRESULT(LONG* pVal))                            \
    /* VT_ARRAY | VT_I4: the start positions of the files that hold the span. */                             \
    X(METHOD, GetFilePositions, DISPID_VYKAUDIOFILES_GETFILEPOSITIONS, VT_VARIANT,                           \
      HRESULT(const Variant& from, const Variant& to, Variant* pVal), VT_VARIANT, VT_VARIANT)                \
    /* A file of the audio appeared or grew to `size`. */                                                    \
    X(METHOD, AddFile, DISPID_VYKAUDIOFILES_ADDFILE, VT_EMPTY, HRESULT(const QString& name, LONG size),      \
      VT_BSTR, VT_I4)                                                                                        \
    /* E_NOTIMPL in every implementation. */                                                                 \
    X(METHOD, RemoveFile, DISPID_VYKAUDIOFILES_REMOVEFILE, VT_EMPTY, HRESULT(const QString& name), VT_BSTR)  \
    /* A known file has `size` bytes now. */                                                                 \
    X(METHOD, UpdateFile, DISPID_VYKAUDIOFILES_UPDATEFILE, VT_EMPTY,                                         \
      HRESULT(const QString& name, LONG size), VT_BSTR, VT_I4)
struct IVYKAudioFiles : IDispatch {
    VYK_DECLARE_IID("C663C9B6-D4F0-11D2-A418-00104B116793")
    using BaseInterface = IDispatch;
    VYK_FACE(IVYKAudioFiles)
};

// Options of the disk audio object only.
#define VYK_MEMBERS_IVykOpenFromDiskOptions(X)                                                               \
    /* Non-zero follows the live end of a growing recording. */                                              \
    X(GET, LiveEnd, DISPID_OPENFROMDISKOPTIONS_LIVEEND, VT_I4, HRESULT(LONG* pVal))                          \
    X(PUT, LiveEnd, DISPID_OPENFROMDISKOPTIONS_LIVEEND, VT_I4, HRESULT(LONG newVal))                         \
    /* The same value as IVYKProvideAudio::BufferCount; put refuses 0 and below with E_INVALIDARG. */        \
    X(GET, BufferCount, DISPID_OPENFROMDISKOPTIONS_BUFFERCOUNT, VT_I2, HRESULT(SHORT* pVal))                 \
    X(PUT, BufferCount, DISPID_OPENFROMDISKOPTIONS_BUFFERCOUNT, VT_I2, HRESULT(SHORT newVal))
struct IVykOpenFromDiskOptions : IDispatch {
    VYK_DECLARE_IID("B6EAEBFF-7284-4EC6-948F-9386CE33CF34")
    using BaseInterface = IDispatch;
    VYK_FACE(IVykOpenFromDiskOptions)
};

// A consumer of an audio object (the wave player, the savers).
#define VYK_MEMBERS_IVYKSpecifyAudio(X)                                                                      \
    /* An audio object's IDispatch; null asks the consumer to let go of the audio it holds. */               \
    X(PUT, Audio, DISPID_VYKSPECIFYAUDIO_AUDIO, VT_DISPATCH, HRESULT(IDispatch* newVal))                     \
    /* The audio object the consumer holds (AddRef'd; null when none). */                                    \
    X(GET, Audio, DISPID_VYKSPECIFYAUDIO_AUDIO, VT_DISPATCH, HRESULT(IDispatch** pVal))
struct IVYKSpecifyAudio : IDispatch {
    VYK_DECLARE_IID("72C6A9AB-DFF4-11D2-A41F-00104B116793")
    using BaseInterface = IDispatch;
    VYK_FACE(IVYKSpecifyAudio)
};

// The events of an audio object (a dispinterface: sinks receive Invoke calls only); a sink class has the
// handlers of these names.
#define VYK_MEMBERS__DVYKAudioEvents(X)                                                                      \
    X(METHOD, Opened, DISPID_AUDIOEVENTS_OPENED, VT_EMPTY,                                                   \
      HRESULT(const QString& path, const QString& location, DATE date, const QString& displayName), VT_BSTR, \
      VT_BSTR, VT_DATE, VT_BSTR)                                                                             \
    X(METHOD, LengthChanged, DISPID_AUDIOEVENTS_LENGTHCHANGED, VT_EMPTY,                                     \
      HRESULT(DATE audioStart, DATE audioEnd, LONG audioLength), VT_DATE, VT_DATE, VT_I4)                    \
    X(METHOD, RangeChanged, DISPID_AUDIOEVENTS_RANGECHANGED, VT_EMPTY,                                       \
      HRESULT(LONG startPosition, LONG endPosition, DATE rangeStart, DATE rangeEnd), VT_I4, VT_I4, VT_DATE,  \
      VT_DATE)                                                                                               \
    X(METHOD, BreaksChanged, DISPID_AUDIOEVENTS_BREAKSCHANGED, VT_EMPTY, HRESULT(Variant breaks),            \
      VT_VARIANT)                                                                                            \
    X(METHOD, DataAvailable, DISPID_AUDIOEVENTS_DATAAVAILABLE, VT_EMPTY,                                     \
      HRESULT(LONG startPosition, LONG endPosition), VT_I4, VT_I4)                                           \
    X(METHOD, StatusMessage, DISPID_AUDIOEVENTS_STATUSMESSAGE, VT_EMPTY,                                     \
      HRESULT(SHORT kind, const QString& text, const QString& helpFile, LONG helpContext), VT_I2, VT_BSTR,   \
      VT_BSTR, VT_I4)                                                                                        \
    X(METHOD, Closed, DISPID_AUDIOEVENTS_CLOSED, VT_EMPTY, HRESULT())
struct _DVYKAudioEvents : IDispatch {
    VYK_DECLARE_IID("B663C9B9-D4F0-11D2-A418-00104B116793")
    using BaseInterface = IDispatch;
    VYK_EVENTS(_DVYKAudioEvents)
};

inline constexpr IID IID_IVYKProvideAudio = IVYKProvideAudio::iid;
inline constexpr IID IID_IVYKAudio = IVYKAudio::iid;
inline constexpr IID IID_IVYKAudioInfo = IVYKAudioInfo::iid;
inline constexpr IID IID_IVYKAudioFiles = IVYKAudioFiles::iid;
inline constexpr IID IID_IVykOpenFromDiskOptions = IVykOpenFromDiskOptions::iid;
inline constexpr IID IID_IVYKSpecifyAudio = IVYKSpecifyAudio::iid;
inline constexpr IID IID_IVYKPathLogon = IVYKPathLogon::iid;
inline constexpr IID DIID__DVYKAudioEvents = _DVYKAudioEvents::iid;

// Kinds of StatusMessage.
inline constexpr SHORT VYK_STATUS_PASSING = 0; // a passing state such as buffering
inline constexpr SHORT VYK_STATUS_ERROR = 2;

// The local path of a file URL as IVYKAudioFiles::File gives it: a leading "file://" (any case) is removed;
// any other text is returned as it is.
inline QString AudioFileUrlToPath(const QString& url)
{
    static const QString prefix = QStringLiteral("file://");
    return url.startsWith(prefix, Qt::CaseInsensitive) ? url.mid(prefix.size()) : url;
}

// ---- member tables, for the class that implements an interface or handles its events

template <class Owner> const platform::DispatchTable& VYKAudioDispatchTable()
{
    return platform::faceTable<IVYKAudio, Owner>();
}
template <class Owner> const platform::DispatchTable& VYKAudioInfoDispatchTable()
{
    return platform::faceTable<IVYKAudioInfo, Owner>();
}
template <class Owner> const platform::DispatchTable& VYKAudioFilesDispatchTable()
{
    return platform::faceTable<IVYKAudioFiles, Owner>();
}
template <class Owner> const platform::DispatchTable& VykOpenFromDiskOptionsDispatchTable()
{
    return platform::faceTable<IVykOpenFromDiskOptions, Owner>();
}
template <class Owner> const platform::DispatchTable& VYKSpecifyAudioDispatchTable()
{
    return platform::faceTable<IVYKSpecifyAudio, Owner>();
}
template <class Owner> const platform::DispatchTable& VYKAudioEventsDispatchTable()
{
    return platform::faceTable<_DVYKAudioEvents, Owner>();
}
