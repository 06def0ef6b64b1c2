#include "platform/base/private_folder.h"

#include "platform/base/win_error.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

bool isFolder(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// One folder of the path, its parent there already.
LONG makeOne(const std::string& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) return S_ISDIR(info.st_mode) ? ERROR_SUCCESS : ERROR_DIRECTORY;
    if (errno != ENOENT) return win32ErrorFromErrno(errno);
    if (::mkdir(path.c_str(), 0700) != 0) {
        if (errno == EEXIST) return isFolder(path) ? ERROR_SUCCESS : ERROR_DIRECTORY; // made meanwhile
        return win32ErrorFromErrno(errno);
    }
    // The folder just made, never what a link put in its place leads to.
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return win32ErrorFromErrno(errno);
    const int err = ::fchmod(fd, 0700) == 0 ? 0 : errno;
    ::close(fd);
    return win32ErrorFromErrno(err);
}

} // namespace

LONG makePrivateFolders(const std::string& path)
{
    if (path.empty()) return ERROR_PATH_NOT_FOUND;
    // Each part up to a slash (the root and doubled slashes give nothing to make), then the whole path.
    for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string part = path.substr(0, slash);
        if (part.back() != '/') {
            if (const LONG code = makeOne(part)) return code;
        }
        if (slash == std::string::npos) return ERROR_SUCCESS;
    }
}

} // namespace platform
