/*
 * Loads the player panel's own texts into the module's string table and reads them back by id. The
 * table is filled once, lazily, by whichever of InitPlayerPanelStrings or PlayerPanelText runs
 * first, so callers need no set-up order.
 */
#include "panel/player_panel_strings.h"

#include "shared/errors/module_resources.h"

#include <mutex>

namespace {

// Each entry pairs an id from player_panel_codes.h with its default English wording. The
// printf-style fields (%s, %d, %0.1f) are filled by the code that formats the text, so a wording
// must keep the same fields in the same order.
constexpr VykStringEntry entries[] = {
    {IDS_PANEL_TYPE_NAME, "VYK Player Panel"},
    {IDS_PANEL_PROPPAGE_TYPE_NAME, "VYK Player Panel Property Page"},
    {IDS_OPEN_AUDIO_TITLE, "Open Audio"},
    {IDS_SAVE_AUDIO_TITLE, "Save Audio"},
    {IDS_AUDIO_BROWSE_CAPTION, "Audio Browse"},
    {IDS_PANEL_HELP_FILE, "Playback.hlp"},
    {IDS_PANEL_PAGE_CAPTION, "Playback Panel"},
    {IDS_CURRENT_PLAY_TIME, "CURRENT PLAY TIME"},
    {IDS_BREAK_STOP_START, "Stop: %s - Start: %s"},
    {IDS_DAY_START, "Day Start: %s"},
    {IDS_DAY_END, "Day End: %s"},
    {IDS_SELECTED_AUDIO, "Selected Audio: %s"},
    {IDS_BREAK_START, "Start: %s"},
    {IDS_BREAK_STOP, "Stop: %s"},
    {IDS_MEGABYTES, "%0.1f MB"},
    {IDS_AUDIO_NOT_LOADED, "Audio Not Loaded"},
    {IDS_SAVE_NO_STORE_AUDIO, "Unable to save audio. No VYK audio loaded."},
    {IDS_SAVE_NOT_DOWNLOADED,
     "Some of the audio in the current range has not been downloaded yet. Audio cannot "
     "be saved until it has been downloaded.\nContinue anyway?"},
    {IDS_BACKSPACE_INVALID, "The value for the footpedal backspace is invalid.\nPlease enter a number of "
                            "seconds between %d and  %d."},
    {IDS_AUDIO_NOT_FOUND_BROWSE, "The audio for %s on %s could not be found. Do you want to browse for it?"},
    {IDS_AUDIO_NOT_FOUND, "The audio for %s on %s could not be found."},
    {IDS_SELECTED_NOT_FOUND_BROWSE, "The audio selected could not be found. Do you want to browse for it?"},
    {IDS_TIP_OPEN, "Open Audio"},
    {IDS_TIP_SAVE, "Save Audio"},
    {IDS_TIP_STOP, "Stop Play, Fast Forward Or Rewind"},
    {IDS_TIP_REWIND, "Rewind"},
    {IDS_TIP_PLAY, "Play"},
    {IDS_TIP_FAST_FORWARD, "Fast Forward"},
    {IDS_TIP_CHANNEL, "Switch Channel On or Off"},
    {IDS_TIP_NORMAL_VIEW, "Switch to Normal View"},
    {IDS_PANEL_NO_PLAYER,
     "A program file is missing or the registry is corrupt.  Re-install the VYK program."},
    {IDS_PANEL_NO_SKINS,
     "Unable to initialise palette or bitmaps.\nYou are probably low on memory.  Close other "
     "programs or restart your computer."},
    {IDS_PANEL_BAD_PEDALS,
     "User defined foot control settings in the registry are corrupt.  Standard settings will now apply.\n\n"
     "The registry settings for the foot control can only be changed manually and should only be attempted "
     "by experienced Windows users."},
    {IDS_PANEL_NO_MANAGER,
     "A program file is missing or the registry is corrupt.  Re-install the VYK program."},
    {IDS_PANEL_NO_SAVER,
     "A program file is missing or the registry is corrupt.  Re-install the VYK program."},
    {IDS_PANEL_DRAGGING, "Unable to perform requested action because the Time Control Tab."},
    {IDS_PANEL_NOT_ACTIVE, "Unable to perform requested action because playback panel is not active."},
};

} // namespace

void InitPlayerPanelStrings()
{
    // std::call_once runs Init only once. Concurrent first callers wait until that run has
    // finished.
    static std::once_flag once;
    std::call_once(once, [] { TheModuleResources().Init(entries); });
}

QString PlayerPanelText(UINT id)
{
    // Called on every lookup so a text can be read before anyone has initialised the table. After
    // the first call this costs only the once_flag check.
    InitPlayerPanelStrings();
    return TheModuleResources().InstanceString(id);
}
