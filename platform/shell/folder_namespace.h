// The folder namespace: the folders of the machine as the folder trees show them. Two roots without a path:
// "Computer" (the home folder, every local mount point and "/") and "Network" (the network mounts; empty
// without them). Below a root every node is a folder of the file system, listed with readdir.
//
// Listing uses each entry's d_type; only links and entries of unknown type are stated. Names starting with
// "." are left out; sub-folders come sorted by display name. Paths compare exactly (file systems are
// case-sensitive) and join with "/".
//
// Thread rule: no state beyond the probe given at construction; calls may run on any thread.
#pragma once

#include "platform/shell/folder_paths.h"
#include "platform/shell/mount_probe.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace platform::shell {

enum class FolderRoot { None, Computer, Network };

struct FolderEntry {
    QString path; // empty for a root
    QString displayName;
    FolderRoot root = FolderRoot::None;   // which root this is, for the roots
    DriveKind drive = DriveKind::Virtual; // for mount points shown below a root
};

// One file found by a file search: its name only (readdir gives no size).
struct FoundFile {
    QString name;
};

class FolderNamespace {
public:
    FolderNamespace(); // the running system's mounts and home folder
    FolderNamespace(MountProbe probe, QString homeFolder);

    // The two roots, Computer first.
    static std::vector<FolderEntry> roots();
    // The folders below a root: nothing for FolderRoot::None. Below Computer an unmounted optical drive
    // whose disc takes a session is a node whose path is the drive's device path (see
    // unmountedWritableDrives); that probes the drive, so the call may block a moment when one is present.
    std::vector<FolderEntry> rootChildren(FolderRoot root) const;
    const QString& homeFolder() const { return m_home; }
    const MountProbe& probe() const { return m_probe; }

    // The sub-folders of a folder, sorted by display name; nothing when the folder cannot be read.
    static std::optional<std::vector<FolderEntry>> listSubFolders(const QString& folder);
    // Their names alone, in the same order: no path is joined.
    static std::optional<std::vector<QString>> listSubFolderNames(const QString& folder);
    // The regular files of a folder whose names match one of the wildcard patterns ("*" and "?", without
    // regard to case), in directory order; nothing when the folder cannot be read.
    static std::optional<std::vector<FoundFile>> listFiles(const QString& folder,
                                                           const QStringList& patterns);
    // The names of all its regular files, in directory order; nothing when the folder cannot be read.
    static std::optional<std::vector<QString>> listFileNames(const QString& folder);

private:
    MountProbe m_probe;
    QString m_home;
};

// A name against a wildcard pattern of "*" and "?", without regard to case.
bool matchesWildcard(QStringView name, QStringView pattern);

// The display order of folder names: without regard to case, then exactly.
bool folderNameLess(const QString& a, const QString& b);
// Sorts names into that order; each name is folded once into a byte key whose plain order is the case-blind
// one, so the sort itself neither folds nor allocates.
void sortFolderNames(std::vector<QString>& names);

} // namespace platform::shell
