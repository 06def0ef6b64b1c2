// CWebDownloader: the FTP side of the web audio source. It lists a location's store files in the remote
// directory, enters them with their remote sizes into the reader's file set as files of a private download
// folder, and fetches on a thread of its own what the reader needs next: each file's header first, then the
// stretches at the read position and the play range. Whatever arrives grows the files and is announced to
// the clients. When nothing is left to fetch it lists the directory again; a listing that brings nothing new
// pauses the thread (disconnected) until it is started again.
//
// It coordinates its parts, each with its own fields and lock: the FTP object and its calls (WebFtpLink), the
// listing (WebDownloadListing), the choice of the next piece (WebPieceChoice), the transfer (WebTransfer) and
// the download folder (WebDownloadFolders). It keeps the download thread, its events, the FTP events'
// handlers and the header wait. The owner (the web audio object) is reached through WebDownloadOwner.
//
// Threads: any client thread; the download thread (its passes assert it); the FTP object's thread, which runs
// the event handlers (Progress, Done). The handlers take no lock but the set's and leaf locks and never wait;
// Done only sets the stop event, since the download thread may be inside a call that waits for the FTP
// object's thread. No FTP call is made while a leaf lock or the set's mutex is held (WebFtpLink asserts it).
//
// Lock order: the object mutex, the listing mutex (WebDownloadListing), the thread lock, the reader's mutex
// (the owner's), the set's mutex (CArrayVelmAudio::GetMutex), then at most one leaf lock (leaf_mutex.h: the
// transfers', the piece choice's, the listing's names', the folders'). Each is asserted where the downloader
// takes it (LockObject, LockListing, LockThread, LockDownloadFiles). The thread lock guards the thread
// handle; it may be taken with the object and listing mutexes held (the web object starts and stops
// downloading under them), so the download thread only tries those two, giving up when told to stop, and
// never takes the thread lock. Nobody joins the thread with the reader's or the set's mutex held: the thread
// may be waiting for the FTP object's thread, which may be waiting for them in an event handler.
#pragma once

#include "interfaces/vyk_audio.h"
#include "interfaces/vyk_ftp.h"
#include "platform/com/apartment.h"
#include "platform/com/com_ptr.h"
#include "platform/kernel/event.h"
#include "platform/kernel/lock_assert.h"
#include "platform/kernel/thread.h"
#include "platform/kernel/user_wait.h"
#include "shared/store/array_velm_audio.h"
#include "sources/web/web_download_folders.h"
#include "sources/web/web_download_listing.h"
#include "sources/web/web_download_owner.h"
#include "sources/web/web_ftp_event_sink.h"
#include "sources/web/web_ftp_link.h"
#include "sources/web/web_piece_choice.h"
#include "sources/web/web_transfer.h"

#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class CWebDownloader final : public WebFtpEventTarget {
public:
    using Mutex = platform::TrackedMutex<std::recursive_mutex>;
    using ThreadLock = platform::TrackedMutex<std::mutex>;

    static constexpr DWORD kDefaultHeaderTimeout = 30000, kMinimumHeaderTimeout = 1000; // ms
    static constexpr DWORD kBusyPassMs = 500;
    // A fetch that fails is tried again after a rest of kBusyPassMs; this many failures in a row end the
    // download with the last one's failure.
    static constexpr int kFetchTries = WebTransfer::kFetchTries;
    static constexpr DWORD kLockRetryMs = 10;

    explicit CWebDownloader(WebDownloadOwner& owner, FtpObjectFactory factory = SystemFtpObjectFactory());
    ~CWebDownloader();
    CWebDownloader(const CWebDownloader&) = delete;
    CWebDownloader& operator=(const CWebDownloader&) = delete;

    // Makes the FTP object and the parser and sets the FTP object up (WebFtpLink::Create); its failure fails
    // the web object's creation.
    HRESULT CreateFtpConnection();
    // The FTP object (a proxy for another apartment's object); run its calls through CallFtp.
    IUnknown* FtpObject() const { return m_ftp.Object(); }
    // Runs body with the FTP object's own interface, in its apartment.
    HRESULT CallFtp(const std::function<HRESULT(IFTPHighLevel*)>& body) { return m_ftp.Call(body); }
    HRESULT CallFtpFull(const std::function<HRESULT(IFTP*)>& body) { return m_ftp.CallFull(body); }

    // Lists the remote directory, where the location's files are (WebDownloadListing::List), the wait shown
    // to the user; takes the listing mutex.
    HRESULT ListRemoteAudio();
    // Enters the lines of the last listing into the file set (WebDownloadListing::Parse); takes the object
    // and listing mutexes.
    HRESULT ParseDirectoryListing();
    // Waits until the header of file index (-1: any file) has arrived, at most the header timeout.
    HRESULT WaitForHeader(int index);
    // Opens the audio and makes sure that what the range lacks is being fetched, connected; E_FAIL when the
    // range lacks bytes and no thread may fetch them (opened, not monitoring, the thread ended). When the
    // thread ended because its fetches kept failing, the server's failure (once, recorded) goes to a read
    // that needs the missing bytes (Take); any other caller (a seek, a moved range, monitoring, a read that
    // may still use what is present) leaves it for that read and gets S_FALSE (Keep).
    enum class GaveUp { Take, Keep };
    HRESULT EnsureDownloading(GaveUp gaveUp = GaveUp::Take);
    void StopDownloading() { StopDownloadThread(); }
    HRESULT StartDownloadThread();
    // Ends the download thread and waits for its end. Not on the download thread nor on the FTP object's.
    // The thread aborts a running transfer and keeps the connection; `leaving` (the day is left) drops a busy
    // connection at once instead, whatever the thread's call waits for (an abort, a listing), as the server
    // may hold back its answers; that call's failure is not recorded.
    void StopDownloadThread(bool leaving = false);
    bool IsDownloadThreadRunning();
    // Lists again; on growth the clients hear LengthChanged, RangeChanged and BreaksChanged.
    HRESULT RefreshListing() { return Refresh(false); }
    // A refresh on the thread's next idle pass (the web object's RefreshAudio while the thread exists); a
    // thread paused after a listing that brought nothing new runs again for it.
    void RequestRefresh()
    {
        m_refresh->set();
        m_run->set();
    }
    // The next busy pass checks that the running transfer is still the one wanted (after a seek).
    void RequestCheck() { m_check->set(); }

    void SetRequestedTime(DATE time) { m_pieces.SetRequestedTime(time); }
    void ForgetRequestedTime() { m_pieces.ForgetRequestedTime(); }

    // The file set's entry for a listed file (WebDownloadListing::UpdateFile).
    long UpdateFile(const QString& name, DWORD size) { return m_listing.UpdateFile(name, size); }

    QString GetRemoteDirectory() { return m_listing.RemoteDirectory(); }
    HRESULT SetRemoteDirectory(const QString& directory) { return m_listing.SetRemoteDirectory(directory); }
    // The parent of the private download folder ("Download Directory"); the system's temporary folder by
    // default.
    QString GetDownloadDirectory();
    // Another folder: a new private folder is made under it when next needed (the old one goes with the
    // source); the reader's file is closed.
    void SetDownloadDirectory(const QString& directory);
    // This source's own folder under the download directory, made when first asked for; empty on failure.
    QString GetDownloadFolder();
    // Clones share the download folder: it goes with the last of them.
    void ShareDownloadFolder(CWebDownloader& source);
    // The remote names of the source's listed files, for a clone that takes its files over unlisted.
    void CopyListedNames(CWebDownloader& source);
    DWORD GetHeaderTimeout();
    void SetHeaderTimeout(DWORD ms);
    DWORD GetByteThreshold() const { return m_pieces.ByteThreshold(); }
    void SetByteThreshold(DWORD bytes) { m_pieces.SetByteThreshold(bytes); }
    QString GetCurrentDownload(LONG* position = nullptr) { return m_transfer.Current(position); }
    void SetCurrentDownload(const QString& name, LONG start) { m_transfer.SetCurrent(name, start); }

    // The object's release: the thread stopped, disconnected, the FTP objects released; the folder's
    // downloads go with its last user.
    void Teardown();

    Mutex& ObjectMutex() const { return m_objectMutex; }
    Mutex& ListingMutex() const { return m_listing.ListingMutex(); }

private:
    // The event handlers, on the FTP object's thread (the sink calls them).
    void OnProgress(const QString& file, LONG byteStart, LONG byteEnd) override;
    void OnDone(LONG lastMethod, SHORT errorCode, const QString& errorText) override;
    // Ends the transfer of a file refused for its overdue header at once and tells the clients.
    void RefuseTransfer(const QString& name);
    // From the Done of a fetch that ended well: starts the next piece's fetch when it is a file from its
    // first byte and the download thread has nothing else to do. False when it leaves that to the thread.
    bool ChainNextFetch();

    // The download thread and its passes.
    DWORD RunDownloadThread();
    // What a pass asks the FTP object: whether an operation runs (also when it cannot be asked), whether it
    // is connected and whether the server takes REST.
    struct FtpState {
        bool busy = false, connected = false, resume = false;
    };
    FtpState AskFtpState();
    void BusyPass();
    void CheckRunningTransfer();
    void IdlePass(const FtpState& asked, bool* refreshed);
    // After a fetch that failed: a rest (cut short by a check that changes the next piece), or, after
    // kFetchTries failures in a row, the end of the thread with the failure kept for EnsureDownloading. False
    // when the last fetch did not fail.
    bool RestAfterFailedFetch();
    HRESULT AdviseSink(DWORD* cookie);
    void UnadviseSink(DWORD cookie);

    // RefreshListing; on the download thread it gives up (E_ABORT) when told to stop while it waits for the
    // object and listing mutexes.
    HRESULT Refresh(bool onDownloadThread);
    // Records the FTP object's LastErrorString with hr; neither records a failure of the leave.
    HRESULT RecordFtpError(HRESULT hr);
    HRESULT RecordOwnError(HRESULT code, const QString& text);
    // The object mutex, the listing mutex and the thread lock, each taken in the lock order (asserted).
    std::unique_lock<Mutex> LockObject() const;
    std::unique_lock<Mutex> LockListing() const;
    std::unique_lock<ThreadLock> LockThread();
    // Asserts that the calling thread holds none of the locks that come after the thread lock.
    void AssertNoInnerLockHeld() const;
    // The opening's wait on the server, shown to the user and ended by the user's cancel (user_wait.h)
    // through the FTP object's Abort; null without a UserWait on the calling thread.
    std::unique_ptr<platform::UserWait::Waiting> WaitOnServer();
    HRESULT RecordCancel();
    void PostGrowth(const WebAudioSpan& span, const Variant& breaks);
    // The span and the breaks, rebuilt.
    std::pair<WebAudioSpan, Variant> GatherGrowth();
    bool HeaderKnown(int index);
    // The name of a file without a header when file index (-1: every file of the set) can bring none (a
    // refused file, one that arrived whole), else empty.
    QString HeaderUnavailableIn(int index);
    // Whether a failure met now comes of the day's leave: the download thread's call whose connection the
    // leave dropped. No error of the source's, it is not recorded.
    bool FailureOfTheLeave() const;

    WebDownloadOwner& m_owner;
    WebFtpLink m_ftp;
    WebDownloadFolders m_folders;
    WebDownloadListing m_listing;
    WebPieceChoice m_pieces;
    WebTransfer m_transfer;
    ComPtr<WebFtpEventSink> m_sink;

    mutable Mutex m_objectMutex;
    ThreadLock m_threadLock;

    // m_objectMutex
    DWORD m_headerTimeout = kDefaultHeaderTimeout;
    // m_threadLock
    std::shared_ptr<platform::Thread> m_thread;
    std::atomic<bool> m_leaving{false}; // the day is left: read by the thread as it ends

    const std::shared_ptr<platform::Event> m_stop = platform::Event::create(true, true);
    const std::shared_ptr<platform::Event> m_run = platform::Event::create(true, false);
    const std::shared_ptr<platform::Event> m_refresh = platform::Event::create(false, false);
    const std::shared_ptr<platform::Event> m_check = platform::Event::create(false, false);
    // Set when a header arrives (the header wait) and when a transfer ends (the busy pass).
    const std::shared_ptr<platform::Event> m_header = platform::Event::create(false, false);
    const std::shared_ptr<platform::Event> m_transferEnded = platform::Event::create(false, false);
    platform::ThreadRole m_downloadRole;
};
