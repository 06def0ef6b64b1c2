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

// The recorder panel: a long that is non-zero while a recording runs, and the method called when the
// computer suspends.
inline constexpr DISPID DISPID_RECORDER_RECORDING = 4;
inline constexpr DISPID DISPID_RECORDER_SUSPENDING = 7;
// The Quorrel client: the method called before the frame lets it go.
inline constexpr DISPID DISPID_QUORREL_RELEASE = 17;
