// Fake component classes for tests of the components that find their partners by category: fake audio
// sources (category "VYK Audio Source") and fake savers (category "VYK Save Audio Add-In"), served by the
// shared library VykTestFakes. A test links that library, registers its classes into its TempRegistry with
// registerFakeComponents() and scripts them here; activation loads the same library, so the scripts and the
// records below are the ones the created objects use.
//
// Category order: the classes of a category are listed in the order of their CLSIDs, so slot 0 comes before
// slot 1 and so on; a test puts a behaviour first by scripting it into slot 0.
//
// Threads: the classes are free-threaded. Scripts are set up while no fake object is in use; records are
// written under a lock and read by the test after the calls it waits for (use the accessors, which copy).
#pragma once

#include "platform/com/variant.h"
#include "platform/com/guid.h"
#include "platform/com/hresult.h"

#include <QString>
#include <functional>
#include <optional>
#include <vector>

#define VYK_FAKES_API __attribute__((visibility("default")))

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

// ---- registration

// Registers every fake class (free-threaded, in its category, from this library) into the current registry.
VYK_FAKES_API HRESULT registerFakeComponents();

} // namespace fakes
