// CSaveToFTP ("VYK.SaveToFTP"): a saver add-in that saves the range of an opened audio object as store files
// into a directory of an FTP server: the worker (FtpUploadRun) spools the files into a private folder and
// uploads them, firing _DVYKSaveEvents.
//
// The saver's face is a SaverCore (its threads and locks there); this object is its destination: the server
// directory, the spool folder's checks, and the worker it starts. Stop waits for the worker, which cuts short
// the step it waits for on the server when told to stop.
#pragma once

#include "platform/kernel/lock_assert.h"
#include "savers/disk/writer/saver_object.h"
#include "savers/ftp/ftp_upload_run.h"
#include "savers/ftp/save_to_ftp_class.h"

#include <memory>
#include <mutex>

// The settings the saver reads when it is made, and their defaults.
struct FtpSaveSettings {
    bool passive = true;    // "Use Passive FTP"
    QString spoolDirectory; // "Spool Directory"; the temporary folder
};

// Reads the settings from HKEY_CURRENT_USER "...\PlayerPanel\AudioManager\OpenFromFTP" through
// "VYK.RegistryBag"; a missing value (or bag) keeps the default.
FtpSaveSettings LoadFtpSaveSettings();

class CSaveToFTP final : public CSaverObject<CSaveToFTP, DVykSaveToFTP> {
public:
    static constexpr CLSID pageClsid = CLSID_SaveToFTPPropPage;
    static constexpr CLSID clsid = CLSID_SaveToFTP;

    CSaveToFTP();
    ~CSaveToFTP() override;

    // The settings of later saves (tests).
    void setSettings(const FtpSaveSettings& settings);

    // IVYKSaveAudio and the saver's own interface: the destination (the rest is CSaverObject's)
    HRESULT put_Path(const QString& newVal) override;
    HRESULT get_Path(QString* pVal) override;

private:
    // SaverDestination
    QString errorText(HRESULT code) const override;
    HRESULT checkLocationName(const QString& location, QString* stored, QString* description) override;
    bool hasDestination() const override;
    // The spool folder takes files.
    HRESULT checkDestination() override;
    HRESULT checkFreeSpace(IVYKAudioInfo* info) override;
    HRESULT makeRun(const SaverAudio& audio, const QString& given, const QString& location, DATE start,
                    DATE end, std::shared_ptr<SaveRun>* run) override;
    HRESULT noThread() override;
    platform::ThreadPriority workerPriority() const override;

    FtpSaveSettings m_settings;
    QString m_user;         // the logon name the path gave, for get Path
    QString m_host;         // the host name alone
    QString m_directory;    // as the path gave it
    FtpSaveTarget m_target; // host text, port and the remote directory with "/" appended
    bool m_hasDestination = false;
};
