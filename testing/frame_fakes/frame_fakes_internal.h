// Shared by the fake controls' sources: the scripts, the call log and the live event points, each kind's
// class id and its dispatch tables.
#pragma once

#include "platform/com/connection_points.h"
#include "platform/com/dispatch.h"
#include "testing/frame_fakes/frame_fake_script.h"

#include <Qt>

namespace frame_fakes::detail {

extern FakeControlScript scripts[3];
// The own-events point of the live control of each kind (the UI thread's).
extern platform::ConnectionPoint* livePoints[3];

// What a fresh control holds: an empty player panel, a Quorrel client without content.
void setDefaultValues();
void logCall(const QString& entry);
const char* kindName(FakeKind kind);
QString keyText(Qt::KeyboardModifiers modifiers, Qt::Key key);

template <FakeKind K> constexpr CLSID fakeClsid()
{
    if constexpr (K == FakeKind::Player) return makeGuid("{8F1C0A10-3B2D-4E5F-9A1B-2C3D4E5F6071}");
    if constexpr (K == FakeKind::Recorder) return makeGuid("{8F1C0A11-3B2D-4E5F-9A1B-2C3D4E5F6071}");
    return makeGuid("{8F1C0A12-3B2D-4E5F-9A1B-2C3D4E5F6071}");
}

// The dispatch tables (frame_fake_tables.cpp): the kind's own members, which answer first, the members all
// kinds share, and the table of the secondary interfaces.
template <FakeKind K> const platform::DispatchTable& kindTable();
template <FakeKind K> const platform::DispatchTable& sharedTable();
template <FakeKind K> const platform::DispatchTable& fakeTable();
extern template const platform::DispatchTable& kindTable<FakeKind::Player>();
extern template const platform::DispatchTable& kindTable<FakeKind::Recorder>();
extern template const platform::DispatchTable& kindTable<FakeKind::Quorrel>();
extern template const platform::DispatchTable& sharedTable<FakeKind::Player>();
extern template const platform::DispatchTable& sharedTable<FakeKind::Recorder>();
extern template const platform::DispatchTable& sharedTable<FakeKind::Quorrel>();
extern template const platform::DispatchTable& fakeTable<FakeKind::Player>();
extern template const platform::DispatchTable& fakeTable<FakeKind::Recorder>();
extern template const platform::DispatchTable& fakeTable<FakeKind::Quorrel>();

} // namespace frame_fakes::detail
