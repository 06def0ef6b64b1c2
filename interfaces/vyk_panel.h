// The player panel control's interfaces (VykPlayerPanelLib): the default dispatch interface DVykPlayerPanel,
// the dual IVYKPanel, the events _DVykPlayerPanelEvents (asynchronous, one delivery thread per sink) and
// _DVYKPanelEvents (synchronous, on the UI thread); with the class's identifiers and the dispids.
//
// Booleans that the members declare as long travel as VT_BOOL; any value that converts is taken, non-zero
// meaning true. Times are DATEs. Every member runs on the control's UI thread.
#pragma once

#include "platform/com/dispatch.h"

inline constexpr GUID LIBID_VykPlayerPanelLib = makeGuid("846E9350-E57D-11D2-A422-00104B116793");
inline constexpr CLSID CLSID_VykPlayerPanel = makeGuid("CA3BE5F0-E57D-11D2-A422-00104B116793");
inline constexpr const char* VykPlayerPanelProgId = "VYK.PlayerPanel.1";

// The default dispatch interface (no vtable part: reached through Invoke only).
struct DVykPlayerPanel : IDispatch {
    VYK_DECLARE_IID("444E0D40-301A-11D3-A435-00104B116793")
    using BaseInterface = IDispatch;
};

// The panel's layout and output mode for containers. Its IDispatch is DVykPlayerPanel's.
struct IVYKPanel : IDispatch {
    VYK_DECLARE_IID("6585C350-90BC-11D3-A457-00104B116793")
    using BaseInterface = IDispatch;

    // 1 while the compact layout is shown.
    virtual HRESULT get_CompactMode(LONG* pVal) = 0;
    // Switches the layout (fires ViewChanged) and marks the control modified; always S_OK.
    virtual HRESULT put_CompactMode(LONG newVal) = 0;
    // 1 when the player plays two output channels, also without a player or when it fails.
    virtual HRESULT get_StereoMode(LONG* pVal) = 0;
    // Two output channels for non-zero, one for zero; failures are ignored; always S_OK.
    virtual HRESULT put_StereoMode(LONG newVal) = 0;
};

struct _DVykPlayerPanelEvents : IDispatch {
    VYK_DECLARE_IID("5BA2FCE1-7BC4-11D3-A450-00104B116793")
    using BaseInterface = IDispatch;
};

struct _DVYKPanelEvents : IDispatch {
    VYK_DECLARE_IID("67AEF590-301A-11D3-A435-00104B116793")
    using BaseInterface = IDispatch;
};

inline constexpr IID IID_DVykPlayerPanel = DVykPlayerPanel::iid;
inline constexpr IID IID_IVYKPanel = IVYKPanel::iid;
inline constexpr IID DIID__DVykPlayerPanelEvents = _DVykPlayerPanelEvents::iid;
inline constexpr IID DIID__DVYKPanelEvents = _DVYKPanelEvents::iid;

// ---- DVykPlayerPanel (14, 16 and 17 are not used)
inline constexpr DISPID DISPID_PANEL_PATH = 1;
inline constexpr DISPID DISPID_PANEL_LOCATION = 2;
inline constexpr DISPID DISPID_PANEL_DATE = 3;
inline constexpr DISPID DISPID_PANEL_RANGESTART = 4;
inline constexpr DISPID DISPID_PANEL_RANGEEND = 5;
inline constexpr DISPID DISPID_PANEL_PLAYTIME = 6;
inline constexpr DISPID DISPID_PANEL_MASTERVOLUME = 7;
inline constexpr DISPID DISPID_PANEL_CHANNELVOLUME = 8; // indexed by short Channel
inline constexpr DISPID DISPID_PANEL_PLAYSPEED = 9;
inline constexpr DISPID DISPID_PANEL_STEREOMODE = 10;
inline constexpr DISPID DISPID_PANEL_BROWSEIFAUDIONOTFOUND = 11;
inline constexpr DISPID DISPID_PANEL_PLAYONAUDIOLOAD = 12;
inline constexpr DISPID DISPID_PANEL_PLAYSTATE = 13;
inline constexpr DISPID DISPID_PANEL_AUDIOSOURCE = 15;
inline constexpr DISPID DISPID_PANEL_FOOTPEDALBACKSPACE = 18;
inline constexpr DISPID DISPID_PANEL_SETRANGE = 19;
inline constexpr DISPID DISPID_PANEL_LOADAUDIO = 20;
inline constexpr DISPID DISPID_PANEL_UNLOADAUDIO = 21;
inline constexpr DISPID DISPID_PANEL_PLAY = 22;
inline constexpr DISPID DISPID_PANEL_REWIND = 23;
inline constexpr DISPID DISPID_PANEL_FASTFORWARD = 24;
inline constexpr DISPID DISPID_PANEL_PAUSE = 25;
inline constexpr DISPID DISPID_PANEL_ENABLED = 26;

// ---- IVYKPanel
inline constexpr DISPID DISPID_IVYKPANEL_COMPACTMODE = 1;
inline constexpr DISPID DISPID_IVYKPANEL_STEREOMODE = 2;

// ---- _DVykPlayerPanelEvents
inline constexpr DISPID DISPID_PANELEVENTS_AUDIOLOADED = 1;        // BSTR Path, BSTR Name, DATE Date
inline constexpr DISPID DISPID_PANELEVENTS_AUDIOUNLOADED = 2;      // none
inline constexpr DISPID DISPID_PANELEVENTS_AUDIOLENGTHCHANGED = 3; // DATE DayStart, DATE DayEnd
inline constexpr DISPID DISPID_PANELEVENTS_AUDIORANGECHANGED = 4;  // DATE RangeStart, DATE RangeEnd
inline constexpr DISPID DISPID_PANELEVENTS_PLAYSTARTED = 5;
inline constexpr DISPID DISPID_PANELEVENTS_REWINDSTARTED = 6;
inline constexpr DISPID DISPID_PANELEVENTS_FASTFORWARDSTARTED = 7;
inline constexpr DISPID DISPID_PANELEVENTS_PLAYPAUSED = 8;
inline constexpr DISPID DISPID_PANELEVENTS_PLAYTIME = 9;   // DATE Date
inline constexpr DISPID DISPID_PANELEVENTS_PLAYERROR = 10; // long Error, BSTR Description, BSTR HelpFile,
                                                           // long HelpID
inline constexpr DISPID DISPID_PANELEVENTS_MASTERVOLUMECHANGED = 11;  // long Volume
inline constexpr DISPID DISPID_PANELEVENTS_CHANNELVOLUMECHANGED = 12; // short Channel, long Volume
inline constexpr DISPID DISPID_PANELEVENTS_PLAYBACKSPEEDCHANGED = 13; // float Speed
inline constexpr DISPID DISPID_PANELEVENTS_PLAYBACKMODECHANGED = 14;  // long Stereo
inline constexpr DISPID DISPID_PANELEVENTS_AUDIOBREAKSCHANGED = 15;   // VARIANT Breaks (VT_ARRAY | VT_DATE)

// ---- _DVYKPanelEvents
inline constexpr DISPID DISPID_VYKPANELEVENTS_ERROROCCURRED = 1; // never fired
inline constexpr DISPID DISPID_VYKPANELEVENTS_LBUTTONDOWN = 2;
inline constexpr DISPID DISPID_VYKPANELEVENTS_VIEWCHANGED = 3; // long bCompact
