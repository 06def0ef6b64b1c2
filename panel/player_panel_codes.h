// The player panel's failure codes (facility 4) and the ids of its string table (player_panel_strings.cpp).
// The codes of the shared messages (no audio, not cloned, invalid source, invalid location) are raised under
// the panel's facility too; their texts are the shared ones.
#pragma once

#include "interfaces/vyk_error_codes.h"

// ---- message ids (the low word of the panel's codes)
inline constexpr WORD IDS_PANEL_NO_PLAYER = 40961;  // the wave player could not be created
inline constexpr WORD IDS_PANEL_NO_SKINS = 40962;   // the palette or the textures are missing
inline constexpr WORD IDS_PANEL_BAD_PEDALS = 40963; // two pedal codes of the settings are equal
inline constexpr WORD IDS_PANEL_NO_MANAGER = 40964; // the audio manager could not be created
inline constexpr WORD IDS_PANEL_NO_SAVER = 40965;   // the audio saver could not be created
inline constexpr WORD IDS_PANEL_DRAGGING = 40966;   // a range bound or the position is being dragged
inline constexpr WORD IDS_PANEL_NOT_ACTIVE = 40967; // the transport is not enabled

// ---- codes
inline constexpr HRESULT VYK_E_PANEL_NO_PLAYER = MakeVykError(FACILITY_VYK_PLAYER_PANEL, IDS_PANEL_NO_PLAYER);
inline constexpr HRESULT VYK_E_PANEL_NO_SKINS = MakeVykError(FACILITY_VYK_PLAYER_PANEL, IDS_PANEL_NO_SKINS);
inline constexpr HRESULT VYK_E_PANEL_DRAGGING = MakeVykError(FACILITY_VYK_PLAYER_PANEL, IDS_PANEL_DRAGGING);
inline constexpr HRESULT VYK_E_PANEL_BAD_PEDALS =
    MakeVykError(FACILITY_VYK_PLAYER_PANEL, IDS_PANEL_BAD_PEDALS);
inline constexpr HRESULT VYK_E_PANEL_NOT_ACTIVE =
    MakeVykError(FACILITY_VYK_PLAYER_PANEL, IDS_PANEL_NOT_ACTIVE);
inline constexpr HRESULT VYK_E_PANEL_NO_AUDIO = MakeVykError(FACILITY_VYK_PLAYER_PANEL, VYK_NO_AUDIO);
inline constexpr HRESULT VYK_E_PANEL_CLONE_FAILED = MakeVykError(FACILITY_VYK_PLAYER_PANEL, VYK_CLONE_FAILED);
inline constexpr HRESULT VYK_E_PANEL_INVALID_SOURCE =
    MakeVykError(FACILITY_VYK_PLAYER_PANEL, VYK_INVALID_SOURCE);
inline constexpr HRESULT VYK_E_PANEL_INVALID_LOCATION =
    MakeVykError(FACILITY_VYK_PLAYER_PANEL, VYK_INVALID_LOCATION_NAME);

// The audio manager's answers the panel reacts to, compared as whole codes.
inline constexpr WORD VYK_AUDIO_NOT_FOUND = 40962; // the manager found no audio for the description
inline constexpr WORD VYK_WIN32_CANCELLED = 1223;  // the user cancelled the browse frame
inline constexpr HRESULT VYK_E_MANAGER_NOT_FOUND =
    MakeVykError(FACILITY_VYK_AUDIO_MANAGER, VYK_AUDIO_NOT_FOUND);
inline constexpr HRESULT VYK_E_MANAGER_CANCELLED =
    MakeVykError(FACILITY_VYK_AUDIO_MANAGER, VYK_WIN32_CANCELLED);

// The longest Location a panel takes.
inline constexpr int kMaxLocationLength = 28;

// ---- strings
inline constexpr UINT IDS_PANEL_TYPE_NAME = 1;          // "VYK Player Panel"
inline constexpr UINT IDS_PANEL_PROPPAGE_TYPE_NAME = 2; // "VYK Player Panel Property Page"
inline constexpr UINT IDS_OPEN_AUDIO_TITLE = 6;         // "Open Audio"
inline constexpr UINT IDS_SAVE_AUDIO_TITLE = 7;         // "Save Audio"
inline constexpr UINT IDS_AUDIO_BROWSE_CAPTION = 8;     // "Audio Browse"
inline constexpr UINT IDS_PANEL_HELP_FILE = 111;        // "Playback.hlp"
inline constexpr UINT IDS_PANEL_PAGE_CAPTION = 200;     // "Playback Panel"
inline constexpr UINT IDS_CURRENT_PLAY_TIME = 232;
inline constexpr UINT IDS_BREAK_STOP_START = 233; // two %s: the time before the break, the time after it
inline constexpr UINT IDS_DAY_START = 235;
inline constexpr UINT IDS_DAY_END = 236;
inline constexpr UINT IDS_SELECTED_AUDIO = 242; // %s: the range's duration or size
inline constexpr UINT IDS_BREAK_START = 244;    // %s: a position as hours, minutes and seconds
inline constexpr UINT IDS_BREAK_STOP = 245;
inline constexpr UINT IDS_MEGABYTES = 10002; // "%0.1f": megabytes
inline constexpr UINT IDS_AUDIO_NOT_LOADED = 239;
inline constexpr UINT IDS_SAVE_NO_STORE_AUDIO = 248;
inline constexpr UINT IDS_SAVE_NOT_DOWNLOADED = 249;
inline constexpr UINT IDS_BACKSPACE_INVALID = 250;      // two %d: the lowest and the highest value
inline constexpr UINT IDS_AUDIO_NOT_FOUND_BROWSE = 252; // %s Location, %s date
inline constexpr UINT IDS_SELECTED_NOT_FOUND_BROWSE = 253;
inline constexpr UINT IDS_AUDIO_NOT_FOUND = 251; // %s Location, %s date
inline constexpr UINT IDS_TIP_OPEN = 254;
inline constexpr UINT IDS_TIP_SAVE = 255;
inline constexpr UINT IDS_TIP_STOP = 256;
inline constexpr UINT IDS_TIP_REWIND = 257;
inline constexpr UINT IDS_TIP_PLAY = 258;
inline constexpr UINT IDS_TIP_FAST_FORWARD = 259;
inline constexpr UINT IDS_TIP_CHANNEL = 260;
inline constexpr UINT IDS_TIP_NORMAL_VIEW = 261;
