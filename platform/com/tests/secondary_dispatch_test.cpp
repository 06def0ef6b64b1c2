// SecondaryDispatch: a second dual interface of one object answers Invoke and GetIDsOfNames from its own
// member table, against the owning object, while the object's IDispatch stays that of its first entry.
#include "platform/com/com_object.h"
#include "platform/com/dispatch.h"

#include <gtest/gtest.h>

namespace {

// The object's first dual interface, whose Level answers DISPID 1 from PrimaryTable.
struct IPrimary : IDispatch {
    VYK_DECLARE_IID("7C1E4A30-52B1-4F0A-9D3E-0A1B2C3D4E01")
    using BaseInterface = IDispatch;
    virtual HRESULT get_Level(LONG* pVal) = 0;
};

// Served by SecondaryDispatch from SecondaryTable, where Name also answers DISPID 1.
struct ISecondary : IDispatch {
    VYK_DECLARE_IID("7C1E4A30-52B1-4F0A-9D3E-0A1B2C3D4E02")
    using BaseInterface = IDispatch;
    virtual HRESULT get_Name(QString* pVal) = 0;
    virtual HRESULT Scale(LONG factor) = 0;
};

// Both tables use DISPID 1, so a call that reached the wrong table would answer the wrong member.
template <class Impl> const platform::DispatchTable& PrimaryTable()
{
    // A function-local static, so each Impl builds its table once and every call returns the same
    // object.
    static const platform::DispatchTable table{
        platform::dispatchGet<&Impl::get_Level>("Level", 1, VT_I4),
    };
    return table;
}
template <class Impl> const platform::DispatchTable& SecondaryTable()
{
    static const platform::DispatchTable table{
        platform::dispatchGet<&Impl::get_Name>("Name", 1, VT_BSTR),
        platform::dispatchMethod<&Impl::Scale>("Scale", 2, {platform::DispatchParam{VT_I4}}),
    };
    return table;
}

// DispatchImpl<IPrimary> is listed before SecondaryDispatch<ISecondary>. The test checks that
// IID_IDispatch yields the IPrimary base.
class Both
    : public platform::ComObject<Both, platform::DispatchImpl<Both, IPrimary>,
                                 platform::SecondaryDispatch<Both, ISecondary, &SecondaryTable<Both>>> {
public:
    // The primary table comes from this static member, and the secondary one from the template
    // argument above.
    static const platform::DispatchTable& dispatchTable() { return PrimaryTable<Both>(); }

    HRESULT get_Level(LONG* pVal) override
    {
        *pVal = level;
        return S_OK;
    }
    HRESULT get_Name(QString* pVal) override
    {
        *pVal = QStringLiteral("both");
        return S_OK;
    }
    HRESULT Scale(LONG factor) override
    {
        // Scale acts on the single level field that Level reads. The test therefore sees its
        // effect through the object itself.
        level *= factor;
        return S_OK;
    }

    LONG level = 3;
};

TEST(SecondaryDispatchTest, EachInterfaceServesItsOwnTableAgainstTheOwner)
{
    ComPtr<Both> object;
    ASSERT_EQ(Both::create(object), S_OK);
    ComPtr<ISecondary> secondary;
    ASSERT_EQ(object->QueryInterface(ISecondary::iid, secondary.putVoid()), S_OK);
    ComPtr<IDispatch> dispatch;
    ASSERT_EQ(object->QueryInterface(IID_IDispatch, dispatch.putVoid()), S_OK);
    // Both casts go through IPrimary, so the expected pointer is that interface's IDispatch
    // subobject.
    EXPECT_EQ(static_cast<IDispatch*>(static_cast<IPrimary*>(object.get())), dispatch.get())
        << "the object's IDispatch is its first dual interface's";

    Variant value;
    // DISPID 1 through the secondary interface must reach get_Name, not get_Level.
    ASSERT_EQ(platform::dispatchGetProperty(secondary.get(), 1, &value), S_OK);
    EXPECT_EQ(value, Variant(QStringLiteral("both")));
    // The same DISPID through the object's IDispatch reaches get_Level, which returns the initial
    // level of 3.
    ASSERT_EQ(platform::dispatchGetProperty(dispatch.get(), 1, &value), S_OK);
    EXPECT_EQ(value, Variant(LONG(3)));

    // Scale(4) multiplies the level of 3 into 12.
    EXPECT_EQ(platform::dispatchCall(secondary.get(), 2, LONG(4)), S_OK);
    EXPECT_EQ(object->level, 12) << "the member ran on the owning object";

    DISPID id = 0;
    const QString scale = QStringLiteral("scale");
    // The lowercase "scale" finds the entry registered as "Scale", so this lookup ignores case.
    ASSERT_EQ(secondary->GetIDsOfNames(GUID_NULL, &scale, 1, 0, &id), S_OK);
    EXPECT_EQ(id, 2);
    // PrimaryTable has no Scale entry, so the same name is unknown through the primary IDispatch.
    EXPECT_EQ(dispatch->GetIDsOfNames(GUID_NULL, &scale, 1, 0, &id), DISP_E_UNKNOWNNAME);
    // The 7 is preset so that the check proves GetTypeInfoCount wrote 0.
    UINT count = 7;
    EXPECT_EQ(secondary->GetTypeInfoCount(&count), S_OK);
    EXPECT_EQ(count, 0u);
}

} // namespace
