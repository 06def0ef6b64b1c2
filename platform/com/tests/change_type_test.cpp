/*
 * Checks Variant::changeType and VariantChangeType across numeric narrowing and rounding,
 * booleans, text parsed and formatted in the default QLocale, dates, EMPTY and NULL, unsupported
 * types and by-reference sources. Each table of Case rows goes through runCases, which converts a
 * copy of from to the target type and compares the HRESULT and the result; on failure it requires
 * the value to be left as it was. The fixture sets the default locale for the locale-dependent
 * tables and puts back the earlier one in TearDown, so a test's locale does not carry into the
 * next.
 */
#include "platform/com/variant.h"

#include <QLocale>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace {

// Runs each case in a given default locale and puts the previous one back.
class ChangeTypeTest : public ::testing::Test {
protected:
    // m_saved was built with the fixture, from the default locale then in force, so this undoes
    // any useLocale call.
    void TearDown() override { QLocale::setDefault(m_saved); }
    static void useLocale(QLocale::Language language, QLocale::Territory territory)
    {
        QLocale::setDefault(QLocale(language, territory));
    }

private:
    QLocale m_saved;
};

struct Case {
    const char* name;
    Variant from;
    VARTYPE to;
    HRESULT hr;
    // Left as an EMPTY Variant in failing rows; runCases does not read it then.
    Variant expected; // checked when hr succeeds
};

void runCases(const std::vector<Case>& cases)
{
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Converted in a copy so c.from stays intact for the failure comparison.
        Variant v = c.from;
        const HRESULT hr = v.changeType(c.to);
        EXPECT_EQ(hr, c.hr);
        if (SUCCEEDED(c.hr)) {
            EXPECT_EQ(v.vt(), c.expected.vt());
            // The streamed text and double are shown only when the comparison fails.
            EXPECT_TRUE(v == c.expected) << v.bstrVal().toStdString() << " / " << v.dblVal();
        } else {
            // A NaN never compares equal to itself, so a failed NaN conversion is accepted when
            // the value is still a NaN R8.
            const bool nan = v.vt() == VT_R8 && std::isnan(v.dblVal());
            EXPECT_TRUE(v == c.from || nan) << "a failed conversion leaves the value as it was";
        }
    }
}

TEST_F(ChangeTypeTest, NumbersNarrowWithOverflowAndRoundHalfToEven)
{
    // Doubles round half to even before the range check: 2.5 gives 2, 3.5 gives 4, -2.5 gives -2,
    // and 255.5 rounds to 256, which is then too large for UI1. CY holds the value times 10,000:
    // CY{25000} is 2.5 and gives 2, CY{-35000} is -3.5 and gives -4, and 1.23456 becomes
    // CY{12346}, rounded at the fourth decimal.
    runCases({
        {"I4 to I2 in range", Variant(std::int32_t(-32768)), VT_I2, S_OK, Variant(std::int16_t(-32768))},
        {"I4 to I2 too large", Variant(std::int32_t(70000)), VT_I2, DISP_E_OVERFLOW, {}},
        {"negative to UI1", Variant(std::int32_t(-1)), VT_UI1, DISP_E_OVERFLOW, {}},
        {"UI4 max to I4", Variant(std::uint32_t(0xFFFFFFFFu)), VT_I4, DISP_E_OVERFLOW, {}},
        {"I8 beyond I4", Variant(std::int64_t(1) << 40), VT_I4, DISP_E_OVERFLOW, {}},
        {"I2 to UI8", Variant(std::int16_t(300)), VT_UI8, S_OK, Variant(std::uint64_t(300))},
        {"2.5 rounds to 2", Variant(2.5), VT_I4, S_OK, Variant(std::int32_t(2))},
        {"3.5 rounds to 4", Variant(3.5), VT_I4, S_OK, Variant(std::int32_t(4))},
        {"-2.5 rounds to -2", Variant(-2.5), VT_I4, S_OK, Variant(std::int32_t(-2))},
        {"-0.5 rounds to 0", Variant(-0.5), VT_I2, S_OK, Variant(std::int16_t(0))},
        {"2.51 rounds up", Variant(2.51), VT_UI1, S_OK, Variant(std::uint8_t(3))},
        {"255.5 rounds to 256: overflow", Variant(255.5), VT_UI1, DISP_E_OVERFLOW, {}},
        {"R8 beyond I4", Variant(1e10), VT_I4, DISP_E_OVERFLOW, {}},
        {"NaN to integer", Variant(std::numeric_limits<double>::quiet_NaN()), VT_I4, DISP_E_OVERFLOW, {}},
        {"R4 half rounds to even", Variant(1.5f), VT_I2, S_OK, Variant(std::int16_t(2))},
        {"R8 beyond R4", Variant(1e300), VT_R4, DISP_E_OVERFLOW, {}},
        {"CY 2.5 to I4", Variant(CY{25000}), VT_I4, S_OK, Variant(std::int32_t(2))},
        {"CY -3.5 to I4", Variant(CY{-35000}), VT_I4, S_OK, Variant(std::int32_t(-4))},
        {"R8 to CY rounds the fourth decimal", Variant(1.23456), VT_CY, S_OK, Variant(CY{12346})},
        {"I4 to CY", Variant(std::int32_t(-7)), VT_CY, S_OK, Variant(CY{-70000})},
        {"I4 to R8", Variant(std::int32_t(7)), VT_R8, S_OK, Variant(7.0)},
        {"I4 to INT", Variant(std::int32_t(7)), VT_INT, S_OK, Variant::fromInt(7)},
    });
}

TEST_F(ChangeTypeTest, BoolIsMinusOneAndZeroAndTrueFalseText)
{
    useLocale(QLocale::English, QLocale::UnitedStates);
    // TRUE converts to -1 as a number and to "True" as text. Any nonzero number, "true" in either
    // case and numeric text such as "1" or "-1" give TRUE; other words fail, and boolean words are
    // not numbers.
    runCases({
        {"TRUE to I4", Variant(true), VT_I4, S_OK, Variant(std::int32_t(-1))},
        {"FALSE to R8", Variant(false), VT_R8, S_OK, Variant(0.0)},
        {"TRUE to text", Variant(true), VT_BSTR, S_OK, Variant("True")},
        {"FALSE to text", Variant(false), VT_BSTR, S_OK, Variant("False")},
        {"nonzero to BOOL", Variant(std::int32_t(5)), VT_BOOL, S_OK, Variant(true)},
        {"0.0 to BOOL", Variant(0.0), VT_BOOL, S_OK, Variant(false)},
        {"\"true\" to BOOL", Variant("true"), VT_BOOL, S_OK, Variant(true)},
        {"\"FALSE\" to BOOL", Variant("FALSE"), VT_BOOL, S_OK, Variant(false)},
        {"\"1\" to BOOL", Variant("1"), VT_BOOL, S_OK, Variant(true)},
        {"\"0\" to BOOL", Variant("0"), VT_BOOL, S_OK, Variant(false)},
        {"\"-1\" to BOOL", Variant("-1"), VT_BOOL, S_OK, Variant(true)},
        {"\"yes\" to BOOL", Variant("yes"), VT_BOOL, DISP_E_TYPEMISMATCH, {}},
        {"\"True\" to I4 is not a number", Variant("True"), VT_I4, DISP_E_TYPEMISMATCH, {}},
    });
}

TEST_F(ChangeTypeTest, TextAndNumbersFollowTheUsersLocale)
{
    useLocale(QLocale::English, QLocale::UnitedStates);
    // Text is trimmed and parsed with the locale; decimal text converted to an integer rounds half
    // to even like a double, so "2.5" gives 2. Numbers format without group separators, 0.1f
    // prints as "0.1" rather than its full double expansion, and CY prints only the decimals it
    // needs, so CY{-5000} is "-0.5".
    runCases({
        {"en: integer text", Variant(" 42 "), VT_I4, S_OK, Variant(std::int32_t(42))},
        {"en: decimal text to R8", Variant("1.5"), VT_R8, S_OK, Variant(1.5)},
        {"en: decimal text to I4 rounds", Variant("2.5"), VT_I4, S_OK, Variant(std::int32_t(2))},
        {"en: text beyond UI1", Variant("300"), VT_UI1, DISP_E_OVERFLOW, {}},
        {"en: not a number", Variant("abc"), VT_I4, DISP_E_TYPEMISMATCH, {}},
        {"en: empty text", Variant(""), VT_R8, DISP_E_TYPEMISMATCH, {}},
        {"en: R8 to text", Variant(1.5), VT_BSTR, S_OK, Variant("1.5")},
        {"en: R8 without group separators", Variant(1234567.25), VT_BSTR, S_OK, Variant("1234567.25")},
        {"en: R4 to text keeps 7 digits", Variant(0.1f), VT_BSTR, S_OK, Variant("0.1")},
        {"en: I4 to text", Variant(std::int32_t(-12)), VT_BSTR, S_OK, Variant("-12")},
        {"en: UI8 to text", Variant(std::uint64_t(18446744073709551615ull)), VT_BSTR, S_OK,
         Variant("18446744073709551615")},
        {"en: CY to text", Variant(CY{12345}), VT_BSTR, S_OK, Variant("1.2345")},
        {"en: negative CY to text", Variant(CY{-5000}), VT_BSTR, S_OK, Variant("-0.5")},
        {"en: text to CY", Variant("3.25"), VT_CY, S_OK, Variant(CY{32500})},
    });
    // In the German locale the decimal comma applies to parsing and formatting of R8 and CY, while
    // booleans still format as "True".
    useLocale(QLocale::German, QLocale::Germany);
    runCases({
        {"de: decimal comma to R8", Variant("1,5"), VT_R8, S_OK, Variant(1.5)},
        {"de: R8 to text", Variant(1.5), VT_BSTR, S_OK, Variant("1,5")},
        {"de: R8 without group separators", Variant(1234567.25), VT_BSTR, S_OK, Variant("1234567,25")},
        {"de: CY to text", Variant(CY{12345}), VT_BSTR, S_OK, Variant("1,2345")},
        {"de: BOOL text stays English", Variant(true), VT_BSTR, S_OK, Variant("True")},
    });
}

TEST_F(ChangeTypeTest, DateIsTheSameNumberAsR8AndLocaleTextWithoutEmptyParts)
{
    // DATE counts days, with the fraction as time of day: 52215 seconds is 14 h 30 min 15 s, and
    // 0.75 of a day is 18:00.
    const DATE dateAndTime = 45356 + 52215.0 / 86400; // 5 Mar 2024 14:30:15
    const DATE dateOnly = 45356;                      // 5 Mar 2024
    const DATE timeOnly = 0.75;                       // 18:00 on 30 Dec 1899
    useLocale(QLocale::English, QLocale::UnitedStates);
    // DATE and R8 carry the same number; 1e7 days lies past year 9999 and overflows. Text leaves
    // out a zero time part or a zero date part, and parses back to the same DATE.
    runCases({
        {"DATE to R8", Variant::fromDate(dateAndTime), VT_R8, S_OK, Variant(dateAndTime)},
        {"R8 to DATE", Variant(dateOnly), VT_DATE, S_OK, Variant::fromDate(dateOnly)},
        {"R8 beyond year 9999", Variant(1e7), VT_DATE, DISP_E_OVERFLOW, {}},
        {"en: date and time", Variant::fromDate(dateAndTime), VT_BSTR, S_OK, Variant("3/5/2024 2:30:15 PM")},
        {"en: date only", Variant::fromDate(dateOnly), VT_BSTR, S_OK, Variant("3/5/2024")},
        {"en: time only", Variant::fromDate(timeOnly), VT_BSTR, S_OK, Variant("6:00:00 PM")},
        {"en: text to date and time", Variant("3/5/2024 2:30:15 PM"), VT_DATE, S_OK,
         Variant::fromDate(dateAndTime)},
        {"en: text to date", Variant("3/5/2024"), VT_DATE, S_OK, Variant::fromDate(dateOnly)},
        {"en: text to time", Variant("6:00:00 PM"), VT_DATE, S_OK, Variant::fromDate(timeOnly)},
        {"en: not a date", Variant("soon"), VT_DATE, DISP_E_TYPEMISMATCH, {}},
    });
    useLocale(QLocale::German, QLocale::Germany);
    // The same values in German form: day first, zero-padded, 24-hour clock.
    runCases({
        {"de: date and time", Variant::fromDate(dateAndTime), VT_BSTR, S_OK, Variant("05.03.2024 14:30:15")},
        {"de: date only", Variant::fromDate(dateOnly), VT_BSTR, S_OK, Variant("05.03.2024")},
        {"de: text to date and time", Variant("05.03.2024 14:30:15"), VT_DATE, S_OK,
         Variant::fromDate(dateAndTime)},
        {"de: text to time", Variant("18:00:00"), VT_DATE, S_OK, Variant::fromDate(timeOnly)},
    });
}

TEST_F(ChangeTypeTest, EmptyNullAndIncompatibleTypes)
{
    // EMPTY converts to the zero of each target and to an empty, not null, string; NULL converts
    // only to NULL. Error values, arrays and interfaces have no conversion, and unknown or
    // unsupported target types report DISP_E_BADVARTYPE rather than a mismatch.
    runCases({
        {"EMPTY to I4", Variant(), VT_I4, S_OK, Variant(std::int32_t(0))},
        {"EMPTY to text is empty, not null", Variant(), VT_BSTR, S_OK, Variant(QLatin1String(""))},
        {"EMPTY to BOOL", Variant(), VT_BOOL, S_OK, Variant(false)},
        {"EMPTY to DATE", Variant(), VT_DATE, S_OK, Variant::fromDate(0)},
        {"NULL to I4", Variant::null(), VT_I4, DISP_E_TYPEMISMATCH, {}},
        {"NULL to text", Variant::null(), VT_BSTR, DISP_E_TYPEMISMATCH, {}},
        {"NULL to NULL", Variant::null(), VT_NULL, S_OK, Variant::null()},
        {"anything to EMPTY", Variant(std::int32_t(3)), VT_EMPTY, S_OK, Variant()},
        {"I4 to DISPATCH", Variant(std::int32_t(3)), VT_DISPATCH, DISP_E_TYPEMISMATCH, {}},
        {"ERROR to I4", Variant::fromError(E_FAIL), VT_I4, DISP_E_TYPEMISMATCH, {}},
        {"text to ERROR", Variant("1"), VT_ERROR, DISP_E_TYPEMISMATCH, {}},
        {"array to text", Variant(platform::SafeArray(VT_I4, 2)), VT_BSTR, DISP_E_TYPEMISMATCH, {}},
        {"to an unknown VT", Variant(std::int32_t(3)), VARTYPE(99), DISP_E_BADVARTYPE, {}},
        {"to DECIMAL (not provided)", Variant(std::int32_t(3)), VARTYPE(14), DISP_E_BADVARTYPE, {}},
        {"to VT_VARIANT alone", Variant(std::int32_t(3)), VT_VARIANT, DISP_E_BADVARTYPE, {}},
    });
}

TEST_F(ChangeTypeTest, ByReferenceSourcesAreReadThroughAndCallerStorageIsUntouched)
{
    std::int32_t stored = 7;
    // The variant points at stored; converting replaces the variant's own value and only reads
    // through the pointer.
    Variant v = Variant::byRef(VT_I4, &stored);
    ASSERT_EQ(v.changeType(VT_BSTR), S_OK);
    EXPECT_EQ(v.bstrVal(), QStringLiteral("7"));
    EXPECT_EQ(stored, 7);

    Variant inner(2.5);
    // A reference to another Variant is followed to its R8 2.5, which rounds half to even to 2,
    // while inner keeps its type.
    Variant outer = Variant::byRef(VT_VARIANT, &inner);
    ASSERT_EQ(outer.changeType(VT_I2), S_OK);
    EXPECT_EQ(outer.iVal(), 2);
    EXPECT_EQ(inner.vt(), VT_R8);
}

TEST_F(ChangeTypeTest, VariantChangeTypeLeavesTheSourceAlone)
{
    const Variant src(std::int32_t(12));
    Variant dest("old");
    // Separate source and destination: the destination's old text is replaced and the source keeps
    // its I4.
    ASSERT_EQ(VariantChangeType(&dest, &src, 0, VT_BSTR), S_OK);
    EXPECT_EQ(dest.bstrVal(), QStringLiteral("12"));
    EXPECT_EQ(src.vt(), VT_I4);
    // On failure the destination keeps the text from the previous conversion.
    EXPECT_EQ(VariantChangeType(&dest, &src, 0, VT_DISPATCH), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(dest.bstrVal(), QStringLiteral("12")) << "a failed conversion leaves the destination as it was";
}

} // namespace
