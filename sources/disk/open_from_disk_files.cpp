// COpenFromDisk, IVYKAudioFiles: the store files of the audio, and files added or grown from outside.
#include "sources/disk/open_from_disk.h"

#include "shared/store/store_codes.h"
#include "sources/disk/open_from_disk_internal.h"

using namespace open_from_disk;

HRESULT COpenFromDisk::fileSpan(const Variant& from, const Variant& to, int* first, int* last)
{
    // The audio is opened first so the file list is current. An open failure is passed through
    // unchanged, which lets callers tell it apart from the span's E_INVALIDARG.
    const HRESULT hr = OpenAudio();
    if (FAILED(hr)) return hr;
    return m_source.FileSpan(from, to, first, last) ? S_OK : E_INVALIDARG;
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
    // GetFiles records a bad span as an error, while GetFilePositions returns E_INVALIDARG without
    // recording it.
    if (hr == E_INVALIDARG) return Error(hr);
    if (FAILED(hr)) return hr;
    return m_source.FilePaths(first, last, pVal) ? S_OK : Error(E_INVALIDARG);
}

HRESULT COpenFromDisk::GetFilePositions(const Variant& from, const Variant& to, Variant* pVal)
{
    if (!pVal) return E_POINTER;
    int first = 0;
    int last = 0;
    const HRESULT hr = fileSpan(from, to, &first, &last);
    if (FAILED(hr)) return hr;
    return m_source.FilePositions(first, last, pVal) ? S_OK : E_INVALIDARG;
}

HRESULT COpenFromDisk::get_File(const Variant& which, QString* pVal)
{
    if (!pVal) return E_POINTER;
    const HRESULT hr = OpenAudio();
    if (FAILED(hr)) return hr;
    QString path;
    // When no file matches which, the error is a time out of range. A match whose path is null is
    // reported as a bad argument instead.
    if (!m_source.FilePath(which, &path)) return fail(VYK_TIME_OUT_OF_RANGE);
    if (path.isNull()) return Error(E_INVALIDARG);
    *pVal = kFilePrefix + path;
    return S_OK;
}

HRESULT COpenFromDisk::get_FileCount(LONG* pVal)
{
    if (!pVal) return E_POINTER;
    const HRESULT hr = OpenAudio();
    if (FAILED(hr)) return hr;
    *pVal = m_reader.GetFileCount();
    return S_OK;
}

HRESULT COpenFromDisk::changeFile(const QString& name, LONG size, bool add)
{
    // Negative sizes are refused before the DWORD cast, which would otherwise turn -1 into
    // 4294967295.
    if (size < 0) return Error(E_INVALIDARG);
    LONG oldLength = 0;
    LONG newLength = 0;
    {
        Lock state(m_stateLock);
        oldLength = m_reader.GetTotalLength();
        const long code =
            add ? m_reader.AddFile(name, DWORD(size)) : m_reader.UpdateFileSize(name, DWORD(size));
        if (code != 0) return failCode(code);
        newLength = m_reader.GetTotalLength();
        // Breaks are rebuilt only when the total grew. An equal or smaller total leaves them as
        // they are and fires nothing.
        if (newLength > oldLength) m_reader.RebuildBreaks();
    }
    if (newLength > oldLength) {
        // Growth events fire after the state lock is released: LengthChanged with the day's start
        // and end, the range, the rebuilt breaks, then DataAvailable over 0..newLength.
        m_events.Fire_LengthChanged(m_reader.GetDate().GetDate(), m_reader.GetEndTime(), newLength);
        m_source.FireRange();
        Variant breaks;
        m_reader.GetBreaks(&breaks);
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
