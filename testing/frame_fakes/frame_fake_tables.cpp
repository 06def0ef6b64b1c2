// The dispatch tables of the fake controls: each kind's own members, then the members all kinds share.
#include "testing/frame_fakes/frame_fake_control.h"

namespace frame_fakes::detail {

namespace {

// The handler captures its dispid and casts the opaque self back to FakeControl<K>, so one lambda
// shape serves every stored property through GetValue.
template <FakeKind K> platform::DispatchMember getter(DISPID dispid)
{
    return {QStringLiteral("Get%1").arg(dispid),
            dispid,
            platform::MemberKind::PropertyGet,
            {},
            VT_VARIANT,
            [dispid](void* self, Variant*, UINT, Variant* result) {
                return static_cast<FakeControl<K>*>(self)->GetValue(dispid, result);
            }};
}

// A put takes a single VARIANT and hands it to PutValue, which logs it and stores it unless the
// dispid is refused.
template <FakeKind K> platform::DispatchMember putter(DISPID dispid)
{
    return {QStringLiteral("Get%1").arg(dispid),
            dispid,
            platform::MemberKind::PropertyPut,
            {{VT_VARIANT}},
            VT_EMPTY,
            [dispid](void* self, Variant* args, UINT, Variant*) {
                return static_cast<FakeControl<K>*>(self)->PutValue(dispid, args[0]);
            }};
}

// Declares `arguments` VARIANT parameters, so method<K>(15, 3) takes three; CallMethod receives
// them together with their count.
template <FakeKind K> platform::DispatchMember method(DISPID dispid, int arguments)
{
    return {QStringLiteral("Call%1").arg(dispid),
            dispid,
            platform::MemberKind::Method,
            std::vector<platform::DispatchParam>(std::size_t(arguments), platform::DispatchParam{VT_VARIANT}),
            VT_EMPTY,
            [dispid](void* self, Variant* args, UINT count, Variant*) {
                return static_cast<FakeControl<K>*>(self)->CallMethod(dispid, args, count);
            }};
}

} // namespace

// The members of each kind beyond the shared ones; they answer first (the player's range start is its 4).
// The player's Path, Location and Date are read only: its IVYKPanel members share these numbers.
template <FakeKind K> const platform::DispatchTable& kindTable()
{
    // Each table is a function-local static, built on first use and then shared by every instance
    // of its kind.
    if constexpr (K == FakeKind::Player) {
        // Player members 1 to 3 have getters only; 4 to 6, 9 and 11 to 13 have a getter and a
        // putter; 20 to 25 are methods, 20 with three arguments and the rest with none.
        static const platform::DispatchTable table{
            getter<K>(1),     getter<K>(2),     getter<K>(3),     getter<K>(4),     putter<K>(4),
            getter<K>(5),     putter<K>(5),     getter<K>(6),     putter<K>(6),     getter<K>(9),
            putter<K>(9),     getter<K>(11),    putter<K>(11),    getter<K>(12),    putter<K>(12),
            getter<K>(13),    putter<K>(13),    method<K>(20, 3), method<K>(21, 0), method<K>(22, 0),
            method<K>(23, 0), method<K>(24, 0), method<K>(25, 0),
        };
        return table;
    } else if constexpr (K == FakeKind::Recorder) {
        // The recorder's own members are three getters, answered from the script's values.
        static const platform::DispatchTable table{getter<K>(1), getter<K>(2), getter<K>(3)};
        return table;
    } else {
        // Quorrel members 1 to 8 each have a getter and a putter; method 15 takes three arguments,
        // 18 takes two and 19 takes none.
        static const platform::DispatchTable table{
            getter<K>(1), putter<K>(1),     getter<K>(2),     putter<K>(2),     getter<K>(3),
            putter<K>(3), getter<K>(4),     putter<K>(4),     getter<K>(5),     putter<K>(5),
            getter<K>(6), putter<K>(6),     getter<K>(7),     putter<K>(7),     getter<K>(8),
            putter<K>(8), method<K>(15, 3), method<K>(18, 2), method<K>(19, 0),
        };
        return table;
    }
}

template <FakeKind K> const platform::DispatchTable& sharedTable()
{
    using platform::MemberKind;
    using Fake = FakeControl<K>;
    // Consulted only when the kind's table has no match for the dispid and flags, and built the
    // same way for every kind.
    static const platform::DispatchTable table{
        {QStringLiteral("Enabled"),
         DISPID_PANEL_ENABLED,
         MemberKind::PropertyGet,
         {},
         VT_BOOL,
         [](void* self, Variant*, UINT, Variant* result) {
             *result = Variant::fromBool(static_cast<Fake*>(self)->m_enabled ? VARIANT_TRUE : VARIANT_FALSE);
             return S_OK;
         }},
        {QStringLiteral("Enabled"),
         DISPID_PANEL_ENABLED,
         MemberKind::PropertyPut,
         {{VT_I4}},
         VT_EMPTY,
         [](void* self, Variant* args, UINT, Variant*) {
             auto* fake = static_cast<Fake*>(self);
             // Any nonzero value becomes 1, so a put of 7 logs "Enabled 1".
             fake->m_enabled = args[0].lVal() ? 1 : 0;
             fake->log(QStringLiteral("Enabled %1").arg(fake->m_enabled));
             return S_OK;
         }},
        {QStringLiteral("Recording"),
         DISPID_RECORDER_RECORDING,
         MemberKind::PropertyGet,
         {},
         VT_I4,
         [](void*, Variant*, UINT, Variant* result) {
             // Reads the script for K, not the instance; a scripted throw returns DISP_E_EXCEPTION
             // without filling result.
             if (Fake::script().recordingThrows) return DISP_E_EXCEPTION;
             *result = Variant(std::int32_t(Fake::script().recording));
             return S_OK;
         }},
        {QStringLiteral("Suspending"),
         DISPID_RECORDER_SUSPENDING,
         MemberKind::Method,
         {},
         VT_EMPTY,
         [](void* self, Variant*, UINT, Variant*) {
             // Only writes a log entry; no state changes.
             static_cast<Fake*>(self)->log(QStringLiteral("Invoke 7"));
             return S_OK;
         }},
        {QStringLiteral("Release"),
         DISPID_QUORREL_RELEASE,
         MemberKind::Method,
         {},
         VT_EMPTY,
         [](void* self, Variant*, UINT, Variant*) {
             static_cast<Fake*>(self)->log(QStringLiteral("Invoke 17"));
             return S_OK;
         }},
        {QStringLiteral("CompactMode"),
         DISPID_IVYKPANEL_COMPACTMODE,
         MemberKind::PropertyPut,
         {{VT_I4}},
         VT_EMPTY,
         [](void* self, Variant* args, UINT, Variant*) {
             // Goes through put_CompactMode, so dispatch callers get the same log entry, scripted
             // refusal, site notification and event.
             return static_cast<Fake*>(self)->put_CompactMode(args[0].lVal());
         }},
        {QStringLiteral("QueryShutdown"),
         DISPID_VYKQUERYSHUTDOWN_QUERYSHUTDOWN,
         MemberKind::Method,
         {},
         VT_EMPTY,
         [](void* self, Variant*, UINT, Variant*) {
             // Passes no out-pointer; QueryShutdown does not use it and answers from the
             // environment veto or the script.
             return static_cast<Fake*>(self)->QueryShutdown(nullptr);
         }},
    };
    return table;
}

template <FakeKind K> const platform::DispatchTable& fakeTable()
{
    // This table alone backs dispatchTable and both SecondaryDispatch bases.
    return sharedTable<K>();
}

// Instantiated here for all three kinds, so code that only sees the declarations can link against
// these definitions.
template const platform::DispatchTable& kindTable<FakeKind::Player>();
template const platform::DispatchTable& kindTable<FakeKind::Recorder>();
template const platform::DispatchTable& kindTable<FakeKind::Quorrel>();
template const platform::DispatchTable& sharedTable<FakeKind::Player>();
template const platform::DispatchTable& sharedTable<FakeKind::Recorder>();
template const platform::DispatchTable& sharedTable<FakeKind::Quorrel>();
template const platform::DispatchTable& fakeTable<FakeKind::Player>();
template const platform::DispatchTable& fakeTable<FakeKind::Recorder>();
template const platform::DispatchTable& fakeTable<FakeKind::Quorrel>();

} // namespace frame_fakes::detail
