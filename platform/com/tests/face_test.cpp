// Interfaces described once (platform/com/face.h): the table a description makes lists the base interface's
// members first with the kinds and types the lines give, and calls each member on the owning object through
// the interface, wherever the object's class hierarchy implements it; an event description reaches a sink's
// handlers the same way, and a dispatch-only face the object's own members.
#include "platform/com/com_object.h"
#include "platform/com/face.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace {

using platform::MemberKind;

// Each X line gives kind, name, dispid, result VARTYPE and C++ signature, then the VARTYPE of each
// listed parameter; a PUT line adds its value as the last parameter, so put Level gets the single
// parameter VT_I4.
#define VYK_MEMBERS_IFaceBase(X)                                                                             \
    X(GET, Level, 1, VT_I4, HRESULT(LONG* pVal))                                                             \
    X(PUT, Level, 1, VT_I4, HRESULT(LONG newVal))
struct IFaceBase : IDispatch {
    VYK_DECLARE_IID("3D0F7A52-6E1B-4C7D-9A31-5B2C8E4F1A01")
    using BaseInterface = IDispatch;
    // Declares the virtual get_Level and put_Level that SharedLevel overrides.
    VYK_FACE(IFaceBase)
};

// Gives the member a long of its own, whatever the caller passed.
struct OwnLong {
    // Makes the thunk for a METHOD_WITH line: it ignores the incoming arguments and the result
    // slot, and calls Member on the Target that Target::of finds for self, always with writable
    // storage.
    template <class Target, auto Member> static platform::DispatchThunk thunk()
    {
        return [](void* self, Variant*, UINT, Variant*) -> HRESULT {
            // Lives only for the call, so what the member writes here is dropped and a dispatch
            // call of Reset yields no result.
            LONG own = 0;
            return (Target::of(self).*Member)(&own);
        };
    }
};

// The VARTYPEs after a signature are the dispatch parameters; Scale's trailing LONG* is not listed
// because it carries the VT_I4 result. METHOD_WITH names a binder and describes the parameter
// through optionalParam, so Reset gets one optional VT_VARIANT although its signature holds only
// the out-pointer.
#define VYK_MEMBERS_IFaceDerived(X)                                                                          \
    X(GET, Item, 2, VT_BSTR, HRESULT(SHORT index, QString* pVal), VT_I2)                                     \
    X(PUT, Item, 2, VT_BSTR, HRESULT(SHORT index, const QString& newVal), VT_I2)                             \
    X(METHOD, Scale, 3, VT_I4, HRESULT(LONG factor, LONG* scaled), VT_I4)                                    \
    X(METHOD_WITH, Reset, 4, VT_EMPTY, HRESULT(LONG* previous), OwnLong, platform::optionalParam(VT_VARIANT))
// Because BaseInterface is IFaceBase, its table begins with the two Level entries.
struct IFaceDerived : IFaceBase {
    VYK_DECLARE_IID("3D0F7A52-6E1B-4C7D-9A31-5B2C8E4F1A02")
    using BaseInterface = IFaceBase;
    VYK_FACE(IFaceDerived)
};

// The object's first dual interface, so that IFaceDerived lies elsewhere in the object.
#define VYK_MEMBERS_IFaceOther(X) X(GET, Name, 1, VT_BSTR, HRESULT(QString* pVal))
// Name shares dispid 1 with Level; the object's plain IDispatch serves this face, so dispid 1
// there reads Name.
struct IFaceOther : IDispatch {
    VYK_DECLARE_IID("3D0F7A52-6E1B-4C7D-9A31-5B2C8E4F1A03")
    using BaseInterface = IDispatch;
    VYK_FACE(IFaceOther)
};

// A base shared by objects, implementing IFaceBase's members for all of them (as the savers' face does).
template <class T>
class SharedLevel : public platform::ComObject<T, platform::DispatchImpl<T, IFaceOther>,
                                               platform::SecondaryDispatch<T, IFaceDerived>> {
public:
    // Reads the field through self(), so one implementation serves every T that has a level
    // member.
    HRESULT get_Level(LONG* pVal) override
    {
        *pVal = self().level;
        return S_OK;
    }
    HRESULT put_Level(LONG newVal) override
    {
        self().level = newVal;
        return S_OK;
    }

private:
    // A static downcast that holds only because each T derives from SharedLevel<T>; these members
    // therefore live in a base class of T, not in T itself.
    T& self() { return *static_cast<T*>(this); }
};

// IFaceOther is the first entry and IFaceDerived comes second through SecondaryDispatch, so an
// IFaceDerived pointer differs from the Widget pointer.
class Widget : public SharedLevel<Widget> {
public:
    // Widget defines Name, Item, Scale and Reset below; the Level members come from SharedLevel.
    VYK_FACE_OVERRIDES(IFaceOther)
    VYK_FACE_OVERRIDES(IFaceDerived)

    LONG level = 7;
    // Indices 0 to 2; the Item accessors check the range.
    QString items[3];
    bool resetGotStorage = false;
};

HRESULT Widget::get_Name(QString* pVal)
{
    *pVal = QStringLiteral("widget");
    return S_OK;
}
HRESULT Widget::get_Item(SHORT index, QString* pVal)
{
    // Any index outside 0 to 2, including a negative one, gives E_INVALIDARG and leaves pVal
    // unwritten.
    if (index < 0 || index > 2) return E_INVALIDARG;
    *pVal = items[index];
    return S_OK;
}
HRESULT Widget::put_Item(SHORT index, const QString& newVal)
{
    if (index < 0 || index > 2) return E_INVALIDARG;
    items[index] = newVal;
    return S_OK;
}
// After level is put to 9, a factor of 3 gives 27, which dispatch returns as the result because
// the trailing pointer is the out-value.
HRESULT Widget::Scale(LONG factor, LONG* scaled)
{
    *scaled = level * factor;
    return S_OK;
}
HRESULT Widget::Reset(LONG* previous)
{
    // Recorded before the write, so the test can tell whether OwnLong passed storage even though
    // the call carried no argument.
    resetGotStorage = previous != nullptr;
    *previous = level;
    level = 0;
    return S_OK;
}

// One row per table entry: name, dispid, kind, each parameter's VARTYPE in order, and the result
// type.
struct Expected {
    const char* name;
    DISPID dispid;
    MemberKind kind;
    std::vector<VARTYPE> params;
    VARTYPE result;
};

TEST(DescribedFace, TheTableListsTheBaseMembersFirstAsTheLinesGiveThem)
{
    // Built for Widget, so each entry calls Widget's implementation, wherever in its hierarchy
    // that lives.
    const platform::DispatchTable& table = platform::faceTable<IFaceDerived, Widget>();
    using K = MemberKind;
    const Expected expected[] = {
        {"Level", 1, K::PropertyGet, {}, VT_I4},
        {"Level", 1, K::PropertyPut, {VT_I4}, VT_EMPTY},
        {"Item", 2, K::PropertyGet, {VT_I2}, VT_BSTR},
        {"Item", 2, K::PropertyPut, {VT_I2, VT_BSTR}, VT_EMPTY}, // the index, then the value
        {"Scale", 3, K::Method, {VT_I4}, VT_I4},
        {"Reset", 4, K::Method, {VT_VARIANT}, VT_EMPTY},
    };
    // Six entries: the two from IFaceBase, then IFaceDerived's four in the order of its lines.
    ASSERT_EQ(table.members().size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const platform::DispatchMember& member = table.members()[i];
        const Expected& e = expected[i];
        SCOPED_TRACE(e.name);
        EXPECT_EQ(member.name, QString::fromLatin1(e.name));
        EXPECT_EQ(member.dispid, e.dispid);
        EXPECT_EQ(member.kind, e.kind);
        std::vector<VARTYPE> params;
        for (const auto& p : member.params)
            params.push_back(p.vt);
        EXPECT_EQ(params, e.params);
        EXPECT_EQ(member.result, e.result);
    }
    // Entry 5 is Reset; because its parameter is optional, a call may leave it out.
    EXPECT_TRUE(table.members()[5].params[0].optional);
}

// IFaceDerived is not the object's first interface and its Level members are a base class's: a call that
// took the object for the class declaring the member would reach the wrong memory.
TEST(DescribedFace, MembersAreCalledOnTheOwningObjectWhereverTheyAreImplemented)
{
    ComPtr<Widget> widget;
    ASSERT_EQ(Widget::create(widget), S_OK);
    ComPtr<IFaceDerived> derived;
    ASSERT_EQ(widget->QueryInterface(IFaceDerived::iid, derived.putVoid()), S_OK);
    // The layout the test needs: the IFaceDerived subobject does not begin at the object's start.
    ASSERT_NE(static_cast<void*>(derived.get()), static_cast<void*>(widget.get()));

    Variant value;
    // Dispid 1 through IFaceDerived is Level, implemented in SharedLevel, and returns Widget's
    // initial 7.
    ASSERT_EQ(platform::dispatchGetProperty(derived.get(), 1, &value), S_OK);
    EXPECT_EQ(value, Variant(LONG(7)));
    ASSERT_EQ(platform::dispatchPutProperty(derived.get(), 1, Variant(LONG(9))), S_OK);
    EXPECT_EQ(widget->level, 9);

    // For a property put the value comes last: first the index 2, then the string.
    const Variant item[] = {Variant(std::int16_t(2)), Variant(QStringLiteral("two"))};
    ASSERT_EQ(platform::dispatchInvoke(derived.get(), 2, DISPATCH_PROPERTYPUT, item), S_OK);
    EXPECT_EQ(widget->items[2], QStringLiteral("two"));
    // {item, 1} passes only the index to the get.
    ASSERT_EQ(platform::dispatchInvoke(derived.get(), 2, DISPATCH_PROPERTYGET, {item, 1}, &value), S_OK);
    EXPECT_EQ(value, Variant(QStringLiteral("two")));

    const Variant factor[] = {Variant(LONG(3))};
    ASSERT_EQ(platform::dispatchInvoke(derived.get(), 3, DISPATCH_METHOD, factor, &value), S_OK);
    EXPECT_EQ(value, Variant(LONG(27))) << "the trailing out-pointer is the result";

    ComPtr<IDispatch> first;
    // IID_IDispatch gives IFaceOther's entry, where dispid 1 is Name rather than Level.
    ASSERT_EQ(widget->QueryInterface(IID_IDispatch, first.putVoid()), S_OK);
    ASSERT_EQ(platform::dispatchGetProperty(first.get(), 1, &value), S_OK);
    EXPECT_EQ(value, Variant(QStringLiteral("widget"))) << "the object's IDispatch is its first entry's";
}

TEST(DescribedFace, ABinderReadsTheArgumentsItself)
{
    ComPtr<Widget> widget;
    ASSERT_EQ(Widget::create(widget), S_OK);
    ComPtr<IFaceDerived> derived;
    ASSERT_EQ(widget->QueryInterface(IFaceDerived::iid, derived.putVoid()), S_OK);
    // No arguments: Reset's only parameter is optional, and OwnLong reads none of them.
    ASSERT_EQ(platform::dispatchCall(derived.get(), 4), S_OK);
    EXPECT_TRUE(widget->resetGotStorage);
    EXPECT_EQ(widget->level, 0);
}

// A stand-in that plays a part in Scale only.
class StandInBase : public IFaceDerived {
public:
    // Gives every member of each listed face a body that returns E_NOTIMPL without writing its
    // out-parameters; IFaceBase is listed because IFaceDerived's own lines do not cover Level.
    VYK_FACE_NOT_IMPLEMENTED(IFaceBase)
    VYK_FACE_NOT_IMPLEMENTED(IFaceDerived)
};
class ScalingStandIn
    : public platform::ComObject<ScalingStandIn, platform::DispatchImpl<ScalingStandIn, StandInBase>> {
public:
    // Supplies the described IFaceDerived table built for this class, so dispid 3 reaches the
    // Scale override below.
    static const platform::DispatchTable& dispatchTable()
    {
        return platform::faceTable<IFaceDerived, ScalingStandIn>();
    }
    HRESULT Scale(LONG factor, LONG* scaled) override
    {
        *scaled = 2 * factor;
        return S_OK;
    }
};

TEST(DescribedFace, AStandInsMembersFailAsNotImplementedButThoseItOverrides)
{
    ComPtr<ScalingStandIn> standIn;
    ASSERT_EQ(ScalingStandIn::create(standIn), S_OK);
    IFaceDerived* face = standIn.get();
    LONG number = -1;
    QString text;
    EXPECT_EQ(face->get_Level(&number), E_NOTIMPL);
    EXPECT_EQ(face->put_Level(1), E_NOTIMPL);
    EXPECT_EQ(face->get_Item(0, &text), E_NOTIMPL);
    EXPECT_EQ(face->put_Item(0, text), E_NOTIMPL);
    EXPECT_EQ(face->Reset(&number), E_NOTIMPL);
    // Reset failed without writing through its out-pointer.
    EXPECT_EQ(number, -1);
    ASSERT_EQ(face->Scale(4, &number), S_OK);
    EXPECT_EQ(number, 8);

    Variant value;
    const Variant factor[] = {Variant(LONG(5))};
    ASSERT_EQ(platform::dispatchInvoke(face, 3, DISPATCH_METHOD, factor, &value), S_OK);
    EXPECT_EQ(value, Variant(LONG(10)));
    // Level through dispatch reaches a body that returns E_NOTIMPL; the test checks only that the
    // call does not succeed.
    EXPECT_NE(platform::dispatchGetProperty(face, 1, &value), S_OK);
}

// Events return VT_EMPTY; Ticked takes a VT_I4 count, Named a VT_BSTR name and a VT_DATE time.
#define VYK_MEMBERS__DFaceEvents(X)                                                                          \
    X(METHOD, Ticked, 1, VT_EMPTY, HRESULT(LONG count), VT_I4)                                               \
    X(METHOD, Named, 2, VT_EMPTY, HRESULT(const QString& name, DATE when), VT_BSTR, VT_DATE)
struct _DFaceEvents : IDispatch {
    VYK_DECLARE_IID("3D0F7A52-6E1B-4C7D-9A31-5B2C8E4F1A04")
    using BaseInterface = IDispatch;
    VYK_EVENTS(_DFaceEvents)
};

// The handlers in a class of their own, which a sink class lists after its COM base.
struct FaceEventHandlers {
    virtual ~FaceEventHandlers() = default;
    // Declares the Ticked and Named handlers that FaceEventLog overrides.
    VYK_HANDLERS(_DFaceEvents)
};

class FaceEventLog : public FaceEventHandlers {
public:
    HRESULT Ticked(LONG count) override
    {
        log << QStringLiteral("Ticked %1").arg(count);
        return S_OK;
    }
    HRESULT Named(const QString& name, DATE when) override
    {
        // A DATE is a double, so 1.5 is formatted as "1.5".
        log << QStringLiteral("Named %1 %2").arg(name).arg(when);
        return S_OK;
    }
    QStringList log;
};

// FaceEventLog follows the COM base, so the handlers lie in a base at an offset from the sink's
// start, and dispatch must still reach them.
class LoggingSink
    : public platform::ComObject<LoggingSink, platform::DispatchImpl<LoggingSink, _DFaceEvents>>,
      public FaceEventLog {};

TEST(DescribedEvents, ReachTheSinksHandlersWhereverTheyAreDeclared)
{
    ComPtr<LoggingSink> sink;
    ASSERT_EQ(LoggingSink::create(sink), S_OK);
    IDispatch* dispatch = sink.get();
    // Dispid 1 is Ticked, and it logs "Ticked 5".
    ASSERT_EQ(platform::dispatchCall(dispatch, 1, LONG(5)), S_OK);
    ASSERT_EQ(platform::dispatchCall(dispatch, 2, QStringLiteral("x"), Variant::fromDate(1.5)), S_OK);
    EXPECT_EQ(sink->log, (QStringList{QStringLiteral("Ticked 5"), QStringLiteral("Named x 1.5")}));
}

// A dispatch-only face whose members the object declares itself; Mode has an overload of another type that
// another face of the object serves.
#define VYK_MEMBERS_DFaceOwn(X)                                                                              \
    X(GET, Mode, 1, VT_BOOL, HRESULT(bool* pVal))                                                            \
    X(PUT, Mode, 1, VT_BOOL, HRESULT(bool newVal))                                                           \
    X(METHOD, Join, 2, VT_BSTR, HRESULT(const QString& a, const QString& b, QString* joined), VT_BSTR,       \
      VT_BSTR)
struct DFaceOwn : IDispatch {
    VYK_DECLARE_IID("3D0F7A52-6E1B-4C7D-9A31-5B2C8E4F1A05")
    using BaseInterface = IDispatch;
    // Unlike VYK_FACE, this face declares no members of its own; OwnMembers declares them through
    // VYK_DISPINTERFACE_MEMBERS.
    VYK_DISPINTERFACE(DFaceOwn)
};

class OwnMembers : public platform::ComObject<OwnMembers, platform::DispatchImpl<OwnMembers, DFaceOwn>> {
public:
    // Declares get_Mode(bool*), put_Mode and Join, defined below; the inline get_Mode(LONG*) is an
    // overload the table must not bind, because the line's signature names bool*.
    VYK_DISPINTERFACE_MEMBERS(DFaceOwn)
    HRESULT get_Mode(LONG* pVal)
    {
        *pVal = 99;
        return S_OK;
    }
    bool mode = false;
};

HRESULT OwnMembers::get_Mode(bool* pVal)
{
    *pVal = mode;
    return S_OK;
}
HRESULT OwnMembers::put_Mode(bool newVal)
{
    mode = newVal;
    return S_OK;
}
// "x" and "y" give "xy", which is returned as the VT_BSTR result.
HRESULT OwnMembers::Join(const QString& a, const QString& b, QString* joined)
{
    *joined = a + b;
    return S_OK;
}

TEST(DescribedDispinterface, TheTableBindsTheObjectsOwnMembersOfTheLinesParameters)
{
    const platform::DispatchTable& table = platform::faceTable<DFaceOwn, OwnMembers>();
    using K = MemberKind;
    const Expected expected[] = {
        {"Mode", 1, K::PropertyGet, {}, VT_BOOL},
        {"Mode", 1, K::PropertyPut, {VT_BOOL}, VT_EMPTY},
        {"Join", 2, K::Method, {VT_BSTR, VT_BSTR}, VT_BSTR},
    };
    ASSERT_EQ(table.members().size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(table.members()[i].name, QString::fromLatin1(expected[i].name));
        EXPECT_EQ(table.members()[i].dispid, expected[i].dispid);
        EXPECT_EQ(table.members()[i].kind, expected[i].kind);
        EXPECT_EQ(table.members()[i].result, expected[i].result);
    }

    ComPtr<OwnMembers> object;
    ASSERT_EQ(OwnMembers::create(object), S_OK);
    IDispatch* dispatch = object.get();
    // Put before get, so a get that wrongly bound the LONG overload would give 99 instead of true.
    ASSERT_EQ(platform::dispatchPutProperty(dispatch, 1, Variant(true)), S_OK);
    EXPECT_TRUE(object->mode);
    Variant value;
    ASSERT_EQ(platform::dispatchGetProperty(dispatch, 1, &value), S_OK);
    EXPECT_EQ(value, Variant(true)) << "the bool overload, not the long one";
    const Variant parts[] = {Variant(QStringLiteral("x")), Variant(QStringLiteral("y"))};
    ASSERT_EQ(platform::dispatchInvoke(dispatch, 2, DISPATCH_METHOD, parts, &value), S_OK);
    EXPECT_EQ(value, Variant(QStringLiteral("xy")));
}

} // namespace
