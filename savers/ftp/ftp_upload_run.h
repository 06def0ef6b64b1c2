// One save of CSaveToFTP: the shared run spools the range into store files in a private folder of the spool
// directory (progress 0-50), then the upload sends them to the server's directory (50-100).
//
// Uploads never replace: a file the server lists under a spool file's name with its size is taken as sent;
// with another size the save ends before anything is sent. Each file goes up under a temporary name of its
// own (no store name, so no reader takes it for audio) and is given its name only when the server still has
// no file of that name. FTP has no rename that refuses to replace, so a file of that name made by another
// client between that look and the rename would be replaced: the window is one command long. A failed or
// stopped upload aborts its transfer and deletes what this save put on the server, its temporary file and the
// files it named (on a new connection when the old one went; not at all when the server is gone). A file's
// temporary name is the same in every save, so the next save of it replaces a temporary left that way. The
// spool folder goes before the last event.
#pragma once

#include "savers/disk/writer/save_run.h"
#include "savers/ftp/ftp_upload_session.h"
#include "savers/ftp/remote_compare.h"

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
    // The upload's share of the progress (50-100), by the bytes of the files sent.
    struct UploadShare {
        std::int64_t total = 0; // of the files to send
        std::int64_t sent = 0;  // of those sent whole
        int percent = 50;       // the last figure fired
    };
    struct Outcome {
        HRESULT error = S_OK; // a failure to report
        QString description;
        bool stopped = false;
    };

    void spoolProgress(LONG reached, LONG start, LONG end) override;
    QString errorText(HRESULT error) const override;
    QString helpFile() const override;
    // Spools the range; a failure or a stop in the outcome.
    Outcome spoolRange(Written& written);
    Outcome upload(const std::vector<SpoolFile>& files);
    Outcome uploadFiles(FtpUploadSession& session, const std::vector<SpoolFile>& files);
    // Sends one file under a temporary name and names it.
    Outcome sendFile(FtpUploadSession& session, const SpoolFile& file, const QString& temporary,
                     UploadShare& share);
    Outcome ftpFailure(FtpUploadSession& session, HRESULT step);
    Outcome nameTaken(const QString& name) const;
    void uploadProgress(UploadShare& share, LONG reached, bool named);

    FtpSaveTarget m_target;
    QString m_spoolDirectory;
    QStringList m_onServer; // what this save put on the server, in order: named files, then a temporary
};
