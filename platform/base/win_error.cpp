/*
 * Keeps a per-thread last error code, which lastError reads and setLastError writes, and maps
 * POSIX errno values to Win32 error codes. The value is thread_local, so an error set on one
 * thread is never seen by another.
 */
#include "platform/base/win_error.h"

#include <cerrno>

namespace platform {

namespace {
// Starts at 0 on each thread, before any call to setLastError.
thread_local DWORD t_lastError = 0;
}

DWORD lastError()
{
    return t_lastError;
}

void setLastError(DWORD error)
{
    t_lastError = error;
}

LONG win32ErrorFromErrno(int err)
{
    switch (err) {
    // 0 maps to success, so callers can pass errno, or 0 when nothing failed, straight through, as
    // the fchmod step of makeOne does.
    case 0:
        return ERROR_SUCCESS;
    case ENOENT:
        return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
        return ERROR_PATH_NOT_FOUND;
    case EMFILE:
    case ENFILE:
        return ERROR_TOO_MANY_OPEN_FILES;
    case EACCES:
    case EPERM:
    case EROFS:
        return ERROR_ACCESS_DENIED;
    case EBADF:
        return ERROR_INVALID_HANDLE;
    case ENOMEM:
        return ERROR_NOT_ENOUGH_MEMORY;
    case EEXIST:
        return ERROR_ALREADY_EXISTS;
    case EINVAL:
        return ERROR_INVALID_PARAMETER;
    case ENOSPC:
    case EDQUOT:
        return ERROR_DISK_FULL;
    case ENAMETOOLONG:
        return ERROR_FILENAME_EXCED_RANGE;
    case ENOTEMPTY:
        return ERROR_DIR_NOT_EMPTY;
    case EISDIR:
        return ERROR_DIRECTORY;
    case EBUSY:
        return ERROR_BUSY;
    case EPIPE:
        return ERROR_BROKEN_PIPE;
    case ETIMEDOUT:
        return ERROR_TIMEOUT;
    case EAGAIN:
        return ERROR_LOCK_VIOLATION;
    case EIO:
        return ERROR_READ_FAULT;
    case ENOTSUP:
        return ERROR_NOT_SUPPORTED;
    // Every errno not listed gives ERROR_INVALID_FUNCTION, so callers cannot tell those causes
    // apart.
    default:
        return ERROR_INVALID_FUNCTION;
    }
}

} // namespace platform
