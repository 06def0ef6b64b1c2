// CSaveToDisk ("VYK.SaveToDisk"): a saver add-in that saves the range of an opened audio object as store
// files into a folder, on a worker thread (DiskSaveRun) at the lowest priority, firing _DVYKSaveEvents.
//
// The saver's face is a SaverCore (its threads and locks there); this object is its destination: the folder
// or disc, its checks, and the worker it starts. Stop waits for the worker as long as it takes.
#pragma once

#include "platform/kernel/lock_assert.h"
#include "platform/shell/optical_drive.h"
#include "savers/disk/disc_probe.h"
#include "savers/disk/disk_save_run.h"
#include "savers/disk/save_to_disk_class.h"
#include "savers/disk/save_to_disk_page_class.h"
#include "savers/disk/writer/saver_object.h"

#include <memory>
#include <mutex>

class CSaveToDisk final : public CSaverObject<CSaveToDisk, DVykSaveToDisk> {
public:
    static constexpr CLSID pageClsid = CLSID_SaveToDiskPropPage;
    static constexpr CLSID clsid = CLSID_SaveToDisk;

    CSaveToDisk();
    ~CSaveToDisk() override;

    // Replaces the file-system calls of later saves (tests).
    void setFileSystem(StoreFileSystem* fs);
    // Replaces the answers about optical drives of later saves (tests); null: the system's.
    void setDiscProbe(DiscProbe* probe);

    // IVYKSaveAudio and the saver's own interface: the destination (the rest is CSaverObject's)
    HRESULT put_Path(const QString& newVal) override;
    HRESULT get_Path(QString* pVal) override;

private:
    // SaverDestination
    QString errorText(HRESULT code) const override;
    HRESULT checkLocationName(const QString& location, QString* stored, QString* description) override;
    bool hasDestination() const override;
    HRESULT checkDestination() override;
    HRESULT checkFreeSpace(IVYKAudioInfo* info) override;
    HRESULT makeRun(const SaverAudio& audio, const QString& given, const QString& location, DATE start,
                    DATE end, std::shared_ptr<SaveRun>* run) override;
    HRESULT noThread() override;
    platform::ThreadPriority workerPriority() const override;

    // A disc destination: the drive holds a disc that takes a session.
    HRESULT checkDisc(const platform::shell::DiscLocation& disc);
    HRESULT checkExistingAudio(const QString& location, DATE start, DATE end);

    QString m_folder;
    StoreFileSystem* m_fs = &StoreFileSystem::system();
    DiscProbe* m_discProbe = &DiscProbe::system();
};
