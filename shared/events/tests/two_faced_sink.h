// A sink whose own IDispatch is another interface than the events it takes: an event that reaches its
// IDispatch instead of its event interface is recorded as table 0, one that reaches the events as table 1.
#pragma once

#include "platform/com/com_object.h"
#include "platform/com/dispatch.h"
#include "platform/kernel/event.h"
#include "platform/kernel/thread.h"

#include <atomic>

namespace two_faced {

// The interface the sink answers as its IDispatch.
struct DOwnFace : IDispatch {
    VYK_DECLARE_IID("{7D3F6A11-2B4C-4E8D-9F01-A1B2C3D4E5F6}")
    using BaseInterface = IDispatch;
};

template <class Owner, int Table, DISPID Id> const platform::DispatchTable& recordingTable()
{
    static const platform::DispatchTable table{
        {QStringLiteral("Event"),
         Id,
         platform::MemberKind::Method,
         {},
         VT_EMPTY,
         [](void* self, Variant*, UINT, Variant*) {
             static_cast<Owner*>(self)->record(Table);
             return S_OK;
         }},
    };
    return table;
}

// Takes event `Id` of `Events`.
template <class Events, DISPID Id>
class Sink
    : public platform::ComObject<
          Sink<Events, Id>, platform::DispatchImpl<Sink<Events, Id>, DOwnFace>,
          platform::SecondaryDispatch<Sink<Events, Id>, Events, &recordingTable<Sink<Events, Id>, 1, Id>>> {
public:
    static const platform::DispatchTable& dispatchTable() { return recordingTable<Sink, 0, Id>(); }
    void record(int table)
    {
        answeredBy = table;
        calledOn = platform::currentThreadId();
        reached.set();
    }
    // As the subscriber passes it: its own IDispatch.
    IUnknown* ownFace() { return static_cast<DOwnFace*>(this); }

    std::atomic<int> answeredBy{-1};
    std::atomic<DWORD> calledOn{0};
    platform::Event reached{true, false};
};

} // namespace two_faced
