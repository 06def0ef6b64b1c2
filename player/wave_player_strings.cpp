/*
 * Holds the wave player's message texts, keyed by their ids, and adds them to the module's string
 * table once. The table is filled by whichever comes first: the player's constructor, the module's
 * language setup or the first text lookup.
 */
#include "player/wave_player_strings.h"

#include "shared/errors/module_resources.h"

#include <mutex>

namespace {

// Some ids deliberately share the same wording, such as the process-failed and open-failed texts.
constexpr VykStringEntry entries[] = {
    {IDS_PLAYER_DEVICE_ALLOCATED,
     "Unable to play because another program is playing audio. You can interrupt the "
     "program or wait until it is done. Then try playing audio again."},
    {IDS_PLAYER_THREAD_START, "Audio problem.  Close other programs."},
    {IDS_PLAYER_RESOURCES_LOW, "Your system resources are low.  If closing other programs fails to fix the "
                               "problem then restart your computer."},
    {IDS_PLAYER_PROCESS_FAILED,
     "There is a problem with playing audio.  Check your sound card and driver.  Check compatibility."},
    {IDS_PLAYER_NO_DEVICE,
     "No audio output device was found.  Connect a sound device or check that its driver is loaded, then try "
     "playing audio again."},
    {IDS_PLAYER_OPEN_FAILED,
     "There is a problem with playing audio.  Check your sound card and driver.  Check compatibility."},
    {IDS_PLAYER_WRITE_FAILED, "There is a problem with playing audio.  Check your sound card and driver."},
    {IDS_PLAYER_VOLUME_FAILED,
     "Unable to set playback volume.  Check your sound card and driver.  Check compatibility."},
    {IDS_PLAYER_INCORRECT_DATA,
     "Incorrect data.  If restarting you computer fails to fix the problem check your "
     "sound card and driver.  Check compatibility.  Re-install program."},
};

} // namespace

void InitWavePlayerStrings()
{
    static std::once_flag once;
    // call_once runs Init exactly once, even when a constructor and a lookup on different threads
    // race.
    std::call_once(once, [] { TheModuleResources().Init(entries); });
}

QString WavePlayerText(UINT id)
{
    // Initializing here makes lookups work even before any player has been constructed.
    InitWavePlayerStrings();
    return TheModuleResources().InstanceString(id);
}
