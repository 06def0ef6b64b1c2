// The upload of one save, on a thread of its own beside the spool: it connects, changes into the remote
// directory and lists the location's files there while the first file is spooled, then sends each spool file
// as the queue gives it, while the next is written.
//
// The location's files are listed by its patterns, and the folder itself (sifted here) when they list none,
// as on a server that refuses patterns. A file the server lists under a spool file's name with its size is
// taken as sent; one of another size is an older copy, replaced. Each file goes up under a temporary name of
// its own (no store name, so no reader takes it for audio) and then takes its name, so an older copy stays
// whole on the server until the new one is: a rename onto it replaces it, and on a server whose rename
// refuses to, it is deleted just before the rename. A file not listed is named only when the server still
// has no file of that name (a file that appeared meanwhile fails the save); FTP has no rename that refuses to
// replace, so one made by another client between that look and the rename would be replaced: the window is
// one command long. A failed or stopped upload aborts its transfer and deletes what this save put on the
// server, its temporary file and the files it named where there was none (on a new connection when the old
// one went; not at all when the server is gone); a file that replaced an older copy stays. A file's temporary
// name is the same in every save, so the next save of it replaces a temporary left that way.
//
// A stop (or the spool's end without its range) is seen after each step; interrupt cuts short a step that
// waits on the server meanwhile. The failures name where they happened: a refused logon the server and the
// user (or that the path gave no password), a folder that cannot be made the current one the server, the
// folder and the server's answer; never the password.
//
// Threads: made by the save's worker, run on the upload's thread, whose end the worker waits for before it
// reads the outcome; interrupt from the worker's thread, once one of the events is set.
#pragma once

#include "platform/kernel/event.h"
#include "savers/ftp/ftp_upload_session.h"
#include "savers/ftp/spool_queue.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <mutex>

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
    // After `stop` or `cancel` was set: the step that waits on the server now is cut short. Any thread.
    void interrupt();

private:
    SaveOutcome upload();
    SaveOutcome uploadFiles(FtpUploadSession& session);
    SaveOutcome listRemote(FtpUploadSession& session);
    // Sends one file under its temporary name and names it, replacing an older copy when `replacing`; `sent`
    // counts the bytes of the files named.
    SaveOutcome sendFile(FtpUploadSession& session, const SpoolFile& file, bool replacing,
                         std::int64_t& sent);
    // Gives the sent temporary its name; an older copy under it (`replacing`) is replaced.
    HRESULT giveName(FtpUploadSession& session, const QString& temporary, const QString& name,
                     bool replacing);
    SaveOutcome ftpFailure(FtpUploadSession& session, HRESULT step) const;
    // The failure of the connect: a refused logon names the server and the user, or says the path gave no
    // password.
    SaveOutcome logonFailure(FtpUploadSession& session, HRESULT step) const;
    // The failure of the change into the remote directory (0xE01A9CAD): the server, the folder and its
    // answer.
    SaveOutcome folderFailure(FtpUploadSession& session, HRESULT step) const;
    bool halted() const { return m_stop.isSet() || m_cancel.isSet(); }

    FtpSaveTarget m_target;
    QString m_location;
    SpoolQueue& m_queue;
    platform::Event& m_stop;
    platform::Event& m_cancel;
    // What this save put on the server where there was nothing, in order: named files, then a temporary.
    QStringList m_onServer;
    SaveOutcome m_outcome;
    // The session while the upload runs, for interrupt; under m_sessionMutex.
    FtpUploadSession* m_session = nullptr;
    std::mutex m_sessionMutex;
};

// The outcome of a file whose name the server has for another file.
SaveOutcome FtpNameTaken(const QString& name);
