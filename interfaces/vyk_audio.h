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
#include "platform/com/dispatch.h"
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
struct IVYKAudio : IDispatch {
    VYK_DECLARE_IID("F80B37A9-82A4-11D3-A454-00104B116793")
    using BaseInterface = IDispatch;

    // The store folder as a URL: "file://" and a local folder for the disk source, "ftp://" and a server
    // folder for the web source. The "file://" prefix is compared without regard to case; the path keeps its
    // case. A source that does not handle the URL's protocol refuses it with VYK_UNSUPPORTED_PROTOCOL
    // here, and OpenAudio on an object without an accepted Path gives the same id, so a caller that tests
    // either result learns that it must try another source.
    virtual HRESULT put_Path(const QString& newVal) = 0;
    virtual HRESULT get_Path(QString* pVal) = 0;
    // The location name that starts every store file name of the audio.
    virtual HRESULT put_Location(const QString& newVal) = 0;
    virtual HRESULT get_Location(QString* pVal) = 0;
    // The day of the audio (a time of day may be part of it).
    virtual HRESULT put_Date(DATE newVal) = 0;
    virtual HRESULT get_Date(DATE* pVal) = 0;
    // Times of the range ends; a value in [0, 1) is a time of day on the audio's day.
    virtual HRESULT get_RangeStart(DATE* pVal) = 0;
    virtual HRESULT put_RangeStart(DATE newVal) = 0;
    virtual HRESULT get_RangeEnd(DATE* pVal) = 0;
    virtual HRESULT put_RangeEnd(DATE newVal) = 0;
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
struct IVYKAudioInfo : IVYKAudio {
    VYK_DECLARE_IID("B663C9B6-D4F0-11D2-A418-00104B116793")
    using BaseInterface = IVYKAudio;

    // The range ends as positions; put refuses positions outside the audio.
    virtual HRESULT get_RangeStartPosition(LONG* pVal) = 0;
    virtual HRESULT put_RangeStartPosition(LONG newVal) = 0;
    virtual HRESULT get_RangeEndPosition(LONG* pVal) = 0;
    virtual HRESULT put_RangeEndPosition(LONG newVal) = 0;
    virtual HRESULT get_AudioStart(DATE* pVal) = 0; // time of the first sample
    virtual HRESULT get_AudioEnd(DATE* pVal) = 0;   // time of the end of the last file
    virtual HRESULT get_AudioLength(LONG* pVal) = 0;
    virtual HRESULT get_RangeLength(LONG* pVal) = 0;
    // Non-zero when all audio of the range can be read now.
    virtual HRESULT get_RangeAvailable(SHORT* pVal) = 0;
    virtual HRESULT get_DisplayName(QString* pVal) = 0;
    // Whether the object keeps the audio current in the background (a growing recording, a download).
    virtual HRESULT get_Monitoring(SHORT* pVal) = 0;
    virtual HRESULT put_Monitoring(SHORT newVal) = 0;
    virtual HRESULT SetRangePositions(LONG start, LONG end) = 0;
    // S_OK or VYK_S_RANGE_ADJUSTED.
    virtual HRESULT SetRange(DATE start, DATE end) = 0;
    // Bytes of store files of the whole audio and of the range; sizes beyond 32 bits give 0x7FFFFFFF (a day
    // of PCM does not fit), so a space check errs on the safe side.
    virtual HRESULT get_AudioBytes(LONG* pVal) = 0;
    virtual HRESULT get_RangeBytes(LONG* pVal) = 0;
    // VT_ARRAY | VT_I4 in ascending order: 0, the position of every file that begins a real-time gap (a file
    // starting at least 2500 ms after the previous one's end) and the audio length; VT_EMPTY without files.
    // The inner entries are the positions where a gap begins; callers looking for gaps skip the first and
    // last.
    virtual HRESULT get_Breaks(Variant* pVal) = 0;
    // The entry of Breaks at an index (any integer type); E_INVALIDARG outside.
    virtual HRESULT get_BreakPosition(const Variant& index, LONG* pVal) = 0;
    virtual HRESULT get_BreakCount(LONG* pVal) = 0;
    // The index-th stretch of audio that can be read; VYK_NO_MORE_SEGMENTS past the last.
    virtual HRESULT GetSegment(LONG index, LONG* start, LONG* end) = 0;
    virtual HRESULT PositionToTime(LONG position, DATE* time) = 0;
    // S_OK inside a file; VYK_S_BEFORE_FIRST_FILE, VYK_S_IN_GAP or VYK_S_AFTER_LAST_FILE with the nearest
    // file edge (see the codes); VYK_TIME_OUT_OF_RANGE "Time or date is
    // outside allowable range." when the time is not on the audio's day.
    virtual HRESULT TimeToPosition(DATE time, LONG* position) = 0;
    // Non-zero when the audio consists of store files (location and start time in the names).
    virtual HRESULT get_IsStoreAudio(SHORT* pVal) = 0;
    // Opens the audio the description names unless it is open; after a successful opening fires
    // Opened, LengthChanged, RangeChanged, BreaksChanged, DataAvailable. Failures callers read by their low
    // 16 bits: VYK_UNSUPPORTED_PROTOCOL (not this source's protocol), VYK_FILES_NOT_FOUND (no files found),
    // ERROR_PATH_NOT_FOUND (the path was not found).
    virtual HRESULT OpenAudio() = 0;
    // Closes files and background work; fires Closed when it was open.
    virtual HRESULT CloseAudio() = 0;
    // CloseAudio, and forgets the files and the range (the disk source also Path, Location and Date).
    virtual HRESULT UnloadAudio() = 0;
    // Looks for changes of the audio and fires the events of what changed.
    virtual HRESULT RefreshAudio() = 0;
};

// The store files behind the audio. Spans (from, to) are positions (any integer type) or times (VT_DATE).
struct IVYKAudioFiles : IDispatch {
    VYK_DECLARE_IID("C663C9B6-D4F0-11D2-A418-00104B116793")
    using BaseInterface = IDispatch;

    // VT_ARRAY | VT_BSTR: the local paths (no URL prefix) of all files.
    virtual HRESULT get_Files(Variant* pVal) = 0;
    // VT_ARRAY | VT_BSTR: the local paths of the files that hold the span; E_INVALIDARG when either end does
    // not resolve to a file or `to` lies before `from`.
    virtual HRESULT GetFiles(const Variant& from, const Variant& to, Variant* pVal) = 0;
    // One file as a URL: "file://" and the full local path (disk source). VT_I4 or VT_UI4 is a position,
    // VT_DATE a time, anything else is converted to a 16-bit index. Callers that need the path take it with
    // AudioFileUrlToPath, which also passes a plain path through unchanged.
    virtual HRESULT get_File(const Variant& which, QString* pVal) = 0;
    virtual HRESULT get_FileCount(LONG* pVal) = 0;
    // VT_ARRAY | VT_I4: the start positions of the files that hold the span.
    virtual HRESULT GetFilePositions(const Variant& from, const Variant& to, Variant* pVal) = 0;
    // A file of the audio appeared or grew to `size`.
    virtual HRESULT AddFile(const QString& name, LONG size) = 0;
    // E_NOTIMPL in every implementation.
    virtual HRESULT RemoveFile(const QString& name) = 0;
    // A known file has `size` bytes now.
    virtual HRESULT UpdateFile(const QString& name, LONG size) = 0;
};

// Options of the disk audio object only.
struct IVykOpenFromDiskOptions : IDispatch {
    VYK_DECLARE_IID("B6EAEBFF-7284-4EC6-948F-9386CE33CF34")
    using BaseInterface = IDispatch;

    // Non-zero follows the live end of a growing recording.
    virtual HRESULT get_LiveEnd(LONG* pVal) = 0;
    virtual HRESULT put_LiveEnd(LONG newVal) = 0;
    // The same value as IVYKProvideAudio::BufferCount; put refuses 0 and below with E_INVALIDARG.
    virtual HRESULT get_BufferCount(SHORT* pVal) = 0;
    virtual HRESULT put_BufferCount(SHORT newVal) = 0;
};

// A consumer of an audio object (the wave player, the savers).
struct IVYKSpecifyAudio : IDispatch {
    VYK_DECLARE_IID("72C6A9AB-DFF4-11D2-A41F-00104B116793")
    using BaseInterface = IDispatch;

    // An audio object's IDispatch; null asks the consumer to let go of the audio it holds.
    virtual HRESULT put_Audio(IDispatch* newVal) = 0;
    // The audio object the consumer holds (AddRef'd; null when none).
    virtual HRESULT get_Audio(IDispatch** pVal) = 0;
};

// The events of an audio object (a dispinterface: sinks receive Invoke calls only).
struct _DVYKAudioEvents : IDispatch {
    VYK_DECLARE_IID("B663C9B9-D4F0-11D2-A418-00104B116793")
    using BaseInterface = IDispatch;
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

inline constexpr DISPID DISPID_AUDIOEVENTS_OPENED =
    1; // BSTR Path, BSTR Location, DATE Date, BSTR DisplayName
inline constexpr DISPID DISPID_AUDIOEVENTS_LENGTHCHANGED =
    2; // DATE AudioStart, DATE AudioEnd, long AudioLength
inline constexpr DISPID DISPID_AUDIOEVENTS_RANGECHANGED = 3;  // long Start, long End, DATE Start, DATE End
inline constexpr DISPID DISPID_AUDIOEVENTS_BREAKSCHANGED = 4; // VARIANT Breaks
inline constexpr DISPID DISPID_AUDIOEVENTS_DATAAVAILABLE = 5; // long StartPosition, long EndPosition
inline constexpr DISPID DISPID_AUDIOEVENTS_STATUSMESSAGE =
    6; // short Kind, BSTR Text, BSTR HelpFile, long Ctx
inline constexpr DISPID DISPID_AUDIOEVENTS_CLOSED = 7;

// ---- member tables, for an implementation class Impl (the `self` its Invoke passes)

namespace vyk_audio_detail {

// A table with the IVYKAudio members first, then `own` (the members of the derived interface).
template <class Impl, class... Own> platform::DispatchTable audioTable(Own... own)
{
    using platform::dispatchGet;
    using platform::dispatchPut;
    return platform::DispatchTable{
        dispatchPut<&Impl::put_Path>("Path", DISPID_VYKAUDIO_PATH, VT_BSTR),
        dispatchGet<&Impl::get_Path>("Path", DISPID_VYKAUDIO_PATH, VT_BSTR),
        dispatchPut<&Impl::put_Location>("Location", DISPID_VYKAUDIO_LOCATION, VT_BSTR),
        dispatchGet<&Impl::get_Location>("Location", DISPID_VYKAUDIO_LOCATION, VT_BSTR),
        dispatchPut<&Impl::put_Date>("Date", DISPID_VYKAUDIO_DATE, VT_DATE),
        dispatchGet<&Impl::get_Date>("Date", DISPID_VYKAUDIO_DATE, VT_DATE),
        dispatchGet<&Impl::get_RangeStart>("RangeStart", DISPID_VYKAUDIO_RANGESTART, VT_DATE),
        dispatchPut<&Impl::put_RangeStart>("RangeStart", DISPID_VYKAUDIO_RANGESTART, VT_DATE),
        dispatchGet<&Impl::get_RangeEnd>("RangeEnd", DISPID_VYKAUDIO_RANGEEND, VT_DATE),
        dispatchPut<&Impl::put_RangeEnd>("RangeEnd", DISPID_VYKAUDIO_RANGEEND, VT_DATE),
        std::move(own)...,
    };
}

} // namespace vyk_audio_detail

// The member table of IVYKAudio.
template <class Impl> const platform::DispatchTable& VYKAudioDispatchTable()
{
    static const platform::DispatchTable table = vyk_audio_detail::audioTable<Impl>();
    return table;
}

// The member table of IVYKAudioInfo (the IVYKAudio members first). By-reference parameters: GetSegment's
// start and end.
template <class Impl> const platform::DispatchTable& VYKAudioInfoDispatchTable()
{
    using platform::dispatchGet;
    using platform::dispatchMethod;
    using platform::DispatchParam;
    using platform::dispatchPut;
    static const platform::DispatchTable table = vyk_audio_detail::audioTable<Impl>(
        dispatchGet<&Impl::get_RangeStartPosition>("RangeStartPosition",
                                                   DISPID_VYKAUDIOINFO_RANGESTARTPOSITION, VT_I4),
        dispatchPut<&Impl::put_RangeStartPosition>("RangeStartPosition",
                                                   DISPID_VYKAUDIOINFO_RANGESTARTPOSITION, VT_I4),
        dispatchGet<&Impl::get_RangeEndPosition>("RangeEndPosition", DISPID_VYKAUDIOINFO_RANGEENDPOSITION,
                                                 VT_I4),
        dispatchPut<&Impl::put_RangeEndPosition>("RangeEndPosition", DISPID_VYKAUDIOINFO_RANGEENDPOSITION,
                                                 VT_I4),
        dispatchGet<&Impl::get_AudioStart>("AudioStart", DISPID_VYKAUDIOINFO_AUDIOSTART, VT_DATE),
        dispatchGet<&Impl::get_AudioEnd>("AudioEnd", DISPID_VYKAUDIOINFO_AUDIOEND, VT_DATE),
        dispatchGet<&Impl::get_AudioLength>("AudioLength", DISPID_VYKAUDIOINFO_AUDIOLENGTH, VT_I4),
        dispatchGet<&Impl::get_RangeLength>("RangeLength", DISPID_VYKAUDIOINFO_RANGELENGTH, VT_I4),
        dispatchGet<&Impl::get_RangeAvailable>("RangeAvailable", DISPID_VYKAUDIOINFO_RANGEAVAILABLE, VT_I2),
        dispatchGet<&Impl::get_DisplayName>("DisplayName", DISPID_VYKAUDIOINFO_DISPLAYNAME, VT_BSTR),
        dispatchGet<&Impl::get_Monitoring>("Monitoring", DISPID_VYKAUDIOINFO_MONITORING, VT_I2),
        dispatchPut<&Impl::put_Monitoring>("Monitoring", DISPID_VYKAUDIOINFO_MONITORING, VT_I2),
        dispatchMethod<&Impl::SetRangePositions>("SetRangePositions", DISPID_VYKAUDIOINFO_SETRANGEPOSITIONS,
                                                 {DispatchParam{VT_I4}, DispatchParam{VT_I4}}),
        dispatchMethod<&Impl::SetRange>("SetRange", DISPID_VYKAUDIOINFO_SETRANGE,
                                        {DispatchParam{VT_DATE}, DispatchParam{VT_DATE}}),
        dispatchGet<&Impl::get_AudioBytes>("AudioBytes", DISPID_VYKAUDIOINFO_AUDIOBYTES, VT_I4),
        dispatchGet<&Impl::get_RangeBytes>("RangeBytes", DISPID_VYKAUDIOINFO_RANGEBYTES, VT_I4),
        dispatchGet<&Impl::get_Breaks>("Breaks", DISPID_VYKAUDIOINFO_BREAKS, VT_VARIANT),
        dispatchGet<&Impl::get_BreakPosition>("BreakPosition", DISPID_VYKAUDIOINFO_BREAKPOSITION, VT_I4,
                                              {DispatchParam{VT_VARIANT}}),
        dispatchGet<&Impl::get_BreakCount>("BreakCount", DISPID_VYKAUDIOINFO_BREAKCOUNT, VT_I4),
        dispatchMethod<&Impl::GetSegment>("GetSegment", DISPID_VYKAUDIOINFO_GETSEGMENT,
                                          {DispatchParam{VT_I4}, DispatchParam{VARTYPE(VT_BYREF | VT_I4)},
                                           DispatchParam{VARTYPE(VT_BYREF | VT_I4)}}),
        dispatchMethod<&Impl::PositionToTime>("PositionToTime", DISPID_VYKAUDIOINFO_POSITIONTOTIME,
                                              {DispatchParam{VT_I4}}, VT_DATE),
        dispatchMethod<&Impl::TimeToPosition>("TimeToPosition", DISPID_VYKAUDIOINFO_TIMETOPOSITION,
                                              {DispatchParam{VT_DATE}}, VT_I4),
        dispatchGet<&Impl::get_IsStoreAudio>("IsStoreAudio", DISPID_VYKAUDIOINFO_ISSTOREAUDIO, VT_I2),
        dispatchMethod<&Impl::OpenAudio>("OpenAudio", DISPID_VYKAUDIOINFO_OPENAUDIO),
        dispatchMethod<&Impl::CloseAudio>("CloseAudio", DISPID_VYKAUDIOINFO_CLOSEAUDIO),
        dispatchMethod<&Impl::UnloadAudio>("UnloadAudio", DISPID_VYKAUDIOINFO_UNLOADAUDIO),
        dispatchMethod<&Impl::RefreshAudio>("RefreshAudio", DISPID_VYKAUDIOINFO_REFRESHAUDIO));
    return table;
}

// The member table of IVYKAudioFiles.
template <class Impl> const platform::DispatchTable& VYKAudioFilesDispatchTable()
{
    using platform::dispatchGet;
    using platform::dispatchMethod;
    using platform::DispatchParam;
    static const platform::DispatchTable table{
        dispatchGet<&Impl::get_Files>("Files", DISPID_VYKAUDIOFILES_FILES, VT_VARIANT),
        dispatchMethod<&Impl::GetFiles>("GetFiles", DISPID_VYKAUDIOFILES_GETFILES,
                                        {DispatchParam{VT_VARIANT}, DispatchParam{VT_VARIANT}}, VT_VARIANT),
        dispatchGet<&Impl::get_File>("File", DISPID_VYKAUDIOFILES_FILE, VT_BSTR, {DispatchParam{VT_VARIANT}}),
        dispatchGet<&Impl::get_FileCount>("FileCount", DISPID_VYKAUDIOFILES_FILECOUNT, VT_I4),
        dispatchMethod<&Impl::GetFilePositions>("GetFilePositions", DISPID_VYKAUDIOFILES_GETFILEPOSITIONS,
                                                {DispatchParam{VT_VARIANT}, DispatchParam{VT_VARIANT}},
                                                VT_VARIANT),
        dispatchMethod<&Impl::AddFile>("AddFile", DISPID_VYKAUDIOFILES_ADDFILE,
                                       {DispatchParam{VT_BSTR}, DispatchParam{VT_I4}}),
        dispatchMethod<&Impl::RemoveFile>("RemoveFile", DISPID_VYKAUDIOFILES_REMOVEFILE,
                                          {DispatchParam{VT_BSTR}}),
        dispatchMethod<&Impl::UpdateFile>("UpdateFile", DISPID_VYKAUDIOFILES_UPDATEFILE,
                                          {DispatchParam{VT_BSTR}, DispatchParam{VT_I4}}),
    };
    return table;
}

// The member table of IVykOpenFromDiskOptions.
template <class Impl> const platform::DispatchTable& VykOpenFromDiskOptionsDispatchTable()
{
    using platform::dispatchGet;
    using platform::dispatchPut;
    static const platform::DispatchTable table{
        dispatchGet<&Impl::get_LiveEnd>("LiveEnd", DISPID_OPENFROMDISKOPTIONS_LIVEEND, VT_I4),
        dispatchPut<&Impl::put_LiveEnd>("LiveEnd", DISPID_OPENFROMDISKOPTIONS_LIVEEND, VT_I4),
        dispatchGet<&Impl::get_BufferCount>("BufferCount", DISPID_OPENFROMDISKOPTIONS_BUFFERCOUNT, VT_I2),
        dispatchPut<&Impl::put_BufferCount>("BufferCount", DISPID_OPENFROMDISKOPTIONS_BUFFERCOUNT, VT_I2),
    };
    return table;
}

// The member table of IVYKSpecifyAudio.
template <class Impl> const platform::DispatchTable& VYKSpecifyAudioDispatchTable()
{
    using platform::dispatchGet;
    using platform::dispatchPut;
    static const platform::DispatchTable table{
        dispatchPut<&Impl::put_Audio>("Audio", DISPID_VYKSPECIFYAUDIO_AUDIO, VT_DISPATCH),
        dispatchGet<&Impl::get_Audio>("Audio", DISPID_VYKSPECIFYAUDIO_AUDIO, VT_DISPATCH),
    };
    return table;
}

// The member table of _DVYKAudioEvents for a sink class Impl with the handlers
//     Opened(const QString& path, const QString& location, DATE date, const QString& displayName),
//     LengthChanged(DATE audioStart, DATE audioEnd, LONG audioLength),
//     RangeChanged(LONG startPosition, LONG endPosition, DATE rangeStart, DATE rangeEnd),
//     BreaksChanged(Variant breaks), DataAvailable(LONG startPosition, LONG endPosition),
//     StatusMessage(SHORT kind, const QString& text, const QString& helpFile, LONG helpContext), Closed().
template <class Impl> const platform::DispatchTable& VYKAudioEventsDispatchTable()
{
    using platform::dispatchMethod;
    using platform::DispatchParam;
    static const platform::DispatchTable table{
        dispatchMethod<&Impl::Opened>(
            "Opened", DISPID_AUDIOEVENTS_OPENED,
            {DispatchParam{VT_BSTR}, DispatchParam{VT_BSTR}, DispatchParam{VT_DATE}, DispatchParam{VT_BSTR}}),
        dispatchMethod<&Impl::LengthChanged>(
            "LengthChanged", DISPID_AUDIOEVENTS_LENGTHCHANGED,
            {DispatchParam{VT_DATE}, DispatchParam{VT_DATE}, DispatchParam{VT_I4}}),
        dispatchMethod<&Impl::RangeChanged>(
            "RangeChanged", DISPID_AUDIOEVENTS_RANGECHANGED,
            {DispatchParam{VT_I4}, DispatchParam{VT_I4}, DispatchParam{VT_DATE}, DispatchParam{VT_DATE}}),
        dispatchMethod<&Impl::BreaksChanged>("BreaksChanged", DISPID_AUDIOEVENTS_BREAKSCHANGED,
                                             {DispatchParam{VT_VARIANT}}),
        dispatchMethod<&Impl::DataAvailable>("DataAvailable", DISPID_AUDIOEVENTS_DATAAVAILABLE,
                                             {DispatchParam{VT_I4}, DispatchParam{VT_I4}}),
        dispatchMethod<&Impl::StatusMessage>(
            "StatusMessage", DISPID_AUDIOEVENTS_STATUSMESSAGE,
            {DispatchParam{VT_I2}, DispatchParam{VT_BSTR}, DispatchParam{VT_BSTR}, DispatchParam{VT_I4}}),
        dispatchMethod<&Impl::Closed>("Closed", DISPID_AUDIOEVENTS_CLOSED),
    };
    return table;
}
