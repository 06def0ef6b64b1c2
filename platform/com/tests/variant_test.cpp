/*
 * Tests Variant's ownership and conversions. Interface values are counted through AddRef and
 * Release, and text keeps null apart from empty. Arrays are copied deeply while by-reference
 * values share their target, and typed constructors pick the VT from the C++ type. Counted is a
 * dispatch object whose value property returns 42, so conversions out of VT_DISPATCH can be
 * observed.
 */
#include "platform/com/com_object.h"
#include "platform/com/dispatch.h"
#include "platform/com/variant.h"

#include <gtest/gtest.h>

namespace {

struct ICounted : IDispatch {
    VYK_DECLARE_IID("7A2B3C4D-0001-4E5F-8A9B-0C1D2E3F4A5B")
};

// A dispatch object whose value property (DISPID_VALUE) is 42.
class Counted : public platform::ComObject<Counted, platform::DispatchImpl<Counted, ICounted>> {
public:
    HRESULT get_Value(LONG* value)
    {
        *value = 42;
        return S_OK;
    }
    static const platform::DispatchTable& dispatchTable()
    {
        static const platform::DispatchTable table{
            platform::dispatchGet<&Counted::get_Value>("Value", DISPID_VALUE, VT_I4)};
        return table;
    }
};

// Reads the current count by adding a reference and returning what Release reports, which leaves
// the count unchanged.
ULONG refs(Counted* p)
{
    p->AddRef();
    return p->Release();
}

// Casts through ICounted to reach the object's IDispatch base.
IDispatch* asDispatch(Counted* p)
{
    return static_cast<ICounted*>(p);
}

TEST(Variant, InterfaceValuesHoldOneReferenceEach)
{
    ComPtr<Counted> object;
    ASSERT_EQ(Counted::create(object), S_OK);
    {
        Variant a(asDispatch(object.get()));
        EXPECT_EQ(a.vt(), VT_DISPATCH);
        // The ComPtr holds one reference and a holds the second.
        EXPECT_EQ(refs(object.get()), 2u);
        Variant copy = a;
        // The copy constructor adds a reference for the copied interface.
        EXPECT_EQ(refs(object.get()), 3u);
        Variant moved = std::move(copy);
        EXPECT_EQ(refs(object.get()), 3u) << "a move hands the reference on";
        EXPECT_TRUE(copy.isEmpty());
        // Assigning over moved clears it first, which releases its interface.
        moved = Variant(std::int32_t(1));
        EXPECT_EQ(refs(object.get()), 2u) << "assigning over an interface releases it";
        Variant& self = a;
        // Assigns through a reference to itself, which exercises the this != &other guard in copy
        // assignment.
        a = self;
        EXPECT_EQ(refs(object.get()), 2u) << "self-assignment keeps the reference";
        Variant unknown(static_cast<IUnknown*>(asDispatch(object.get())));
        EXPECT_EQ(refs(object.get()), 3u);
        // VariantClear releases the interface and resets the tag, as the next two checks show.
        EXPECT_EQ(VariantClear(&unknown), S_OK);
        EXPECT_EQ(refs(object.get()), 2u);
        EXPECT_EQ(unknown.vt(), VT_EMPTY);
    }
    // Every Variant in the block has been destroyed, so only the ComPtr's reference remains.
    EXPECT_EQ(refs(object.get()), 1u);
}

TEST(Variant, InterfaceConversionsKeepCountsAndReadTheValueProperty)
{
    ComPtr<Counted> object;
    ASSERT_EQ(Counted::create(object), S_OK);
    {
        Variant v(static_cast<IUnknown*>(asDispatch(object.get())));
        // The conversion keeps the same pointer, and the count stays at 2, so the old reference is
        // dropped as the new one is taken.
        ASSERT_EQ(v.changeType(VT_DISPATCH), S_OK);
        EXPECT_EQ(v.pdispVal(), asDispatch(object.get()));
        EXPECT_EQ(refs(object.get()), 2u);
        Variant number = v;
        // Converting VT_DISPATCH to VT_I4 reads the DISPID_VALUE property, which gives 42.
        ASSERT_EQ(number.changeType(VT_I4), S_OK);
        EXPECT_EQ(number.lVal(), 42);
        Variant noValue = v;
        // VARIANT_NOVALUEPROP stops the value property from being read, which leaves nothing
        // numeric to convert.
        EXPECT_EQ(noValue.changeType(VT_I4, VARIANT_NOVALUEPROP), DISP_E_TYPEMISMATCH);
    }
    EXPECT_EQ(refs(object.get()), 1u);
}

TEST(Variant, TextKeepsNullAndEmptyApart)
{
    const Variant null{QString()};
    // An empty QLatin1String gives empty, non-null text.
    const Variant empty{QLatin1String("")};
    EXPECT_TRUE(null.bstrVal().isNull());
    EXPECT_FALSE(empty.bstrVal().isNull());
    // The texts are equal as QStrings, but Variant equality also compares isNull.
    EXPECT_FALSE(null == empty);
    const Variant copy = null;
    EXPECT_TRUE(copy.bstrVal().isNull());
}

TEST(Variant, ArraysCopyDeeplyAndByReferenceCopiesShallowly)
{
    platform::SafeArray array(VT_I4, 3);
    array.putElement(0, Variant(std::int32_t(5)));
    Variant a(array);
    EXPECT_EQ(a.vt(), VT_ARRAY | VT_I4);
    Variant b = a;
    // b's array is a deep copy made by the copy constructor, so writing 9 leaves a's element 0 at
    // 5.
    ASSERT_EQ(b.parray()->putElement(0, Variant(std::int32_t(9))), S_OK);
    Variant first;
    a.parray()->getElement(0, &first);
    EXPECT_EQ(first.lVal(), 5) << "the copy has its own elements";
    EXPECT_FALSE(a == b);

    LONG target = 1;
    const Variant ref = Variant::byRef(VT_I4, &target);
    // Copying a by-reference Variant copies only the pointer to target.
    const Variant refCopy = ref;
    EXPECT_EQ(refCopy.byref(), &target);
    target = 8;
    // dereferenced() reads the target when it is called, so it sees the later value 8.
    EXPECT_EQ(refCopy.dereferenced(), Variant(std::int32_t(8)));
}

TEST(Variant, TypedConstructorsPickTheirTypes)
{
    struct Row {
        const char* name;
        Variant value;
        VARTYPE vt;
    };
    // Both "error" and "missing" are VT_ERROR and differ only in the stored scode.
    const Row rows[] = {
        {"bool", Variant(true), VT_BOOL},
        {"int16", Variant(std::int16_t(1)), VT_I2},
        {"int32", Variant(1), VT_I4},
        {"int64", Variant(std::int64_t(1)), VT_I8},
        {"byte", Variant(std::uint8_t(1)), VT_UI1},
        {"uint32", Variant(1u), VT_UI4},
        {"float", Variant(1.0f), VT_R4},
        {"double", Variant(1.0), VT_R8},
        {"currency", Variant(CY{1}), VT_CY},
        {"date", Variant::fromDate(1), VT_DATE},
        {"error", Variant::fromError(E_FAIL), VT_ERROR},
        {"text", Variant("x"), VT_BSTR},
        {"null", Variant::null(), VT_NULL},
        {"missing", Variant::missing(), VT_ERROR},
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.value.vt(), row.vt) << row.name;
    // fromBool tests value != VARIANT_FALSE, so 1 becomes true and is stored as VARIANT_TRUE.
    EXPECT_EQ(Variant::fromBool(1).boolVal(), VARIANT_TRUE) << "any nonzero VARIANT_BOOL is stored as -1";
    EXPECT_TRUE(Variant::missing().isMissing());
}

} // namespace
