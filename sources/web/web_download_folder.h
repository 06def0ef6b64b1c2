// WebDownloadFolder: the private folder a web source downloads into, made under the download directory
// ("Download Directory") with mode 0700 and a name no one else can take, so that no other user can plant or
// read its files. Sources cloned from one another share it (shared_ptr); it goes with the last of them.
//
// It remembers the store files fetched into it; its end (on a thread of its own, after the last reference has
// gone) deletes exactly those (either name, ".wav" or ".tmp",
// and only regular files: a link is never followed) and then the folder itself when nothing else is left in
// it; whatever else lies there stays. No later source can reuse its files, so they go whether or not the
// source followed its audio.
//
// A folder is held by its process: it is made ("vyk-web-XXXXXX"), locked (flock, on a descriptor it keeps)
// and only then given its held name ("vyk-web-XXXXXX-held", a rename that never replaces). A held folder
// found unlocked belongs to a process that died without its end (killed): the next folder made under the same
// download directory removes it (its ".wav" and ".tmp" files, then the folder when that empties it). A folder
// without the held name (being made, on a file system that refuses the lock, or of an earlier build) is
// never taken for a dead one.
// Thread-safe.
#pragma once

#include <QSet>
#include <QString>

#include <memory>
#include <mutex>

class WebDownloadFolder {
public:
    // A new folder under parent (which must exist and be a folder), after the folders of dead processes
    // there are removed; null on failure.
    static std::shared_ptr<WebDownloadFolder> create(const QString& parent);
    ~WebDownloadFolder();
    WebDownloadFolder(const WebDownloadFolder&) = delete;
    WebDownloadFolder& operator=(const WebDownloadFolder&) = delete;

    const QString& path() const { return m_path; }
    const QString& parent() const { return m_parent; }
    // A file fetched into the folder, by its name.
    void noteDownload(const QString& name);
    // Waits until the folders whose last reference has gone so far have ended.
    static void finishEnds();

private:
    WebDownloadFolder(QString parent, QString path, int lock)
        : m_parent(std::move(parent)), m_path(std::move(path)), m_lock(lock)
    {
    }
    // Removes the folders under parent whose process has died.
    static void removeDeadFolders(const QString& parent);
    static void deleteDownloads(const QString& path, const QSet<QString>& names);

    const QString m_parent;
    const QString m_path;
    const int m_lock; // the folder opened and locked; -1 when it could not be locked
    std::mutex m_mutex;
    QSet<QString> m_names; // without their extension
};
