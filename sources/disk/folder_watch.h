// Whether a store folder can be watched by inotify: a local file system (inotify misses the changes other
// machines make on a network file system) on which an instance can be made and a watch set now (neither the
// per-user instance limit nor the watch limit reached). The inotify calls go through InotifyProbeCalls so
// that tests provoke those limits.
#pragma once

#include <QByteArray>

#include <cstdint>

// The inotify calls of the probe; each returns -1 with errno set on failure.
struct InotifyProbeCalls {
    int (*init)(int flags);
    int (*addWatch)(int fd, const char* path, std::uint32_t mask);
};
// The system's own calls.
const InotifyProbeCalls& systemInotifyProbeCalls();

// The folder lies on a network file system (NFS, SMB/CIFS, FUSE, 9P, Ceph, AFS, Coda, NCP), or its file
// system cannot be told.
bool IsNetworkFileSystem(const QByteArray& folder);

// The folder is local and a watch on it could be set just now (it is removed again at once).
bool CanWatchFolder(const QByteArray& folder, const InotifyProbeCalls& calls = systemInotifyProbeCalls());
