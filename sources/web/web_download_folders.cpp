/*
 * Keeps one source's download directory and its private folder under it, both guarded by a leaf
 * mutex. Folder makes the WebDownloadFolder on first request. SetDirectory moves the current
 * folder to a retired list instead of dropping it, because files of the set may still lie in it.
 * Release empties both. ShareFrom and Release take the shared pointers out under the lock, so a
 * folder's destructor, which queues its end, runs only after the lock is let go.
 */
#include "sources/web/web_download_folders.h"

#include <QDir>

#include <utility>

WebDownloadFolders::WebDownloadFolders() : m_directory(QDir::tempPath()) {}

QString WebDownloadFolders::Directory() const
{
    std::lock_guard lock(m_mutex);
    return m_directory;
}

bool WebDownloadFolders::SetDirectory(const QString& directory)
{
    std::lock_guard lock(m_mutex);
    if (directory == m_directory) return false;
    m_directory = directory;
    if (m_folder) m_retired.push_back(std::move(m_folder));
    m_folder.reset();
    return true;
}

QString WebDownloadFolders::Folder()
{
    std::lock_guard lock(m_mutex);
    if (!m_folder) m_folder = WebDownloadFolder::create(m_directory);
    return m_folder ? m_folder->path() : QString();
}

void WebDownloadFolders::ShareFrom(WebDownloadFolders& source)
{
    // The folder is made before any lock is taken here, since Folder takes the source's own mutex;
    // the clone then shares the source's folder instead of making one of its own.
    source.Folder();
    QString directory;
    std::shared_ptr<WebDownloadFolder> folder;
    {
        std::lock_guard lock(source.m_mutex);
        directory = source.m_directory;
        folder = source.m_folder;
    }
    std::shared_ptr<WebDownloadFolder> former; // ends after the lock is let go
    std::lock_guard lock(m_mutex);
    m_directory = directory;
    former = std::exchange(m_folder, std::move(folder));
}

void WebDownloadFolders::NoteDownload(const QString& name)
{
    std::shared_ptr<WebDownloadFolder> folder;
    {
        std::lock_guard lock(m_mutex);
        folder = m_folder;
    }
    if (folder) folder->noteDownload(name);
}

void WebDownloadFolders::Release()
{
    // The folders end after the lock is let go.
    std::shared_ptr<WebDownloadFolder> folder;
    std::vector<std::shared_ptr<WebDownloadFolder>> retired;
    {
        std::lock_guard lock(m_mutex);
        folder = std::exchange(m_folder, nullptr);
        retired = std::exchange(m_retired, {});
    }
}
