// COpenFromDisk: construction, failures, the directory monitor and the opening and closing of the audio.
#include "sources/disk/open_from_disk.h"

#include "platform/com/activation.h"
#include "platform/com/connection_points.h"
#include "platform/com/task_memory.h"
#include "shared/errors/error_text.h"
#include "shared/errors/module_resources.h"
#include "shared/store/store_codes.h"
#include "sources/disk/open_from_disk_internal.h"

#include <QFile>

using namespace open_from_disk;

namespace {

// Texts for this component's own string ids. InitOpenFromDiskStrings adds them to the module's
// table. The two %s of IDS_FORMAT_DOES_NOT_PLAY are filled by refuseFormatThatDoesNotPlay with the
// reader's folder and the format it reports.
constexpr VykStringEntry entries[] = {
    {IDS_MONITORING_UNAVAILABLE, "Directory monitoring cannot be enabled."},
    {VYK_NO_MORE_SEGMENTS, "There are no more audio segments available."},
    {IDS_CANNOT_MONITOR_CDS, "Cannot monitor CDs."},
    {IDS_FORMAT_DOES_NOT_PLAY,
     "The wave file %s cannot be played (%s).  Wave files of PCM (8, 16, 24 or 32 bits) or IEEE "
     "float (32 or 64 bits) in mono or stereo play, and so do IMA ADPCM, MPEG audio and MPEG-2 AAC files."},
};

} // namespace

void InitOpenFromDiskStrings()
{
    static std::once_flag once;
    // call_once registers the table once per process, even when objects are constructed on several
    // threads at the same time.
    std::call_once(once, [] { TheModuleResources().Init(entries); });
}

COpenFromDisk::COpenFromDisk()
{
    InitOpenFromDiskStrings();
    AddEventPoint(m_events);
    // CreateMonitor leaves m_monitor empty on failure, and put_Monitoring then refuses to turn
    // monitoring on with IDS_MONITORING_UNAVAILABLE.
    CreateMonitor();
}

COpenFromDisk::~COpenFromDisk()
{
    // Unloading closes the audio first, which stops the monitor. Detach then waits for any change
    // still being handled, so no handler call reaches this object once m_monitor is released.
    UnloadAudio();
    if (m_monitorSink) m_monitorSink->Detach();
    m_monitor.reset();
}

HRESULT COpenFromDisk::fail(UINT id)
{
    const HRESULT code = componentCode(id);
    QString text;
    // A Win32 code (VYK_PATH_NOT_FOUND: the path does not exist) is not in the table: the system's text for
    // it.
    if (!TheModuleResources().LoadInstanceString(id, text, 1024)) text = GetErrorText(code);
    // With neither a table text nor a system text, the error is recorded by id alone.
    if (text.isEmpty()) return Error(code, id);
    return Error(code, text);
}

HRESULT COpenFromDisk::failCode(long code)
{
    // Codes 0..0xFFFF are treated as string ids of this component. Any other value, such as a
    // negative HRESULT, goes to ReaderFailure together with the reader.
    if (code >= 0 && code <= 0xFFFF) return fail(UINT(code));
    return ReaderFailure(m_reader, HRESULT(code));
}

HRESULT COpenFromDisk::refuseFormatThatDoesNotPlay()
{
    QString format;
    const long code = m_reader.CheckSingleFileDecodes(&format);
    // 0 from CheckSingleFileDecodes means there is nothing to refuse.
    if (code == 0) return S_OK;
    QString text;
    TheModuleResources().LoadInstanceString(IDS_FORMAT_DOES_NOT_PLAY, text, 1024);
    // The code returned by the reader becomes this component's HRESULT. The text names
    // m_reader.GetFolder() and the format the reader reported.
    return Error(componentCode(UINT(code)), WithArgs(text, {m_reader.GetFolder(), format}));
}

HRESULT COpenFromDisk::OpenAudio()
{
    QString path;
    QString location;
    QString displayName;
    LONG rangeStart = 0;
    LONG rangeEnd = 0;
    LONG length = 0;
    DATE first = 0;
    DATE last = 0;
    DATE rangeStartTime = 0;
    DATE rangeEndTime = 0;
    Variant breaks;
    // The monitor's thread inside OnDirectoryContentsChanged must not wait for the locks.
    if (m_changeThread.load() == std::this_thread::get_id()) return S_OK;
    {
        // Both locks are taken in the fixed order, and m_open is checked under them, so two
        // callers cannot both open.
        Lock state(m_stateLock);
        Lock open(m_openLock);
        if (m_open.load()) return S_OK;
        // Without an accepted Path this source cannot load the audio: another source may.
        if (m_reader.GetFolder().isEmpty()) return fail(VYK_UNSUPPORTED_PROTOCOL);
        {
            const long code = m_reader.ScanFilesIfEmpty();
            // These three codes have their own texts. Any other nonzero code is reported under
            // componentCode(0x6021), with the text of its id when it lies in 1..0xFFFF and
            // otherwise the system text of the HRESULT.
            if (code == 3 || code == VYK_NO_AUDIO || code == VYK_FILES_NOT_FOUND) return fail(UINT(code));
            if (code != 0)
                return Error(componentCode(0x6021), code > 0 && code <= 0xFFFF
                                                        ? DescriptionFromStringId(UINT(code))
                                                        : GetErrorText(HRESULT(code)));
        }
        if (const HRESULT hr = refuseFormatThatDoesNotPlay(); FAILED(hr)) return hr;
        // The audio is marked open before the getters below run. get_DisplayName may call
        // OpenAudio again for audio that is not store audio, and that call then returns at once
        // instead of recursing.
        m_open.exchange(1);
        // A failing getter only empties its value; it does not fail the open.
        if (FAILED(get_Path(&path))) path.clear();
        if (FAILED(get_DisplayName(&displayName))) displayName.clear();
        if (FAILED(get_Location(&location))) location.clear();
        rangeStart = m_reader.GetRangeStart();
        rangeEnd = m_reader.GetRangeEnd();
        first = m_reader.GetDate().GetDate();
        last = m_reader.GetEndTime();
        rangeStartTime = m_reader.GetRangeStartTime();
        rangeEndTime = m_reader.GetRangeEndTime();
        length = m_reader.GetTotalLength();
        m_reader.RebuildBreaks();
        m_reader.GetBreaks(&breaks);
        // The monitor starts here only for store audio and only when monitoring was asked for.
        // put_Monitoring leaves the start to this point when the audio is not yet open.
        if (m_monitor && m_monitoring && m_reader.IsStoreAudio(false)) startMonitor();
    }
    // Events are fired outside the locks in this order: Opened, LengthChanged, RangeChanged,
    // BreaksChanged, then DataAvailable over 0..length.
    m_events.Fire_Opened(path, location, first, displayName);
    m_events.Fire_LengthChanged(first, last, length);
    m_events.Fire_RangeChanged(rangeStart, rangeEnd, rangeStartTime, rangeEndTime);
    m_events.Fire_BreaksChanged(breaks);
    m_events.Fire_DataAvailable(0, length);
    return S_OK;
}

HRESULT COpenFromDisk::CloseAudio()
{
    bool wasOpen = false;
    {
        Lock state(m_stateLock);
        Lock open(m_openLock);
        if (m_open.load()) {
            // The monitor is stopped under both locks and before the reader closes. Stopping waits
            // for the monitor's thread, which is why that thread must never block on either lock.
            if (m_monitor && m_monitoring && m_reader.IsStoreAudio(false)) stopMonitor();
            m_reader.Close();
            m_formatCache.Clear();
            m_open.exchange(0);
            wasOpen = true;
        }
    }
    // Closed fires only when the audio was open, so repeated CloseAudio calls fire it once.
    if (wasOpen) m_events.Fire_Closed();
    return S_OK;
}

HRESULT COpenFromDisk::UnloadAudio()
{
    // The state lock spans both steps, so no other thread reopens the audio between closing and
    // forgetting. The recursive lock lets CloseAudio take it again.
    Lock state(m_stateLock);
    CloseAudio();
    m_reader.Forget();
    return S_OK;
}

HRESULT COpenFromDisk::RefreshAudio()
{
    LONG oldLength = 0;
    LONG newLength = 0;
    bool rangeMoved = false;
    LONG rangeStart = 0;
    LONG rangeEnd = 0;
    DATE rangeStartTime = 0;
    DATE rangeEndTime = 0;
    DATE first = 0;
    DATE last = 0;
    Variant breaks;
    {
        Lock state(m_stateLock);
        // The open lock is only tried. While another thread is opening or closing, the refresh is
        // skipped with S_OK instead of waiting.
        Lock open(m_openLock, std::try_to_lock);
        if (!open.owns_lock()) return S_OK;
        oldLength = m_reader.GetTotalLength();
        const LONG oldStart = m_reader.GetRangeStart();
        const LONG oldEnd = m_reader.GetRangeEnd();
        const long code = m_reader.Refresh();
        // A failed Refresh fires no events.
        if (code != 0) return failCode(code);
        m_reader.RebuildBreaks();
        newLength = m_reader.GetTotalLength();
        rangeStart = m_reader.GetRangeStart();
        rangeEnd = m_reader.GetRangeEnd();
        rangeMoved = rangeStart != oldStart || rangeEnd != oldEnd;
        rangeStartTime = m_reader.GetRangeStartTime();
        rangeEndTime = m_reader.GetRangeEndTime();
        first = m_reader.GetDate().GetDate();
        last = m_reader.GetEndTime();
        m_reader.GetBreaks(&breaks);
    }
    // Length events fire only on a change; for example, old 1000 and new 1000 fire none.
    // BreaksChanged fires after every successful refresh.
    if (newLength != oldLength) {
        m_events.Fire_LengthChanged(first, last, newLength);
        m_events.Fire_DataAvailable(0, newLength);
    }
    if (rangeMoved) m_events.Fire_RangeChanged(rangeStart, rangeEnd, rangeStartTime, rangeEndTime);
    m_events.Fire_BreaksChanged(breaks);
    return S_OK;
}
