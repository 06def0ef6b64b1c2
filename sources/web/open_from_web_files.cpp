// COpenFromWeb, IVYKAudioFiles: the downloaded store files of the audio, and files entered from outside.
#include "sources/web/open_from_web.h"

#include "platform/com/safe_array.h"
#include "shared/store/store_codes.h"
#include "sources/web/open_from_web_internal.h"

using namespace open_from_web;

int COpenFromWeb::fileIndex(const Variant& at)
{
    if (at.vt() == VT_DATE) return reader().IndexAtFileTime(at.date());
    if (at.vt() == VT_I4 && at.lVal() == -1) return reader().IndexAtOffset(-1); // the end
    Variant position = at;
    if (FAILED(position.changeType(VT_UI4))) return -1;
    return reader().IndexAtOffset(LONG(position.ulVal()));
}

HRESULT COpenFromWeb::fileSpan(const Variant& from, const Variant& to, int* first, int* last)
{
    RETURN_IF_FAILED(OpenAudio());
    *first = fileIndex(from);
    *last = fileIndex(to);
    if (*first < 0 || *last < 0 || *last < *first) return Error(E_INVALIDARG);
    return S_OK;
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
    QStringList found;
    if (!reader().GetFilePaths(first, last, &found)) return Error(E_INVALIDARG);
    platform::SafeArray paths(VT_BSTR, ULONG(found.size()));
    for (int i = 0; i < found.size(); ++i)
        paths.putElement(i, Variant(found[i]));
    *pVal = Variant(paths);
    return S_OK;
}

HRESULT COpenFromWeb::GetFilePositions(const Variant& from, const Variant& to, Variant* pVal)
{
    if (!pVal) return E_POINTER;
    int first = 0;
    int last = 0;
    RETURN_IF_FAILED(fileSpan(from, to, &first, &last));
    std::vector<LONG> found;
    if (!reader().GetFileStartOffsets(first, last, &found)) return Error(E_INVALIDARG);
    platform::SafeArray positions(VT_I4, ULONG(found.size()));
    for (std::size_t i = 0; i < found.size(); ++i)
        positions.putElement(LONG(i), Variant(found[i]));
    *pVal = Variant(positions);
    return S_OK;
}

HRESULT COpenFromWeb::get_File(const Variant& which, QString* pVal)
{
    if (!pVal) return E_POINTER;
    RETURN_IF_FAILED(OpenAudio());
    QString path;
    if (which.vt() == VT_I4 || which.vt() == VT_UI4) {
        Variant position = which;
        if (SUCCEEDED(position.changeType(VT_UI4)))
            path = reader().GetFilePathAtOffset(LONG(position.ulVal()));
    } else if (which.vt() == VT_DATE) {
        LONG position = 0;
        if (reader().OffsetFromTime(which.date(), &position) != S_OK) return fail(VYK_TIME_OUT_OF_RANGE);
        path = reader().GetFilePathAtOffset(position);
    } else {
        Variant index = which;
        if (SUCCEEDED(index.changeType(VT_I2))) path = reader().GetFilePathAtIndex(index.iVal());
    }
    if (path.isEmpty()) return Error(E_INVALIDARG);
    // A URL of the local download, as the disk source gives (AudioFileUrlToPath reads either).
    *pVal = kFileUrlPrefix + path;
    return S_OK;
}

HRESULT COpenFromWeb::get_FileCount(LONG* pVal)
{
    if (!pVal) return E_POINTER;
    RETURN_IF_FAILED(OpenAudio());
    *pVal = reader().GetFileCount();
    return S_OK;
}

HRESULT COpenFromWeb::AddFile(const QString& name, LONG size)
{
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
    const long code = downloader().UpdateFile(name, DWORD(size));
    return code == 0 ? S_OK : failCode(code);
}
