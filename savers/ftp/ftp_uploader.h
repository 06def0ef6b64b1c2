// The upload of one save, on a thread of its own beside the spool: it connects, changes into the remote
// directory and lists the location's files there while the first file is spooled, then sends each spool file
// as the queue gives it, while the next is written.
//
// Uploads never replace: a file the server lists under a spool file's name with its size is taken as sent;
// with another size the save ends (what went before it is taken back). Each file goes up under a temporary
// name of its own (no store name, so no reader takes it for audio) and is given its name only when the server
// still has no file of that name. FTP has no rename that refuses to replace, so a file of that name made by
// another client between that look and the rename would be replaced: the window is one command long. A failed
// or stopped upload aborts its transfer and deletes what this save put on the server, its temporary file and
// the files it named (on a new connection when the old one went; not at all when the server is gone). A
// file's temporary name is the same in every save, so the next save of it replaces a temporary left that way.
//
// Threads: made by the save's worker, run on the upload's thread, whose end the worker waits for before it
// reads the outcome.
#pragma once

#include "platform/kernel/event.h"
#include "savers/ftp/ftp_upload_session.h"
#include "savers/ftp/spool_queue.h"

#include <QString>
#include <QStringList>

#include <cstdint>

// How a save, or a phase of it, ended: a failure to report with its description, or a stop.
struct SaveOutcome {
    HRESULT error = S_OK;
    QString description;
    bool stopped = false;
};

class FtpUploader {
public:
    // `stop` is the save's; `cancel` is set when the spool has failed. Both manual-reset.
    FtpUploader(FtpSaveTarget target, QString location, SpoolQueue& queue, platform::Event& stop,
                platform::Event& cancel);

    // The upload thread's body; the queue is halted when it ends.
    void run();
    const SaveOutcome& outcome() const { return m_outcome; }

private:
    SaveOutcome upload();
    SaveOutcome uploadFiles(FtpUploadSession& session);
    SaveOutcome listRemote(FtpUploadSession& session);
    // Sends one file under its temporary name and names it; `sent` counts the bytes of the files named.
    SaveOutcome sendFile(FtpUploadSession& session, const SpoolFile& file, std::int64_t& sent);
    SaveOutcome ftpFailure(FtpUploadSession& session, HRESULT step) const;

    FtpSaveTarget m_target;
    QString m_location;
    SpoolQueue& m_queue;
    platform::Event& m_stop;
    platform::Event& m_cancel;
    QStringList m_onServer; // what this save put on the server, in order: named files, then a temporary
    SaveOutcome m_outcome;
};

// The outcome of a file whose name the server has for another file.
SaveOutcome FtpNameTaken(const QString& name);
