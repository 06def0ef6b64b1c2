#include "savers/disk/save_to_disk.h"

#include "interfaces/vyk_error_codes.h"
#include "platform/base/win_error.h"
#include "platform/com/activation.h"
#include "platform/com/apartment.h"
#include "platform/com/marshal.h"
#include "platform/com/module_exports.h"
#include "platform/com/task_memory.h"
#include "platform/kernel/wait.h"
#include "savers/disk/autorun_component.h"
#include "savers/disk/disc_save.h"
#include "savers/disk/save_to_disk_page_class.h"
#include "savers/disk/save_to_disk_strings.h"
#include "savers/disk/writer/disk_space.h"
#include "savers/disk/writer/store_names.h"
#include "shared/time/date_time_format.h"

#include <QFile>

#include <cerrno>
#include <sys/stat.h>

namespace {

HRESULT saverError(WORD id)
{
    return MakeVykError(FACILITY_VYK_SAVERS, id);
}

const QString kFileScheme = QStringLiteral("file://");

} // namespace

platform::CreatorFunction SaveToDiskCreator()
{
    return &CSaveToDisk::createInstance;
}

CSaveToDisk::CSaveToDisk()
    : m_events(addConnectionPoint(DIID__DVYKSaveEvents)), m_relay(std::make_shared<SaveEventRelay>(m_events))
{
    InitSaveToDiskStrings();
    // Sinks of other apartments are advised as proxies, which answer the events interface as an IDispatch.
    static const bool declared = (platform::declareDispatchInterface(DIID__DVYKSaveEvents), true);
    (void)declared;
}

CSaveToDisk::~CSaveToDisk() = default;

void CSaveToDisk::finalRelease()
{
    Stop();
    m_relay->detach();
    m_events.unadviseAll();
}

const platform::DispatchTable& CSaveToDisk::dispatchTable()
{
    using platform::dispatchGet;
    using platform::dispatchPut;
    static const platform::DispatchTable table = vyk_dialogs_detail::saveAudioTable<CSaveToDisk>(
        dispatchPut<&CSaveToDisk::put_Audio>("Audio", DISPID_SAVETODISK_AUDIO, VT_DISPATCH),
        dispatchGet<&CSaveToDisk::get_Audio>("Audio", DISPID_SAVETODISK_AUDIO, VT_DISPATCH));
    return table;
}

void CSaveToDisk::setFileSystem(StoreFileSystem* fs)
{
    std::lock_guard lock(m_mutex);
    m_fs = fs ? fs : &StoreFileSystem::system();
}

void CSaveToDisk::setDiscProbe(DiscProbe* probe)
{
    std::lock_guard lock(m_mutex);
    m_discProbe = probe ? probe : &DiscProbe::system();
}

bool CSaveToDisk::isSaving() const
{
    VYK_ASSERT_HELD(m_mutex);
    return m_run && !m_run->finished();
}

void CSaveToDisk::joinFinished()
{
    std::shared_ptr<SaveRun> finishing;
    {
        std::lock_guard lock(m_mutex);
        if (m_run && m_run->finished()) finishing = std::exchange(m_run, nullptr);
    }
    // Its last event is going out and its thread is ending; joined without the mutex, which that event's
    // sinks may take.
    if (finishing) WaitForRunEnd(*finishing);
}

HRESULT CSaveToDisk::put_Path(const QString& newVal)
{
    std::lock_guard lock(m_mutex);
    QString path = newVal.trimmed();
    while (!path.isEmpty() && (path.endsWith(QLatin1Char('/')) || path.endsWith(QLatin1Char(' ')) ||
                               path.endsWith(QLatin1Char('\t')) || path.endsWith(QLatin1Char('\n'))))
        path.chop(1);
    // The scheme in any case; the folder keeps its case.
    if (!path.startsWith(kFileScheme, Qt::CaseInsensitive))
        return Error(saverError(VYK_UNSUPPORTED_PROTOCOL),
                     SaveToDiskErrorText(saverError(VYK_UNSUPPORTED_PROTOCOL)));
    m_folder = path.mid(kFileScheme.size());
    return S_OK;
}

HRESULT CSaveToDisk::get_Path(QString* pVal)
{
    if (!pVal) return E_POINTER;
    std::lock_guard lock(m_mutex);
    if (m_folder.isEmpty())
        return Error(saverError(VYK_NO_SAVE_DESTINATION),
                     SaveToDiskErrorText(saverError(VYK_NO_SAVE_DESTINATION)));
    *pVal = kFileScheme + m_folder;
    return S_OK;
}

HRESULT CSaveToDisk::put_Location(const QString& newVal)
{
    std::lock_guard lock(m_mutex);
    QString stored;
    QString description;
    if (const HRESULT hr = CheckLocationName(FACILITY_VYK_SAVERS, newVal, &stored, &description); FAILED(hr))
        return Error(hr, description);
    m_location = stored;
    return S_OK;
}

HRESULT CSaveToDisk::get_Location(QString* pVal)
{
    if (!pVal) return E_POINTER;
    std::lock_guard lock(m_mutex);
    *pVal = m_location;
    return S_OK;
}

HRESULT CSaveToDisk::put_Audio(IDispatch* newVal)
{
    std::lock_guard lock(m_mutex);
    if (!newVal) {
        m_audio.reset();
        return S_OK;
    }
    ComPtr<IVYKAudioInfo> info;
    ComPtr<IVYKProvideAudio> provide;
    if (FAILED(newVal->QueryInterface(IID_IVYKAudioInfo, info.putVoid())) ||
        FAILED(newVal->QueryInterface(IID_IVYKProvideAudio, provide.putVoid())))
        return Error(saverError(VYK_INVALID_SOURCE), SaveToDiskErrorText(saverError(VYK_INVALID_SOURCE)));
    m_audio = newVal;
    return S_OK;
}

HRESULT CSaveToDisk::get_Audio(IDispatch** pVal)
{
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    std::lock_guard lock(m_mutex);
    if (!m_audio) return Error(saverError(VYK_NO_AUDIO), SaveToDiskErrorText(saverError(VYK_NO_AUDIO)));
    return m_audio.copyTo(pVal);
}

HRESULT CSaveToDisk::GetPages(CAUUID* pPages)
{
    if (!pPages) return E_POINTER;
    pPages->cElems = 0;
    pPages->pElems = static_cast<GUID*>(CoTaskMemAlloc(sizeof(GUID)));
    if (!pPages->pElems) return E_OUTOFMEMORY;
    pPages->pElems[0] = CLSID_SaveToDiskPropPage;
    pPages->cElems = 1;
    return S_OK;
}

HRESULT CSaveToDisk::get_Progress(SHORT* pVal)
{
    if (!pVal) return E_POINTER;
    std::lock_guard lock(m_mutex);
    if (!isSaving())
        return Error(saverError(VYK_NO_SAVE_IN_PROGRESS),
                     SaveToDiskErrorText(saverError(VYK_NO_SAVE_IN_PROGRESS)));
    *pVal = m_run->progress();
    return S_OK;
}

HRESULT CSaveToDisk::checkFolder()
{
    VYK_ASSERT_HELD(m_mutex);
    struct stat info {};
    const QString description = SaveToDiskErrorText(saverError(VYK_SAVE_FOLDER_PROBLEM));
    if (const auto disc = m_discProbe->locate(m_folder)) return checkDisc(*disc);
    if (::stat(QFile::encodeName(m_folder).constData(), &info) != 0) {
        LONG error = platform::win32ErrorFromErrno(errno);
        if (error == ERROR_FILE_NOT_FOUND) error = ERROR_PATH_NOT_FOUND;
        return Error(SaveToDiskError(error), description);
    }
    if (!S_ISDIR(info.st_mode)) return Error(SaveToDiskError(ERROR_PATH_NOT_FOUND), description);
    return S_OK;
}

HRESULT CSaveToDisk::checkDisc(const platform::shell::DiscLocation& disc)
{
    VYK_ASSERT_HELD(m_mutex);
    using platform::shell::MediaState;
    const MediaState state = m_discProbe->probeMedia(disc.drive).state;
    LONG error = 0;
    if (state == MediaState::None || state == MediaState::NotReady) error = VYK_DISC_NOT_READY;
    if (state == MediaState::Closed) error = VYK_DISC_WRITE_PROTECTED;
    if (!error) return S_OK;
    return Error(SaveToDiskError(error), SaveToDiskErrorText(saverError(VYK_SAVE_FOLDER_PROBLEM)));
}

HRESULT CSaveToDisk::checkFreeSpace(IVYKAudioInfo* info)
{
    VYK_ASSERT_HELD(m_mutex);
    LONG needed = 0;
    if (const HRESULT hr = info->get_RangeBytes(&needed); FAILED(hr)) return hr;
    ULONGLONG freeBytes = 0;
    ULONGLONG totalBytes = 0;
    if (CVYKAutoRunComponent::GetDiskFreeBytes(m_folder, &freeBytes, &totalBytes, *m_discProbe, m_fs) != 0)
        return S_OK; // a failed query does not stop a save
    if (freeBytes >= ULONGLONG(needed)) return S_OK;
    const QString description = SaveToDiskString(
        VYK_SAVE_NO_ROOM, {SaveToDiskSizeText(ULONGLONG(needed)), SaveToDiskSizeText(freeBytes), m_folder});
    return Error(SaveToDiskError(VYK_SAVE_DISK_FULL_ID), description);
}

HRESULT CSaveToDisk::checkExistingAudio(const QString& location, DATE start, DATE end)
{
    VYK_ASSERT_HELD(m_mutex);
    ComPtr<IVYKAudioInfo> existing;
    if (const HRESULT hr = platform::createInstance(QStringLiteral("VYK.OpenFromDisk"), existing); FAILED(hr))
        return hr;
    HRESULT hr = existing->put_Path(kFileScheme + m_folder);
    if (SUCCEEDED(hr)) hr = existing->put_Location(location);
    if (SUCCEEDED(hr)) hr = existing->put_Date(start);
    if (FAILED(hr)) {
        existing->CloseAudio();
        return ImportError(hr, existing.get());
    }
    HRESULT result = S_OK;
    DATE existingStart = 0;
    DATE existingEnd = 0;
    if (SUCCEEDED(existing->OpenAudio()) && SUCCEEDED(existing->get_RangeStart(&existingStart)) &&
        SUCCEEDED(existing->get_RangeEnd(&existingEnd)) && start < existingEnd && end > existingStart) {
        bool inGap = false;
        Variant breaks;
        if (SUCCEEDED(existing->get_Breaks(&breaks)) && breaks.isArray() && breaks.parray() &&
            breaks.parray()->elementType() == VT_I4) {
            const platform::SafeArray* array = breaks.parray();
            for (LONG i = array->lowerBound(); i <= array->upperBound() && !inGap; ++i) {
                Variant b;
                DATE t1 = 0;
                DATE t2 = 0;
                if (SUCCEEDED(array->getElement(i, &b)) &&
                    SUCCEEDED(existing->PositionToTime(b.lVal() - 1, &t1)) &&
                    SUCCEEDED(existing->PositionToTime(b.lVal(), &t2)) && start >= t1 && end <= t2)
                    inGap = true;
            }
        }
        if (!inGap) {
            const QString description = SaveToDiskString(
                VYK_SAVE_TIME_CONFLICT, {FormatDateTime(std::max(start, existingStart), VYK_LONG_DATE_TIME)});
            result = Error(saverError(VYK_AUDIO_EXISTS), description);
        }
    }
    existing->CloseAudio();
    return result;
}

HRESULT CSaveToDisk::startWorker(const QString& location, std::shared_ptr<DiscSave> disc)
{
    VYK_ASSERT_HELD(m_mutex);
    SaveSettings settings{m_folder, location};
    ComPtr<IVYKAudioInfo> info;
    ComPtr<IVYKAudioFiles> files;
    ComPtr<IVYKProvideAudio> provide;
    m_audio->QueryInterface(IID_IVYKAudioInfo, info.putVoid());
    m_audio->QueryInterface(IID_IVYKAudioFiles, files.putVoid());
    m_audio->QueryInterface(IID_IVYKProvideAudio, provide.putVoid());
    auto run = std::make_shared<DiskSaveRun>(settings, info, files, provide, m_relay, *m_fs);
    run->setDisc(std::move(disc));
    // The worker keeps the library loaded while it runs, even past its object.
    platform::thisModule().lock();
    auto thread = platform::Thread::start([run]() mutable {
        run->run();
        run.reset();
        platform::thisModule().unlock();
        return DWORD(0);
    });
    if (!thread) {
        platform::thisModule().unlock();
        return Error(SaveToDiskError(VYK_SAVE_NO_THREAD_ID),
                     SaveToDiskErrorText(SaveToDiskError(VYK_SAVE_NO_THREAD_ID)));
    }
    thread->setPriority(platform::ThreadPriority::Lowest);
    run->thread = std::move(thread);
    m_run = std::move(run);
    return S_OK;
}

HRESULT CSaveToDisk::Save()
{
    joinFinished();
    std::shared_ptr<SaveRun> started;
    {
        std::lock_guard lock(m_mutex);
        if (isSaving())
            return Error(saverError(VYK_SAVE_IN_PROGRESS),
                         SaveToDiskErrorText(saverError(VYK_SAVE_IN_PROGRESS)));
        if (!m_audio) return Error(saverError(VYK_NO_AUDIO), SaveToDiskErrorText(saverError(VYK_NO_AUDIO)));
        if (m_folder.isEmpty())
            return Error(saverError(VYK_NO_SAVE_DESTINATION),
                         SaveToDiskErrorText(saverError(VYK_NO_SAVE_DESTINATION)));
        if (const HRESULT hr = checkFolder(); FAILED(hr)) return hr;
        ComPtr<IVYKAudioInfo> info;
        if (const HRESULT hr = m_audio->QueryInterface(IID_IVYKAudioInfo, info.putVoid()); FAILED(hr))
            return hr;
        SHORT flag = 0;
        if (const HRESULT hr = info->get_IsStoreAudio(&flag); FAILED(hr)) return hr;
        if (!flag)
            return Error(saverError(VYK_NOT_VELM_FORMAT),
                         SaveToDiskErrorText(saverError(VYK_NOT_VELM_FORMAT)));
        // A range still arriving is not refused: the save waits for it.
        if (const HRESULT hr = checkFreeSpace(info.get()); FAILED(hr)) return hr;
        QString location = m_location;
        DATE start = 0;
        DATE end = 0;
        HRESULT hr = location.isEmpty() ? info->get_Location(&location) : S_OK;
        if (SUCCEEDED(hr)) hr = info->get_RangeStart(&start);
        if (SUCCEEDED(hr)) hr = info->get_RangeEnd(&end);
        if (FAILED(hr)) return ImportError(hr, info.get());
        // The files are named, and so looked for, by the sanitised location.
        const QString named = SanitizeStoreName(location).left(VYK_MAX_LOCATION_LENGTH);
        // A disc that is not mounted has no folder to look in; nothing on it is replaced.
        const auto disc = m_discProbe->locate(m_folder);
        if (hr = disc ? S_OK : checkExistingAudio(named, start, end); FAILED(hr)) return hr;
        if (hr = startWorker(m_location,
                             disc ? std::make_shared<DiscSave>(m_folder, *disc, *m_discProbe) : nullptr);
            FAILED(hr))
            return hr;
        started = m_run;
    }
    m_relay->fire(DISPID_SAVEEVENTS_SAVESTARTED, {}, nullptr);
    started->go().set();
    return S_OK;
}

HRESULT CSaveToDisk::Stop()
{
    std::shared_ptr<SaveRun> run;
    {
        std::lock_guard lock(m_mutex);
        run = m_run;
    }
    if (!run) return S_OK;
    run->stop().set();
    if (!WaitForRunEnd(*run))
        return S_OK; // the run stays until its last event, so Save still finds it saving
    std::lock_guard lock(m_mutex);
    if (m_run == run) m_run.reset();
    return S_OK;
}
