// The optical drives: the sr devices of /sys/block, and image files that stand in for drives (xorriso's
// "stdio:" drives, given through a test hook). For each: the media's state and free bytes, and the listing of
// a folder on the disc, all read through the disc tool.
//
// A disc path is a drive's device path followed by a folder on the disc ("/dev/sr0/REC/2026"); the device
// path alone is the disc's root.
//
// Thread rule: the image hook is guarded by its own mutex; the probes may run on any thread and block on the
// tool.
#pragma once

#include "platform/shell/disc_tool.h"
#include "platform/shell/mount_probe.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace platform::shell {

enum class MediaState {
    None,       // no disc in the drive
    Blank,      // a blank disc (or an empty image file)
    Appendable, // written, takes further sessions
    Closed,     // written and closed
    NotReady,   // the drive cannot be read now
};

struct OpticalDrive {
    QString devicePath; // "/dev/sr0", or the image file's path
    bool imageFile = false;

    // The drive's address for the tool: "stdio:" and the path for an image file.
    QString toolAddress() const;
};

struct MediaProbe {
    MediaState state = MediaState::NotReady;
    std::uint64_t freeBytes = 0; // what a session can still take; 0 unless blank or appendable
    DiscStatus status;           // why the state is None or NotReady, when the tool said
};

struct DiscEntry {
    QString name;
    bool folder = false;
    std::uint64_t size = 0;
};

// A disc path split into its drive and the folder on the disc ("/" for the root).
struct DiscLocation {
    OpticalDrive drive;
    QString discFolder;
};

// The optical drives: /dev/srN for each <sysfsRoot>/block/srN, then the image files of the hook.
std::vector<OpticalDrive> listOpticalDrives(const QString& sysfsRoot = QStringLiteral("/sys"));
// The drive list's image files; empty (the default) for none.
void setImageDrivesForTesting(const QStringList& imageFiles);

// The drive whose device path is the path or an ancestor of it at a "/" boundary, with the rest as the disc
// folder; nothing when the path is on no optical drive.
std::optional<DiscLocation> locateOnDisc(const QString& path,
                                         const QString& sysfsRoot = QStringLiteral("/sys"));

// The media's state and free bytes (from -tell_media_space).
MediaProbe probeMedia(const OpticalDrive& drive);

using MediaProbeFunction = std::function<MediaProbe(const OpticalDrive&)>;

// The drives the folder tree shows as nodes of their own (the node's path is the device path): not mounted in
// `mounts` and holding a disc that takes a session (blank or appendable). A mounted disc shows as its mount
// folder instead; an empty, closed or unready drive is not shown. Probes each unmounted drive.
std::vector<OpticalDrive> unmountedWritableDrives(const MountProbe& mounts,
                                                  const MediaProbeFunction& probe = probeMedia,
                                                  const QString& sysfsRoot = QStringLiteral("/sys"));
// The entries of a folder on the disc, in the tool's order; a blank disc lists nothing. Nothing when it
// cannot be read; `status` tells why.
std::optional<std::vector<DiscEntry>> listDiscFolder(const OpticalDrive& drive, const QString& discFolder,
                                                     DiscStatus* status = nullptr);

// The state from the tool's "Media status :" message and its "Media space :" in 2048-byte blocks.
MediaProbe parseMediaReport(const QString& output);
// The entries of a long listing ("-lsl").
std::vector<DiscEntry> parseLongListing(const QString& output);

} // namespace platform::shell
