// Fakes of the components the player panel reaches by ProgID, in the tests' fake library VykTestFakes: the
// wave player ("VYK.WavePlayer"), the audio manager ("VYK.AudioManager") and the audio saver
// ("VYK.AudioSaver"), and the audio objects the manager hands out (each answers IVYKAudioInfo,
// IVYKProvideAudio and IClassFactory, and clones itself). Register them into a test's temporary registry
// with registerPanelFakes(); the panel then creates the fakes as it would create the real components. Player
// and audio objects fire their events through the real asynchronous delivery (one thread per sink).
//
// The fakes share one FakeWorld (panelFakeWorld()): what the test scripts (answers, failures, the audio the
// manager finds) and what the fakes record (calls in order). Tests reach a fake
// object's events through IVykFakeEventSource.
//
// Threads: the world's mutex guards its fields; the fakes lock it for each call. Tests read it on the UI
// thread between calls.
#pragma once

#include "platform/com/hresult.h"
#include "testing/fakes_api.h"
#include "testing/panel_fakes/panel_fake_world.h"

// The world the fakes share.
VYK_FAKES_API FakeWorld& panelFakeWorld();
// Registers the fakes under their ProgIDs (and classes) into the current registry.
VYK_FAKES_API HRESULT registerPanelFakes();
