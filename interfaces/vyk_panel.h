// The player panel control's interfaces (VykPlayerPanelLib): the default dispatch interface DVykPlayerPanel,
// the dual IVYKPanel, the events _DVykPlayerPanelEvents (asynchronous, one delivery thread per sink) and
// _DVYKPanelEvents (synchronous, on the UI thread); with the class's identifiers and the dispids.
//
// Booleans that the members declare as long travel as VT_BOOL; any value that converts is taken, non-zero
// meaning true. Times are DATEs. Every member runs on the control's UI thread.
#pragma once

#include "platform/com/face.h"

inline constexpr GUID LIBID_VykPlayerPanelLib = makeGuid("846E9350-E57D-11D2-A422-00104B116793");
inline constexpr CLSID CLSID_VykPlayerPanel = makeGuid("CA3BE5F0-E57D-11D2-A422-00104B116793");
inline constexpr const char* VykPlayerPanelProgId = "VYK.PlayerPanel.1";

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

// The default dispatch interface (no vtable part: reached through Invoke only); the control implements its
// members itself (VYK_DISPINTERFACE_MEMBERS). StereoMode travels as VT_BOOL here, as a long on IVYKPanel.
#define VYK_MEMBERS_DVykPlayerPanel(X)                                                                       \
    X(GET, Path, DISPID_PANEL_PATH, VT_BSTR, HRESULT(QString* pVal))                                         \
    X(GET, Location, DISPID_PANEL_LOCATION, VT_BSTR, HRESULT(QString* pVal))                                 \
    X(GET, Date, DISPID_PANEL_DATE, VT_DATE, HRESULT(DATE* pVal))                                            \
    X(GET, RangeStart, DISPID_PANEL_RANGESTART, VT_DATE, HRESULT(DATE* pVal))                                \
    X(PUT, RangeStart, DISPID_PANEL_RANGESTART, VT_DATE, HRESULT(DATE newVal))                               \
    X(GET, RangeEnd, DISPID_PANEL_RANGEEND, VT_DATE, HRESULT(DATE* pVal))                                    \
    X(PUT, RangeEnd, DISPID_PANEL_RANGEEND, VT_DATE, HRESULT(DATE newVal))                                   \
    X(GET, PlayTime, DISPID_PANEL_PLAYTIME, VT_DATE, HRESULT(DATE* pVal))                                    \
    X(PUT, PlayTime, DISPID_PANEL_PLAYTIME, VT_DATE, HRESULT(DATE newVal))                                   \
    X(GET, MasterVolume, DISPID_PANEL_MASTERVOLUME, VT_I4, HRESULT(LONG* pVal))                              \
    X(PUT, MasterVolume, DISPID_PANEL_MASTERVOLUME, VT_I4, HRESULT(LONG newVal))                             \
    X(GET, ChannelVolume, DISPID_PANEL_CHANNELVOLUME, VT_I4, HRESULT(SHORT channel, LONG* pVal), VT_I2)      \
    X(PUT, ChannelVolume, DISPID_PANEL_CHANNELVOLUME, VT_I4, HRESULT(SHORT channel, LONG newVal), VT_I2)     \
    X(GET, PlaySpeed, DISPID_PANEL_PLAYSPEED, VT_R4, HRESULT(float* pVal))                                   \
    X(PUT, PlaySpeed, DISPID_PANEL_PLAYSPEED, VT_R4, HRESULT(float newVal))                                  \
    X(GET, StereoMode, DISPID_PANEL_STEREOMODE, VT_BOOL, HRESULT(bool* pVal))                                \
    X(PUT, StereoMode, DISPID_PANEL_STEREOMODE, VT_BOOL, HRESULT(bool newVal))                               \
    X(GET, BrowseIfAudioNotFound, DISPID_PANEL_BROWSEIFAUDIONOTFOUND, VT_BOOL, HRESULT(bool* pVal))          \
    X(PUT, BrowseIfAudioNotFound, DISPID_PANEL_BROWSEIFAUDIONOTFOUND, VT_BOOL, HRESULT(bool newVal))         \
    X(GET, PlayOnAudioLoad, DISPID_PANEL_PLAYONAUDIOLOAD, VT_BOOL, HRESULT(bool* pVal))                      \
    X(PUT, PlayOnAudioLoad, DISPID_PANEL_PLAYONAUDIOLOAD, VT_BOOL, HRESULT(bool newVal))                     \
    X(GET, PlayState, DISPID_PANEL_PLAYSTATE, VT_I2, HRESULT(SHORT* pVal))                                   \
    X(PUT, PlayState, DISPID_PANEL_PLAYSTATE, VT_I2, HRESULT(SHORT newVal))                                  \
    X(GET, AudioSource, DISPID_PANEL_AUDIOSOURCE, VT_DISPATCH, HRESULT(IDispatch** pVal))                    \
    X(PUT, AudioSource, DISPID_PANEL_AUDIOSOURCE, VT_DISPATCH, HRESULT(IDispatch* newVal))                   \
    X(GET, FootPedalBackSpace, DISPID_PANEL_FOOTPEDALBACKSPACE, VT_I4, HRESULT(LONG* pVal))                  \
    X(PUT, FootPedalBackSpace, DISPID_PANEL_FOOTPEDALBACKSPACE, VT_I4, HRESULT(LONG newVal))                 \
    X(METHOD, SetRange, DISPID_PANEL_SETRANGE, VT_EMPTY, HRESULT(DATE start, DATE end), VT_DATE, VT_DATE)    \
    X(METHOD, LoadAudio, DISPID_PANEL_LOADAUDIO, VT_EMPTY,                                                   \
      HRESULT(const QString& path, const QString& location, DATE date), VT_BSTR, VT_BSTR, VT_DATE)           \
    X(METHOD, UnloadAudio, DISPID_PANEL_UNLOADAUDIO, VT_EMPTY, HRESULT())                                    \
    X(METHOD, Play, DISPID_PANEL_PLAY, VT_EMPTY, HRESULT())                                                  \
    X(METHOD, Rewind, DISPID_PANEL_REWIND, VT_EMPTY, HRESULT())                                              \
    X(METHOD, FastForward, DISPID_PANEL_FASTFORWARD, VT_EMPTY, HRESULT())                                    \
    X(METHOD, Pause, DISPID_PANEL_PAUSE, VT_EMPTY, HRESULT())                                                \
    X(GET, Enabled, DISPID_PANEL_ENABLED, VT_I4, HRESULT(LONG* pVal))                                        \
    X(PUT, Enabled, DISPID_PANEL_ENABLED, VT_I4, HRESULT(LONG newVal))
struct DVykPlayerPanel : IDispatch {
    VYK_DECLARE_IID("444E0D40-301A-11D3-A435-00104B116793")
    using BaseInterface = IDispatch;
    VYK_DISPINTERFACE(DVykPlayerPanel)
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
