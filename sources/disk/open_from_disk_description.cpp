// COpenFromDisk, IVYKAudio: the audio description (path, location, day) and the range as times.
#include "sources/disk/open_from_disk.h"

#include "shared/store/store_codes.h"
#include "sources/disk/open_from_disk_internal.h"

#include <QFileInfo>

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
    return m_source.PutLocation(newVal);
}

HRESULT COpenFromDisk::get_Location(QString* pVal)
{
    if (!pVal) return E_POINTER;
    Lock state(m_stateLock);
    if (!m_reader.IsStoreAudio(true)) return fail(VYK_NOT_VELM_FORMAT);
    return m_source.GetLocation(pVal);
}

HRESULT COpenFromDisk::put_Date(DATE newVal)
{
    return m_source.PutDate(newVal);
}

HRESULT COpenFromDisk::get_Date(DATE* pVal)
{
    if (!pVal) return E_POINTER;
    Lock state(m_stateLock);
    if (!m_reader.IsStoreAudio(true)) return fail(VYK_NOT_VELM_FORMAT);
    return m_source.GetDate(pVal);
}

HRESULT COpenFromDisk::get_RangeStart(DATE* pVal)
{
    return m_source.GetRangeStart(pVal);
}

HRESULT COpenFromDisk::get_RangeEnd(DATE* pVal)
{
    return m_source.GetRangeEnd(pVal);
}

HRESULT COpenFromDisk::put_RangeStart(DATE newVal)
{
    return m_source.PutRangeStart(newVal);
}

HRESULT COpenFromDisk::put_RangeEnd(DATE newVal)
{
    return m_source.PutRangeEnd(newVal);
}

HRESULT COpenFromDisk::FailWithId(UINT id)
{
    return fail(id);
}
