#include "sources/disk/open_from_disk.h"

#include "interfaces/vyk_bag.h"
#include "platform/com/activation.h"
#include "platform/com/connection_points.h"
#include "platform/com/safe_array.h"
#include "platform/com/task_memory.h"
#include "shared/convert/wave_format_tags.h"
#include "shared/errors/error_text.h"
#include "shared/errors/module_resources.h"
#include "shared/errors/version_info.h"
#include "shared/store/store_codes.h"
#include "shared/store/velm_audio.h"
#include "shared/store/velm_file.h"
#include "shared/time/date_time_format.h"

#include <QFileInfo>
#include <cmath>
#include <cstring>
#include <optional>
#include <sys/vfs.h>

namespace {

constexpr HRESULT componentCode(UINT id)
{
    return DiskSourceCode(id);
}

constexpr LONG kMonitorFlags = 9; // file-name and size changes
constexpr qsizetype kMaxLocationLength = 28;
constexpr DATE kOneSecond = 1.0 / 86400.0;
const QString kFilePrefix = QStringLiteral("file://");

constexpr VykStringEntry entries[] = {
    {IDS_MONITORING_UNAVAILABLE, "Directory monitoring cannot be enabled."},
    {VYK_NO_MORE_SEGMENTS, "There are no more audio segments available."},
    {IDS_CANNOT_MONITOR_CDS, "Cannot monitor CDs."},
};

} // namespace

void InitOpenFromDiskStrings()
{
    static std::once_flag once;
    std::call_once(once, [] { TheModuleResources().Init(entries); });
}

COpenFromDisk::COpenFromDisk() : m_reader(&ErrorMap())
{
    InitOpenFromDiskStrings();
    AddEventPoint(m_events);
    CreateMonitor();
}

COpenFromDisk::~COpenFromDisk()
{
    UnloadAudio();
    if (m_monitorSink) m_monitorSink->Detach();
    m_monitor.reset();
    CoTaskMemFree(m_formatCache);
}

void COpenFromDisk::CreateMonitor()
{
    ComPtr<IMonitorDirectory> monitor;
    if (FAILED(platform::createInstance(QStringLiteral("VYK.MonitorDirectory"), monitor))) return;
    ComPtr<CDiskMonitorSink> sink;
    if (FAILED(CDiskMonitorSink::create(sink))) return;
    monitor->put_Deep(0);
    monitor->put_Flags(kMonitorFlags);
    monitor->put_PollingInterval(1);
    sink->Attach([this] { OnDirectoryContentsChanged(); });
    m_monitor = std::move(monitor);
    m_monitorSink = std::move(sink);
}

void COpenFromDisk::startMonitor()
{
    if (m_monitorCookie == 0) {
        ComPtr<IConnectionPointContainer> container;
        ComPtr<IConnectionPoint> point;
        if (SUCCEEDED(m_monitor->QueryInterface(uuidof<IConnectionPointContainer>(), container.putVoid())) &&
            SUCCEEDED(container->FindConnectionPoint(DIID__IMonitorDirectoryEvents, point.put())))
            point->Advise(static_cast<_IMonitorDirectoryEvents*>(m_monitorSink.get()), &m_monitorCookie);
    }
    m_monitor->put_Directory(m_reader.FileSet().GetFolder());
    m_monitor->Start();
}

void COpenFromDisk::stopMonitor()
{
    if (m_monitorCookie != 0) {
        ComPtr<IConnectionPointContainer> container;
        ComPtr<IConnectionPoint> point;
        if (SUCCEEDED(m_monitor->QueryInterface(uuidof<IConnectionPointContainer>(), container.putVoid())) &&
            SUCCEEDED(container->FindConnectionPoint(DIID__IMonitorDirectoryEvents, point.put())))
            point->Unadvise(m_monitorCookie);
        m_monitorCookie = 0;
    }
    m_monitor->Stop();
}

bool COpenFromDisk::isOpticalDisc(const QString& folder)
{
    constexpr long kIso9660 = 0x9660;
    constexpr long kUdf = 0x15013346;
    struct statfs info {};
    if (::statfs(QFile::encodeName(folder).constData(), &info) != 0) return false;
    return long(info.f_type) == kIso9660 || long(info.f_type) == kUdf;
}

void COpenFromDisk::SetMonitorCDs(bool on)
{
    Lock state(m_stateLock);
    m_monitorCDs = on;
}

void COpenFromDisk::OnDirectoryContentsChanged()
{
    m_changeThread.store(std::this_thread::get_id());
    CDiskFileSet& files = m_reader.FileSet();
    LONG oldLength = 0;
    LONG newLength = 0;
    {
        Lock open(m_openLock, std::try_to_lock);
        if (open.owns_lock() && files.GetCount() > 0) {
            oldLength = files.GetTotalLength();
            FILETIME since{};
            {
                std::lock_guard set(files.GetMutex());
                if (files.GetCount() > 0) since = files.GetAt(files.GetCount() - 1)->GetStartTime();
            }
            files.ScanNewFiles(since);
            newLength = files.GetTotalLength();
        }
    }
    m_changeThread.store(std::thread::id());
    if (newLength <= oldLength) return;
    m_events.Fire_LengthChanged(files.GetDate().GetDate(), files.GetEndTime().GetDate(), newLength);
    fireRange();
    files.RebuildBreaks();
    Variant breaks;
    files.GetBreaks(&breaks);
    m_events.Fire_BreaksChanged(breaks);
    m_events.Fire_DataAvailable(0, newLength);
}

HRESULT COpenFromDisk::fail(UINT id)
{
    const HRESULT code = componentCode(id);
    QString text;
    // A Win32 code (VYK_PATH_NOT_FOUND: the path does not exist) is not in the table: the system's text for
    // it.
    if (!TheModuleResources().LoadInstanceString(id, text, 1024)) text = GetErrorText(code);
    if (text.isEmpty()) return Error(code, id);
    return Error(code, text);
}

HRESULT COpenFromDisk::failCode(long code)
{
    if (code > 0xFFFF || code < 0) return Error(HRESULT(code));
    return fail(UINT(code));
}

// ---- IVYKAudio

HRESULT COpenFromDisk::put_Path(const QString& newVal)
{
    const QString text = newVal.trimmed();
    if (!text.startsWith(kFilePrefix, Qt::CaseInsensitive)) return fail(VYK_UNSUPPORTED_PROTOCOL);
    const QString rest = text.mid(kFilePrefix.size());
    if (rest.isEmpty() || !QFileInfo::exists(rest)) return fail(VYK_PATH_NOT_FOUND);
    Lock state(m_stateLock);
    // Paths are case-sensitive here: the folder text is compared and kept exactly.
    if (rest != m_reader.FileSet().GetFolder()) {
        CloseAudio();
        m_reader.FileSet().SetFolder(rest);
        // A path of one file is single-file audio from now on, not only once it is scanned, so that its
        // name, location and kind are told right before it opens.
        m_reader.FileSet().SetFolderMode(m_reader.FileSet().PathIsFile() != FALSE);
    }
    return S_OK;
}

HRESULT COpenFromDisk::get_Path(QString* pVal)
{
    if (!pVal) return E_POINTER;
    Lock state(m_stateLock);
    const QString folder = m_reader.FileSet().GetFolder();
    if (folder.isEmpty()) return fail(VYK_NO_AUDIO);
    *pVal = kFilePrefix + folder;
    return S_OK;
}

HRESULT COpenFromDisk::put_Location(const QString& newVal)
{
    if (newVal.isEmpty()) return Error(E_INVALIDARG);
    // Store file names hold at most 28 characters of location.
    if (newVal.size() > kMaxLocationLength) return fail(VYK_INVALID_LOCATION_NAME);
    Lock state(m_stateLock);
    if (newVal.compare(m_reader.FileSet().GetLocation(), Qt::CaseInsensitive) != 0) {
        CloseAudio();
        m_reader.FileSet().SetLocation(newVal);
    }
    return S_OK;
}

HRESULT COpenFromDisk::get_Location(QString* pVal)
{
    if (!pVal) return E_POINTER;
    Lock state(m_stateLock);
    if (!m_reader.FileSet().IsVelmFormat(true)) return fail(VYK_NOT_VELM_FORMAT);
    const QString location = m_reader.FileSet().GetLocation();
    if (location.isEmpty()) return fail(VYK_NO_AUDIO);
    *pVal = location;
    return S_OK;
}

HRESULT COpenFromDisk::put_Date(DATE newVal)
{
    if (newVal < 0 || std::isnan(newVal)) return Error(E_INVALIDARG);
    Lock state(m_stateLock);
    const CVykDateTime day = m_reader.FileSet().GetDate();
    CVykDateTime wanted;
    wanted = newVal;
    if (day.GetStatus() != CVykDateTime::valid || !SameDay(day, wanted)) {
        CloseAudio();
        m_reader.FileSet().SetDate(newVal);
    }
    return S_OK;
}

HRESULT COpenFromDisk::get_Date(DATE* pVal)
{
    if (!pVal) return E_POINTER;
    Lock state(m_stateLock);
    if (!m_reader.FileSet().IsVelmFormat(true)) return fail(VYK_NOT_VELM_FORMAT);
    const CVykDateTime day = m_reader.FileSet().GetDate();
    if (day.GetStatus() != CVykDateTime::valid) return fail(VYK_NO_AUDIO);
    *pVal = day.GetDate();
    return S_OK;
}

HRESULT COpenFromDisk::get_RangeStart(DATE* pVal)
{
    if (!pVal) return E_POINTER;
    const HRESULT hr = OpenAudio();
    if (FAILED(hr)) return hr;
    *pVal = m_reader.GetRangeStartTime();
    return S_OK;
}

HRESULT COpenFromDisk::get_RangeEnd(DATE* pVal)
{
    if (!pVal) return E_POINTER;
    const HRESULT hr = OpenAudio();
    if (FAILED(hr)) return hr;
    *pVal = m_reader.GetRangeEndTime();
    return S_OK;
}

DATE COpenFromDisk::completeTime(DATE time)
{
    if (time >= 0 && time < 1) time += std::floor(m_reader.FileSet().GetDate().GetDate());
    return time;
}

HRESULT COpenFromDisk::endTimeToPosition(DATE time, LONG* position)
{
    const DATE shifted = time < 0 ? time - kOneSecond : time + kOneSecond;
    LONG ms = 0;
    const HRESULT hr = TimeToPosition(shifted, &ms);
    if (FAILED(hr)) return hr;
    if (ms > 0) --ms;
    *position = ms;
    return hr;
}

void COpenFromDisk::fireRange()
{
    m_events.Fire_RangeChanged(m_reader.GetRangeStart(), m_reader.GetRangeEnd(), m_reader.GetRangeStartTime(),
                               m_reader.GetRangeEndTime());
}

HRESULT COpenFromDisk::put_RangeStart(DATE newVal)
{
    HRESULT hr = S_OK;
    {
        Lock state(m_stateLock);
        hr = OpenAudio();
        if (FAILED(hr)) return hr;
        const DATE t = completeTime(newVal);
        LONG position = 0;
        hr = TimeToPosition(t, &position);
        if (FAILED(hr)) return hr;
        if (!m_reader.SetRangeStart(position)) return fail(VYK_TIME_OUT_OF_RANGE);
        if (hr == S_OK && m_reader.GetRangeStart() == position) m_reader.SetRangeStartTime(t);
    }
    fireRange();
    return hr;
}

HRESULT COpenFromDisk::put_RangeEnd(DATE newVal)
{
    HRESULT hr = S_OK;
    {
        Lock state(m_stateLock);
        hr = OpenAudio();
        if (FAILED(hr)) return hr;
        const DATE t = completeTime(newVal);
        if (t == m_reader.GetRangeEndTime()) return S_OK;
        LONG position = 0;
        hr = endTimeToPosition(t, &position);
        if (FAILED(hr)) return hr;
        if (!m_reader.SetRangeEnd(position)) return fail(VYK_TIME_OUT_OF_RANGE);
        if (hr == S_OK && m_reader.GetRangeEnd() == position) m_reader.SetRangeEndTime(t);
    }
    fireRange();
    return hr;
}

// ---- IVYKAudioInfo

HRESULT COpenFromDisk::get_RangeStartPosition(LONG* pVal)
{
    if (!pVal) return E_POINTER;
    const HRESULT hr = OpenAudio();
    if (FAILED(hr)) return hr;
    *pVal = m_reader.GetRangeStart();
    return S_OK;
}

HRESULT COpenFromDisk::get_RangeEndPosition(LONG* pVal)
{
    if (!pVal) return E_POINTER;
    const HRESULT hr = OpenAudio();
    if (FAILED(hr)) return hr;
    *pVal = m_reader.GetRangeEnd();
    return S_OK;
}

HRESULT COpenFromDisk::put_RangeStartPosition(LONG newVal)
{
    {
        Lock state(m_stateLock);
        const HRESULT hr = OpenAudio();
        if (FAILED(hr)) return hr;
        if (newVal == m_reader.GetRangeStart()) return S_OK;
        if (!m_reader.SetRangeStart(newVal)) return fail(VYK_TIME_OUT_OF_RANGE);
    }
    fireRange();
    return S_OK;
}

HRESULT COpenFromDisk::put_RangeEndPosition(LONG newVal)
{
    {
        Lock state(m_stateLock);
        const HRESULT hr = OpenAudio();
        if (FAILED(hr)) return hr;
        if (newVal == m_reader.GetRangeEnd()) return S_OK;
        if (!m_reader.SetRangeEnd(newVal)) return fail(VYK_TIME_OUT_OF_RANGE);
    }
    fireRange();
    return S_OK;
}

HRESULT COpenFromDisk::get_AudioStart(DATE* pVal)
{
    if (!pVal) return E_POINTER;
    const HRESULT hr = OpenAudio();
    if (FAILED(hr)) return hr;
    *pVal = m_reader.FileSet().GetDate().GetDate();
    return S_OK;
}

HRESULT COpenFromDisk::get_AudioEnd(DATE* pVal)
{
    if (!pVal) return E_POINTER;
    const HRESULT hr = OpenAudio();
    if (FAILED(hr)) return hr;
    *pVal = m_reader.FileSet().GetEndTime().GetDate();
    return S_OK;
}

HRESULT COpenFromDisk::get_AudioLength(LONG* pVal)
{
    if (!pVal) return E_POINTER;
    const HRESULT hr = OpenAudio();
    if (FAILED(hr)) return hr;
    *pVal = m_reader.FileSet().GetTotalLength();
    return S_OK;
}

HRESULT COpenFromDisk::get_RangeLength(LONG* pVal)
{
    if (!pVal) return E_POINTER;
    const HRESULT hr = OpenAudio();
    if (FAILED(hr)) return hr;
    *pVal = m_reader.GetRangeLength();
    return S_OK;
}

HRESULT COpenFromDisk::get_RangeAvailable(SHORT* pVal)
{
    if (!pVal) return E_POINTER;
    *pVal = 1;
    return S_OK;
}

HRESULT COpenFromDisk::get_DisplayName(QString* pVal)
{
    if (!pVal) return E_POINTER;
    Lock state(m_stateLock);
    CDiskFileSet& files = m_reader.FileSet();
    QString name;
    if (files.IsVelmFormat(true)) {
        name = files.GetLocation() + QStringLiteral(" - ") + FormatDateTime(files.GetDate().GetDate(), 3);
    } else {
        const HRESULT hr = OpenAudio();
        if (FAILED(hr)) return hr;
        std::lock_guard set(files.GetMutex());
        if (files.GetCount() == 1) name = FileNameFromPath(files.GetAt(0)->GetName());
    }
    if (name.isEmpty()) return fail(VYK_NO_AUDIO);
    *pVal = name;
    return S_OK;
}

HRESULT COpenFromDisk::get_Monitoring(SHORT* pVal)
{
    if (!pVal) return E_POINTER;
    Lock state(m_stateLock);
    *pVal = m_monitoring;
    return S_OK;
}

HRESULT COpenFromDisk::put_Monitoring(SHORT newVal)
{
    Lock state(m_stateLock);
    CDiskFileSet& files = m_reader.FileSet();
    if (newVal != 0) {
        if (!m_monitor) return fail(IDS_MONITORING_UNAVAILABLE);
        if (!m_monitorCDs && isOpticalDisc(files.GetFolder())) return fail(IDS_CANNOT_MONITOR_CDS);
    }
    const SHORT wanted = newVal != 0 ? 1 : 0;
    if (wanted == m_monitoring) return S_OK;
    m_monitoring = wanted;
    if (!m_monitor) return E_FAIL;
    // Not open or not store audio: OpenAudio starts the monitor when the audio opens.
    if (!m_open.load() || !files.IsVelmFormat(false)) return E_FAIL;
    if (wanted) {
        startMonitor();
    } else {
        Lock open(m_openLock);
        stopMonitor();
    }
    return S_OK;
}

HRESULT COpenFromDisk::SetRangePositions(LONG start, LONG end)
{
    {
        Lock state(m_stateLock);
        const HRESULT hr = OpenAudio();
        if (FAILED(hr)) return hr;
        if (!m_reader.SetRangeStart(start) || !m_reader.SetRangeEnd(end)) return fail(VYK_TIME_OUT_OF_RANGE);
    }
    fireRange();
    return S_OK;
}

HRESULT COpenFromDisk::SetRange(DATE start, DATE end)
{
    Lock state(m_stateLock);
    HRESULT hr = OpenAudio();
    if (FAILED(hr)) return hr;
    start = completeTime(start);
    end = completeTime(end);
    LONG p = 0;
    LONG q = 0;
    hr = TimeToPosition(start, &p);
    if (FAILED(hr)) return hr;
    hr = endTimeToPosition(end, &q);
    if (FAILED(hr)) return hr;
    // Fires RangeChanged (delivered on the sinks' threads, never here).
    hr = SetRangePositions(p, q);
    if (FAILED(hr)) return hr;
    const bool startKept = m_reader.GetRangeStart() == p;
    const bool endKept = m_reader.GetRangeEnd() == q;
    if (startKept) m_reader.SetRangeStartTime(start);
    if (endKept) m_reader.SetRangeEndTime(end);
    return startKept && endKept ? S_OK : VYK_S_RANGE_ADJUSTED;
}

HRESULT COpenFromDisk::get_AudioBytes(LONG* pVal)
{
    if (!pVal) return E_POINTER;
    Lock state(m_stateLock);
    const HRESULT hr = OpenAudio();
    if (FAILED(hr)) return hr;
    *pVal = ClampAudioBytes(m_reader.FileSet().GetByteSize(0, -1));
    return S_OK;
}

HRESULT COpenFromDisk::get_RangeBytes(LONG* pVal)
{
    if (!pVal) return E_POINTER;
    Lock state(m_stateLock);
    const HRESULT hr = OpenAudio();
    if (FAILED(hr)) return hr;
    *pVal = ClampAudioBytes(m_reader.FileSet().GetByteSize(m_reader.GetRangeStart(), m_reader.GetRangeEnd()));
    return S_OK;
}

HRESULT COpenFromDisk::get_Breaks(Variant* pVal)
{
    if (!pVal) return E_POINTER;
    const HRESULT hr = OpenAudio();
    if (FAILED(hr)) return hr;
    return m_reader.FileSet().GetBreaks(pVal);
}

HRESULT COpenFromDisk::get_BreakPosition(const Variant& index, LONG* pVal)
{
    if (!pVal) return E_POINTER;
    if (FAILED(OpenAudio())) return Error(E_INVALIDARG);
    Variant converted = index;
    if (FAILED(converted.changeType(VT_I4))) return Error(E_INVALIDARG);
    const LONG position = m_reader.FileSet().GetBreak(int(converted.lVal()));
    if (position == -1) return Error(E_INVALIDARG);
    *pVal = position;
    return S_OK;
}

HRESULT COpenFromDisk::get_BreakCount(LONG* pVal)
{
    if (!pVal) return E_POINTER;
    const HRESULT hr = OpenAudio();
    if (FAILED(hr)) return hr;
    *pVal = m_reader.FileSet().GetBreakCount();
    return S_OK;
}

HRESULT COpenFromDisk::GetSegment(LONG index, LONG* start, LONG* end)
{
    if (!start || !end) return E_POINTER;
    if (index != 0 || FAILED(OpenAudio())) return fail(VYK_NO_MORE_SEGMENTS);
    *start = 0;
    *end = m_reader.FileSet().GetTotalLength();
    return S_OK;
}

HRESULT COpenFromDisk::PositionToTime(LONG position, DATE* time)
{
    if (!time) return E_POINTER;
    const HRESULT hr = OpenAudio();
    if (FAILED(hr)) return hr;
    const long code = m_reader.FileSet().TimeFromOffset(position, time);
    if (code == VYK_TIME_OUT_OF_RANGE) return fail(VYK_TIME_OUT_OF_RANGE);
    if (code != 0) return failCode(code);
    return S_OK;
}

HRESULT COpenFromDisk::TimeToPosition(DATE time, LONG* position)
{
    if (!position) return E_POINTER;
    const HRESULT hr = OpenAudio();
    if (FAILED(hr)) return hr;
    const HRESULT result = m_reader.FileSet().OffsetFromTime(time, position);
    if (FAILED(result)) return fail(VYK_TIME_OUT_OF_RANGE);
    return result;
}

HRESULT COpenFromDisk::get_IsStoreAudio(SHORT* pVal)
{
    if (!pVal) return E_POINTER;
    *pVal = m_reader.FileSet().IsVelmFormat(true) ? 1 : 0;
    return S_OK;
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
        Lock state(m_stateLock);
        Lock open(m_openLock);
        if (m_open.load()) return S_OK;
        CDiskFileSet& files = m_reader.FileSet();
        // Without an accepted Path this source cannot load the audio: another source may.
        if (files.GetFolder().isEmpty()) return fail(VYK_UNSUPPORTED_PROTOCOL);
        if (files.GetCount() == 0) {
            const long code = files.ScanFiles();
            if (code == 3 || code == VYK_NO_AUDIO || code == VYK_FILES_NOT_FOUND) return fail(UINT(code));
            if (code != 0)
                return Error(componentCode(0x6021), code > 0 && code <= 0xFFFF
                                                        ? DescriptionFromStringId(UINT(code))
                                                        : GetErrorText(HRESULT(code)));
        }
        m_open.exchange(1);
        if (FAILED(get_Path(&path))) path.clear();
        if (FAILED(get_DisplayName(&displayName))) displayName.clear();
        if (FAILED(get_Location(&location))) location.clear();
        rangeStart = m_reader.GetRangeStart();
        rangeEnd = m_reader.GetRangeEnd();
        first = files.GetDate().GetDate();
        last = files.GetEndTime().GetDate();
        rangeStartTime = m_reader.GetRangeStartTime();
        rangeEndTime = m_reader.GetRangeEndTime();
        length = files.GetTotalLength();
        files.RebuildBreaks();
        files.GetBreaks(&breaks);
        if (m_monitor && m_monitoring && files.IsVelmFormat(false)) startMonitor();
    }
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
            if (m_monitor && m_monitoring && m_reader.FileSet().IsVelmFormat(false)) stopMonitor();
            m_reader.Close();
            {
                Lock format(m_formatLock);
                CoTaskMemFree(m_formatCache);
                m_formatCache = nullptr;
            }
            m_open.exchange(0);
            wasOpen = true;
        }
    }
    if (wasOpen) m_events.Fire_Closed();
    return S_OK;
}

HRESULT COpenFromDisk::UnloadAudio()
{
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
        Lock open(m_openLock, std::try_to_lock);
        if (!open.owns_lock()) return S_OK;
        CDiskFileSet& files = m_reader.FileSet();
        oldLength = files.GetTotalLength();
        const LONG oldStart = m_reader.GetRangeStart();
        const LONG oldEnd = m_reader.GetRangeEnd();
        const long code = m_reader.Refresh();
        if (code != 0) return failCode(code);
        files.RebuildBreaks();
        newLength = files.GetTotalLength();
        rangeStart = m_reader.GetRangeStart();
        rangeEnd = m_reader.GetRangeEnd();
        rangeMoved = rangeStart != oldStart || rangeEnd != oldEnd;
        rangeStartTime = m_reader.GetRangeStartTime();
        rangeEndTime = m_reader.GetRangeEndTime();
        first = files.GetDate().GetDate();
        last = files.GetEndTime().GetDate();
        files.GetBreaks(&breaks);
    }
    if (newLength != oldLength) {
        m_events.Fire_LengthChanged(first, last, newLength);
        m_events.Fire_DataAvailable(0, newLength);
    }
    if (rangeMoved) m_events.Fire_RangeChanged(rangeStart, rangeEnd, rangeStartTime, rangeEndTime);
    m_events.Fire_BreaksChanged(breaks);
    return S_OK;
}

// ---- IVYKProvideAudio

HRESULT COpenFromDisk::ReadAudio(VYKAUDIODATA* pData, WAVEFORMATEX** ppFormat, LONG* pPosition)
{
    if (!pData || !ppFormat || !pPosition) return E_POINTER;
    *pData = VYKAUDIODATA{};
    *ppFormat = nullptr;
    *pPosition = 0;
    const HRESULT hr = OpenAudio();
    if (FAILED(hr)) return hr;
    const long code = m_reader.ReadBlock(pData, ppFormat, pPosition);
    if (code != 0) return failCode(code);
    if (!*ppFormat) return S_OK;
    Lock format(m_formatLock);
    constexpr std::size_t kCompared = 18; // the WAVEFORMATEX fields with cbSize
    if (m_formatCache && std::memcmp(m_formatCache, *ppFormat, kCompared) == 0) return S_OK;
    WAVEFORMATEX* copy = CopyWaveFormat(*ppFormat);
    if (!copy) {
        // The block still goes out; the next one tries the cache again.
        return VYK_S_FORMAT_CHANGED;
    }
    CoTaskMemFree(m_formatCache);
    m_formatCache = copy;
    return VYK_S_FORMAT_CHANGED;
}

HRESULT COpenFromDisk::Seek(LONG position)
{
    const HRESULT hr = OpenAudio();
    if (FAILED(hr)) return hr;
    LONG ms = position;
    const long code = m_reader.Seek(&ms);
    if (code == VYK_TIME_OUT_OF_RANGE) return fail(VYK_TIME_OUT_OF_RANGE);
    if (code != 0) return failCode(code);
    return ms != position ? VYK_S_POSITION_CLAMPED : S_OK;
}

HRESULT COpenFromDisk::CloseFile()
{
    m_reader.CloseFile();
    return S_OK;
}

HRESULT COpenFromDisk::SetOutputFormat(const WAVEFORMATEX* pFormat)
{
    if (!pFormat) return Error(E_INVALIDARG);
    m_reader.SetOutputMode(pFormat->wFormatTag);
    return S_OK;
}

HRESULT COpenFromDisk::GetFormat(WAVEFORMATEX** ppFormat)
{
    if (!ppFormat) return E_POINTER;
    *ppFormat = nullptr;
    const HRESULT hr = OpenAudio();
    if (FAILED(hr)) return hr;
    Lock format(m_formatLock);
    if (m_formatCache) {
        *ppFormat = CopyWaveFormat(m_formatCache);
        return *ppFormat ? S_OK : fail(VYK_STORE_OUT_OF_MEMORY);
    }
    std::lock_guard reader(m_reader.GetMutex());
    CDiskFileSet& files = m_reader.FileSet();
    std::lock_guard set(files.GetMutex());
    CVelmAudio* file = files.FileAtOffset(m_reader.GetRangeStart());
    const WAVEFORMATEX* own = file ? file->GetFormat(false) : nullptr;
    if (!own || m_reader.PrepareConverter(own) != 0 || !m_reader.GetOutputFormat())
        return fail(VYK_NO_WAVE_FORMAT);
    *ppFormat = CopyWaveFormat(m_reader.GetOutputFormat());
    return *ppFormat ? S_OK : fail(VYK_STORE_OUT_OF_MEMORY);
}

HRESULT COpenFromDisk::get_Channels(SHORT* pVal)
{
    if (!pVal) return E_POINTER;
    *pVal = 2;
    const HRESULT hr = OpenAudio();
    if (FAILED(hr)) return hr;
    std::lock_guard reader(m_reader.GetMutex());
    CDiskFileSet& files = m_reader.FileSet();
    std::lock_guard set(files.GetMutex());
    CVelmAudio* file = files.FileAtOffset(m_reader.GetPosition());
    const WAVEFORMATEX* format = file ? file->GetFormat(true) : nullptr;
    if (!format) return fail(VYK_NO_WAVE_FORMAT);
    *pVal = SHORT(format->nChannels);
    return S_OK;
}

HRESULT COpenFromDisk::get_Position(LONG* pVal)
{
    if (!pVal) return E_POINTER;
    const HRESULT hr = OpenAudio();
    if (FAILED(hr)) return hr;
    *pVal = m_reader.GetPosition();
    return S_OK;
}

HRESULT COpenFromDisk::put_Position(LONG newVal)
{
    return Seek(newVal);
}

HRESULT COpenFromDisk::get_BufferCount(SHORT* pVal)
{
    if (!pVal) return E_POINTER;
    *pVal = m_bufferCount.load();
    return S_OK;
}

HRESULT COpenFromDisk::get_BlockTime(LONG* pVal)
{
    if (!pVal) return E_POINTER;
    *pVal = LONG(m_reader.GetBlockTime());
    return S_OK;
}

HRESULT COpenFromDisk::put_BlockTime(LONG newVal)
{
    if (newVal < VYK_MIN_BLOCK_TIME_MS) return Error(E_INVALIDARG);
    m_reader.SetBlockTime(DWORD(newVal));
    return S_OK;
}

// ---- IVYKAudioFiles

int COpenFromDisk::fileIndex(const Variant& at)
{
    CDiskFileSet& files = m_reader.FileSet();
    if (at.vt() == VT_DATE) return files.IndexAtFileTime(at.date());
    if (at.vt() == VT_I4 && at.lVal() == -1) return files.IndexAtOffset(-1); // the end
    Variant position = at;
    if (FAILED(position.changeType(VT_UI4))) return -1;
    return files.IndexAtOffset(LONG(position.ulVal()));
}

HRESULT COpenFromDisk::fileSpan(const Variant& from, const Variant& to, int* first, int* last)
{
    const HRESULT hr = OpenAudio();
    if (FAILED(hr)) return hr;
    *first = fileIndex(from);
    *last = fileIndex(to);
    if (*first < 0 || *last < 0 || *last < *first) return E_INVALIDARG;
    return S_OK;
}

HRESULT COpenFromDisk::get_Files(Variant* pVal)
{
    return GetFiles(Variant(LONG(0)), Variant(LONG(-1)), pVal);
}

HRESULT COpenFromDisk::GetFiles(const Variant& from, const Variant& to, Variant* pVal)
{
    if (!pVal) return E_POINTER;
    int first = 0;
    int last = 0;
    const HRESULT hr = fileSpan(from, to, &first, &last);
    if (hr == E_INVALIDARG) return Error(hr);
    if (FAILED(hr)) return hr;
    CDiskFileSet& files = m_reader.FileSet();
    std::lock_guard set(files.GetMutex());
    if (last >= files.GetCount()) return Error(E_INVALIDARG);
    platform::SafeArray paths(VT_BSTR, ULONG(last - first + 1));
    for (int i = first; i <= last; ++i)
        paths.putElement(i - first, Variant(files.GetAt(i)->GetPath()));
    *pVal = Variant(paths);
    return S_OK;
}

HRESULT COpenFromDisk::GetFilePositions(const Variant& from, const Variant& to, Variant* pVal)
{
    if (!pVal) return E_POINTER;
    int first = 0;
    int last = 0;
    const HRESULT hr = fileSpan(from, to, &first, &last);
    if (FAILED(hr)) return hr;
    CDiskFileSet& files = m_reader.FileSet();
    std::lock_guard set(files.GetMutex());
    if (last >= files.GetCount()) return E_INVALIDARG;
    platform::SafeArray positions(VT_I4, ULONG(last - first + 1));
    for (int i = first; i <= last; ++i)
        positions.putElement(i - first, Variant(LONG(files.GetAt(i)->GetStartOffset())));
    *pVal = Variant(positions);
    return S_OK;
}

HRESULT COpenFromDisk::get_File(const Variant& which, QString* pVal)
{
    if (!pVal) return E_POINTER;
    HRESULT hr = OpenAudio();
    if (FAILED(hr)) return hr;
    CDiskFileSet& files = m_reader.FileSet();
    std::lock_guard set(files.GetMutex());
    CVelmAudio* file = nullptr;
    if (which.vt() == VT_I4 || which.vt() == VT_UI4) {
        Variant position = which;
        if (SUCCEEDED(position.changeType(VT_UI4))) file = files.FileAtOffset(LONG(position.ulVal()));
    } else if (which.vt() == VT_DATE) {
        LONG position = 0;
        hr = files.OffsetFromTime(which.date(), &position);
        if (hr != S_OK) return fail(VYK_TIME_OUT_OF_RANGE);
        file = files.FileAtOffset(position);
    } else {
        Variant index = which;
        if (SUCCEEDED(index.changeType(VT_I2))) file = files.GetAt(index.iVal());
    }
    if (!file) return Error(E_INVALIDARG);
    *pVal = kFilePrefix + file->GetPath();
    return S_OK;
}

HRESULT COpenFromDisk::get_FileCount(LONG* pVal)
{
    if (!pVal) return E_POINTER;
    const HRESULT hr = OpenAudio();
    if (FAILED(hr)) return hr;
    *pVal = m_reader.FileSet().GetCount();
    return S_OK;
}

HRESULT COpenFromDisk::changeFile(const QString& name, LONG size, bool add)
{
    if (size < 0) return Error(E_INVALIDARG);
    CDiskFileSet& files = m_reader.FileSet();
    LONG oldLength = 0;
    LONG newLength = 0;
    {
        Lock state(m_stateLock);
        oldLength = files.GetTotalLength();
        const long code =
            add ? files.AddFile(name, DWORD(size)) : files.SetFileSize(name, DWORD(size), DWORD(size));
        if (code != 0) return failCode(code);
        newLength = files.GetTotalLength();
        if (newLength > oldLength) files.RebuildBreaks();
    }
    if (newLength > oldLength) {
        m_events.Fire_LengthChanged(files.GetDate().GetDate(), files.GetEndTime().GetDate(), newLength);
        fireRange();
        Variant breaks;
        files.GetBreaks(&breaks);
        m_events.Fire_BreaksChanged(breaks);
        m_events.Fire_DataAvailable(0, newLength);
    }
    return S_OK;
}

HRESULT COpenFromDisk::AddFile(const QString& name, LONG size)
{
    return changeFile(name, size, true);
}

HRESULT COpenFromDisk::RemoveFile(const QString&)
{
    return E_NOTIMPL;
}

HRESULT COpenFromDisk::UpdateFile(const QString& name, LONG size)
{
    return changeFile(name, size, false);
}

// ---- IVykOpenFromDiskOptions

HRESULT COpenFromDisk::get_LiveEnd(LONG* pVal)
{
    if (!pVal) return E_POINTER;
    *pVal = m_reader.GetLiveEnd() ? 1 : 0;
    return S_OK;
}

HRESULT COpenFromDisk::put_LiveEnd(LONG newVal)
{
    m_reader.SetLiveEnd(newVal != 0);
    return S_OK;
}

HRESULT COpenFromDisk::put_BufferCount(SHORT newVal)
{
    if (newVal <= 0) return E_INVALIDARG;
    m_bufferCount.exchange(newVal);
    return S_OK;
}

// ---- IPersistPropertyBag

HRESULT COpenFromDisk::GetClassID(CLSID* pClassID)
{
    if (!pClassID) return E_POINTER;
    *pClassID = clsid;
    return S_OK;
}

HRESULT COpenFromDisk::InitNew()
{
    return S_OK;
}

HRESULT COpenFromDisk::Save(IPropertyBag* pPropBag, BOOL, BOOL)
{
    if (!pPropBag) return E_INVALIDARG;
    ULONG flags = VYK_SHORTCUT;
    ComPtr<IVYKBag> vykBag;
    if (SUCCEEDED(pPropBag->QueryInterface(IVYKBag::iid, vykBag.putVoid()))) {
        vykBag->get_Flags(&flags);
        vykBag->put_SubSection(QStringLiteral("Audio"));
    }
    HRESULT hr = S_OK;
    if (flags & VYK_SHORTCUT) {
        // Each value from this object's own getter; a getter or Write that fails ends the writing.
        auto write = [&](const char* name, Variant value) {
            hr = pPropBag->Write(QString::fromLatin1(name), &value);
            if (FAILED(hr)) hr = ImportError(hr, pPropBag);
        };
        QString text;
        if (SUCCEEDED(get_Path(&text))) write("Path", Variant(text));
        DATE date = 0;
        if (SUCCEEDED(hr) && SUCCEEDED(hr = get_Location(&text))) write("Location", Variant(text));
        if (SUCCEEDED(hr) && SUCCEEDED(hr = get_Date(&date))) write("Date", Variant::fromDate(date));
        if (SUCCEEDED(hr) && SUCCEEDED(hr = get_RangeStart(&date)))
            write("RangeStart", Variant::fromDate(date));
        if (SUCCEEDED(hr) && SUCCEEDED(hr = get_RangeEnd(&date))) write("RangeEnd", Variant::fromDate(date));
    }
    if (vykBag) vykBag->put_SubSection(QString());
    return hr;
}

HRESULT COpenFromDisk::Load(IPropertyBag* pPropBag, IErrorLog*)
{
    if (!pPropBag) return E_INVALIDARG;
    ComPtr<IVYKBag> vykBag;
    if (SUCCEEDED(pPropBag->QueryInterface(IVYKBag::iid, vykBag.putVoid())))
        vykBag->put_SubSection(QStringLiteral("OpenFromDisk"));
    // Each value is asked for in its type and taken only when the bag gave that type.
    auto read = [&](const char* name, Variant value, VARTYPE vt) -> std::optional<Variant> {
        if (FAILED(pPropBag->Read(QString::fromLatin1(name), &value, nullptr)) || value.vt() != vt)
            return std::nullopt;
        return value;
    };
    if (m_monitor) {
        if (auto v = read("Polling Interval", Variant(std::int16_t(0)), VT_I2))
            m_monitor->put_PollingInterval(v->iVal());
    }
    if (auto v = read("Monitor CDs", Variant(false), VT_BOOL)) SetMonitorCDs(v->iVal() != 0);
    if (vykBag) vykBag->put_SubSection(QStringLiteral("Audio"));
    if (auto v = read("Path", Variant(QString()), VT_BSTR)) put_Path(v->bstrVal());
    if (auto v = read("Location", Variant(QString()), VT_BSTR)) put_Location(v->bstrVal());
    if (auto v = read("Date", Variant::fromDate(0), VT_DATE)) put_Date(v->date());
    if (auto v = read("RangeStart", Variant::fromDate(0), VT_DATE)) put_RangeStart(v->date());
    if (auto v = read("RangeEnd", Variant::fromDate(0), VT_DATE)) put_RangeEnd(v->date());
    if (vykBag) vykBag->put_SubSection(QString());
    return S_OK;
}

// ---- cloning

HRESULT COpenFromDisk::CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObject)
{
    if (!ppvObject) return E_POINTER;
    *ppvObject = nullptr;
    if (pUnkOuter) {
        // An aggregated clone: the outer object gets its inner unknown, with the result of the copy.
        ComPtr<IUnknown> inner;
        HRESULT hr = COpenFromDisk::createInstance(pUnkOuter, riid, inner.putVoid());
        if (FAILED(hr)) return hr;
        // The inner unknown answers with the object's own interfaces, so the copy reaches the object.
        IClassFactory* own = nullptr;
        hr = inner->QueryInterface(IClassFactory::iid, reinterpret_cast<void**>(&own));
        if (FAILED(hr)) return hr;
        COpenFromDisk* clone = static_cast<COpenFromDisk*>(own);
        own->Release(); // a reference on the outer object; the inner unknown keeps the clone
        hr = clone->CopyFrom(*this);
        *ppvObject = inner.detach();
        return hr;
    }
    ComPtr<COpenFromDisk> clone;
    HRESULT hr = COpenFromDisk::create(clone);
    if (FAILED(hr)) return hr;
    hr = clone->CopyFrom(*this);
    if (FAILED(hr)) return hr;
    const HRESULT asked = clone->QueryInterface(riid, ppvObject);
    return FAILED(asked) ? asked : hr;
}

HRESULT COpenFromDisk::LockServer(BOOL)
{
    return E_FAIL;
}

HRESULT COpenFromDisk::CopyFrom(COpenFromDisk& source)
{
    Lock sourceState(source.m_stateLock);
    m_reader.SetBlockTime(source.m_reader.GetBlockTime());
    m_reader.SetOutputMode(source.m_reader.GetOutputMode());
    SetMonitorCDs(source.m_monitorCDs);
    if (m_monitor && source.m_monitor) {
        LONG interval = 0;
        if (SUCCEEDED(source.m_monitor->get_PollingInterval(&interval)))
            m_monitor->put_PollingInterval(interval);
    }
    HRESULT hr = S_OK;
    QString text;
    DATE date = 0;
    if (SUCCEEDED(source.get_Path(&text))) hr = put_Path(text);
    if (SUCCEEDED(source.get_Location(&text))) hr = put_Location(text);
    if (SUCCEEDED(source.get_Date(&date))) hr = put_Date(date);
    if (FAILED(hr) || !source.m_open.load()) return hr;
    {
        Lock state(m_stateLock);
        Lock open(m_openLock);
        CDiskFileSet& files = m_reader.FileSet();
        files.Copy(source.m_reader.FileSet());
        if (files.GetCount() == source.m_reader.FileSet().GetCount()) {
            files.RebuildBreaks();
            m_open.exchange(1);
        } else {
            m_reader.Close(); // OpenAudio searches the disk
        }
    }
    const LONG start = source.m_reader.GetRangeStart();
    const LONG end = source.m_reader.GetRangeEnd();
    if (start > 0) hr = put_RangeStartPosition(start);
    if (SUCCEEDED(hr) && end != source.m_reader.FileSet().GetTotalLength()) hr = put_RangeEndPosition(end);
    return hr;
}

// ---- IVYKSystemInfo

HRESULT COpenFromDisk::get_SystemInfo(Variant* pVal)
{
    if (!pVal) return E_POINTER;
    try {
        // The record of this library, not of the program that loaded it.
        CVersionInfo version(reinterpret_cast<const void*>(&InitOpenFromDiskStrings));
        QStringList lines{QStringLiteral("VYK Open-From-Disk\t"),
                          QStringLiteral("Version\t") +
                              version.FormatFileVersion(QStringLiteral("%d.%d.%d.%d"))};
        {
            Lock state(m_stateLock);
            CDiskFileSet& files = m_reader.FileSet();
            if (m_open.load()) {
                const bool store = files.IsVelmFormat(true);
                const int style = store ? 0 : 4;
                lines << QStringLiteral("Audio Loaded\t") << QStringLiteral("    Path\t") + files.GetFolder();
                if (store) {
                    lines << QStringLiteral("    Location\t") + files.GetLocation()
                          << QStringLiteral("    Date\t") + FormatDateTime(files.GetDate().GetDate(), 2);
                }
                const LONG length = files.GetTotalLength();
                lines << QStringLiteral("    Size\t%1 MB")
                             .arg(double(files.GetByteSize(0, -1)) / 1048576.0, 0, 'f', 1)
                      << QStringLiteral("    Audio Length\t") + CVykFileTimeSpan(length / 1000, length % 1000)
                                                                    .FormatString(QStringLiteral("%H:%M:%S"))
                      << QStringLiteral("    Audio\t%1 -> %2")
                             .arg(FormatDateTime(files.GetDate().GetDate(), style),
                                  FormatDateTime(files.GetEndTime().GetDate(), style))
                      << QStringLiteral("    Range\t%1 -> %2")
                             .arg(FormatDateTime(m_reader.GetRangeStartTime(), style),
                                  FormatDateTime(m_reader.GetRangeEndTime(), style));
                QString format;
                {
                    // The reader's lock comes before the set's: the range start is read first.
                    const LONG rangeStart = m_reader.GetRangeStart();
                    std::lock_guard set(files.GetMutex());
                    const CVelmAudio* file = files.FileAtOffset(rangeStart);
                    if (file && file->GetFormat(true)) format = WaveFormatDescription(file->GetFormat(true));
                }
                SHORT channels = 2;
                get_Channels(&channels);
                lines << QStringLiteral("    Format\t") + format
                      << QStringLiteral("    Channels\t%1").arg(channels);
            }
        }
        auto array = std::make_unique<platform::SafeArray>(VT_BSTR, ULONG(lines.size()));
        if (!array->isValid()) return E_OUTOFMEMORY;
        QString* text = array->data<QString>();
        for (int i = 0; i < lines.size(); ++i)
            text[i] = lines[i];
        *pVal = Variant(std::move(array));
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}
