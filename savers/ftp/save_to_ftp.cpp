/*
 * Supplies the FTP saver's destination: it parses and keeps the server path, checks the spool
 * folder and its free space, and makes the upload run of each save. Settings are read from the
 * registry once, when the object is made. They are copied into each run along with the target, so
 * a later path or settings change leaves a started run alone. hasDestination, checkDestination,
 * checkFreeSpace and makeRun expect their caller to hold the core's mutex.
 */
#include "savers/ftp/save_to_ftp.h"

#include "interfaces/vyk_bag.h"
#include "interfaces/vyk_error_codes.h"
#include "platform/com/activation.h"
#include "platform/com/marshal.h"
#include "platform/com/module_exports.h"
#include "platform/registry/registry_key.h"
#include "savers/disk/writer/disk_space.h"
#include "savers/disk/writer/store_names.h"
#include "savers/ftp/save_to_ftp_strings.h"
#include "shared/ftppath/ftp_path.h"
#include "shared/registration/registry_names.h"

#include <QDir>

namespace {

HRESULT saverError(WORD id)
{
    return MakeVykError(FACILITY_VYK_SAVERS, id);
}

// Joins the four registry names with backslashes into the section that LoadFtpSaveSettings reads.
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
    // An empty stored name passes here; makeRun rejects it for the audio's own location.
    if (stored->isEmpty() || SUCCEEDED(CheckFtpLocation(*stored))) return S_OK;
    // Only the first wildcard character found is named in the description. If none is found, the
    // description is left untouched and the error is still returned.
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
    // Any failure to make or point the bag returns the defaults: passive, and the system temporary
    // folder.
    if (FAILED(platform::createInstance(QStringLiteral("VYK.RegistryBag"), bag)) ||
        FAILED(bag->put_BaseKey(LONG(HKEY_CURRENT_USER))) || FAILED(bag->put_Section(settingsSection())))
        return settings;
    ComPtr<IPropertyBag> properties;
    if (FAILED(bag->QueryInterface(uuidof<IPropertyBag>(), properties.putVoid()))) return settings;
    // The value is taken only if it reads and converts to a boolean; otherwise the default stays.
    Variant passive(true);
    if (SUCCEEDED(properties->Read(QStringLiteral("Use Passive FTP"), &passive, nullptr)) &&
        SUCCEEDED(passive.changeType(VT_BOOL)))
        settings.passive = passive.boolVal() != VARIANT_FALSE;
    Variant spool{QString()};
    // An empty spool directory keeps the temporary folder.
    if (SUCCEEDED(properties->Read(QStringLiteral("Spool Directory"), &spool, nullptr)) &&
        SUCCEEDED(spool.changeType(VT_BSTR)) && !spool.bstrVal().isEmpty())
        settings.spoolDirectory = spool.bstrVal();
    return settings;
}

platform::CreatorFunction SaveToFtpCreator()
{
    return &CSaveToFTP::createInstance;
}

CSaveToFTP::CSaveToFTP() : m_settings(LoadFtpSaveSettings())
{
    InitSaveToFtpStrings();
    // Until a path is set, the remote directory is the root.
    m_target.directory = QStringLiteral("/");
}

CSaveToFTP::~CSaveToFTP() = default;

void CSaveToFTP::setSettings(const FtpSaveSettings& settings)
{
    std::lock_guard lock(m_core.mutex());
    m_settings = settings;
}

HRESULT CSaveToFTP::put_Path(const QString& newVal)
{
    std::lock_guard lock(m_core.mutex());
    FtpPath path;
    const HRESULT hr = ParseFtpPath(newVal, FtpPathRules::Saver, path);
    // A path of another protocol raises the saver's own error, and any other parse failure is
    // E_INVALIDARG. On either, the previous destination stays as it was, since nothing is assigned
    // before these checks.
    if (hr == FTP_PATH_E_NOT_FTP) return m_core.raise(VYK_UNSUPPORTED_PROTOCOL);
    if (FAILED(hr)) return E_INVALIDARG;
    m_user = path.user;
    m_host = path.host;
    m_directory = path.directory;
    m_target.server = path;
    // The remote directory gets a trailing slash, so "music" becomes "music/"; m_directory keeps
    // the path's own form for get_Path.
    m_target.directory = path.directory + QLatin1Char('/');
    m_hasDestination = true;
    return S_OK;
}

HRESULT CSaveToFTP::get_Path(QString* pVal)
{
    if (!pVal) return E_POINTER;
    std::lock_guard lock(m_core.mutex());
    // Reading the path before any was set is an error, not an empty string.
    if (!m_hasDestination) return m_core.raise(VYK_NO_SAVE_DESTINATION);
    // Never the password.
    *pVal = FormatFtpPath(m_user, m_host, m_target.server.port, m_directory);
    return S_OK;
}

QString CSaveToFTP::errorText(HRESULT code) const
{
    return SaveToFtpErrorText(code);
}

HRESULT CSaveToFTP::checkLocationName(const QString& location, QString* stored, QString* description)
{
    return checkFtpLocationName(location, stored, description);
}

bool CSaveToFTP::hasDestination() const
{
    VYK_ASSERT_HELD(m_core.mutex());
    return m_hasDestination;
}

HRESULT CSaveToFTP::noThread()
{
    return m_core.raise(VYK_FTP_NO_THREAD_ID);
}

platform::ThreadPriority CSaveToFTP::workerPriority() const
{
    return platform::ThreadPriority::AboveNormal;
}

HRESULT CSaveToFTP::checkDestination()
{
    VYK_ASSERT_HELD(m_core.mutex());
    // SaveFolderProblem returns nonzero for a folder that cannot take files, and that value
    // becomes the saver error.
    if (const LONG error = SaveFolderProblem(m_settings.spoolDirectory))
        return Error(SaverError(error), SaveToFtpString(VYK_FTP_SAVE_FOLDER_PROBLEM));
    return S_OK;
}

HRESULT CSaveToFTP::checkFreeSpace(IVYKAudioInfo* info)
{
    VYK_ASSERT_HELD(m_core.mutex());
    LONG needed = 0;
    if (const HRESULT hr = info->get_RangeBytes(&needed); FAILED(hr)) return ImportError(hr, info);
    ULONGLONG freeBytes = 0;
    ULONGLONG totalBytes = 0;
    if (GetDiskFreeBytes(m_settings.spoolDirectory, &freeBytes, &totalBytes) != 0)
        return S_OK; // a failed query does not stop a save
    // A negative range size counts as zero, so any free space passes. For example, 300 MB needed
    // with 200 MB free fails, and the text gives both sizes and the folder.
    if (freeBytes >= ULONGLONG(std::max<LONG>(needed, 0))) return S_OK;
    const QString description =
        SaveToFtpString(VYK_FTP_SAVE_NO_ROOM, {SaveToFtpSizeText(ULONGLONG(needed)),
                                               SaveToFtpSizeText(freeBytes), m_settings.spoolDirectory});
    return Error(SaverError(VYK_FTP_DISK_FULL_ID), description);
}

HRESULT CSaveToFTP::makeRun(const SaverAudio& audio, const QString& given, const QString& location, DATE,
                            DATE, std::shared_ptr<SaveRun>* run)
{
    VYK_ASSERT_HELD(m_core.mutex());
    QString named = location;
    // The audio's own location names files and a listing pattern: it passes the rule of a given one.
    if (given.isEmpty()) {
        QString description;
        if (const HRESULT hr = checkFtpLocationName(location, &named, &description); FAILED(hr))
            return Error(hr, description);
        if (named.isEmpty()) return m_core.raise(VYK_INVALID_LOCATION_NAME);
    }
    // The run gets its own copy of the target, with the passive setting as it is now.
    FtpSaveTarget target = m_target;
    target.passive = m_settings.passive;
    *run =
        std::make_shared<FtpUploadRun>(SaveSettings{m_settings.spoolDirectory, named}, target, audio.info,
                                       audio.files, audio.provide, m_core.relay(), StoreFileSystem::system());
    return S_OK;
}
