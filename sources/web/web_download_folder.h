// WebDownloadFolder: the private folder a web source downloads into, made under the download directory
// ("Download Directory") with mode 0700 and a name no one else can take, so that no other user can plant or
// read its files. Sources cloned from one another share it (shared_ptr); it goes with the last of them.
//
// It remembers the store files fetched into it. When asked to (a source that followed its audio), its end
// deletes exactly those files (either name, ".wav" or ".tmp", and only regular files: a link is never
// followed) and then the folder itself when nothing else is left in it; whatever else lies there stays.
// Thread-safe.
#pragma once

#include <QSet>
#include <QString>

#include <memory>
#include <mutex>

class WebDownloadFolder {
public:
    // A new folder under parent (which must exist and be a folder); null on failure.
    static std::shared_ptr<WebDownloadFolder> create(const QString& parent);
    ~WebDownloadFolder();
    WebDownloadFolder(const WebDownloadFolder&) = delete;
    WebDownloadFolder& operator=(const WebDownloadFolder&) = delete;

    const QString& path() const { return m_path; }
    const QString& parent() const { return m_parent; }
    // A file fetched into the folder, by its name.
    void noteDownload(const QString& name);
    // The downloads go when the folder goes.
    void discardOnRelease();

private:
    WebDownloadFolder(QString parent, QString path) : m_parent(std::move(parent)), m_path(std::move(path)) {}
    void deleteDownloads();

    const QString m_parent;
    const QString m_path;
    std::mutex m_mutex;
    QSet<QString> m_names; // without their extension
    bool m_discard = false;
};
