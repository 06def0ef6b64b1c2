/*
 * Decides whether a folder can be watched for changes. statfs first rules out network file systems
 * and folders whose file system cannot be read. A throwaway inotify instance then tries to add a
 * watch through the injectable calls and is closed again.
 */
#include "sources/disk/folder_watch.h"

#include <sys/inotify.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace {

int systemInit(int flags)
{
    return ::inotify_init1(flags);
}

int systemAddWatch(int fd, const char* path, std::uint32_t mask)
{
    return ::inotify_add_watch(fd, path, mask);
}

} // namespace

const InotifyProbeCalls& systemInotifyProbeCalls()
{
    // The function-pointer table is built once and shared by every caller of
    // systemInotifyProbeCalls.
    static const InotifyProbeCalls calls{&systemInit, &systemAddWatch};
    return calls;
}

bool IsNetworkFileSystem(const QByteArray& folder)
{
    constexpr unsigned long kNfs = 0x6969;
    constexpr unsigned long kSmb = 0x517B;
    constexpr unsigned long kCifs = 0xFF534D42;
    constexpr unsigned long kSmb2 = 0xFE534D42;
    constexpr unsigned long kFuse = 0x65735546;
    constexpr unsigned long kNineP = 0x01021997;
    constexpr unsigned long kCeph = 0x00C36400;
    constexpr unsigned long kAfs = 0x5346414F;
    constexpr unsigned long kCoda = 0x73757245;
    constexpr unsigned long kNcp = 0x564C;
    struct statfs info {};
    // A failed statfs counts as a network file system, so CanWatchFolder answers false for such a
    // folder.
    if (::statfs(folder.constData(), &info) != 0) return true;
    // Only the low 32 bits are compared, so a magic such as kCifs still matches where f_type is a
    // signed 32-bit value that widens with its sign.
    switch (static_cast<unsigned long>(info.f_type) & 0xFFFFFFFFu) {
    case kNfs:
    case kSmb:
    case kCifs:
    case kSmb2:
    case kFuse:
    case kNineP:
    case kCeph:
    case kAfs:
    case kCoda:
    case kNcp:
        return true;
    default:
        return false;
    }
}

bool CanWatchFolder(const QByteArray& folder, const InotifyProbeCalls& calls)
{
    if (IsNetworkFileSystem(folder)) return false;
    const int fd = calls.init(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0) return false;
    const bool watched = calls.addWatch(fd, folder.constData(), IN_CREATE | IN_ONLYDIR) >= 0;
    ::close(fd);
    return watched;
}
