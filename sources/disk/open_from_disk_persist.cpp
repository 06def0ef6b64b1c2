// COpenFromDisk: IPersistPropertyBag (shortcuts and settings), cloning through IClassFactory, and
// IVYKSystemInfo.
#include "sources/disk/open_from_disk.h"

#include "interfaces/vyk_bag.h"
#include "shared/convert/wave_format_tags.h"
#include "shared/errors/version_info.h"
#include "shared/time/date_time_format.h"
#include "sources/core/clone_factory.h"
#include "sources/core/shortcut_values.h"
#include "sources/disk/open_from_disk_internal.h"

using namespace open_from_disk;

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
        auto write = [&](const QString& name, Variant value) {
            hr = pPropBag->Write(name, &value);
            if (FAILED(hr)) hr = ImportError(hr, pPropBag);
        };
        QString text;
        if (SUCCEEDED(get_Path(&text))) write(QStringLiteral("Path"), Variant(text));
        SaveDescriptionAfterPath(*this, hr, write);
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
    if (auto v = ReadBagValue(pPropBag, QStringLiteral("Polling Interval"), Variant(std::int16_t(0))))
        SetPollingInterval(v->iVal());
    if (auto v = ReadBagValue(pPropBag, QStringLiteral("Monitor CDs"), Variant(false)))
        SetMonitorCDs(v->iVal() != 0);
    if (vykBag) vykBag->put_SubSection(QStringLiteral("Audio"));
    if (auto v = ReadBagValue(pPropBag, QStringLiteral("Path"), Variant(QString()))) put_Path(v->bstrVal());
    LoadDescriptionAfterPath(pPropBag, *this);
    if (vykBag) vykBag->put_SubSection(QString());
    return S_OK;
}

HRESULT COpenFromDisk::CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObject)
{
    return CreateClone(
        *this, pUnkOuter != nullptr, riid, ppvObject,
        [&](IUnknown** inner) -> HRESULT {
            return COpenFromDisk::createInstance(pUnkOuter, riid, reinterpret_cast<void**>(inner));
        },
        [](ComPtr<COpenFromDisk>& clone) { return COpenFromDisk::create(clone); });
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
    SetPollingInterval(source.GetPollingInterval());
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
        // Without every file OpenAudio searches the disk.
        if (m_reader.CopyFiles(source.m_reader)) {
            m_reader.RebuildBreaks();
            m_open.exchange(1);
        }
    }
    return m_source.CopyRange(source.m_source);
}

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
            if (m_open.load()) {
                const bool store = m_reader.IsStoreAudio(true);
                const int style = store ? 0 : 4;
                lines << QStringLiteral("Audio Loaded\t")
                      << QStringLiteral("    Path\t") + m_reader.GetFolder();
                if (store) {
                    lines << QStringLiteral("    Location\t") + m_reader.GetLocation()
                          << QStringLiteral("    Date\t") + FormatDateTime(m_reader.GetDate().GetDate(), 2);
                }
                const LONG length = m_reader.GetTotalLength();
                lines << QStringLiteral("    Size\t%1 MB")
                             .arg(double(m_reader.GetByteSize(0, -1)) / 1048576.0, 0, 'f', 1)
                      << QStringLiteral("    Audio Length\t") + CVykFileTimeSpan(length / 1000, length % 1000)
                                                                    .FormatString(QStringLiteral("%H:%M:%S"))
                      << QStringLiteral("    Audio\t%1 -> %2")
                             .arg(FormatDateTime(m_reader.GetDate().GetDate(), style),
                                  FormatDateTime(m_reader.GetEndTime(), style))
                      << QStringLiteral("    Range\t%1 -> %2")
                             .arg(FormatDateTime(m_reader.GetRangeStartTime(), style),
                                  FormatDateTime(m_reader.GetRangeEndTime(), style));
                const QString format = m_reader.DescribeRangeStartFormat();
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
