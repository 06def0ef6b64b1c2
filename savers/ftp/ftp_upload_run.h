// One save of CSaveToFTP: the shared run spools the range into store files in a private folder of the spool
// directory, and an FtpUploader on a thread of its own sends each file as soon as it is named, while the next
// is written. The spool files are a temporary copy (the server's is what counts): they are not synced. The
// spool folder goes before the last event.
//
// Progress is one scale: 0-50 by the spool's position in the range, then 50-100 by the bytes the server has
// of the files to send; the upload's figures follow once the spool has ended (they are told in order, each
// file named with its own figure, a transfer's only when it moves the figure).
//
// Threads: the worker spools and fires every event; the upload's thread only tells the queue.
#pragma once

#include "savers/disk/writer/save_run.h"
#include "savers/ftp/ftp_uploader.h"

#include <memory>

class FtpUploadRun final : public SaveRun {
public:
    // settings.folder is the spool directory the private folder is made in; settings.location the checked
    // location that names the files.
    FtpUploadRun(SaveSettings settings, FtpSaveTarget target, ComPtr<IVYKAudioInfo> info,
                 ComPtr<IVYKAudioFiles> files, ComPtr<IVYKProvideAudio> provide,
                 std::shared_ptr<SaveEventRelay> relay, StoreFileSystem& fs);

    void run() override;

private:
    void spoolProgress(LONG reached, LONG start, LONG end) override;
    bool spoolHalted() const override;
    QString errorText(HRESULT error) const override;
    QString helpFile() const override;
    // Spools the range; a failure or a stop in the outcome.
    SaveOutcome spoolRange(Written& written);
    // Spools the range into the queue while the upload's thread sends it.
    SaveOutcome spoolAndUpload(Written& written);
    // Waits for the upload's thread to end, deleting the spool files it is done with; with `report`, firing
    // its figures as they come. A stop, or a spool that ended without its range (no `report`), cuts short
    // the step the upload waits for on the server, so that the upload ends (and cleans up) promptly.
    void awaitUpload(SpoolQueue& queue, platform::Thread& thread, bool report, Written& written,
                     FtpUploader& uploader);
    void fireUploadProgress(SpoolQueue& queue);

    FtpSaveTarget m_target;
    QString m_spoolDirectory;
    SpoolQueue* m_queue = nullptr; // while the spool feeds the upload
    int m_uploadPercent = 50;      // the upload's last figure fired
};
