// CSaveToFTP ("VYK.SaveToFTP"): a saver add-in that saves the range of an opened audio object as store files
// into a directory of an FTP server: the worker (FtpUploadRun) spools the files into a private folder and
// uploads them, firing _DVYKSaveEvents.
//
// Threads and locks: free-threaded; every member but Stop holds m_mutex for its whole body. Stop takes it
// only to look at the run, never while it waits: it signals the run's stop event and waits for the worker to
// end, pumping the caller's apartment when that is single-threaded; called from inside one of the run's own
// events, or on the worker's thread (a last release there), it only signals. A new Save sees the saver idle
// once the worker has fired its last event; whoever waits for a worker joins it.
#pragma once

#include "interfaces/vyk_audio.h"
#include "interfaces/vyk_dialogs.h"
#include "platform/com/com_object.h"
#include "platform/com/connection_points.h"
#include "platform/com/error_info.h"
#include "platform/com/persistence.h"
#include "platform/kernel/lock_assert.h"
#include "savers/ftp/ftp_upload_run.h"
#include "savers/ftp/save_to_ftp_class.h"
#include "shared/errors/vyk_error_impl.h"

#include <memory>
#include <mutex>

inline constexpr DISPID DISPID_SAVETOFTP_AUDIO = 0x1E;

// The settings the saver reads when it is made, and their defaults.
struct FtpSaveSettings {
    bool passive = true;    // "Use Passive FTP"
    QString spoolDirectory; // "Spool Directory"; the temporary folder
};

// Reads the settings from HKEY_CURRENT_USER "...\PlayerPanel\AudioManager\OpenFromFTP" through
// "VYK.RegistryBag"; a missing value (or bag) keeps the default.
FtpSaveSettings LoadFtpSaveSettings();

class CSaveToFTP final
    : public platform::ComObject<CSaveToFTP, platform::DispatchImpl<CSaveToFTP, IVYKSaveAudio>,
                                 platform::SecondaryDispatch<CSaveToFTP, IVYKSpecifyAudio,
                                                             &VYKSpecifyAudioDispatchTable<CSaveToFTP>>,
                                 IVYKErrorImpl<CSaveToFTP>, platform::ConnectionPointContainer,
                                 ISpecifyPropertyPages,
                                 platform::SupportErrorInfo<IVYKSaveAudio, IVYKSpecifyAudio>> {
public:
    static constexpr CLSID clsid = CLSID_SaveToFTP;

    CSaveToFTP();
    ~CSaveToFTP() override;
    void finalRelease();

    static const platform::DispatchTable& dispatchTable();

    // The settings of later saves (tests).
    void setSettings(const FtpSaveSettings& settings);

    // IVYKSaveAudio
    HRESULT put_Path(const QString& newVal) override;
    HRESULT get_Path(QString* pVal) override;
    HRESULT put_Location(const QString& newVal) override;
    HRESULT get_Location(QString* pVal) override;
    HRESULT Save() override;
    HRESULT Stop() override;
    HRESULT get_Progress(SHORT* pVal) override;
    // IVYKSpecifyAudio
    HRESULT put_Audio(IDispatch* newVal) override;
    HRESULT get_Audio(IDispatch** pVal) override;
    // ISpecifyPropertyPages: a page the suite does not have.
    HRESULT GetPages(CAUUID* pPages) override;

private:
    // A run whose worker has not fired its last event. m_mutex held.
    bool isSaving() const;
    HRESULT raise(WORD id);
    HRESULT checkSpoolDirectory();
    HRESULT checkFreeSpace(IVYKAudioInfo* info);
    HRESULT startWorker(const QString& location);
    // Joins the worker of a run that has fired its last event, and forgets the run. m_mutex not held.
    void joinFinished();

    mutable platform::TrackedMutex<std::mutex> m_mutex;
    QString m_user;         // the logon name the path gave, for get Path
    QString m_host;         // the host name alone
    QString m_directory;    // as the path gave it
    FtpSaveTarget m_target; // host text, port and the remote directory with "/" appended
    bool m_hasDestination = false;
    QString m_location;
    ComPtr<IDispatch> m_audio;
    FtpSaveSettings m_settings;
    std::shared_ptr<SaveRun> m_run;
    platform::ConnectionPoint& m_events;
    std::shared_ptr<SaveEventRelay> m_relay;
};
