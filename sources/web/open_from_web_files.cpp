// COpenFromWeb, IVYKAudioFiles: the downloaded store files of the audio, and files entered from outside.
#include "sources/web/open_from_web.h"

#include "shared/store/store_codes.h"
#include "sources/web/open_from_web_internal.h"

using namespace open_from_web;

HRESULT COpenFromWeb::fileSpan(const Variant& from, const Variant& to, int* first, int* last)
{
    // The audio is opened first, and its failure is returned unchanged.
    RETURN_IF_FAILED(OpenAudio());
    // The source core turns from and to into file indexes; E_INVALIDARG when they name no span.
    return m_source->FileSpan(from, to, first, last) ? S_OK : Error(E_INVALIDARG);
}

HRESULT COpenFromWeb::get_Files(Variant* pVal)
{
    return GetFiles(Variant(LONG(0)), Variant(LONG(-1)), pVal);
}

HRESULT COpenFromWeb::GetFiles(const Variant& from, const Variant& to, Variant* pVal)
{
    if (!pVal) return E_POINTER;
    int first = 0;
    int last = 0;
    RETURN_IF_FAILED(fileSpan(from, to, &first, &last));
    // FilePaths fills *pVal with the paths of the span; its failure becomes E_INVALIDARG.
    return m_source->FilePaths(first, last, pVal) ? S_OK : Error(E_INVALIDARG);
}

HRESULT COpenFromWeb::GetFilePositions(const Variant& from, const Variant& to, Variant* pVal)
{
    if (!pVal) return E_POINTER;
    int first = 0;
    int last = 0;
    RETURN_IF_FAILED(fileSpan(from, to, &first, &last));
    return m_source->FilePositions(first, last, pVal) ? S_OK : Error(E_INVALIDARG);
}

HRESULT COpenFromWeb::get_File(const Variant& which, QString* pVal)
{
    if (!pVal) return E_POINTER;
    RETURN_IF_FAILED(OpenAudio());
    QString path;
    // FilePath failing gives VYK_TIME_OUT_OF_RANGE, and an empty path it finds gives E_INVALIDARG;
    // the two cases are reported differently.
    if (!m_source->FilePath(which, &path)) return fail(VYK_TIME_OUT_OF_RANGE);
    if (path.isEmpty()) return Error(E_INVALIDARG);
    // A URL of the local download, as the disk source gives (AudioFileUrlToPath reads either).
    *pVal = kFileUrlPrefix + path;
    return S_OK;
}

HRESULT COpenFromWeb::get_FileCount(LONG* pVal)
{
    if (!pVal) return E_POINTER;
    // The count is read only after the audio is opened.
    RETURN_IF_FAILED(OpenAudio());
    *pVal = reader().GetFileCount();
    return S_OK;
}

HRESULT COpenFromWeb::AddFile(const QString& name, LONG size)
{
    // Adding and updating a file take the same path through the downloader.
    return UpdateFile(name, size);
}

HRESULT COpenFromWeb::RemoveFile(const QString&)
{
    return E_NOTIMPL;
}

HRESULT COpenFromWeb::UpdateFile(const QString& name, LONG size)
{
    // A negative size is no size near 4 GB.
    if (size < 0) return Error(E_INVALIDARG);
    // A non-negative LONG keeps its value as a DWORD. A nonzero code goes through failCode, so
    // message ids get their texts and larger codes their converter records.
    const long code = downloader().UpdateFile(name, DWORD(size));
    return code == 0 ? S_OK : failCode(code);
}
