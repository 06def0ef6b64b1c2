#include "sources/web/web_download_folder.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The name without its extension (the part a ".tmp" and a ".wav" name share).
QString stem(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot > 0 ? name.left(dot) : name;
}

// Removes name from the folder when it is a regular file (never through a link).
void removeRegular(int folder, const QByteArray& name)
{
    struct stat info {};
    if (fstatat(folder, name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0) return;
    if (S_ISREG(info.st_mode)) unlinkat(folder, name.constData(), 0);
}

} // namespace

std::shared_ptr<WebDownloadFolder> WebDownloadFolder::create(const QString& parent)
{
    QString base = parent;
    while (base.size() > 1 && base.endsWith(u'/'))
        base.chop(1);
    if (base.isEmpty()) return nullptr;
    QByteArray pattern = QFile::encodeName(base + QStringLiteral("/vyk-web-XXXXXX"));
    // mkdtemp makes the folder 0700 under a name that did not exist.
    if (!mkdtemp(pattern.data())) return nullptr;
    return std::shared_ptr<WebDownloadFolder>(new WebDownloadFolder(parent, QFile::decodeName(pattern)));
}

WebDownloadFolder::~WebDownloadFolder()
{
    if (m_discard) deleteDownloads();
}

void WebDownloadFolder::noteDownload(const QString& name)
{
    std::lock_guard lock(m_mutex);
    m_names.insert(stem(name));
}

void WebDownloadFolder::discardOnRelease()
{
    std::lock_guard lock(m_mutex);
    m_discard = true;
}

void WebDownloadFolder::deleteDownloads()
{
    const int folder =
        open(QFile::encodeName(m_path).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0) return;
    for (const QString& name : std::as_const(m_names)) {
        for (const char* extension : {".wav", ".tmp", ".WAV", ".TMP"})
            removeRegular(folder, QFile::encodeName(name + QLatin1String(extension)));
    }
    close(folder);
    // Only an empty folder goes: a file someone else put there stays with it.
    rmdir(QFile::encodeName(m_path).constData());
}
