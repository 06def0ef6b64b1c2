// Fake controls for the frame's tests: the player panel, the recorder panel and the Quorrel client as a
// container sees them (IVykControl, IDispatch, connection points, IVYKPanel, IVYKQueryShutdown,
// IPersistPropertyBag), served under the real ProgIDs by the tests' fake library VykTestFakes. A test links
// the library, registers them into its TempRegistry with registerFrameFakes() and scripts them here;
// activation loads the same library, so the scripts and the call log are the ones the created controls use.
// A program that loads the library by activation alone (a second process) gets the default scripts.
//
// Threads: the controls live on the UI thread; scripts are set while no control exists.
#pragma once

#include "platform/com/dispatch.h"
#include "platform/com/hresult.h"
#include "platform/com/persistence.h"
#include "platform/com/variant.h"
#include "testing/fakes_api.h"

#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <utility>
#include <vector>

namespace frame_fakes {

enum class FakeKind { Player, Recorder, Quorrel };

struct FakeControlScript {
    bool registered = true;       // registered under its ProgID by registerFrameFakes
    bool hasQueryShutdown = true; // answers IVYKQueryShutdown
    HRESULT queryShutdown = S_OK;
    HRESULT load = S_OK; // IPersistPropertyBag::Load; a failure is raised with loadDescription
    QString loadDescription = QStringLiteral("The fake panel could not read its settings.");
    // IPersistPropertyBag::Save into a bag whose IVYKBag flags meet these fails with saveFailure.
    ULONG saveFailsForFlags = 0;
    HRESULT saveFailure = E_ACCESSDENIED;
    HRESULT compactMode = S_OK;   // IVYKPanel::CompactMode put (the view changes only on success)
    bool advisable = true;        // its connection points can be found
    LONG recording = 0;           // the recorder's DISPID_RECORDER_RECORDING
    bool recordingThrows = false; // reading it fails with an exception
    QSize extent{380, 100};
    // Keys its accelerators take (as "Ctrl+Shift+A", QKeySequence's portable text).
    QStringList accelerators;
    // Its properties by dispid (the player panel's members 1-6, 9, 11-13; the recorder's 1-3; the Quorrel
    // client's 1-8): a get answers the value, a put stores it (and logs "<kind>.put <dispid> <value>"). The
    // Quorrel client without a value for 1, 2 or 3 answers those reads with 0xE033A008 (no content).
    std::map<int, Variant> values;
    // Members (gets, puts and methods alike) that fail with this code and the description
    // kFakeFailureText, as an exception of Invoke.
    std::map<int, HRESULT> failing;
    // The player panel's LoadAudio stores Path, Location and Date and fires AudioLoaded(Path, Location,
    // Date), as the real panel does once the audio is open.
    bool loadFiresAudioLoaded = true;
    // Run inside the player panel's LoadAudio, as the events its search window pumps are.
    std::function<void()> duringLoadAudio;
    // Run inside IPersistPropertyBag::Load with its bag, as a box the panel shows while it loads.
    std::function<void(IPropertyBag*)> duringLoad;
};

inline constexpr const char* kFakeFailureText = "The fake refused.";

VYK_FAKES_API FakeControlScript& fakeScript(FakeKind kind);
// Every call the fakes got that a test may check, in order: "player.OnHotKey Ctrl+Up", "recorder.Unadvise
// panel-events", "quorrel.Invoke 17", "player.Load", "player.Save", "player.CompactMode 1" ...
VYK_FAKES_API QStringList fakeCallLog();
VYK_FAKES_API void clearFakeCallLog();
// A value as the call log writes it: text quoted, dates as "d:" and their value, numbers as they are.
VYK_FAKES_API QString describeValue(const Variant& value);
// Fires an event of the live control of that kind: the Quorrel client's events, the player panel's
// _DVykPlayerPanelEvents, the recorder panel's own events; arguments in natural order. E_FAIL without a
// live control.
VYK_FAKES_API HRESULT fireFakeEvent(FakeKind kind, DISPID dispid, std::vector<Variant> args = {});
// Default scripts, empty log.
VYK_FAKES_API void resetFrameFakes();
// Registers the fakes whose script says so (call after scripting).
VYK_FAKES_API HRESULT registerFrameFakes();
// The path of the library, for a second process's registry.
VYK_FAKES_API QString frameFakesPath();

} // namespace frame_fakes
