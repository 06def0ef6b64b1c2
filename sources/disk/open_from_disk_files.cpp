// COpenFromDisk, IVYKAudioFiles: the store files of the audio, and files added or grown from outside.
#include "sources/disk/open_from_disk.h"

#include "platform/com/safe_array.h"
#include "shared/store/store_codes.h"
#include "sources/disk/open_from_disk_internal.h"

using namespace open_from_disk;

int COpenFromDisk::fileIndex(const Variant& at)
{
    if (at.vt() == VT_DATE) return m_reader.IndexAtFileTime(at.date());
    if (at.vt() == VT_I4 && at.lVal() == -1) return m_reader.IndexAtOffset(-1); // the end
    Variant position = at;
    if (FAILED(position.changeType(VT_UI4))) return -1;
    return m_reader.IndexAtOffset(LONG(position.ulVal()));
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
    QStringList found;
    if (!m_reader.GetFilePaths(first, last, &found)) return Error(E_INVALIDARG);
    platform::SafeArray paths(VT_BSTR, ULONG(found.size()));
    for (int i = 0; i < found.size(); ++i)
        paths.putElement(i, Variant(found[i]));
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
    std::vector<LONG> found;
    if (!m_reader.GetFileStartOffsets(first, last, &found)) return E_INVALIDARG;
    platform::SafeArray positions(VT_I4, ULONG(found.size()));
    for (std::size_t i = 0; i < found.size(); ++i)
        positions.putElement(LONG(i), Variant(found[i]));
    *pVal = Variant(positions);
    return S_OK;
}

HRESULT COpenFromDisk::get_File(const Variant& which, QString* pVal)
{
    if (!pVal) return E_POINTER;
    HRESULT hr = OpenAudio();
    if (FAILED(hr)) return hr;
    QString path;
    if (which.vt() == VT_I4 || which.vt() == VT_UI4) {
        Variant position = which;
        if (SUCCEEDED(position.changeType(VT_UI4)))
            path = m_reader.GetFilePathAtOffset(LONG(position.ulVal()));
    } else if (which.vt() == VT_DATE) {
        LONG position = 0;
        hr = m_reader.OffsetFromTime(which.date(), &position);
        if (hr != S_OK) return fail(VYK_TIME_OUT_OF_RANGE);
        path = m_reader.GetFilePathAtOffset(position);
    } else {
        Variant index = which;
        if (SUCCEEDED(index.changeType(VT_I2))) path = m_reader.GetFilePathAtIndex(index.iVal());
    }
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
        if (newLength > oldLength) m_reader.RebuildBreaks();
    }
    if (newLength > oldLength) {
        m_events.Fire_LengthChanged(m_reader.GetDate().GetDate(), m_reader.GetEndTime(), newLength);
        fireRange();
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
