/*
 * Forwards each disc question straight to the matching platform shell function and adds nothing,
 * so a subclass can override any one of them; system() hands out one shared function-local static
 * instance.
 */
#include "savers/disk/disc_probe.h"

std::optional<platform::shell::DiscLocation> DiscProbe::locate(const QString& path)
{
    return platform::shell::locateOnDisc(path);
}

platform::shell::MediaProbe DiscProbe::probeMedia(const platform::shell::OpticalDrive& drive)
{
    return platform::shell::probeMedia(drive);
}

std::optional<std::vector<platform::shell::DiscEntry>>
DiscProbe::listFolder(const platform::shell::OpticalDrive& drive, const QString& discFolder)
{
    return platform::shell::listDiscFolder(drive, discFolder);
}

DiscProbe& DiscProbe::system()
{
    static DiscProbe probe;
    return probe;
}
