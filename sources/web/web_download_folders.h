// WebDownloadFolders: where a web source's downloads go. The download directory ("Download Directory"; the
// system's temporary folder by default) and the source's private folder under it (WebDownloadFolder), made
// when first asked for. Another directory retires the folder: files of the set may still lie in it, so it is
// kept until Release. Clones share the private folder, which goes with the last of them.
// Any thread. Its lock is a leaf lock (leaf_mutex.h): nothing else is taken under it.
#pragma once

#include "platform/kernel/leaf_mutex.h"
#include "sources/web/web_download_folder.h"

#include <QString>

#include <memory>
#include <vector>

class WebDownloadFolders {
public:
    WebDownloadFolders();

    QString Directory() const;
    // Another directory: a new private folder is made under it when next asked for. Whether it changed.
    bool SetDirectory(const QString& directory);
    // The private folder's path, made when first asked for; empty on failure.
    QString Folder();
    // The directory and the private folder of source (made now if need be) become these.
    void ShareFrom(WebDownloadFolders& source);
    // A store file fetched into the private folder: it is deleted with the folder.
    void NoteDownload(const QString& name);
    // Lets go of every folder; each ends with its last user.
    void Release();

private:
    mutable platform::LeafMutex m_mutex;
    QString m_directory;
    std::shared_ptr<WebDownloadFolder> m_folder;
    std::vector<std::shared_ptr<WebDownloadFolder>> m_retired; // of former directories
};
