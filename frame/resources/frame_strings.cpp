/*
 * Registers the frame's id-to-text table with the module's resources on first use and answers
 * lookups from it. Every lookup here, FrameText and FormatStringError through it, runs the
 * one-time registration first, so a caller need not initialise anything before asking for a
 * string. An early explicit InitFrameStrings call only makes later ones cheap repeats. The table
 * is a constant array of id and text pairs fixed at compile time and handed over once.
 */
#include "frame/resources/frame_strings.h"

#include "shared/errors/error_text.h"
#include "shared/errors/module_resources.h"

#include <mutex>

namespace {

// Shared by seven ids (the settings-bag entry, both panel entries, properties, both product
// entries and not-creatable), so they all show the same text and one edit here changes every one
// of them.
constexpr const char* kReinstall =
    "A program file is missing or the registry is corrupt.  Re-install the VYK program.";

// Each entry pairs a string id with its text. Literals split over lines join at compile time into
// one string, so the spaces at their ends are part of the text, including the two after each full
// stop; a split that drops such a space runs two words together. The server-folder text carries %1
// where the folder goes, left for whoever shows it to fill.
constexpr VykStringEntry entries[] = {
    {IDS_OLE_INIT_FAILED, "OLE initialization failed.  It is most likely that a recently installed program "
                          "has replaced vital shared "
                          "files with incorrect versions.  Re-install the VYK program."},
    {IDS_HELP_FILE, "Playback.hlp"},
    {IDS_SUSPEND_WHILE_RECORDING,
     "Your computer is entering suspend mode. As recording does not work in this mode your current recording "
     "will cease. You will have to start the recording again."},
    {IDS_TIP_SWITCH_PANELS, "Switch Between the Playback and Recording Panels"},
    {IDS_TIP_PROPERTIES, "Open VYK Velm Properties"},
    {IDS_TIP_HELP, "Display Help"},
    {IDS_TIP_MINIMIZE, "Minimize"},
    {IDS_TIP_CLOSE, "Close VYK Velm"},
    {IDS_TIP_ENABLE_ON_TOP, "Enable Always On Top"},
    {IDS_TIP_COMPACT_VIEW, "Switch to Compact View"},
    {IDS_TIP_DISABLE_ON_TOP, "Disable Always On Top"},
    {IDS_NO_SETTINGS_BAG, kReinstall},
    {IDS_NO_RECORDER_PANEL, kReinstall},
    {IDS_NO_PLAYER_PANEL, kReinstall},
    {IDS_NO_PROPERTIES, kReinstall},
    {IDS_SYSTEM_SETTINGS_NOT_SAVED, "Unable to save all system settings to the registry."},
    {IDS_CLIPBOARD_FAILED, "There was an error copying the system information to the clipboard.  Close other "
                           "programs and try again.  "
                           "If copy still fails restart your computer."},
    {IDS_RUNNING_OBJECT_FAILED,
     "An error occurred while trying to register VYK Velm in the Running Object Table. "},
    {IDS_WIZARD_FAILED, "Unable to start settings wizard.  Check security permissions before trying again."},
    {IDS_START_FAILED,
     "Unable to start the VYK Velm program.  Close other programs to free memory or restart your computer."},
    {IDS_USER_SETTINGS_NOT_SAVED, "Unable to save all user settings to the registry."},
    {IDS_RECORDING_PANEL_LABEL, "RECORDING PANEL"},
    {IDS_PLAYBACK_PANEL_LABEL, "PLAYBACK PANEL"},
    {IDS_PROPERTIES_TITLE, "VYK Velm Properties"},
    {IDS_OPEN_AUDIO_TITLE, "Open Audio"},
    {IDS_SAVE_AUDIO_TITLE, "Save Audio"},
    {IDS_ABOUT_TITLE, "About VYK Velm"},
    {IDS_LINK_TOO_LONG, "The link is longer than a link may be (32767 characters)."},
    {IDS_LINK_NO_CHECK_VALUE, "The link has no check value (\"?Data=\"): it was cut short on its way, or it "
                              "was not made by VYK Velm."},
    {IDS_LINK_CHECK_VALUE_DIFFERS, "The link does not match its check value (\"?Data=\"): it was changed or "
                                   "cut short on its way."},
    {IDS_LINK_NO_LOCATION, "Hyperlink does not contain required parameters: it names no location "
                           "(\"?location=\")."},
    {IDS_LINK_NO_DATE, "Hyperlink does not contain required parameters: it names no day (\"?date=\"), or a "
                       "day that cannot be read."},
    {IDS_TITLE_PLAYER_PRODUCT, "VYK Ostrel"},
    {IDS_TITLE_RECORDER_PRODUCT, "VYK Kerrowan"},
    {IDS_PRODUCT_CAPTION, "VYK Velm"},
    {IDS_CANNOT_START_HELP, "Unable to start help."},
    {IDS_FRAME_NO_PRODUCTS, kReinstall},
    {IDS_FRAME_NO_PLAYER_PRODUCT, kReinstall},
    {IDS_FRAME_NO_PICTURES,
     "Unable to initialise palette or bitmaps.  You are probably low on memory.  Close other programs or "
     "restart your computer."},
    {IDS_FRAME_NOT_VYK_FILE, "The file you are attempting to open is not a valid VYK file."},
    {IDS_FRAME_LINK_INCOMPLETE, "Hyperlink does not contain required parameters."},
    {IDS_FRAME_WIZARD_NEXT_START, "You attempted to run the Settings Wizard while VYK Kerrowan was open.  "
                                  "The Settings wizard will now run "
                                  "the next time you start VYK Kerrowan."},
    {IDS_FRAME_NO_BROWSER, "Unable to launch Web Browser.  Install a web browser."},
    {IDS_FRAME_NO_RECORDER, "VYK Kerrowan is not installed."},
    {IDS_FRAME_IN_COMPACT_VIEW, "Requested action cannot be performed while VYK Velm is in compact view."},
    {IDS_FRAME_DIALOG_OPEN, "Requested action cannot be performed while an VYK Velm dialog box is visible."},
    {IDS_FRAME_QUORREL_REQUIRED, "VYK Quorrel is required."},
    {IDS_FRAME_NO_DISPLAY,
     "VYK Velm cannot show its window: there is no display (neither DISPLAY nor "
     "WAYLAND_DISPLAY is set) and no running VYK Velm to take the request.  Start it on "
     "a display, or on a virtual one with xvfb-run -a."},
    {IDS_FRAME_SERVER_FOLDER,
     "VYK Velm cannot use the folder of its connections, %1: it must be a folder of yours that nobody else "
     "may enter, and no link.  Remove it, or set its owner and rights, and start again."},
    {IDS_FRAME_START_TIMED_OUT,
     "VYK Velm was started again before it had finished starting.  Wait until its window has opened and try "
     "again."},
    {IDS_FRAME_NOT_CREATABLE, kReinstall},
    {IDS_FRAME_OLDER_VERSION,
     "You have installed VYK Velm version 1.1 after installing version 1.3. This will cause program "
     "instability.  Uninstall version 1.1 immediately."},
    {IDS_FRAME_QUORREL_UNREACHABLE, "Unable to connect to VYK Quorrel."},
    {IDS_FRAME_QUORREL_NO_EVENTS, "Unable to receive VYK Quorrel notifications."},
    {IDS_QUORREL_NO_ACTIVATE, "Unable to activate application within VYK Quorrel."},
    {IDS_QUORREL_NO_PROPERTIES, "Failed to collect VYK Quorrel's properties."},
    {IDS_QUORREL_NO_LOAD, "Failed to load content into VYK Quorrel."},
    {IDS_QUORREL_NO_RANGE, "Failed to change the range information for content loaded in VYK Quorrel."},
    {IDS_QUORREL_NO_PLAY_STATE,
     "Failed to change the current playback state for the content loaded in VYK Quorrel."},
    {IDS_QUORREL_NO_PLAY_TIME,
     "Failed to change the current playback time for the content loaded in VYK Quorrel."},
    {IDS_QUORREL_NO_SPEED,
     "Failed to change the current playback speed for the content loaded in VYK Quorrel."},
};

} // namespace

// std::call_once runs the registration once per process, and callers that arrive while it runs
// wait for it to finish, so none reads a half-registered table.
void InitFrameStrings()
{
    // A function-local static, so the flag belongs to this function alone and lives for the whole
    // process.
    static std::once_flag once;
    std::call_once(once, [] { TheModuleResources().Init(entries, false); });
}

// Calls InitFrameStrings on every lookup; after the first, call_once only checks its flag and
// skips the lambda, so the cost per call is small.
QString FrameText(UINT id)
{
    InitFrameStrings();
    // Asked only after registration, so a lookup made before anyone called InitFrameStrings still
    // finds this table.
    return TheModuleResources().InstanceString(id);
}

QString FormatStringError(UINT id, HRESULT code)
{
    // The text comes through FrameText, so it gets the same one-time registration; joining the
    // text and the code into one line is FormatErrorLine's work.
    return FormatErrorLine(FrameText(id), code);
}
