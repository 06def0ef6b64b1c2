// What the frame knows of the controls it hosts besides the player panel: the outside recorder panel and the
// outside Quorrel client control. Only their ProgIDs, event interfaces and the members the frame calls are
// fixed; on this system neither is installed, and the frame runs without them.
#pragma once

#include "platform/com/dispatch.h"
#include "platform/com/guid.h"

inline constexpr const char* RecorderPanelProgId = "VYK.RecorderPanel.1";
inline constexpr const char* QuorrelClientProgId = "VYK.QuorrelClientCtrl.1";

// The recorder panel's own events (sink 5) and the Quorrel client's events (sink 4).
inline constexpr IID DIID_RecorderPanelEvents = makeGuid("{A1A48271-967A-11D3-BFA5-080009DE422E}");
inline constexpr IID DIID_QuorrelClientEvents = makeGuid("{56F32BF5-A96F-4FEC-B998-4B703646A690}");

// The recorder panel: what it holds (path, location, day), a long that is non-zero while a recording runs,
// and the method called when the computer suspends.
inline constexpr DISPID DISPID_RECORDER_PATH = 1;
inline constexpr DISPID DISPID_RECORDER_LOCATION = 2;
inline constexpr DISPID DISPID_RECORDER_DAY = 3;
inline constexpr DISPID DISPID_RECORDER_RECORDING = 4;
inline constexpr DISPID DISPID_RECORDER_SUSPENDING = 7;
// The recorder panel's events (sink 5).
inline constexpr DISPID DISPID_RECORDEREVENTS_STARTED = 1;        // none
inline constexpr DISPID DISPID_RECORDEREVENTS_STOPPED = 2;        // none
inline constexpr DISPID DISPID_RECORDEREVENTS_TIME = 4;           // DATE
inline constexpr DISPID DISPID_RECORDEREVENTS_CONTENTCHANGED = 8; // BSTR

// The Quorrel client's members: the content it holds (day, location, path), its range, position, play state
// and speed (get and put), and its methods.
inline constexpr DISPID DISPID_QUORREL_DATE = 1;       // DATE
inline constexpr DISPID DISPID_QUORREL_LOCATION = 2;   // BSTR
inline constexpr DISPID DISPID_QUORREL_PATH = 3;       // BSTR, without "file://"
inline constexpr DISPID DISPID_QUORREL_RANGESTART = 4; // DATE
inline constexpr DISPID DISPID_QUORREL_RANGEEND = 5;   // DATE
inline constexpr DISPID DISPID_QUORREL_POSITION = 6;   // DATE
inline constexpr DISPID DISPID_QUORREL_PLAYSTATE = 7;  // long, the values below
inline constexpr DISPID DISPID_QUORREL_SPEED = 8;      // float
inline constexpr DISPID DISPID_QUORREL_LOAD = 15;      // (BSTR Location, DATE Date, BSTR Path)
inline constexpr DISPID DISPID_QUORREL_RELEASE = 17;   // before the frame lets the client go
inline constexpr DISPID DISPID_QUORREL_ANNOUNCE = 18;  // (BSTR Name, IDispatch Application)
inline constexpr DISPID DISPID_QUORREL_CLEAR = 19;     // the client holds no content
// Its events (sink 4).
inline constexpr DISPID DISPID_QUORRELEVENTS_POSITION = 1;      // DATE
inline constexpr DISPID DISPID_QUORRELEVENTS_PLAYSTATE = 2;     // long
inline constexpr DISPID DISPID_QUORRELEVENTS_RANGESTART = 3;    // DATE
inline constexpr DISPID DISPID_QUORRELEVENTS_RANGEEND = 4;      // DATE
inline constexpr DISPID DISPID_QUORRELEVENTS_LOADCONTENT = 5;   // BSTR Location, DATE Date, BSTR Path
inline constexpr DISPID DISPID_QUORRELEVENTS_USERMESSAGE = 6;   // BSTR, long, long: taken and ignored
inline constexpr DISPID DISPID_QUORRELEVENTS_SPEED = 7;         // float
inline constexpr DISPID DISPID_QUORRELEVENTS_UNLOADCONTENT = 8; // BSTR Location, DATE Date, BSTR Path
// Play states: the player panel's 0-3, the recorder's 4 and 5.
inline constexpr LONG kQuorrelPaused = 0;
inline constexpr LONG kQuorrelPlaying = 1;
inline constexpr LONG kQuorrelFastForward = 2;
inline constexpr LONG kQuorrelRewind = 3;
inline constexpr LONG kQuorrelRecorderIdle = 4;
inline constexpr LONG kQuorrelRecorderRecording = 5;
// The client's answer to a read of its content when it holds none; not a failure of the exchange.
inline constexpr HRESULT VYK_E_QUORREL_NO_CONTENT = VYK_HR(0xE033A008);
