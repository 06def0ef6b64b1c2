/*
 * Holds one save's private spool folder: make removes any folder it still held, then has mkdtemp
 * create a fresh one under the parent; remove empties it without following links and deletes it,
 * and the destructor calls remove.
 */
#include "savers/ftp/spool_folder.h"

#include "platform/base/win_error.h"

#include <QFile>

#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

SpoolFolder::~SpoolFolder()
{
    remove();
}

long SpoolFolder::make(const QString& parent)
{
    remove();
    QByteArray pattern = QFile::encodeName(parent);
    if (!pattern.endsWith('/')) pattern += '/';
    pattern += "vyk-spool-XXXXXX";
    // mkdtemp fills the X's in the writable buffer in place, so pattern becomes the new folder's
    // path.
    if (!::mkdtemp(pattern.data())) return long(platform::win32ErrorFromErrno(errno));
    m_path = QFile::decodeName(pattern);
    return 0;
}

bool SpoolFolder::remove()
{
    if (m_path.isEmpty()) return true;
    const QByteArray folder = QFile::encodeName(m_path);
    // Opened without following a link; only what is in it goes, never through a link.
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
        if (DIR* dir = ::fdopendir(fd)) {
            while (const dirent* entry = ::readdir(dir)) {
                const QByteArray name(entry->d_name);
                if (name != "." && name != "..") ::unlinkat(fd, entry->d_name, 0);
            }
            ::closedir(dir);
        } else {
            ::close(fd);
        }
    }
    // ENOENT counts as removed; on other failures the path is kept for a later try.
    if (::rmdir(folder.constData()) != 0 && errno != ENOENT) return false;
    m_path.clear();
    return true;
}
