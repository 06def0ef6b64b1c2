// WebTransfer: the transfer part of the downloader. It starts the fetch of a piece (FetchFileSegment into the
// piece's file in the private folder, from the piece's byte when the server resumes, else from the file's
// start), keeps the file being fetched and its last byte in, and counts the fetches that fail: kFetchTries
// failures in a row, or a local write that failed, give the download up with that failure until a read takes
// it.
// Threads: Start and TakeOutcome on the download thread; Ended on the FTP object's thread (Done); the rest on
// any thread. Its lock is a leaf lock (leaf_mutex.h).
#pragma once

#include "platform/kernel/leaf_mutex.h"
#include "sources/web/web_download_folders.h"
#include "sources/web/web_download_listing.h"
#include "sources/web/web_download_owner.h"
#include "sources/web/web_ftp_link.h"
#include "sources/web/web_piece_choice.h"

#include <QString>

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
    // Starts fetching piece, the file's bytes before it marked missing when the server resumes. Whether the
    // transfer started; a start that failed is recorded and counted.
    bool Start(const WebPiece& piece, bool resume);
    // The Done of a transfer (errorCode 0: it ended well); counted when it is the fetch this part started.
    void Ended(SHORT errorCode, const QString& errorText);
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
    int m_failedFetches = 0;    // in a row
    Failure m_lastFailure;
    Failure m_gaveUp; // the failure the download was given up with, until a read takes it
};
