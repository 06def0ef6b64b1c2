// The tests' fake library VykTestFakes: one shared library of every fake component, which a test links and
// which activation loads as the registered server, so the scripts and records a test sees are the ones the
// created objects use. Each group registers on its own into the test's TempRegistry:
//   - here, for tests of the components that find their partners by category: fake audio sources (category
//     "VYK Audio Source"), fake savers (category "VYK Save Audio Add-In") and a fake browser page
//     (registerFakeComponents());
//   - the player panel's neighbours under their real ProgIDs (testing/panel_fakes/panel_fakes.h,
//     registerPanelFakes());
//   - the controls the frame hosts under their real ProgIDs (testing/frame_fakes/frame_fakes.h,
//     registerFrameFakes()).
// The fake audio objects share FakeAudioInfoBase (testing/fake_audio_info_base.h).
//
// Category order: the classes of a category are listed in the order of their CLSIDs, so slot 0 comes before
// slot 1 and so on; a test puts a behaviour first by scripting it into slot 0.
//
// Threads: the classes are free-threaded. Scripts are set up while no fake object is in use; records are
// written under a lock and read by the test after the calls it waits for (use the accessors, which copy).
#pragma once

#include "platform/com/guid.h"
#include "platform/com/hresult.h"
#include "platform/com/variant.h"
#include "testing/fakes_api.h"

#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace fakes {

// ---- fake audio sources

inline constexpr int kFakeAudioSourceSlots = 3;

// What a fake audio source held when OpenAudio was called, and the range put on it afterwards.
struct FakeOpenAttempt {
    QString path;
    QString location;
    std::optional<DATE> date;
    // The bags the object loaded from before, each as "BaseKey|Section|SubSection" for a registry bag or
    // "bag" for any other.
    std::vector<QString> loadedBags;
    std::optional<DATE> rangeStart;
    std::optional<DATE> rangeEnd;
    // The logon taken for the path (IVYKPathLogon), as it came; a put Path drops it.
    QString logon;
};

struct FakeAudioSourceScript {
    // False: the class cannot be made (its creation fails with E_OUTOFMEMORY).
    bool creatable = true;
    // The result of OpenAudio for the object's state; null answers S_OK. A failure is raised with
    // `failureDescription` as the object's error description.
    std::function<HRESULT(const FakeOpenAttempt&)> open;
    QString failureDescription = QStringLiteral("The fake source failed.");
};

VYK_FAKES_API CLSID fakeAudioSourceClsid(int slot);
// The script of a slot; change it before objects of the slot are made.
VYK_FAKES_API FakeAudioSourceScript& fakeAudioSourceScript(int slot);
// The OpenAudio calls of the slot's objects, in order.
VYK_FAKES_API std::vector<FakeOpenAttempt> fakeOpenAttempts(int slot);
// Default scripts, no records.
VYK_FAKES_API void resetFakeAudioSources();

// ---- fake savers

inline constexpr int kFakeSaverSlots = 2;

// When and from where a fake saver fires its _DVYKSaveEvents. Events from the worker reach a sink in a
// single-threaded apartment on that sink's thread; while Save or Stop waits for the worker it runs that
// thread's pending calls, as the apartment does during an outgoing call.
enum class FakeSaveEvents {
    None,               // Save starts nothing
    AfterSave,          // the worker fires SaveStarted, SaveProgress(50), SaveComplete after Save returned
    CompleteInsideSave, // the worker fires SaveStarted, SaveComplete while Save waits
    FailInsideSave,     // the worker fires SaveStarted, SaveError, SaveAborted while Save waits
    UntilStopped,       // the worker fires SaveStarted, then SaveAborted once Stop asks, while Stop waits
    // After Save returned, the worker fires SaveStarted, then:
    AbortAfterSave,             // SaveAborted
    ErrorThenAbortAfterSave,    // SaveError (kFakeSaveFailure), SaveAborted
    ErrorThenCompleteAfterSave, // SaveProgress(100), SaveError (kFakeSaveFailure), SaveComplete
};

// The code a fake saver raises for a destination it refuses (low word VYK_UNSUPPORTED_PROTOCOL).
inline constexpr HRESULT kFakeSaverRefusesPath = HRESULT(0xE01A6002);
// The SaveError a FailInsideSave saver fires.
inline constexpr HRESULT kFakeSaveFailure = HRESULT(0xE01A0070);

struct FakeSaverScript {
    bool creatable = true;
    // False: put Path answers kFakeSaverRefusesPath.
    bool acceptsPath = true;
    // The result of Save (a failure starts nothing) and of the volume and shutdown calls.
    HRESULT saveResult = S_OK;
    FakeSaveEvents events = FakeSaveEvents::AfterSave;
    HRESULT volumeResult = S_OK;
    HRESULT queryShutdownResult = S_OK;
    QString failureDescription = QStringLiteral("The fake saver failed.");
    // The lines of its system information.
    std::vector<QString> systemInfo;
};

VYK_FAKES_API CLSID fakeSaverClsid(int slot);
VYK_FAKES_API FakeSaverScript& fakeSaverScript(int slot);
// The calls the slot's objects had, in order: "Path=...", "Location=...", "Audio=set", "Audio=null",
// "Save", "Stop", "MasterVolume=N", "ChannelVolume(C)=N", "QueryShutdown", "Load", "SaveBag" (the bag calls
// with "@Section" for one of the suite's bags). A fake saver names the fake browser page as its property
// page.
VYK_FAKES_API std::vector<QString> fakeSaverCalls(int slot);
// Default scripts, no records.
VYK_FAKES_API void resetFakeSavers();

// ---- fake browser page

// A property page of the category "VYK Audio Browser Page" that answers IVYKAudio with its script's
// audio request and, once shown in a frame, presses the scripted frame button.
struct FakeBrowserPageScript {
    SHORT pressButton = 3; // VYK_FRAME_BUTTON_OK; 5 presses Cancel
    // Runs in the frame's loop before the button is pressed, as the user's time in the frame.
    std::function<void()> beforePress;
    QString path;
    QString location;
    std::optional<DATE> date;
    // Its system information lines; none: it does not answer IVYKSystemInfo.
    std::optional<std::vector<QString>> systemInfo;
};

VYK_FAKES_API CLSID fakeBrowserPageClsid();
VYK_FAKES_API FakeBrowserPageScript& fakeBrowserPageScript();
// The calls the pages had, in order: "Path=...", "Location=...", "Date=N", "Activate", "Pressed".
VYK_FAKES_API std::vector<QString> fakeBrowserPageCalls();
VYK_FAKES_API void resetFakeBrowserPages();

// ---- registration

// Registers the fake sources, savers and browser page (free-threaded, in their categories, from this library)
// into the current registry.
VYK_FAKES_API HRESULT registerFakeComponents();

} // namespace fakes
