// COpenFromDisk: IPersistPropertyBag (shortcuts and settings), cloning through IClassFactory, and
// IVYKSystemInfo.
#include "sources/disk/open_from_disk.h"

#include "interfaces/vyk_bag.h"
#include "shared/convert/wave_format_tags.h"
#include "shared/time/date_time_format.h"
#include "sources/core/clone_factory.h"
#include "sources/core/shortcut_values.h"
#include "sources/core/source_system_info.h"
#include "sources/disk/open_from_disk_internal.h"

using namespace open_from_disk;

// The path is written only when get_Path succeeds; a failing getter leaves "Path" out of the bag
// and does not fail the save.
HRESULT COpenFromDisk::Save(IPropertyBag* pPropBag, BOOL, BOOL)
{
    // Each value from this object's own getter.
    return SaveShortcutAudio(*this, pPropBag, [&](const ShortcutWrite& write) {
        QString text;
        if (SUCCEEDED(get_Path(&text))) write(QStringLiteral("Path"), Variant(text));
    });
}

HRESULT COpenFromDisk::Load(IPropertyBag* pPropBag, IErrorLog*)
{
    // LoadSourceBag gets two callbacks: the first reads the settings, the second the path. A
    // missing value leaves the current setting as it is. SetPollingInterval drops values outside 0
    // to 60, so a bag holding 90 keeps the current interval.
    return LoadSourceBag(
        pPropBag, *this, QStringLiteral("OpenFromDisk"),
        [&] {
            if (auto v = ReadBagValue(pPropBag, QStringLiteral("Polling Interval"), Variant(std::int16_t(0))))
                SetPollingInterval(v->iVal());
            // Any nonzero value turns CD monitoring on.
            if (auto v = ReadBagValue(pPropBag, QStringLiteral("Monitor CDs"), Variant(false)))
                SetMonitorCDs(v->iVal() != 0);
        },
        [&] {
            if (auto v = ReadBagValue(pPropBag, QStringLiteral("Path"), Variant(QString())))
                put_Path(v->bstrVal());
        });
}

HRESULT COpenFromDisk::CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObject)
{
    // CreateClone learns whether the clone is aggregated. It gets one maker for the aggregated
    // inner object and one for a plain object.
    return CreateClone(
        *this, pUnkOuter != nullptr, riid, ppvObject,
        [&](IUnknown** inner) -> HRESULT {
            return COpenFromDisk::createInstance(pUnkOuter, riid, reinterpret_cast<void**>(inner));
        },
        [](ComPtr<COpenFromDisk>& clone) { return COpenFromDisk::create(clone); });
}

HRESULT COpenFromDisk::CopyFrom(COpenFromDisk& source)
{
    // The source's state lock is held for the whole copy, so its settings, path and file set are
    // read as one state.
    Lock sourceState(source.m_stateLock);
    m_reader.SetBlockTime(source.m_reader.GetBlockTime());
    m_reader.SetOutputMode(source.m_reader.GetOutputMode());
    SetMonitorCDs(source.m_monitorCDs);
    SetPollingInterval(source.GetPollingInterval());
    HRESULT hr = S_OK;
    QString text;
    DATE date = 0;
    // Each put runs only when the source's getter succeeded, and hr keeps the result of the last
    // put that ran.
    if (SUCCEEDED(source.get_Path(&text))) hr = put_Path(text);
    if (SUCCEEDED(source.get_Location(&text))) hr = put_Location(text);
    if (SUCCEEDED(source.get_Date(&date))) hr = put_Date(date);
    // A source that is not open copies only its settings, path, location and date; its range is
    // not copied.
    if (FAILED(hr) || !source.m_open.load()) return hr;
    {
        // The state lock is taken before the open lock, the order stopMonitor also expects both
        // held in.
        Lock state(m_stateLock);
        Lock open(m_openLock);
        // Without every file OpenAudio searches the disk.
        if (m_reader.CopyFiles(source.m_reader)) {
            m_reader.RebuildBreaks();
            m_open.exchange(1);
        }
    }
    // The range is copied whether or not CopyFiles succeeded.
    return m_source.CopyRange(source.m_source);
}

HRESULT COpenFromDisk::get_SystemInfo(Variant* pVal)
{
    if (!pVal) return E_POINTER;
    // Allocation failures while building the lines become E_OUTOFMEMORY.
    try {
        QStringList lines = SourceInfoHead(QStringLiteral("VYK Open-From-Disk"),
                                           reinterpret_cast<const void*>(&InitOpenFromDiskStrings));
        Lock state(m_stateLock);
        if (m_open.load()) {
            const bool store = m_reader.IsStoreAudio(true);
            lines << QStringLiteral("Audio Loaded\t") << QStringLiteral("    Path\t") + m_reader.GetFolder();
            // Location and date are listed only for store audio.
            if (store) {
                lines << QStringLiteral("    Location\t") + m_reader.GetLocation()
                      << QStringLiteral("    Date\t") + FormatDateTime(m_reader.GetDate().GetDate(), 2);
            }
            // If get_Channels fails, the listing assumes two channels.
            SHORT channels = 2;
            get_Channels(&channels);
            AppendAudioLines(lines, m_reader, store ? 0 : 4, channels);
        }
        // The state lock is dropped before the lines are converted, so the conversion runs without
        // it.
        state.unlock();
        return SystemInfoArray(lines, pVal);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}
