// CSaveToDisk ("VYK.SaveToDisk"): a saver add-in that saves the range of an opened audio object as store
// files into a folder, on a worker thread (DiskSaveRun) at the lowest priority, firing _DVYKSaveEvents.
//
// Threads and locks: free-threaded; every member but Stop holds m_mutex for its whole body. Stop takes it
// only to look at the run, never while it waits: it signals the run's stop event and waits for the worker to
// end, pumping the caller's apartment when that is single-threaded (so the worker's events to sinks of that
// thread still arrive); called from inside one of the run's own events (the worker waits on that call) it
// only signals. A new Save sees the saver idle once the worker has fired its last event; whoever waits for a
// worker joins it.
#pragma once

#include "interfaces/vyk_audio.h"
#include "interfaces/vyk_dialogs.h"
#include "platform/com/com_object.h"
#include "platform/com/connection_points.h"
#include "platform/com/error_info.h"
#include "platform/com/persistence.h"
#include "platform/kernel/lock_assert.h"
#include "platform/shell/optical_drive.h"
#include "savers/disk/disc_probe.h"
#include "savers/disk/disk_save_run.h"
#include "savers/disk/save_to_disk_class.h"
#include "shared/errors/vyk_error_impl.h"

#include <memory>
#include <mutex>

inline constexpr DISPID DISPID_SAVETODISK_AUDIO = 0x1E;

class CSaveToDisk final
    : public platform::ComObject<CSaveToDisk, platform::DispatchImpl<CSaveToDisk, IVYKSaveAudio>,
                                 platform::SecondaryDispatch<CSaveToDisk, IVYKSpecifyAudio,
                                                             &VYKSpecifyAudioDispatchTable<CSaveToDisk>>,
                                 IVYKErrorImpl<CSaveToDisk>, platform::ConnectionPointContainer,
                                 ISpecifyPropertyPages,
                                 platform::SupportErrorInfo<IVYKSaveAudio, IVYKSpecifyAudio>> {
public:
    static constexpr CLSID clsid = CLSID_SaveToDisk;

    CSaveToDisk();
    ~CSaveToDisk() override;
    void finalRelease();

    static const platform::DispatchTable& dispatchTable();

    // Replaces the file-system calls of later saves (tests).
    void setFileSystem(StoreFileSystem* fs);
    // Replaces the answers about optical drives of later saves (tests); null: the system's.
    void setDiscProbe(DiscProbe* probe);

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
    // ISpecifyPropertyPages: the save-to-disk page.
    HRESULT GetPages(CAUUID* pPages) override;

private:
    // A run whose worker has not fired its last event. m_mutex held.
    bool isSaving() const;
    HRESULT checkFolder();
    // A disc destination: the drive holds a disc that takes a session.
    HRESULT checkDisc(const platform::shell::DiscLocation& disc);
    HRESULT checkFreeSpace(IVYKAudioInfo* info);
    HRESULT checkExistingAudio(const QString& location, DATE start, DATE end);
    // Starts the worker; `disc` for a disc destination, else null.
    HRESULT startWorker(const QString& location, std::shared_ptr<DiscSave> disc);
    // Joins the worker of a run that has fired its last event, and forgets the run. m_mutex not held.
    void joinFinished();

    mutable platform::TrackedMutex<std::mutex> m_mutex;
    QString m_folder;
    QString m_location;
    ComPtr<IDispatch> m_audio;
    std::shared_ptr<SaveRun> m_run;
    StoreFileSystem* m_fs = &StoreFileSystem::system();
    DiscProbe* m_discProbe = &DiscProbe::system();
    platform::ConnectionPoint& m_events;
    std::shared_ptr<SaveEventRelay> m_relay;
};
