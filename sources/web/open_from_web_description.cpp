// COpenFromWeb, IVYKAudio: the audio description (path, location, day) and the range as times.
#include "sources/web/open_from_web.h"

#include "shared/store/store_codes.h"
#include "shared/store/velm_file.h"
#include "sources/web/open_from_web_internal.h"

using namespace open_from_web;

HRESULT COpenFromWeb::applyPath(const FtpPath& path)
{
    VYK_ASSERT_HELD(objectMutex());
    RETURN_IF_FAILED(downloader().CallFtpFull([&](IFTP* ftp) { return PutFtpLogon(*ftp, path); }));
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
    // The location names files of the remote folder, chosen from its listing (it reaches no pattern): what
    // would leave the folder, and the wildcards that no store name holds, are refused.
    if (!IsFolderLocation(newVal) || newVal.contains(u'*') || newVal.contains(u'?'))
        return Error(E_INVALIDARG);
    return m_source->PutLocation(newVal);
}

HRESULT COpenFromWeb::get_Location(QString* pVal)
{
    return m_source->GetLocation(pVal);
}

HRESULT COpenFromWeb::put_Date(DATE newVal)
{
    return m_source->PutDate(newVal);
}

HRESULT COpenFromWeb::get_Date(DATE* pVal)
{
    return m_source->GetDate(pVal);
}

HRESULT COpenFromWeb::get_RangeStart(DATE* pVal)
{
    return m_source->GetRangeStart(pVal);
}

HRESULT COpenFromWeb::get_RangeEnd(DATE* pVal)
{
    return m_source->GetRangeEnd(pVal);
}

HRESULT COpenFromWeb::put_RangeStart(DATE newVal)
{
    return m_source->PutRangeStart(newVal);
}

HRESULT COpenFromWeb::put_RangeEnd(DATE newVal)
{
    return m_source->PutRangeEnd(newVal);
}

HRESULT COpenFromWeb::FailWithId(UINT id)
{
    return fail(id);
}

void COpenFromWeb::RangeStartWanted(DATE time)
{
    // The downloader fetches the file of that time first while the audio opens.
    downloader().SetRequestedTime(time);
}

void COpenFromWeb::RangeMoved()
{
    downloader().EnsureDownloading(CWebDownloader::GaveUp::Keep);
}
