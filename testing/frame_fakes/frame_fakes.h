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
#include "platform/com/variant.h"
#include "testing/fakes_api.h"
#include "testing/frame_fakes/frame_fake_script.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace frame_fakes {

VYK_FAKES_API FakeControlScript& fakeScript(FakeKind kind);
// Every call the fakes got that a test may check, in order: "player.OnHotKey Ctrl+Up", "recorder.Unadvise
// panel-events", "quorrel.Invoke 17", "player.Load", "player.Save", "player.CompactMode 1" ...
VYK_FAKES_API QStringList fakeCallLog();
VYK_FAKES_API void clearFakeCallLog();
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
