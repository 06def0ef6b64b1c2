#include "savers/ftp/save_to_ftp.h"

#include "interfaces/vyk_bag.h"
#include "interfaces/vyk_error_codes.h"
#include "platform/base/win_error.h"
#include "platform/com/activation.h"
#include "platform/com/marshal.h"
#include "platform/com/module_exports.h"
#include "platform/com/task_memory.h"
#include "platform/registry/registry_key.h"
#include "savers/disk/writer/disk_space.h"
#include "savers/disk/writer/store_names.h"
#include "savers/ftp/save_to_ftp_strings.h"
#include "shared/ftppath/ftp_path.h"
#include "shared/registration/registry_names.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <sys/stat.h>

namespace {

HRESULT saverError(WORD id)
{
    return MakeVykError(FACILITY_VYK_SAVERS, id);
}

QString settingsSection()
{
    const QString separator = QStringLiteral("\\");
    return QString::fromUtf8(RegNames::VelmRoot.data(), qsizetype(RegNames::VelmRoot.size())) + separator +
           QString::fromUtf8(RegNames::PlayerPanel.data(), qsizetype(RegNames::PlayerPanel.size())) +
           separator +
           QString::fromUtf8(RegNames::AudioManager.data(), qsizetype(RegNames::AudioManager.size())) +
           separator +
           QString::fromUtf8(RegNames::OpenFromFTP.data(), qsizetype(RegNames::OpenFromFTP.size()));
}

// A location that names the files on the server and their listing pattern: the rule of a given location,
// then no character a listing pattern reads as a wildcard.
HRESULT checkFtpLocationName(const QString& location, QString* stored, QString* description)
{
    RETURN_IF_FAILED(CheckLocationName(FACILITY_VYK_SAVERS, location, stored, description));
    if (stored->isEmpty() || SUCCEEDED(CheckFtpLocation(*stored))) return S_OK;
    for (const QChar c : *stored) {
        if (c == u'*' || c == u'?' || c == u'[') {
            *description = QStringLiteral("The character \"%1\" is not legal for the Save As location name.  "
                                          "Choose another name.")
                               .arg(c);
            break;
        }
    }
    return saverError(VYK_INVALID_LOCATION_NAME);
}

} // namespace

FtpSaveSettings LoadFtpSaveSettings()
{
    FtpSaveSettings settings;
    settings.spoolDirectory = QDir::tempPath();
    ComPtr<IVYKRegistryBag> bag;
    if (FAILED(platform::createInstance(QStringLiteral("VYK.RegistryBag"), bag)) ||
        FAILED(bag->put_BaseKey(LONG(HKEY_CURRENT_USER))) || FAILED(bag->put_Section(settingsSection())))
        return settings;
    ComPtr<IPropertyBag> properties;
    if (FAILED(bag->QueryInterface(uuidof<IPropertyBag>(), properties.putVoid()))) return settings;
    Variant passive(true);
    if (SUCCEEDED(properties->Read(QStringLiteral("Use Passive FTP"), &passive, nullptr)) &&
        SUCCEEDED(passive.changeType(VT_BOOL)))
        settings.passive = passive.boolVal() != VARIANT_FALSE;
    Variant spool{QString()};
    if (SUCCEEDED(properties->Read(QStringLiteral("Spool Directory"), &spool, nullptr)) &&
        SUCCEEDED(spool.changeType(VT_BSTR)) && !spool.bstrVal().isEmpty())
        settings.spoolDirectory = spool.bstrVal();
    return settings;
}

platform::CreatorFunction SaveToFtpCreator()
{
    return &CSaveToFTP::createInstance;
}

CSaveToFTP::CSaveToFTP()
    : m_settings(LoadFtpSaveSettings()), m_events(addConnectionPoint(DIID__DVYKSaveEvents)),
      m_relay(std::make_shared<SaveEventRelay>(m_events))
{
    InitSaveToFtpStrings();
    m_target.directory = QStringLiteral("/");
    // Sinks of other apartments are advised as proxies, which answer the events interface as an IDispatch.
    static const bool declared = (platform::declareDispatchInterface(DIID__DVYKSaveEvents), true);
    (void)declared;
}

CSaveToFTP::~CSaveToFTP() = default;

void CSaveToFTP::finalRelease()
{
    Stop();
    m_relay->detach();
    m_events.unadviseAll();
}

const platform::DispatchTable& CSaveToFTP::dispatchTable()
{
    using platform::dispatchGet;
    using platform::dispatchPut;
    static const platform::DispatchTable table = vyk_dialogs_detail::saveAudioTable<CSaveToFTP>(
        dispatchPut<&CSaveToFTP::put_Audio>("Audio", DISPID_SAVETOFTP_AUDIO, VT_DISPATCH),
        dispatchGet<&CSaveToFTP::get_Audio>("Audio", DISPID_SAVETOFTP_AUDIO, VT_DISPATCH));
    return table;
}

void CSaveToFTP::setSettings(const FtpSaveSettings& settings)
{
    std::lock_guard lock(m_mutex);
    m_settings = settings;
}

HRESULT CSaveToFTP::raise(WORD id)
{
    return Error(saverError(id), SaveToFtpErrorText(saverError(id)));
}

bool CSaveToFTP::isSaving() const
{
    VYK_ASSERT_HELD(m_mutex);
    return m_run && !m_run->finished();
}

void CSaveToFTP::joinFinished()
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

HRESULT CSaveToFTP::put_Path(const QString& newVal)
{
    std::lock_guard lock(m_mutex);
    FtpPath path;
    const HRESULT hr = ParseFtpPath(newVal, FtpPathRules::Saver, path);
    if (hr == FTP_PATH_E_NOT_FTP) return raise(VYK_UNSUPPORTED_PROTOCOL);
    if (FAILED(hr)) return E_INVALIDARG;
    m_user = path.user;
    m_host = path.host;
    m_directory = path.directory;
    m_target.hostText = path.HostText();
    m_target.port = path.port;
    m_target.directory = path.directory + QLatin1Char('/');
    m_hasDestination = true;
    return S_OK;
}

HRESULT CSaveToFTP::get_Path(QString* pVal)
{
    if (!pVal) return E_POINTER;
    std::lock_guard lock(m_mutex);
    if (!m_hasDestination) return raise(VYK_NO_SAVE_DESTINATION);
    // Never the password.
    *pVal = FormatFtpPath(m_user, m_host, m_target.port, m_directory);
    return S_OK;
}

HRESULT CSaveToFTP::put_Location(const QString& newVal)
{
    std::lock_guard lock(m_mutex);
    QString stored;
    QString description;
    if (const HRESULT hr = checkFtpLocationName(newVal, &stored, &description); FAILED(hr))
        return Error(hr, description);
    m_location = stored;
    return S_OK;
}

HRESULT CSaveToFTP::get_Location(QString* pVal)
{
    if (!pVal) return E_POINTER;
    std::lock_guard lock(m_mutex);
    *pVal = m_location;
    return S_OK;
}

HRESULT CSaveToFTP::put_Audio(IDispatch* newVal)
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
        return raise(VYK_INVALID_SOURCE);
    m_audio = newVal;
    return S_OK;
}

HRESULT CSaveToFTP::get_Audio(IDispatch** pVal)
{
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    std::lock_guard lock(m_mutex);
    if (!m_audio) return raise(VYK_NO_AUDIO);
    return m_audio.copyTo(pVal);
}

HRESULT CSaveToFTP::GetPages(CAUUID* pPages)
{
    if (!pPages) return E_POINTER;
    pPages->cElems = 0;
    pPages->pElems = static_cast<GUID*>(CoTaskMemAlloc(sizeof(GUID)));
    if (!pPages->pElems) return E_OUTOFMEMORY;
    pPages->pElems[0] = CLSID_SaveToFTPPropPage;
    pPages->cElems = 1;
    return S_OK;
}

HRESULT CSaveToFTP::get_Progress(SHORT* pVal)
{
    if (!pVal) return E_POINTER;
    std::lock_guard lock(m_mutex);
    if (!isSaving()) return raise(VYK_NO_SAVE_IN_PROGRESS);
    *pVal = m_run->progress();
    return S_OK;
}

HRESULT CSaveToFTP::checkSpoolDirectory()
{
    VYK_ASSERT_HELD(m_mutex);
    struct stat info {};
    const QString description = SaveToFtpString(VYK_FTP_SAVE_FOLDER_PROBLEM);
    if (::stat(QFile::encodeName(m_settings.spoolDirectory).constData(), &info) != 0) {
        LONG error = platform::win32ErrorFromErrno(errno);
        if (error == ERROR_FILE_NOT_FOUND) error = ERROR_PATH_NOT_FOUND;
        return Error(SaverError(error), description);
    }
    if (!S_ISDIR(info.st_mode)) return Error(SaverError(ERROR_PATH_NOT_FOUND), description);
    return S_OK;
}

HRESULT CSaveToFTP::checkFreeSpace(IVYKAudioInfo* info)
{
    VYK_ASSERT_HELD(m_mutex);
    LONG needed = 0;
    if (const HRESULT hr = info->get_RangeBytes(&needed); FAILED(hr)) return ImportError(hr, info);
    ULONGLONG freeBytes = 0;
    ULONGLONG totalBytes = 0;
    if (GetDiskFreeBytes(m_settings.spoolDirectory, &freeBytes, &totalBytes) != 0)
        return S_OK; // a failed query does not stop a save
    if (freeBytes >= ULONGLONG(std::max<LONG>(needed, 0))) return S_OK;
    const QString description =
        SaveToFtpString(VYK_FTP_SAVE_NO_ROOM, {SaveToFtpSizeText(ULONGLONG(needed)),
                                               SaveToFtpSizeText(freeBytes), m_settings.spoolDirectory});
    return Error(SaverError(VYK_FTP_DISK_FULL_ID), description);
}

HRESULT CSaveToFTP::startWorker(const QString& location)
{
    VYK_ASSERT_HELD(m_mutex);
    FtpSaveTarget target = m_target;
    target.passive = m_settings.passive;
    ComPtr<IVYKAudioInfo> info;
    ComPtr<IVYKAudioFiles> files;
    ComPtr<IVYKProvideAudio> provide;
    m_audio->QueryInterface(IID_IVYKAudioInfo, info.putVoid());
    m_audio->QueryInterface(IID_IVYKAudioFiles, files.putVoid());
    m_audio->QueryInterface(IID_IVYKProvideAudio, provide.putVoid());
    auto run = std::make_shared<FtpUploadRun>(SaveSettings{m_settings.spoolDirectory, location}, target, info,
                                              files, provide, m_relay, StoreFileSystem::system());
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
        return raise(VYK_FTP_NO_THREAD_ID);
    }
    thread->setPriority(platform::ThreadPriority::AboveNormal);
    run->thread = std::move(thread);
    m_run = std::move(run);
    return S_OK;
}

HRESULT CSaveToFTP::Save()
{
    joinFinished();
    std::shared_ptr<SaveRun> started;
    {
        std::lock_guard lock(m_mutex);
        if (isSaving()) return raise(VYK_SAVE_IN_PROGRESS);
        if (!m_audio) return raise(VYK_NO_AUDIO);
        if (!m_hasDestination) return raise(VYK_NO_SAVE_DESTINATION);
        if (const HRESULT hr = checkSpoolDirectory(); FAILED(hr)) return hr;
        ComPtr<IVYKAudioInfo> info;
        if (const HRESULT hr = m_audio->QueryInterface(IID_IVYKAudioInfo, info.putVoid()); FAILED(hr))
            return hr;
        SHORT flag = 0;
        if (const HRESULT hr = info->get_IsStoreAudio(&flag); FAILED(hr)) return hr;
        if (!flag) return raise(VYK_NOT_VELM_FORMAT);
        // A range still arriving is not refused: the save waits for it.
        if (const HRESULT hr = checkFreeSpace(info.get()); FAILED(hr)) return hr;
        QString location = m_location;
        DATE start = 0;
        DATE end = 0;
        HRESULT hr = location.isEmpty() ? info->get_Location(&location) : S_OK;
        if (SUCCEEDED(hr)) hr = info->get_RangeStart(&start);
        if (SUCCEEDED(hr)) hr = info->get_RangeEnd(&end);
        if (FAILED(hr)) return ImportError(hr, info.get());
        // The audio's own location names files and a listing pattern: it passes the rule of a given one.
        if (m_location.isEmpty()) {
            QString description;
            if (hr = checkFtpLocationName(location, &location, &description); FAILED(hr))
                return Error(hr, description);
            if (location.isEmpty()) return raise(VYK_INVALID_LOCATION_NAME);
        }
        if (hr = startWorker(location); FAILED(hr)) return hr;
        started = m_run;
    }
    m_relay->fire(DISPID_SAVEEVENTS_SAVESTARTED, {}, nullptr);
    started->go().set();
    return S_OK;
}

HRESULT CSaveToFTP::Stop()
{
    std::shared_ptr<SaveRun> run;
    {
        std::lock_guard lock(m_mutex);
        run = m_run;
    }
    if (!run) return S_OK;
    run->stop().set();
    if (!WaitForRunEnd(*run, kStopWaitMs))
        return S_OK; // the run stays until its last event, so Save still finds it saving
    std::lock_guard lock(m_mutex);
    if (m_run == run) m_run.reset();
    return S_OK;
}
