// What a fake control does, as a test scripts it (frame_fakes.h), and how the call log writes a value: the
// part of the fakes that the controls and the scripting both build on.
#pragma once

#include "platform/com/hresult.h"
#include "platform/com/persistence.h"
#include "platform/com/variant.h"
#include "testing/fakes_api.h"

#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>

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

// A value as the call log writes it: text quoted, dates as "d:" and their value, numbers as they are.
VYK_FAKES_API QString describeValue(const Variant& value);

} // namespace frame_fakes
