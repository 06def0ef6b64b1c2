#include "browser/disk/disk_browser_strings.h"

#include "shared/errors/module_resources.h"

#include <mutex>

namespace {

constexpr VykStringEntry entries[] = {
    {IDS_DISK_BROWSER_TITLE, "Open From Disk"},
    {IDS_DISK_BROWSER_HELP, "Playback.hlp"},
    {IDS_WAVE_FILES, "Wave Files"},
    {IDS_ALL_FILES, "All Files"},
    {IDS_OPEN_OTHER_AUDIO, "Open Other Audio"},
    {IDS_SHORTCUT_PROBLEM,
     "There is a problem with audio.  Check that the shortcut has not been renamed, deleted "
     "or moved and check security permissions."},
    {IDS_FOLDER_NOT_FOUND,
     "There is no folder \"%1\".  Type the full path of a folder, or pick one in the list."},
};

} // namespace

void InitDiskBrowserStrings()
{
    static std::once_flag once;
    std::call_once(once, [] { TheModuleResources().Init(entries); });
}

QString DiskBrowserString(UINT id)
{
    InitDiskBrowserStrings();
    return TheModuleResources().InstanceString(id);
}
