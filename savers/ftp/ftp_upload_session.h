// The FTP side of one save: a "VYK.FTP" object and a "VYK.FTPParser" made by the save's worker, a thread of
// the multithreaded apartment, so that they live on the host apartment (whose loop runs their events); every
// call runs there. An agile sink notes the end (Done) of the operations that return before they end (the
// upload, the rename, a quoted command); the uploading thread waits for it in 100 ms waits that also watch
// the stop events.
//
// The steps that take the save forward (connect, change directory, list, look for a name, send) are not
// begun once a stop event is set, and a waiting one is cut short by interrupt; the steps that clean up after
// a stop (abort a transfer, delete, disconnect) run.
//
// Threads: made, used and dropped by one thread only (asserted), but interrupt, which any thread may call
// while the session is open. Whether a step is begun and whether interrupt cuts it are decided on the FTP
// object's thread, one after the other: a stop set before interrupt is called is seen by every step that
// begins after it.
#pragma once

#include "interfaces/vyk_ftp.h"
#include "platform/com/apartment.h"
#include "platform/com/com_ptr.h"
#include "platform/kernel/event.h"
#include "platform/kernel/lock_assert.h"
#include "shared/ftppath/ftp_path.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// Where the files go: the server and its logon as the path gave them (host, port, user, password; the
// path's directory is not used), the remote directory, and whether data connections are passive.
struct FtpSaveTarget {
    FtpPath server;
    QString directory;
    bool passive = true;
};

// A file of a listing: its name (without any path) and size.
struct RemoteFile {
    QString name;
    LONG size = 0;
};

// A failure as the saver reports it: the FTP object's LastError and LastErrorString when it set one, else
// the step's own HRESULT and its description.
struct FtpFailure {
    HRESULT error = S_OK;
    QString description;
};

// What a wait for an operation's end gave when a stop event was set first.
inline constexpr HRESULT FTP_SAVE_E_STOPPED = HRESULT(0x800704C7); // ERROR_CANCELLED

class FtpUploadSession {
public:
    // Either event (manual-reset) stops a transfer and the steps forward: the save's stop, and the end of
    // what feeds the upload.
    FtpUploadSession(platform::Event& stop, platform::Event& cancel);
    ~FtpUploadSession();
    FtpUploadSession(const FtpUploadSession&) = delete;
    FtpUploadSession& operator=(const FtpUploadSession&) = delete;

    // Makes the objects, advises the sink and gives the object its settings (not blocking, Timeout 30,
    // binary, the target's host, port and passive mode).
    HRESULT open(const FtpSaveTarget& target);
    // Each step forward gives FTP_SAVE_E_STOPPED when a stop event was set before it began.
    HRESULT connect();
    HRESULT changeDirectory(const QString& directory);
    // The files a pattern lists (no pattern: the current folder's); a listing refused as "no such file"
    // (450, 550) lists none.
    HRESULT list(const QString& pattern, std::vector<RemoteFile>& files);
    // Sends the local file under the remote name and waits for its end; FTP_SAVE_E_STOPPED when a stop
    // event came first (the transfer is then aborted). While it waits, `progress` gets the bytes the server
    // has whenever they grew (looked at with the stop events).
    HRESULT put(const QString& local, const QString& remote, const std::function<void(LONG)>& progress);
    // Whether the server has a file of the name: S_FALSE when it has none. One SIZE (213: there; 550 or 450:
    // not), in the binary type a transfer leaves, in which servers answer it; a server that answers SIZE
    // otherwise is asked with a listing of the name.
    HRESULT exists(const QString& name);
    // Gives the remote file `from` the name `to` and waits for the end.
    HRESULT rename(const QString& from, const QString& to);
    // Deletes one remote file and waits for the end.
    HRESULT remove(const QString& name);
    // Deletes remote files in turn. When the connection is gone the rest go on one new connection, and none
    // when that cannot be made: the server is gone.
    void removeAll(const QStringList& names, const QString& directory);
    // The failure of a step as reported (LastError, else the step's HRESULT).
    FtpFailure failure(HRESULT step);
    // Disconnects and lets go of the objects.
    void close();
    // Any thread, after a stop event was set: drops the connection when a step forward (or the abort of a
    // transfer) waits on the server, which may hold back its answer for as long as its time-out; that step
    // then fails, and the clean-up after it goes on a new connection.
    void interrupt();

private:
    class Sink;
    // What a call is to a stop: a step forward is not begun after one and is cut short by interrupt; the
    // abort of a transfer is cut short; a clean-up step is neither.
    enum class Step { Forward, Abort, CleanUp };
    HRESULT call(const std::function<HRESULT(IFTPHighLevel&, IFTP&)>& body, Step step = Step::CleanUp);
    bool halted() const { return m_stop.isSet() || m_cancel.isSet(); }
    // Waits for the Done of an operation started after `beginOperation`; its failure, or
    // FTP_SAVE_E_STOPPED. `progress`, when given, gets the transfer's bytes as they grow.
    HRESULT waitDone(const std::function<void(LONG)>& progress = {});
    // Waits for the Done of a short operation, which is seen through even when a stop comes meanwhile.
    HRESULT waitSeenThrough();
    // Sends a command line and waits for its reply, whose lines go to `reply`.
    HRESULT quote(const QString& command, QString& reply);
    HRESULT existsListed(const QString& name);
    void beginOperation();

    platform::Event& m_stop;
    platform::Event& m_cancel;
    // Set by the owner thread, read by interrupt: under m_objectsMutex.
    ComPtr<IDispatch> m_ftp;
    std::shared_ptr<platform::Apartment> m_apartment;
    mutable platform::TrackedMutex<std::mutex> m_objectsMutex;
    ComPtr<IDispatch> m_parser;
    ComPtr<Sink> m_sink;
    DWORD m_cookie = 0;
    bool m_advised = false;
    // A step that interrupt cuts is waiting on the server; read and written on the FTP object's thread.
    std::atomic<bool> m_cuttable{false};
    platform::ThreadOwner m_worker;
};
