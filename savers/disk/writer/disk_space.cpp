/*
 * Asks the given store file system, or the system one when fs is null, for statvfs of the path,
 * and maps a failure to a Win32 error.
 */
#include "savers/disk/writer/disk_space.h"

#include "platform/base/win_error.h"

#include <QFile>

LONG GetDiskFreeBytes(const QString& path, ULONGLONG* freeBytes, ULONGLONG* totalBytes, StoreFileSystem* fs)
{
    if (!freeBytes || !totalBytes) return VYK_DISK_SPACE_NO_ARGUMENT;
    *freeBytes = 0;
    *totalBytes = 0;
    struct statvfs info {};
    const int result =
        (fs ? *fs : StoreFileSystem::system()).statvfs(QFile::encodeName(path).constData(), &info);
    // Failure comes back as a negative errno.
    if (result < 0) return LONG(platform::win32ErrorFromErrno(-result));
    *freeBytes = ULONGLONG(info.f_bavail) * info.f_frsize;
    *totalBytes = ULONGLONG(info.f_blocks) * info.f_frsize;
    return 0;
}
