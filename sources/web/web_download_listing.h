// WebDownloadListing: the listing part of the downloader. It lists the remote directory (the folder itself,
// never a pattern: the day is chosen here by the disk source's rule, StoreDayRule, whatever the case of the
// names and whatever characters the location holds), enters the files of the day with their remote sizes
// into the reader's set as files of the private download folder, and keeps the remote directory and each
// file's listed name for the fetches. A listing is bounded by the FTP object (its lines and bytes).
// Threads: List and Parse under the listing mutex, which their caller holds (asserted); the rest on any
// thread. The names' lock is a leaf lock (leaf_mutex.h). Failures are recorded through the downloader.
#pragma once

#include "platform/kernel/leaf_mutex.h"
#include "platform/kernel/lock_assert.h"
#include "platform/kernel/user_wait.h"
#include "shared/store/store_day_rule.h"
#include "sources/web/web_download_folders.h"
#include "sources/web/web_download_owner.h"
#include "sources/web/web_ftp_link.h"

#include <QMap>
#include <QString>

#include <functional>
#include <mutex>

class WebDownloadListing {
public:
    using Mutex = platform::TrackedMutex<std::recursive_mutex>;

    // Records a failure with its text as the source's error.
    using RecordFailure = std::function<void(HRESULT code, const QString& text)>;

    WebDownloadListing(WebDownloadOwner& owner, WebFtpLink& ftp, WebDownloadFolders& folders,
                       RecordFailure recordFailure);

    Mutex& ListingMutex() const { return m_listingMutex; }
    // Connects and lists the remote directory, where the location's files are; waiting is the opening's
    // wait on the server (null: none), whose cancel ends the listing with WEB_E_CANCELLED.
    HRESULT List(const platform::UserWait::Waiting* waiting);
    // Enters the lines of the last listing that are files of the set's location and day into the set;
    // WEB_E_FILES_NOT_FOUND when the set is still empty.
    HRESULT Parse();
    // The set's entry for a listed file: added, or its size updated. The name is cut after its last "/" or
    // "\"; the file lies in the private download folder.
    long UpdateFile(const QString& name, DWORD size);

    // The remote directory given, else the FTP object's.
    QString RemoteDirectory();
    HRESULT SetRemoteDirectory(const QString& directory);
    // The path on the server of a file of the set (".wav" or ".tmp"), by its listed name.
    QString RemotePath(const QString& file);
    // The listed names of source's files, for a clone that takes its files over unlisted.
    void CopyNamesFrom(WebDownloadListing& source);

    // Whether a listed name (cut after its last "/" or "\") is a file of the location and day by the disk
    // source's rule, told before the line becomes an entry; no location or no valid day takes every store
    // file (".wav" in any case).
    static bool IsListedFileOfDay(const QString& name, const QString& location, const CVykDateTime& day);
    static bool IsListedFileOfDay(const QString& name, const StoreDayRule& rule);
    // Whether a raw listing line may name a file of the day: false only when it ends in a store name of
    // another day.
    static bool MayBeOfDay(const QString& line, const CVykDateTime& day);
    // The file of the set that a name (or path) means, ".tmp" or ".wav". The set's mutex held.
    static CVelmAudio* FindDownloadFile(CArrayVelmAudio& files, const QString& name);

private:
    HRESULT Fail(HRESULT code, const QString& text);
    HRESULT FailWithFtpError(HRESULT hr) { return Fail(hr, m_ftp.LastErrorText()); }

    WebDownloadOwner& m_owner;
    WebFtpLink& m_ftp;
    WebDownloadFolders& m_folders;
    const RecordFailure m_recordFailure;
    mutable Mutex m_listingMutex;
    // m_listingMutex
    LONG m_listedItems = 0; // lines of the last listing (0 for an empty one refused by the server)
    // m_namesMutex
    mutable platform::LeafMutex m_namesMutex;
    QString m_remoteDirectory;
    QMap<QString, QString> m_remoteNames; // a file's local name without extension -> its listed name
};
