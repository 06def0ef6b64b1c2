// What the panel fakes share: the world they record into, their names and event posting.
#pragma once

#include "testing/panel_fakes/panel_fake_world.h"

#include "interfaces/vyk_audio.h"
#include "interfaces/vyk_error_codes.h"
#include "platform/com/class_factory.h"
#include "shared/events/async_events.h"

namespace panel_fakes {

FakeWorld& world();

inline constexpr char kPlayerName[] = "player";
inline constexpr char kManagerName[] = "manager";
inline constexpr char kSaverName[] = "saver";
inline constexpr char kAudioName[] = "audio";

// Appends a call to the world's record.
void record(const QString& call);
// Posts an event with its arguments in call order.
HRESULT post(AsyncEventPoint& point, DISPID dispid, std::vector<Variant> args);

inline constexpr HRESULT kNoMoreSegments = MakeVykError(FACILITY_VYK_OPEN_FROM_DISK, VYK_NO_MORE_SEGMENTS);

// The audio object (panel_fake_audio.cpp): one made from a spec, and its class object's creator.
HRESULT makeAudio(const FakeAudioSpec& spec, IDispatch** out);
HRESULT createFakeAudio(IUnknown* outer, REFIID riid, void** ppv);

} // namespace panel_fakes
