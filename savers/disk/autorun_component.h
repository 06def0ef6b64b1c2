// CVYKAutoRunComponent: the installation's AutoRun files ("AutoRun" in the folder that the machine settings
// name as "LastInstallationDirectory") and what a save onto a disc asks about them: whether the destination
// is an AutoRun target, whether its disc has room for the audio and these files, and which of them the
// save's session maps into the disc's root. Also the savers' free-space query, which gives a disc
// destination the free bytes of its disc.
//
// A disc is written in sessions and nothing on it is replaced, so the AutoRun files go onto the disc in the
// same session as the audio; there is nothing to copy or remove afterwards.
//
// Threads: one object serves one save on the thread that made it (asserted). Calls may block on the disc
// tool; GetDiskFreeBytes may run on any thread.
#pragma once

#include "platform/base/types.h"
#include "platform/kernel/lock_assert.h"
#include "savers/disk/disc_probe.h"
#include "savers/disk/writer/store_file_system.h"

#include <QString>
#include <QStringList>

#include <vector>

// The margin a disc keeps beyond the audio and the AutoRun files.
inline constexpr ULONGLONG VYK_AUTORUN_MARGIN_BYTES = 20ull << 20;
// The last error when an AutoRun file cannot go onto the disc (its name is in the root already, or it
// cannot be read).
inline constexpr LONG VYK_AUTORUN_CANNOT_COPY = 266;

struct AutoRunFile {
    QString name;       // the entry's name in the AutoRun folder
    ULONGLONG size = 0; // a folder: the sum of the files below it
    bool folder = false;
};

class CVYKAutoRunComponent {
public:
    // Reads the installation folder from the machine settings and lists its AutoRun folder; no value or no
    // folder gives an empty list.
    explicit CVYKAutoRunComponent(QString destination, DiscProbe& probe = DiscProbe::system());
    virtual ~CVYKAutoRunComponent() = default;

    // True when the destination lies on an optical drive holding a disc whose root has no "autorun.inf" (in
    // any case); no disc, or a drive that is not ready, is no target. Clears the last error.
    bool IsAutoRunTarget();
    // True when the destination's free bytes are strictly more than the bytes + the AutoRun files + the
    // margin. An empty list needs no bytes of its own.
    bool HasRoomFor(ULONGLONG bytes);
    // The local paths of the AutoRun entries, for the disc's root. Empty, with the last error
    // VYK_AUTORUN_CANNOT_COPY, when a name of the list is in the root already (in any case) or an entry
    // cannot be read; else the last error is 0. An empty list gives none and succeeds.
    QStringList PathsForRoot();
    // The last error: 0 or VYK_AUTORUN_CANNOT_COPY.
    LONG GetError() const { return m_lastError; }

    const std::vector<AutoRunFile>& files() const { return m_files; }
    // The AutoRun folder; empty when the machine settings name no installation folder.
    const QString& autoRunFolder() const { return m_autoRunFolder; }

    // The free and total bytes of the file system under the path, or of the disc under a disc path (whose
    // total is the free bytes too: the tool tells no capacity); 0, a Win32 error code (ERROR_NOT_READY for
    // a disc that is not there or not ready), or VYK_DISK_SPACE_NO_ARGUMENT when an out argument is
    // missing.
    static LONG GetDiskFreeBytes(const QString& path, ULONGLONG* freeBytes, ULONGLONG* totalBytes,
                                 DiscProbe& probe = DiscProbe::system(), StoreFileSystem* fs = nullptr);

private:
    void listAutoRunFolder();
    static bool entryReadable(const QString& path);

    QString m_destination;
    DiscProbe& m_probe;
    QString m_autoRunFolder;
    std::vector<AutoRunFile> m_files;
    LONG m_lastError = 0;
    platform::ThreadOwner m_owner;
};
