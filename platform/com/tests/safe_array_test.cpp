/*
 * Tests platform::SafeArray: indexes run from the lower bound to lowerBound + count - 1, stored
 * values are converted to the element type, and redim keeps existing elements while honouring
 * locks. Each test builds arrays directly and checks the HRESULTs that getElement, putElement,
 * redim and unlock return.
 */
#include "platform/com/variant.h"

#include <gtest/gtest.h>

namespace {

using platform::SafeArray;

TEST(SafeArray, BoundsFollowTheLowerBound)
{
    SafeArray array(VT_I4, 3, 1);
    ASSERT_TRUE(array.isValid());
    EXPECT_EQ(array.lowerBound(), 1);
    EXPECT_EQ(array.upperBound(), 3);
    struct Row {
        LONG index;
        HRESULT hr;
    };
    // The rows probe both sides of the bounds 1..3. Indexes 0 and 4 lie just outside, and 1 and 3
    // are the edges. The most negative LONG checks that an index far below the range cannot wrap
    // back into it.
    for (const Row& row : {Row{0, DISP_E_BADINDEX}, Row{1, S_OK}, Row{3, S_OK}, Row{4, DISP_E_BADINDEX},
                           Row{-2147483647 - 1, DISP_E_BADINDEX}}) {
        Variant v;
        EXPECT_EQ(array.getElement(row.index, &v), row.hr) << row.index;
        EXPECT_EQ(array.putElement(row.index, Variant(std::int32_t(1))), row.hr) << row.index;
    }
    // A zero-count array at lower bound 0 gives an upper bound of 0 + 0 - 1 = -1.
    EXPECT_EQ(SafeArray(VT_I4, 0).upperBound(), -1);
    EXPECT_FALSE(SafeArray(VT_NULL, 2).isValid());
    // Lower bound 2147483647 with 2 elements gives 2147483647 + 2 - 1 = 2147483648, so
    // construction yields an invalid array.
    EXPECT_FALSE(SafeArray(VT_I4, 2, 2147483647).isValid()) << "the upper bound would pass LONG's range";
}

TEST(SafeArray, ElementsConvertToTheElementType)
{
    SafeArray numbers(VT_I4, 2);
    EXPECT_EQ(numbers.putElement(0, Variant("12")), S_OK);
    EXPECT_EQ(numbers.putElement(1, Variant(2.5)), S_OK);
    // The failed conversion leaves element 1 at the value stored by the previous put, as the reads
    // below show.
    EXPECT_EQ(numbers.putElement(1, Variant("x")), DISP_E_TYPEMISMATCH);
    ASSERT_NE(numbers.data<LONG>(), nullptr);
    EXPECT_EQ(numbers.data<LONG>()[0], 12);
    // The 2.5 put above reads back as 2 once converted to VT_I4.
    EXPECT_EQ(numbers.data<LONG>()[1], 2);
    // LONG is 4 bytes and double is 8, so the size check in data<T>() refuses the double view.
    EXPECT_EQ(numbers.data<double>(), nullptr) << "typed access checks the element size";

    SafeArray bytes(VT_UI1, 2);
    // 300 does not fit in one byte, so the conversion to VT_UI1 fails and nothing is stored.
    EXPECT_EQ(bytes.putElement(0, Variant(std::int32_t(300))), DISP_E_OVERFLOW);
    // Writing through data<BYTE>() bypasses putElement; getElement then reads the raw byte back as
    // a VT_UI1 Variant.
    bytes.data<BYTE>()[1] = 0xAB;
    Variant b;
    ASSERT_EQ(bytes.getElement(1, &b), S_OK);
    EXPECT_EQ(b, Variant(std::uint8_t(0xAB)));

    SafeArray texts(VT_BSTR, 2);
    // The integer 7 is converted to the text "7" because the element type is VT_BSTR.
    EXPECT_EQ(texts.putElement(0, Variant(std::int32_t(7))), S_OK);
    Variant t;
    texts.getElement(0, &t);
    EXPECT_EQ(t, Variant("7"));
    texts.getElement(1, &t);
    EXPECT_TRUE(t.bstrVal().isNull()) << "new text elements are null";

    SafeArray variants(VT_VARIANT, 1);
    EXPECT_EQ(variants.putElement(0, Variant(1.5)), S_OK);
    variants.getElement(0, &t);
    EXPECT_EQ(t, Variant(1.5)) << "VARIANT elements keep their own type";
}

TEST(SafeArray, RedimGrowsAndShrinksKeepingElements)
{
    SafeArray array(VT_BSTR, 3);
    for (LONG i = 0; i < 3; ++i)
        array.putElement(i, Variant(QString::number(i)));
    // Growing from 3 to 12 elements keeps elements 0..2 where they were.
    ASSERT_EQ(array.redim(12), S_OK);
    EXPECT_EQ(array.count(), 12u);
    Variant v;
    array.getElement(2, &v);
    EXPECT_EQ(v, Variant("2"));
    // Shrinking to 2 elements drops index 2, so the upper bound becomes 0 + 2 - 1 = 1.
    ASSERT_EQ(array.redim(2), S_OK);
    EXPECT_EQ(array.upperBound(), 1);
    EXPECT_EQ(array.getElement(2, &v), DISP_E_BADINDEX);

    array.lock();
    EXPECT_EQ(array.redim(5), DISP_E_ARRAYISLOCKED);
    // The copy is taken while the original is locked.
    SafeArray copy = array;
    EXPECT_EQ(copy.redim(5), S_OK) << "a copy does not share the original's lock";
    EXPECT_EQ(array.unlock(), S_OK);
    // Only one lock was taken, so the second unlock finds none and returns E_UNEXPECTED.
    EXPECT_EQ(array.unlock(), E_UNEXPECTED);
    EXPECT_EQ(array.redim(5), S_OK);
    // Both arrays were resized from the same two elements to 5, so their elements match.
    EXPECT_TRUE(array == copy);
}

} // namespace
