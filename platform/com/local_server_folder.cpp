// The per-user folder of local servers' endpoints and locks, and who may connect to them.
#include "platform/com/local_server.h"
#include "platform/com/local_server_internal.h"

#include "platform/base/private_folder.h"
#include "platform/base/win_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdlib>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// A folder of this user that nobody else may enter (lstat: a symbolic link is not one).
bool isPrivateFolder(const QByteArray& path)
{
    struct stat info {};
    return ::lstat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() &&
           (info.st_mode & 077) == 0;
}

bool usesSharedTemporaryFolder()
{
    return qgetenv("VYK_COM_RUNTIME_DIR").isEmpty() && qgetenv("XDG_RUNTIME_DIR").isEmpty();
}

// Without a runtime folder: <temporary folder>/vyk-com-<uid>, which another user of the machine can make
// first.
QString sharedTemporaryFolder()
{
    return QDir::tempPath() + QStringLiteral("/vyk-com-%1").arg(::geteuid());
}

// The first by name of this user's private folders "<fixed>-XXXXXX" (made by mkdtemp), or empty.
QString privateFolderBeside(const QString& fixed)
{
    const QFileInfo fixedInfo(fixed);
    const QDir parent = fixedInfo.dir();
    const QStringList names =
        parent.entryList({fixedInfo.fileName() + QStringLiteral("-??????")},
                         QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& name : names) {
        const QString candidate = parent.filePath(name);
        if (isPrivateFolder(QFile::encodeName(candidate))) return candidate;
    }
    return {};
}

} // namespace

namespace detail {

HRESULT ensureLocalServerFolder(QString& folder)
{
    folder = localServerFolder();
    const QByteArray path = QFile::encodeName(folder);
    if (platform::makePrivateFolders(path.toStdString()) == ERROR_SUCCESS) {
        if (isPrivateFolder(path)) return S_OK;
    }
    // Only the shared temporary folder's fixed name may be taken by someone else: a private folder beside it.
    if (!usesSharedTemporaryFolder()) return E_ACCESSDENIED;
    QByteArray pattern = QFile::encodeName(sharedTemporaryFolder()) + "-XXXXXX";
    if (!::mkdtemp(pattern.data())) return E_ACCESSDENIED;
    // The first by name, so that servers starting together and their clients agree on one.
    folder = privateFolderBeside(sharedTemporaryFolder());
    return folder.isEmpty() ? E_ACCESSDENIED : S_OK;
}

QString endpointPath(const QString& folder, REFCLSID clsid)
{
    return folder + QStringLiteral("/%1.sock").arg(clsid.toString());
}

QString activationLockPath(const QString& folder, REFCLSID clsid)
{
    return folder + QStringLiteral("/%1.lock").arg(clsid.toString());
}

bool peerIsThisUser(int socket)
{
    ucred peer{};
    socklen_t size = sizeof peer;
    return ::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == ::geteuid();
}

} // namespace detail

QString localServerFolder()
{
    const QByteArray configured = qgetenv("VYK_COM_RUNTIME_DIR");
    if (!configured.isEmpty()) return QFile::decodeName(configured);
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty()) return QFile::decodeName(runtime) + QStringLiteral("/vyk-com");
    const QString fixed = sharedTemporaryFolder();
    struct stat info {};
    if (::lstat(QFile::encodeName(fixed).constData(), &info) != 0 ||
        isPrivateFolder(QFile::encodeName(fixed)))
        return fixed;
    const QString beside = privateFolderBeside(fixed);
    return beside.isEmpty() ? fixed : beside;
}

} // namespace platform
