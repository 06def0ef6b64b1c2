// WebTransfer: the transfer part of the downloader. It starts the fetch of a piece (FetchFileSegment into the
// piece's file in the private folder, from the piece's byte when the server resumes, else from the file's
// start), keeps the file being fetched and its last byte in, and counts the fetches that fail: kFetchTries
// failures in a row, or a local write that failed, give the download up with that failure until a read takes
// it.
// The fetch is queued to the FTP object's thread without waiting for it (each wait for that thread is a
// hand-off there and back, paid once a file): it starts there when the object is connected and idle, and a
// call that starts no transfer tells the caller there (notStarted), as a Done would. Threads: Start on the
// download thread, or on the FTP object's thread from the Done of the fetch before (the next file's fetch
// chained to it); TakeOutcome and TakeEndedWell on the download thread; Ended and the queued fetch on the FTP
// object's thread; the rest on any thread. Its lock is a leaf lock (leaf_mutex.h).
#pragma once

#include "platform/kernel/leaf_mutex.h"
#include "sources/web/web_download_folders.h"
#include "sources/web/web_download_listing.h"
#include "sources/web/web_download_owner.h"
#include "sources/web/web_ftp_link.h"
#include "sources/web/web_piece_choice.h"

#include <QString>

#include <functional>

class WebTransfer {
public:
    // This many failed fetches in a row give the download up with the last one's failure.
    static constexpr int kFetchTries = 5;

    struct Failure {
        HRESULT code = S_OK;
        QString text;
    };
    // What became of the last fetch: it did not fail; it failed (counted); it was the last try.
    enum class Outcome { Fine, Failed, GaveUp };

    // downloadRole: the role the download thread plays.
    WebTransfer(WebDownloadOwner& owner, WebFtpLink& ftp, WebDownloadListing& listing,
                WebDownloadFolders& folders, WebDownloadListing::RecordFailure recordFailure,
                const platform::ThreadRole& downloadRole);

    // A new download thread: no fetch under way, none counted. A failure the download gave up with stays
    // until it is taken.
    void Reset();
    // Starts fetching piece, the file's bytes before it marked missing when the server resumes: the fetch is
    // queued to the FTP object's thread. False when it cannot be (the file has gone, the FTP object's
    // apartment has ended; counted as a failure then). There, a fetch call that fails is recorded and
    // counted; when the object is not connected or busy the fetch is dropped, no failure; in both cases
    // notStarted runs there.
    bool Start(const WebPiece& piece, bool resume, std::function<void()> notStarted);
    // The Done of a transfer (errorCode 0: it ended well); counted when it is the fetch this part started.
    // True when that fetch ended well.
    bool Ended(SHORT errorCode, const QString& errorText);
    // Whether the last fetch of this part ended well by its Done and nothing was started since, taken: the
    // FTP object is then connected and idle.
    bool TakeEndedWell();
    // The fetch under way ended, or was aborted, without its Done counted: no failure of the server's.
    void Forget();
    // The outcome of the last fetch, taken: Failed and GaveUp are told once.
    Outcome TakeOutcome();
    // Gives the download up with failure (a local write that failed: fetching again cannot help).
    void GiveUp(Failure failure);
    // The failure the download was given up with (S_OK: none); taken (cleared) when take is set.
    Failure GivenUp(bool take);

    // The file being fetched (empty: none) and its last byte in.
    QString Current(LONG* position = nullptr) const;
    void SetCurrent(const QString& name, LONG start);
    void SetPosition(LONG position);

private:
    // On the FTP object's thread: the queued fetch.
    void Fetch(IFTPHighLevel* ftp, DWORD from, DWORD stop, const QString& remote, const QString& local,
               const std::function<void()>& notStarted);
    // A fetch call that failed: recorded, and counted unless its Done has told of it.
    void StartFailed(HRESULT hr, const QString& text);

    WebDownloadOwner& m_owner;
    WebFtpLink& m_ftp;
    WebDownloadListing& m_listing;
    WebDownloadFolders& m_folders;
    const WebDownloadListing::RecordFailure m_recordFailure;
    const platform::ThreadRole& m_downloadRole;

    mutable platform::LeafMutex m_mutex;
    // m_mutex
    QString m_current;
    LONG m_position = 0;
    bool m_fetching = false;    // a fetch of this part runs, its Done not yet seen
    bool m_fetchFailed = false; // the last fetch failed: m_lastFailure
    bool m_endedWell = false;   // the last fetch's Done told of no failure
    int m_failedFetches = 0;    // in a row
    Failure m_lastFailure;
    Failure m_gaveUp; // the failure the download was given up with, until a read takes it
};
