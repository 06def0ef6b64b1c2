// What the saver asks of the optical drive under a destination: whether the path lies on a disc, the media's
// state and free bytes, and a folder's listing. The system's answers come from platform/shell (the disc
// tool); tests replace them.
//
// Threads: the calls keep no state and may block on the disc tool; a replacement guards its own state.
#pragma once

#include "platform/shell/optical_drive.h"

#include <QString>

#include <optional>
#include <vector>

class DiscProbe {
public:
    virtual ~DiscProbe() = default;

    // The drive and the folder on its disc when the path is a disc path (a drive's device path, then a
    // folder); nothing for any other path.
    virtual std::optional<platform::shell::DiscLocation> locate(const QString& path);
    // The media's state and free bytes.
    virtual platform::shell::MediaProbe probeMedia(const platform::shell::OpticalDrive& drive);
    // The entries of a folder on the disc; nothing when it cannot be read.
    virtual std::optional<std::vector<platform::shell::DiscEntry>>
    listFolder(const platform::shell::OpticalDrive& drive, const QString& discFolder);

    // The answers of the system.
    static DiscProbe& system();
};
