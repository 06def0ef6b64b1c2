// COpenFromWeb, IVYKAudio: the audio description (path, location, day) and the range as times.
#include "sources/web/open_from_web.h"

#include "shared/store/store_codes.h"
#include "shared/time/vyk_date_time.h"
#include "sources/web/open_from_web_internal.h"

#include <cmath>

using namespace open_from_web;

HRESULT COpenFromWeb::applyPath(const FtpPath& path)
{
    VYK_ASSERT_HELD(objectMutex());
    RETURN_IF_FAILED(downloader().CallFtpFull([&](IFTP* ftp) {
        RETURN_IF_FAILED(ftp->put_Host(path.HostText()));
        return ftp->put_Port(SHORT(path.port));
    }));
    RETURN_IF_FAILED(downloader().SetRemoteDirectory(path.directory));
    m_path = path;
    m_hasPath = true;
    return S_OK;
}

HRESULT COpenFromWeb::put_Path(const QString& newVal)
{
    FtpPath path;
    const HRESULT hr = ParseFtpPath(newVal, FtpPathRules::AudioSource, path);
    if (hr == FTP_PATH_E_NOT_FTP) return fail(VYK_UNSUPPORTED_PROTOCOL);
    if (FAILED(hr)) return Error(hr);
    // The file set stays: the new path counts from the next opening.
    Lock state(objectMutex());
    return applyPath(path);
}

HRESULT COpenFromWeb::get_Path(QString* pVal)
{
    if (!pVal) return E_POINTER;
    Lock state(objectMutex());
    if (!m_hasPath) return fail(VYK_NO_AUDIO);
    *pVal = FormatFtpPath(m_path.user, m_path.host, m_path.port, downloader().GetRemoteDirectory());
    return S_OK;
}

HRESULT COpenFromWeb::put_Location(const QString& newVal)
{
    // The location names the files of a listing pattern.
    if (FAILED(CheckFtpLocation(newVal))) return Error(E_INVALIDARG);
    Lock state(objectMutex());
    if (newVal.compare(reader().GetLocation(), Qt::CaseInsensitive) != 0) {
        CloseAudio();
        reader().SetLocation(newVal);
    }
    return S_OK;
}

HRESULT COpenFromWeb::get_Location(QString* pVal)
{
    if (!pVal) return E_POINTER;
    Lock state(objectMutex());
    const QString location = reader().GetLocation();
    if (location.isEmpty()) return fail(VYK_NO_AUDIO);
    *pVal = location;
    return S_OK;
}

HRESULT COpenFromWeb::put_Date(DATE newVal)
{
    if (newVal < 0 || std::isnan(newVal)) return Error(E_INVALIDARG);
    Lock state(objectMutex());
    const CVykDateTime day = reader().GetDate();
    CVykDateTime wanted;
    wanted = newVal;
    if (day.GetStatus() != CVykDateTime::valid || !SameDay(day, wanted)) {
        CloseAudio();
        reader().SetDate(newVal);
    }
    return S_OK;
}

HRESULT COpenFromWeb::get_Date(DATE* pVal)
{
    if (!pVal) return E_POINTER;
    Lock state(objectMutex());
    const CVykDateTime day = reader().GetDate();
    if (day.GetStatus() != CVykDateTime::valid) return fail(VYK_NO_AUDIO);
    *pVal = day.GetDate();
    return S_OK;
}

HRESULT COpenFromWeb::get_RangeStart(DATE* pVal)
{
    if (!pVal) return E_POINTER;
    RETURN_IF_FAILED(OpenAudio());
    *pVal = reader().GetRangeStartTime();
    return S_OK;
}

HRESULT COpenFromWeb::get_RangeEnd(DATE* pVal)
{
    if (!pVal) return E_POINTER;
    RETURN_IF_FAILED(OpenAudio());
    *pVal = reader().GetRangeEndTime();
    return S_OK;
}

DATE COpenFromWeb::completeTime(DATE time)
{
    VYK_ASSERT_HELD(objectMutex());
    if (time >= 0 && time < 1) time += std::floor(reader().GetDate().GetDate());
    return time;
}

HRESULT COpenFromWeb::endTimeToPosition(DATE time, LONG* position)
{
    VYK_ASSERT_HELD(objectMutex());
    const DATE shifted = time < 0 ? time - kOneSecond : time + kOneSecond;
    LONG ms = 0;
    const HRESULT hr = TimeToPosition(shifted, &ms);
    if (FAILED(hr)) return hr;
    if (ms > 0) --ms;
    *position = ms;
    return hr;
}

void COpenFromWeb::fireRange()
{
    m_events.Fire_RangeChanged(reader().GetRangeStart(), reader().GetRangeEnd(), reader().GetRangeStartTime(),
                               reader().GetRangeEndTime());
}

HRESULT COpenFromWeb::put_RangeStart(DATE newVal)
{
    HRESULT hr = S_OK;
    {
        Lock state(objectMutex());
        const DATE t = completeTime(newVal);
        // The downloader fetches the file of that time first while the audio opens.
        downloader().SetRequestedTime(t);
        RETURN_IF_FAILED(OpenAudio());
        LONG position = 0;
        hr = TimeToPosition(t, &position);
        if (FAILED(hr)) return hr;
        if (!reader().SetRangeStart(position)) return fail(VYK_TIME_OUT_OF_RANGE);
        if (hr == S_OK && reader().GetRangeStart() == position) reader().SetRangeStartTime(t);
    }
    fireRange();
    return hr;
}

HRESULT COpenFromWeb::put_RangeEnd(DATE newVal)
{
    HRESULT hr = S_OK;
    {
        Lock state(objectMutex());
        RETURN_IF_FAILED(OpenAudio());
        const DATE t = completeTime(newVal);
        if (t == reader().GetRangeEndTime()) return S_OK;
        LONG position = 0;
        hr = endTimeToPosition(t, &position);
        if (FAILED(hr)) return hr;
        if (!reader().SetRangeEnd(position)) return fail(VYK_TIME_OUT_OF_RANGE);
        if (hr == S_OK && reader().GetRangeEnd() == position) reader().SetRangeEndTime(t);
    }
    fireRange();
    return hr;
}
