// The frame program's failure codes (facility 1: the low word is the id of the code's text in the frame's
// string table) and the ids of its other strings (frame_strings.cpp). The link code refuses links with
// VYK_E_FRAME_LINK_INCOMPLETE.
#pragma once

#include "interfaces/vyk_error_codes.h"

// ---- message ids of the codes
inline constexpr WORD IDS_FRAME_NO_PRODUCTS = 40961;       // the products mask is 0
inline constexpr WORD IDS_FRAME_NO_PLAYER_PRODUCT = 40962; // the mask names no panel the player can show
inline constexpr WORD IDS_FRAME_NO_PICTURES = 40963;       // the palette or the pictures are missing
inline constexpr WORD IDS_FRAME_NOT_VYK_FILE = 40964;      // a shortcut name without ".vyk"
inline constexpr WORD IDS_FRAME_LINK_INCOMPLETE = 40965;   // a request that is no known request
inline constexpr WORD IDS_FRAME_WIZARD_NEXT_START = 40966; // the settings wizard runs at the next start
inline constexpr WORD IDS_FRAME_NO_BROWSER = 40967;        // no web browser could be started
inline constexpr WORD IDS_FRAME_NO_RECORDER = 40976;       // the recorder panel is not installed
inline constexpr WORD IDS_FRAME_IN_COMPACT_VIEW = 40977;   // never raised
inline constexpr WORD IDS_FRAME_DIALOG_OPEN = 40978;       // the panel's Open or Save window is open
inline constexpr WORD IDS_FRAME_QUORREL_REQUIRED = 40979;  // a link needs the Quorrel client
inline constexpr WORD IDS_FRAME_NO_DISPLAY = 40980;        // no display and no instance to hand over to
inline constexpr WORD IDS_FRAME_SERVER_FOLDER = 40981;   // the folder of the local connections is not private
inline constexpr WORD IDS_FRAME_START_TIMED_OUT = 40992; // a second start: the first did not get ready
inline constexpr WORD IDS_FRAME_NOT_CREATABLE = 40993;   // a second start: "VYK.Frame" cannot be made
inline constexpr WORD IDS_FRAME_OLDER_VERSION = 40994;   // a second start met an older version's window
inline constexpr WORD IDS_FRAME_QUORREL_UNREACHABLE = 40995; // also the Quorrel client's last error
inline constexpr WORD IDS_FRAME_QUORREL_NO_EVENTS = 40996;   // the Quorrel client's events cannot be heard
// The Quorrel client's other last-error texts.
inline constexpr WORD IDS_QUORREL_NO_ACTIVATE = 40997;
inline constexpr WORD IDS_QUORREL_NO_PROPERTIES = 40998;
inline constexpr WORD IDS_QUORREL_NO_LOAD = 40999;
inline constexpr WORD IDS_QUORREL_NO_RANGE = 41000;
inline constexpr WORD IDS_QUORREL_NO_PLAY_STATE = 41001;
inline constexpr WORD IDS_QUORREL_NO_PLAY_TIME = 41002;
inline constexpr WORD IDS_QUORREL_NO_SPEED = 41003;

// ---- codes
inline constexpr HRESULT VYK_E_FRAME_FILE_NOT_FOUND = MakeVykError(FACILITY_VYK_FRAME, 0x0002);
inline constexpr HRESULT VYK_E_FRAME_NO_PRODUCTS = MakeVykError(FACILITY_VYK_FRAME, IDS_FRAME_NO_PRODUCTS);
inline constexpr HRESULT VYK_E_FRAME_NO_PLAYER_PRODUCT =
    MakeVykError(FACILITY_VYK_FRAME, IDS_FRAME_NO_PLAYER_PRODUCT);
inline constexpr HRESULT VYK_E_FRAME_NO_PICTURES = MakeVykError(FACILITY_VYK_FRAME, IDS_FRAME_NO_PICTURES);
inline constexpr HRESULT VYK_E_FRAME_NOT_VYK_FILE = MakeVykError(FACILITY_VYK_FRAME, IDS_FRAME_NOT_VYK_FILE);
inline constexpr HRESULT VYK_E_FRAME_LINK_INCOMPLETE =
    MakeVykError(FACILITY_VYK_FRAME, IDS_FRAME_LINK_INCOMPLETE);
inline constexpr HRESULT VYK_E_FRAME_WIZARD_NEXT_START =
    MakeVykError(FACILITY_VYK_FRAME, IDS_FRAME_WIZARD_NEXT_START);
inline constexpr HRESULT VYK_E_FRAME_NO_BROWSER = MakeVykError(FACILITY_VYK_FRAME, IDS_FRAME_NO_BROWSER);
inline constexpr HRESULT VYK_E_FRAME_NO_RECORDER = MakeVykError(FACILITY_VYK_FRAME, IDS_FRAME_NO_RECORDER);
inline constexpr HRESULT VYK_E_FRAME_IN_COMPACT_VIEW =
    MakeVykError(FACILITY_VYK_FRAME, IDS_FRAME_IN_COMPACT_VIEW);
inline constexpr HRESULT VYK_E_FRAME_DIALOG_OPEN = MakeVykError(FACILITY_VYK_FRAME, IDS_FRAME_DIALOG_OPEN);
inline constexpr HRESULT VYK_E_FRAME_QUORREL_REQUIRED =
    MakeVykError(FACILITY_VYK_FRAME, IDS_FRAME_QUORREL_REQUIRED);
inline constexpr HRESULT VYK_E_FRAME_NO_DISPLAY = MakeVykError(FACILITY_VYK_FRAME, IDS_FRAME_NO_DISPLAY);
inline constexpr HRESULT VYK_E_FRAME_SERVER_FOLDER =
    MakeVykError(FACILITY_VYK_FRAME, IDS_FRAME_SERVER_FOLDER);
inline constexpr HRESULT VYK_E_FRAME_START_TIMED_OUT =
    MakeVykError(FACILITY_VYK_FRAME, IDS_FRAME_START_TIMED_OUT);
inline constexpr HRESULT VYK_E_FRAME_NOT_CREATABLE =
    MakeVykError(FACILITY_VYK_FRAME, IDS_FRAME_NOT_CREATABLE);
inline constexpr HRESULT VYK_E_FRAME_OLDER_VERSION =
    MakeVykError(FACILITY_VYK_FRAME, IDS_FRAME_OLDER_VERSION);
// Shown with the suspend message: the code whose text the table gives it, kept as it is.
inline constexpr HRESULT VYK_E_FRAME_QUORREL_UNREACHABLE =
    MakeVykError(FACILITY_VYK_FRAME, IDS_FRAME_QUORREL_UNREACHABLE);
// OLE could not be initialised (CO_E_... of the old platform's OLE start-up).
inline constexpr HRESULT VYK_E_FRAME_OLE_INIT_FAILED = HRESULT(0x8004000Eu);

// ---- other strings
inline constexpr UINT IDS_OLE_INIT_FAILED = 100;
inline constexpr UINT IDS_HELP_FILE = 101; // "Playback.hlp"
inline constexpr UINT IDS_SUSPEND_WHILE_RECORDING = 102;
inline constexpr UINT IDS_NO_SETTINGS_BAG = 32799;
inline constexpr UINT IDS_NO_RECORDER_PANEL = 32800;
inline constexpr UINT IDS_NO_PLAYER_PANEL = 32801;
inline constexpr UINT IDS_NO_PROPERTIES = 32802;
inline constexpr UINT IDS_SYSTEM_SETTINGS_NOT_SAVED = 32803;
inline constexpr UINT IDS_CLIPBOARD_FAILED = 32804;
inline constexpr UINT IDS_RUNNING_OBJECT_FAILED = 32805;
inline constexpr UINT IDS_WIZARD_FAILED = 32807;
inline constexpr UINT IDS_START_FAILED = 32808;
inline constexpr UINT IDS_USER_SETTINGS_NOT_SAVED = 32809;
inline constexpr UINT IDS_RECORDING_PANEL_LABEL = 32837;
inline constexpr UINT IDS_PLAYBACK_PANEL_LABEL = 32838;
inline constexpr UINT IDS_PROPERTIES_TITLE = 32840;
inline constexpr UINT IDS_OPEN_AUDIO_TITLE = 32841;
inline constexpr UINT IDS_SAVE_AUDIO_TITLE = 32842;
inline constexpr UINT IDS_ABOUT_TITLE = 32843;
// Why a link request was refused (its code is VYK_E_FRAME_LINK_INCOMPLETE).
inline constexpr UINT IDS_LINK_TOO_LONG = 32850;
inline constexpr UINT IDS_LINK_NO_CHECK_VALUE = 32851;
inline constexpr UINT IDS_LINK_CHECK_VALUE_DIFFERS = 32852;
inline constexpr UINT IDS_LINK_NO_LOCATION = 32853;
inline constexpr UINT IDS_LINK_NO_DATE = 32854;
inline constexpr UINT IDS_TITLE_PLAYER_PRODUCT = 32844;   // "VYK Ostrel"
inline constexpr UINT IDS_TITLE_RECORDER_PRODUCT = 32845; // "VYK Kerrowan"
inline constexpr UINT IDS_PRODUCT_CAPTION = 57344;        // "VYK Velm", the caption of every box
inline constexpr UINT IDS_CANNOT_START_HELP = 61703;
