/*
 * Tests the table-driven IDispatch support by building a Calc object whose members are listed in a
 * static DispatchTable, then calling it through the IDispatch pointer that SetUp obtains. The raw
 * helper gives Invoke the argument vector unchanged, so rgvarg[0] is the last argument. The
 * platform caller helpers (dispatchInvoke, dispatchCall, dispatchGetProperty, dispatchPutProperty)
 * take arguments in natural order. The tests cover name lookup, argument conversion and counts,
 * optional and by-reference parameters, property flags, safe arrays, and how failures and thrown
 * exceptions turn into HRESULTs and EXCEPINFO. Calc's counters m_calls and m_valueCalls let a test
 * see whether a member actually ran.
 */
#include "platform/com/com_object.h"
#include "platform/com/dispatch.h"
#include "platform/com/error_info.h"

#include <gtest/gtest.h>
#include <stdexcept>
#include <vector>

namespace {

using platform::DispatchParam;

// ICalc adds no methods to IDispatch. Its IID is what SupportErrorInfo names and what Fail reports
// against.
struct ICalc : IDispatch {
    VYK_DECLARE_IID("3D1F5C20-7A8B-4C9D-8E0F-112233445566")
};

// The DISPIDs count up from 1, so idFail is 4 and idSum is 12. FailQuietly is registered as idFail
// + 100, that is 104, which clashes with none of them.
enum : DISPID {
    idAdd = 1,
    idJoin,
    idVolume,
    idFail,
    idScale,
    idTwice,
    idFlag,
    idCalls,
    idThrow,
    idStamp,
    idSquares,
    idSum
};

// Each member is a plain HRESULT method with out-pointers. The dispatch table converts the
// incoming Variants to the declared types before it calls the method, and wraps the out value as
// the result.
class Calc : public platform::ComObject<Calc, platform::DispatchImpl<Calc, ICalc>,
                                        platform::SupportErrorInfo<ICalc>> {
public:
    HRESULT Add(LONG a, LONG b, LONG* sum)
    {
        *sum = a + b;
        return S_OK;
    }
    HRESULT Join(const QString& first, const QString& second, QString* joined)
    {
        *joined = first + QLatin1Char('|') + second;
        return S_OK;
    }
    HRESULT get_Volume(double* volume)
    {
        *volume = m_volume;
        return S_OK;
    }
    HRESULT put_Volume(double volume)
    {
        m_volume = volume;
        return S_OK;
    }
    HRESULT Fail()
    {
        // reportError fills the thread's error info and returns E_FAIL. The Fail test reads the
        // source, description, help file and context 1234 back out of EXCEPINFO.
        return platform::reportError(E_FAIL, QStringLiteral("VYK.Calc.1"),
                                     QStringLiteral("The device is busy"), ICalc::iid,
                                     QStringLiteral("calc.hlp"), 1234);
    }
    // Fails without setting error info, so the tests can show that leftover info from an earlier
    // call is not attached to this failure.
    HRESULT FailQuietly() { return E_ACCESSDENIED; }
    HRESULT Scale(LONG value, LONG factor, LONG* scaled)
    {
        *scaled = value * factor;
        return S_OK;
    }
    // The parameter is declared VT_I4 | VT_BYREF, so the doubled value is written through the
    // caller's pointer: 21 becomes 42.
    HRESULT Twice(LONG* value)
    {
        *value *= 2;
        return S_OK;
    }
    // Returns the inverse of the flag. The text "True" converts to VARIANT_TRUE, so the expected
    // result is VARIANT_FALSE.
    HRESULT Flag(VARIANT_BOOL on, VARIANT_BOOL* inverted)
    {
        *inverted = on ? VARIANT_FALSE : VARIANT_TRUE;
        return S_OK;
    }
    HRESULT Stamp(DATE when, Variant* same)
    {
        *same = Variant::fromDate(when);
        return S_OK;
    }

    // Fills count elements with i * i. A count of 4 gives 0, 1, 4, 9, and Sum later adds these to
    // 14.
    HRESULT Squares(LONG count, platform::SafeArray** squares)
    {
        auto* array = new platform::SafeArray(VT_I4, ULONG(count));
        for (LONG i = 0; i < count; ++i)
            array->putElement(i, Variant(std::int32_t(i * i)));
        *squares = array;
        return S_OK;
    }
    HRESULT Sum(platform::SafeArray* values, LONG* sum)
    {
        *sum = 0;
        // Walks from the lower bound to the upper bound inclusive and reads each element through a
        // Variant. This is why an array of any bounds can be summed.
        for (LONG i = values->lowerBound(); i <= values->upperBound(); ++i) {
            Variant v;
            values->getElement(i, &v);
            *sum += v.lVal();
        }
        return S_OK;
    }

    // A function-local static, built on the first call and shared by every Calc. Volume appears
    // twice under one DISPID, once as a get and once as a put, and the member kind tells them
    // apart. In Scale's parameter list, {VT_I4, true, Variant(10)} marks the factor as optional
    // with a default of 10.
    static const platform::DispatchTable& dispatchTable()
    {
        using namespace platform;
        static const DispatchTable table{
            dispatchMethod<&Calc::Add>("Add", idAdd, {{VT_I4}, {VT_I4}}, VT_I4),
            dispatchMethod<&Calc::Join>("Join", idJoin, {{VT_BSTR}, {VT_BSTR}}, VT_BSTR),
            dispatchGet<&Calc::get_Volume>("Volume", idVolume, VT_R8),
            dispatchPut<&Calc::put_Volume>("Volume", idVolume, VT_R8),
            dispatchMethod<&Calc::Fail>("Fail", idFail),
            dispatchMethod<&Calc::FailQuietly>("FailQuietly", idFail + 100),
            dispatchMethod<&Calc::Scale>("Scale", idScale,
                                         {{VT_I4}, {VT_I4, true, Variant(std::int32_t(10))}}, VT_I4),
            dispatchMethod<&Calc::Twice>("Twice", idTwice, {{VARTYPE(VT_I4 | VT_BYREF)}}),
            dispatchMethod<&Calc::Flag>("Flag", idFlag, {{VT_BOOL}}, VT_BOOL),
            dispatchMethod<&Calc::Stamp>("Stamp", idStamp, {{VT_DATE}}, VT_DATE),
            dispatchMethod<&Calc::Squares>("Squares", idSquares, {{VT_I4}}, VARTYPE(VT_ARRAY | VT_I4)),
            dispatchMethod<&Calc::Sum>("Sum", idSum, {{VARTYPE(VT_ARRAY | VT_I4)}}, VT_I4),
            // A member written as a lambda over the converted arguments.
            DispatchMember{QStringLiteral("Calls"),
                           idCalls,
                           MemberKind::PropertyGet,
                           {},
                           VT_I4,
                           [](void* self, Variant*, UINT, Variant* result) {
                               *result = Variant(std::int32_t(++static_cast<Calc*>(self)->m_calls));
                               return S_OK;
                           }},
            // Its value: what a conversion of the object to a scalar would ask for.
            DispatchMember{QStringLiteral("Value"),
                           DISPID_VALUE,
                           MemberKind::PropertyGet,
                           {},
                           VT_BSTR,
                           [](void* self, Variant*, UINT, Variant* result) {
                               // Counts reads of the Value property.
                               // ObjectsAndNonTextAreRefusedNotConverted checks that this stays 0,
                               // which proves the dispatcher never read the object's value to
                               // convert it.
                               ++static_cast<Calc*>(self)->m_valueCalls;
                               *result = Variant("7");
                               return S_OK;
                           }},
            DispatchMember{
                QStringLiteral("Throw"),
                idThrow,
                MemberKind::Method,
                {},
                VT_EMPTY,
                [](void*, Variant*, UINT, Variant*) -> HRESULT { throw std::runtime_error("bug"); }},
        };
        return table;
    }

    // The first Volume get reads this initial 0.5.
    double m_volume = 0.5;
    // Incremented before it is returned, so the first Calls get yields 1 and the second yields 2.
    int m_calls = 0;
    int m_valueCalls = 0;
};

// SetUp creates a fresh Calc for each test. Because ASSERT stops the test on failure, a failed
// create or QueryInterface ends the test before m_dispatch is used.
class DispatchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(Calc::create(m_calc), S_OK);
        ASSERT_EQ(m_calc->QueryInterface(IID_IDispatch, m_dispatch.putVoid()), S_OK);
    }
    // Invokes with rgvarg exactly as given (last argument first).
    HRESULT raw(DISPID id, WORD flags, std::vector<Variant> reversed, Variant* result = nullptr,
                std::vector<DISPID> named = {}, EXCEPINFO* excep = nullptr)
    {
        // The fields are rgvarg, rgdispidNamedArgs, cArgs and cNamedArgs. Both vectors are
        // by-value parameters, so they outlive the Invoke call.
        DISPPARAMS params{reversed.data(), named.data(), UINT(reversed.size()), UINT(named.size())};
        // Seeded with 9999 so a test can tell whether Invoke wrote an argument index.
        m_argErr = 9999;
        return m_dispatch->Invoke(id, GUID_NULL, LOCALE_USER_DEFAULT, flags, &params, result, excep,
                                  &m_argErr);
    }

    ComPtr<Calc> m_calc;
    ComPtr<IDispatch> m_dispatch;
    UINT m_argErr = 0;
};

TEST_F(DispatchTest, NamesResolveCaseInsensitively)
{
    struct Row {
        const char* name;
        DISPID id;
        HRESULT hr;
    };
    // Lookup ignores case, so "aDD" and "VOLUME" resolve. An unknown name gives DISPID_UNKNOWN
    // together with DISP_E_UNKNOWNNAME.
    for (const Row& row : {Row{"Add", idAdd, S_OK}, Row{"aDD", idAdd, S_OK}, Row{"VOLUME", idVolume, S_OK},
                           Row{"Missing", DISPID_UNKNOWN, DISP_E_UNKNOWNNAME}}) {
        const QString name = QString::fromUtf8(row.name);
        DISPID id = 0;
        EXPECT_EQ(m_dispatch->GetIDsOfNames(GUID_NULL, &name, 1, LOCALE_USER_DEFAULT, &id), row.hr)
            << row.name;
        EXPECT_EQ(id, row.id) << row.name;
    }
    // With two names the first still resolves. "a" is not taken as a prefix of Add, and its slot
    // becomes DISPID_UNKNOWN.
    const QString names[] = {QStringLiteral("Add"), QStringLiteral("a")};
    DISPID ids[2] = {0, 0};
    EXPECT_EQ(m_dispatch->GetIDsOfNames(GUID_NULL, names, 2, 0, ids), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(ids[0], idAdd);
    EXPECT_EQ(ids[1], DISPID_UNKNOWN);
    // Seeded with 9 so that 0 proves the count was written. The object offers no type info.
    UINT count = 9;
    EXPECT_EQ(m_dispatch->GetTypeInfoCount(&count), S_OK);
    EXPECT_EQ(count, 0u);
}

TEST_F(DispatchTest, ArgumentsArriveInReverseOrder)
{
    Variant result;
    // The vector is reversed, so first is "first" and second is "second", giving "first|second".
    ASSERT_EQ(raw(idJoin, DISPATCH_METHOD, {Variant("second"), Variant("first")}, &result), S_OK);
    EXPECT_EQ(result.bstrVal(), QStringLiteral("first|second"));

    ASSERT_EQ(platform::dispatchInvoke(m_dispatch.get(), idJoin, DISPATCH_METHOD,
                                       std::vector<Variant>{Variant("a"), Variant("b")}, &result),
              S_OK);
    EXPECT_EQ(result.bstrVal(), QStringLiteral("a|b")) << "the caller helper takes natural order";
}

TEST_F(DispatchTest, ArgumentsConvertToTheDeclaredTypes)
{
    struct Row {
        const char* name;
        std::vector<Variant> reversed;
        HRESULT hr;
        LONG sum;    // when hr succeeds
        UINT argErr; // when hr fails
    };
    // In the first row, first = " 2 " becomes 2 despite the spaces and second = 3.6 rounds to 4,
    // so the sum is 6 (truncating would give 5). On a failure m_argErr is the rgvarg index, so a
    // bad first argument in a two-argument call reports 1. A value of 1e12 is out of LONG range
    // and keeps DISP_E_OVERFLOW rather than becoming a type mismatch.
    const Row rows[] = {
        {"text and real convert", {Variant(3.6), Variant(" 2 ")}, S_OK, 6, 0},
        {"first argument is rgvarg[1]", {Variant(1), Variant("x")}, DISP_E_TYPEMISMATCH, 0, 1},
        {"last argument is rgvarg[0]", {Variant("x"), Variant(1)}, DISP_E_TYPEMISMATCH, 0, 0},
        {"overflow keeps its code", {Variant(1e12), Variant(1)}, DISP_E_OVERFLOW, 0, 0},
        {"null is no number", {Variant::null(), Variant(1)}, DISP_E_TYPEMISMATCH, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Variant result;
        EXPECT_EQ(raw(idAdd, DISPATCH_METHOD, row.reversed, &result), row.hr);
        if (SUCCEEDED(row.hr)) {
            EXPECT_EQ(result.vt(), VT_I4);
            EXPECT_EQ(result.lVal(), row.sum);
        } else {
            EXPECT_EQ(m_argErr, row.argErr);
        }
    }

    Variant result;
    ASSERT_EQ(raw(idFlag, DISPATCH_METHOD, {Variant("True")}, &result), S_OK);
    EXPECT_EQ(result.vt(), VT_BOOL);
    EXPECT_EQ(result.boolVal(), VARIANT_FALSE);
    // A DATE comes back unchanged as the same date Variant.
    ASSERT_EQ(raw(idStamp, DISPATCH_METHOD, {Variant(45356.5)}, &result), S_OK);
    EXPECT_EQ(result, Variant::fromDate(45356.5));
}

// An object is never converted by calling it back (the caller may be a client that does not answer), and a
// text parameter takes text only.
TEST_F(DispatchTest, ObjectsAndNonTextAreRefusedNotConverted)
{
    // A second Calc whose m_valueCalls shows whether its Value member was ever read during a
    // conversion attempt.
    ComPtr<Calc> other;
    ASSERT_EQ(Calc::create(other), S_OK);
    ComPtr<IDispatch> object;
    ASSERT_EQ(other->QueryInterface(IID_IDispatch, object.putVoid()), S_OK);
    const struct {
        const char* name;
        DISPID id;
        std::vector<Variant> reversed;
    } rows[] = {
        {"object as text", idJoin, {Variant("b"), Variant(object.get())}},
        {"object as number", idAdd, {Variant(1), Variant(object.get())}},
        {"number as text", idJoin, {Variant(1), Variant("a")}},
        {"real as text", idJoin, {Variant("b"), Variant(2.5)}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Variant result;
        EXPECT_EQ(raw(row.id, DISPATCH_METHOD, row.reversed, &result), DISP_E_TYPEMISMATCH);
    }
    EXPECT_EQ(other->m_valueCalls, 0);
    Variant result;
    // A call with proper text arguments still succeeds after the refusals.
    EXPECT_EQ(raw(idJoin, DISPATCH_METHOD, {Variant("b"), Variant("a")}, &result), S_OK);
}

TEST_F(DispatchTest, ArgumentCountsAndOptionalParameters)
{
    struct Row {
        const char* name;
        DISPID id;
        std::vector<Variant> reversed;
        HRESULT hr;
        LONG value;
    };
    // Scale's rgvarg is {factor, value}. {3, 5} gives 5 * 3 = 15. Leaving the factor out, or
    // passing it as missing, uses the default 10 and gives 50. Missing is only accepted where the
    // parameter is declared optional.
    const Row rows[] = {
        {"too few", idAdd, {Variant(1)}, DISP_E_BADPARAMCOUNT, 0},
        {"too many", idAdd, {Variant(1), Variant(2), Variant(3)}, DISP_E_BADPARAMCOUNT, 0},
        {"optional given", idScale, {Variant(3), Variant(5)}, S_OK, 15},
        {"optional left out", idScale, {Variant(5)}, S_OK, 50},
        {"optional passed as missing", idScale, {Variant::missing(), Variant(5)}, S_OK, 50},
        {"required passed as missing", idAdd, {Variant(1), Variant::missing()}, DISP_E_PARAMNOTOPTIONAL, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Variant result;
        EXPECT_EQ(raw(row.id, DISPATCH_METHOD, row.reversed, &result), row.hr);
        if (SUCCEEDED(row.hr)) {
            EXPECT_EQ(result.lVal(), row.value);
        }
    }
    // Only the last row is checked here. The missing required argument sits in rgvarg[1].
    EXPECT_EQ(m_argErr, 1u) << "the missing required argument's index";
}

TEST_F(DispatchTest, PropertiesAndMemberLookup)
{
    Variant value;
    ASSERT_EQ(raw(idVolume, DISPATCH_PROPERTYGET, {}, &value), S_OK);
    EXPECT_EQ(value, Variant(0.5));

    // A put needs the named DISPID_PROPERTYPUT. The text "0.25" converts to the declared VT_R8.
    EXPECT_EQ(raw(idVolume, DISPATCH_PROPERTYPUT, {Variant("0.25")}, nullptr, {DISPID_PROPERTYPUT}), S_OK);
    EXPECT_EQ(m_calc->m_volume, 0.25);
    EXPECT_EQ(platform::dispatchPutProperty(m_dispatch.get(), idVolume, Variant(0.75)), S_OK);
    ASSERT_EQ(platform::dispatchGetProperty(m_dispatch.get(), idVolume, &value), S_OK);
    EXPECT_EQ(value, Variant(0.75));
    ASSERT_EQ(raw(idVolume, DISPATCH_METHOD | DISPATCH_PROPERTYGET, {}, &value), S_OK)
        << "a get asked for as method-or-get";

    struct Row {
        const char* name;
        DISPID id;
        WORD flags;
        std::vector<DISPID> named;
        HRESULT hr;
    };
    // Named arguments are refused except DISPID_PROPERTYPUT on a put. The flags must match the
    // member's kind: a put on a method, a putref where only a put exists, and a method call on the
    // get-only Calls are all reported as not found.
    const Row rows[] = {
        {"named argument on a method", idAdd, DISPATCH_METHOD, {7}, DISP_E_NONAMEDARGS},
        {"other named argument on a put", idVolume, DISPATCH_PROPERTYPUT, {7}, DISP_E_NONAMEDARGS},
        {"unknown DISPID", 999, DISPATCH_METHOD, {}, DISP_E_MEMBERNOTFOUND},
        {"put on a method", idAdd, DISPATCH_PROPERTYPUT, {DISPID_PROPERTYPUT}, DISP_E_MEMBERNOTFOUND},
        {"putref where only put exists",
         idVolume,
         DISPATCH_PROPERTYPUTREF,
         {DISPID_PROPERTYPUT},
         DISP_E_MEMBERNOTFOUND},
        {"method call on a property", idCalls, DISPATCH_METHOD, {}, DISP_E_MEMBERNOTFOUND},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Every row passes the same two arguments, so each row's result depends only on its id,
        // flags and named list.
        EXPECT_EQ(raw(row.id, row.flags, {Variant(1), Variant(2)}, nullptr, row.named), row.hr);
    }
    // Null DISPPARAMS, and a cArgs of 2 with a null rgvarg, are both rejected with E_INVALIDARG
    // before any member runs.
    EXPECT_EQ(m_dispatch->Invoke(idAdd, GUID_NULL, 0, DISPATCH_METHOD, nullptr, nullptr, nullptr, nullptr),
              E_INVALIDARG);
    DISPPARAMS broken{nullptr, nullptr, 2, 0};
    EXPECT_EQ(m_dispatch->Invoke(idAdd, GUID_NULL, 0, DISPATCH_METHOD, &broken, nullptr, nullptr, nullptr),
              E_INVALIDARG);
}

TEST_F(DispatchTest, ByReferenceArgumentsWriteBackToTheCaller)
{
    LONG stored = 21;
    // The by-reference Variant points at stored, so Twice doubles stored itself. A plain
    // Variant(21) is refused for the by-reference parameter, and index 0 is reported.
    EXPECT_EQ(raw(idTwice, DISPATCH_METHOD, {Variant::byRef(VT_I4, &stored)}), S_OK);
    EXPECT_EQ(stored, 42);
    EXPECT_EQ(raw(idTwice, DISPATCH_METHOD, {Variant(21)}), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(m_argErr, 0u);

    // A by-reference argument to a by-value parameter is read through.
    LONG two = 2;
    Variant result;
    // A by-reference argument to a by-value parameter is read through: 2 + 5 = 7.
    EXPECT_EQ(raw(idAdd, DISPATCH_METHOD, {Variant::byRef(VT_I4, &two), Variant(5)}, &result), S_OK);
    EXPECT_EQ(result.lVal(), 7);
}

TEST_F(DispatchTest, ArraysPassInAndComeBack)
{
    Variant squares;
    ASSERT_EQ(raw(idSquares, DISPATCH_METHOD, {Variant(4)}, &squares), S_OK);
    ASSERT_EQ(squares.vt(), VT_ARRAY | VT_I4);
    EXPECT_EQ(squares.parray()->count(), 4u);
    Variant sum;
    // The returned array goes straight back in as the argument, giving 0 + 1 + 4 + 9 = 14.
    ASSERT_EQ(raw(idSum, DISPATCH_METHOD, {squares}, &sum), S_OK);
    EXPECT_EQ(sum.lVal(), 0 + 1 + 4 + 9);
    // An array of the wrong element type and a scalar in place of an array are both type
    // mismatches.
    EXPECT_EQ(raw(idSum, DISPATCH_METHOD, {Variant(platform::SafeArray(VT_BSTR, 1))}, &sum),
              DISP_E_TYPEMISMATCH);
    EXPECT_EQ(raw(idSum, DISPATCH_METHOD, {Variant(3)}, &sum), DISP_E_TYPEMISMATCH);
}

TEST_F(DispatchTest, FailuresCarryTheThreadsErrorInfo)
{
    EXCEPINFO excep;
    // When an EXCEPINFO is supplied, a failure is reported as DISP_E_EXCEPTION. The thread's error
    // info is moved into EXCEPINFO and the slot is left empty, which the S_FALSE below confirms.
    EXPECT_EQ(raw(idFail, DISPATCH_METHOD, {}, nullptr, {}, &excep), DISP_E_EXCEPTION);
    EXPECT_EQ(excep.scode, E_FAIL);
    EXPECT_EQ(excep.bstrSource, QStringLiteral("VYK.Calc.1"));
    EXPECT_EQ(excep.bstrDescription, QStringLiteral("The device is busy"));
    EXPECT_EQ(excep.bstrHelpFile, QStringLiteral("calc.hlp"));
    EXPECT_EQ(excep.dwHelpContext, 1234u);
    ComPtr<IErrorInfo> left;
    EXPECT_EQ(GetErrorInfo(0, left.put()), S_FALSE) << "the error info went into EXCEPINFO";

    // Without an EXCEPINFO, the member's own HRESULT is returned as is.
    EXPECT_EQ(raw(idFail, DISPATCH_METHOD, {}), E_FAIL) << "no EXCEPINFO: the member's own result";

    // Error info left over from an earlier call does not describe a later failure.
    platform::reportError(E_FAIL, QStringLiteral("stale"), QStringLiteral("stale"));
    EXCEPINFO quiet;
    // Even with stale info on the thread, the quiet failure reports only its own code and an empty
    // description.
    EXPECT_EQ(raw(idFail + 100, DISPATCH_METHOD, {}, nullptr, {}, &quiet), DISP_E_EXCEPTION);
    EXPECT_EQ(quiet.scode, E_ACCESSDENIED);
    EXPECT_TRUE(quiet.bstrDescription.isEmpty());

    EXCEPINFO thrown;
    EXPECT_EQ(raw(idThrow, DISPATCH_METHOD, {}, nullptr, {}, &thrown), DISP_E_EXCEPTION)
        << "a C++ exception never crosses the interface";
    // A C++ exception thrown by a member becomes DISP_E_EXCEPTION with scode E_UNEXPECTED.
    EXPECT_EQ(thrown.scode, E_UNEXPECTED);
}

TEST_F(DispatchTest, LambdaMembersAndCallerHelpers)
{
    Variant calls;
    ASSERT_EQ(platform::dispatchGetProperty(m_dispatch.get(), idCalls, &calls), S_OK);
    ASSERT_EQ(platform::dispatchGetProperty(m_dispatch.get(), idCalls, &calls), S_OK);
    // Each get runs the lambda once, so two gets leave the counter at 2.
    EXPECT_EQ(calls, Variant(std::int32_t(2)));
    // dispatchCall takes its arguments in natural order. Passing one argument to Add still fails
    // the count check, and a null dispatch pointer gives E_POINTER.
    EXPECT_EQ(platform::dispatchCall(m_dispatch.get(), idAdd, 1, 2), S_OK);
    EXPECT_EQ(platform::dispatchCall(m_dispatch.get(), idAdd, 1), DISP_E_BADPARAMCOUNT);
    EXPECT_EQ(platform::dispatchCall(nullptr, idAdd), E_POINTER);
}

} // namespace
