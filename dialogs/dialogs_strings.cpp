/*
 * Holds the library's built-in texts keyed by id and loads them into the module resources once, on
 * first need. DialogsString calls InitDialogsStrings itself before each lookup, so callers need no
 * set-up order.
 */
#include "dialogs/dialogs_strings.h"

#include "dialogs/audio_manager_codes.h"
#include "dialogs/audio_saver_codes.h"
#include "dialogs/searching_window.h"
#include "shared/errors/module_resources.h"

#include <mutex>

namespace {

// One table covers the ids from this library's header, the audio manager and saver code headers
// and the searching window. Each entry pairs an id with its text.
constexpr VykStringEntry entries[] = {
    {IDS_NO_PROPERTY_PAGES, "No property pages to display."},
    {IDS_DEFAULT_FRAME_TITLE, "Properties"},
    // The search paths page.
    {IDS_SEARCH_PATHS_TITLE, "Search Paths"},
    {IDS_ADD_FOLDER_TITLE, "Add Folder"},
    // The audio manager and the audio saver.
    {IDS_PLAYBACK_HELP_FILE, "Playback.hlp"},
    {dialogs::IDS_SEARCHING, "Searching %s ..."},
    {IDS_NO_AUDIO_SOURCES, "No audio sources found.  Re-install the VYK program."},
    {IDS_AUDIO_NOT_FOUND,
     "The required audio may not exist or could not be found using the currently specified Search Paths.\n\n"
     "You can do one of the following:\n"
     "1) If you know where the audio exists then add the folder to the Search Paths and try again.\n"
     "2) Manually find and open the required audio."},
    {IDS_VOLUME_NOT_SPECIFIED, "The volume has not been specified."},
    {IDS_CHANNEL_NOT_SUPPORTED, "The channel specified is not supported."},
    {IDS_SHORTCUT_WITHOUT_NAME, "The shortcut cannot be named: the audio has no location or no range start."},
};

} // namespace

void InitDialogsStrings()
{
    static std::once_flag once;
    // std::call_once runs Init exactly once, even under repeated or concurrent calls. If Init
    // throws, the flag stays unset and the next call tries again.
    std::call_once(once, [] { TheModuleResources().Init(entries); });
}

QString DialogsString(UINT id)
{
    InitDialogsStrings();
    return TheModuleResources().InstanceString(id);
}
