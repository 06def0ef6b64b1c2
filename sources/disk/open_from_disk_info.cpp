// COpenFromDisk, IVYKAudioInfo: the range as positions, the audio's extent, breaks and segments, monitoring.
#include "sources/disk/open_from_disk.h"

#include "shared/store/store_codes.h"
#include "shared/time/date_time_format.h"
#include "sources/disk/open_from_disk_internal.h"

using namespace open_from_disk;

HRESULT COpenFromDisk::get_RangeStartPosition(LONG* pVal)
{
    return m_source.GetRangeStartPosition(pVal);
}

HRESULT COpenFromDisk::get_RangeEndPosition(LONG* pVal)
{
    return m_source.GetRangeEndPosition(pVal);
}

HRESULT COpenFromDisk::put_RangeStartPosition(LONG newVal)
{
    return m_source.PutRangeStartPosition(newVal);
}

HRESULT COpenFromDisk::put_RangeEndPosition(LONG newVal)
{
    return m_source.PutRangeEndPosition(newVal);
}

HRESULT COpenFromDisk::get_AudioStart(DATE* pVal)
{
    return m_source.GetAudioStart(pVal);
}

HRESULT COpenFromDisk::get_AudioEnd(DATE* pVal)
{
    return m_source.GetAudioEnd(pVal);
}

HRESULT COpenFromDisk::get_AudioLength(LONG* pVal)
{
    return m_source.GetAudioLength(pVal);
}

HRESULT COpenFromDisk::get_RangeLength(LONG* pVal)
{
    return m_source.GetRangeLength(pVal);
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
    // The state lock is held across OpenAudio (it is recursive), so the store check and the name
    // come from the same state.
    Lock state(m_stateLock);
    QString name;
    // Store audio is named from its location and day without opening, as the location, " - " and
    // the day in FormatDateTime style 3. Other audio must open first to learn its single file
    // name.
    if (m_reader.IsStoreAudio(true)) {
        name =
            m_reader.GetLocation() + QStringLiteral(" - ") + FormatDateTime(m_reader.GetDate().GetDate(), 3);
    } else {
        const HRESULT hr = OpenAudio();
        if (FAILED(hr)) return hr;
        name = m_reader.GetOnlyFileName();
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
    // The checks apply only when turning monitoring on; turning it off always passes them.
    if (newVal != 0) {
        if (!m_monitor) return fail(IDS_MONITORING_UNAVAILABLE);
        // Folders on optical discs are refused unless SetMonitorCDs(true) was called.
        if (!m_monitorCDs && isOpticalDisc(m_reader.GetFolder())) return fail(IDS_CANNOT_MONITOR_CDS);
    }
    const SHORT wanted = newVal != 0 ? 1 : 0;
    if (wanted == m_monitoring) return S_OK;
    // The requested state is stored before the E_FAIL returns below, so OpenAudio still starts the
    // monitor once the audio opens as store audio.
    m_monitoring = wanted;
    if (!m_monitor) return E_FAIL;
    // Not open or not store audio: OpenAudio starts the monitor when the audio opens.
    if (!m_open.load() || !m_reader.IsStoreAudio(false)) return E_FAIL;
    if (wanted) {
        startMonitor();
    } else {
        // stopMonitor needs m_openLock as well, taken after m_stateLock in the required order.
        Lock open(m_openLock);
        stopMonitor();
    }
    return S_OK;
}

HRESULT COpenFromDisk::SetRangePositions(LONG start, LONG end)
{
    return m_source.SetRangePositions(start, end);
}

HRESULT COpenFromDisk::SetRange(DATE start, DATE end)
{
    return m_source.SetRange(start, end);
}

HRESULT COpenFromDisk::get_AudioBytes(LONG* pVal)
{
    if (!pVal) return E_POINTER;
    Lock state(m_stateLock);
    const HRESULT hr = OpenAudio();
    if (FAILED(hr)) return hr;
    *pVal = ClampAudioBytes(m_reader.GetByteSize(0, -1));
    return S_OK;
}

HRESULT COpenFromDisk::get_RangeBytes(LONG* pVal)
{
    if (!pVal) return E_POINTER;
    Lock state(m_stateLock);
    const HRESULT hr = OpenAudio();
    if (FAILED(hr)) return hr;
    *pVal = ClampAudioBytes(m_reader.GetByteSize(m_reader.GetRangeStart(), m_reader.GetRangeEnd()));
    return S_OK;
}

HRESULT COpenFromDisk::get_Breaks(Variant* pVal)
{
    return m_source.GetBreaks(pVal);
}

HRESULT COpenFromDisk::get_BreakPosition(const Variant& index, LONG* pVal)
{
    if (!pVal) return E_POINTER;
    // Any open failure is reported as a bad index rather than passed through.
    if (FAILED(OpenAudio())) return Error(E_INVALIDARG);
    Variant converted = index;
    // The index may be any Variant that changeType can convert to VT_I4.
    if (FAILED(converted.changeType(VT_I4))) return Error(E_INVALIDARG);
    const LONG position = m_reader.GetBreak(int(converted.lVal()));
    // GetBreak returns -1 for an index that has no break.
    if (position == -1) return Error(E_INVALIDARG);
    *pVal = position;
    return S_OK;
}

HRESULT COpenFromDisk::get_BreakCount(LONG* pVal)
{
    if (!pVal) return E_POINTER;
    const HRESULT hr = OpenAudio();
    if (FAILED(hr)) return hr;
    *pVal = m_reader.GetBreakCount();
    return S_OK;
}

HRESULT COpenFromDisk::GetSegment(LONG index, LONG* start, LONG* end)
{
    if (!start || !end) return E_POINTER;
    // There is only one segment: index 0 spans 0 to the total length. Any other index, or a failed
    // open, ends the enumeration with VYK_NO_MORE_SEGMENTS.
    if (index != 0 || FAILED(OpenAudio())) return fail(VYK_NO_MORE_SEGMENTS);
    *start = 0;
    *end = m_reader.GetTotalLength();
    return S_OK;
}

HRESULT COpenFromDisk::PositionToTime(LONG position, DATE* time)
{
    if (!time) return E_POINTER;
    const HRESULT hr = OpenAudio();
    if (FAILED(hr)) return hr;
    const long code = m_reader.TimeFromOffset(position, time);
    // Out-of-range times get this component's own text; other nonzero codes go through failCode.
    if (code == VYK_TIME_OUT_OF_RANGE) return fail(VYK_TIME_OUT_OF_RANGE);
    if (code != 0) return failCode(code);
    return S_OK;
}

HRESULT COpenFromDisk::TimeToPosition(DATE time, LONG* position)
{
    if (!position) return E_POINTER;
    const HRESULT hr = OpenAudio();
    if (FAILED(hr)) return hr;
    const HRESULT result = m_reader.OffsetFromTime(time, position);
    // Any failure of the conversion is reported as out of range, whatever the reader returned. A
    // success code is passed through unchanged.
    if (FAILED(result)) return fail(VYK_TIME_OUT_OF_RANGE);
    return result;
}

HRESULT COpenFromDisk::get_IsStoreAudio(SHORT* pVal)
{
    if (!pVal) return E_POINTER;
    *pVal = m_reader.IsStoreAudio(true) ? 1 : 0;
    return S_OK;
}
