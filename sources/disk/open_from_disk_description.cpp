// COpenFromDisk, IVYKAudio: the audio description (path, location, day) and the range as times.
#include "sources/disk/open_from_disk.h"

#include "shared/store/store_codes.h"
#include "sources/disk/open_from_disk_internal.h"

#include <QFileInfo>
#include <cmath>

using namespace open_from_disk;

HRESULT COpenFromDisk::put_Path(const QString& newVal)
{
    const QString text = newVal.trimmed();
    if (!text.startsWith(kFilePrefix, Qt::CaseInsensitive)) return fail(VYK_UNSUPPORTED_PROTOCOL);
    const QString rest = text.mid(kFilePrefix.size());
    if (rest.isEmpty() || !QFileInfo::exists(rest)) return fail(VYK_PATH_NOT_FOUND);
    Lock state(m_stateLock);
    // Paths are case-sensitive here: the folder text is compared and kept exactly.
    if (rest != m_reader.GetFolder()) {
        CloseAudio();
        // A path of one file is single-file audio from now on, not only once it is scanned, so that its
        // name, location and kind are told right before it opens.
        m_reader.SetPath(rest);
    }
    return S_OK;
}

HRESULT COpenFromDisk::get_Path(QString* pVal)
{
    if (!pVal) return E_POINTER;
    Lock state(m_stateLock);
    const QString folder = m_reader.GetFolder();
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
    if (newVal.compare(m_reader.GetLocation(), Qt::CaseInsensitive) != 0) {
        CloseAudio();
        m_reader.SetLocation(newVal);
    }
    return S_OK;
}

HRESULT COpenFromDisk::get_Location(QString* pVal)
{
    if (!pVal) return E_POINTER;
    Lock state(m_stateLock);
    if (!m_reader.IsStoreAudio(true)) return fail(VYK_NOT_VELM_FORMAT);
    const QString location = m_reader.GetLocation();
    if (location.isEmpty()) return fail(VYK_NO_AUDIO);
    *pVal = location;
    return S_OK;
}

HRESULT COpenFromDisk::put_Date(DATE newVal)
{
    if (newVal < 0 || std::isnan(newVal)) return Error(E_INVALIDARG);
    Lock state(m_stateLock);
    const CVykDateTime day = m_reader.GetDate();
    CVykDateTime wanted;
    wanted = newVal;
    if (day.GetStatus() != CVykDateTime::valid || !SameDay(day, wanted)) {
        CloseAudio();
        m_reader.SetDate(newVal);
    }
    return S_OK;
}

HRESULT COpenFromDisk::get_Date(DATE* pVal)
{
    if (!pVal) return E_POINTER;
    Lock state(m_stateLock);
    if (!m_reader.IsStoreAudio(true)) return fail(VYK_NOT_VELM_FORMAT);
    const CVykDateTime day = m_reader.GetDate();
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
    VYK_ASSERT_HELD(m_stateLock);
    if (time >= 0 && time < 1) time += std::floor(m_reader.GetDate().GetDate());
    return time;
}

HRESULT COpenFromDisk::endTimeToPosition(DATE time, LONG* position)
{
    VYK_ASSERT_HELD(m_stateLock);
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
