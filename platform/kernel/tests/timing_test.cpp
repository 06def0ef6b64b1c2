/*
 * Tests mulDiv, which multiplies two ints and divides with rounding, returning -1 on overflow or a
 * zero divisor, and checks that tickCount64 advances across a sleep.
 */
#include "platform/kernel/timing.h"

#include <gtest/gtest.h>

#include <climits>
#include <ostream>

namespace {

struct MulDivCase {
    INT number, numerator, denominator, expected;
};

// GoogleTest calls this to print each parameter as the expression it stands for in test names and
// failures.
void PrintTo(const MulDivCase& c, std::ostream* os)
{
    *os << c.number << " * " << c.numerator << " / " << c.denominator;
}

class MulDiv : public ::testing::TestWithParam<MulDivCase> {};

TEST_P(MulDiv, RoundsHalvesAwayFromZeroAndReportsOverflow)
{
    const auto& c = GetParam();
    EXPECT_EQ(platform::mulDiv(c.number, c.numerator, c.denominator), c.expected);
}

// 5*1/2 is 2.5, which rounds away from zero to 3, or -3 when one or three signs are negative. 7/3
// is 2.33, giving 2; 8/3 is 2.67, giving 3. INT_MAX*INT_MAX only fits in 64 bits before dividing
// back to INT_MAX, and 44100*250/1000 is exactly 11025.
INSTANTIATE_TEST_SUITE_P(Cases, MulDiv,
                         ::testing::Values(MulDivCase{10, 3, 2, 15},   // exact
                                           MulDivCase{5, 1, 2, 3},     // half rounds up
                                           MulDivCase{-5, 1, 2, -3},   // half rounds away from zero
                                           MulDivCase{5, -1, 2, -3},   //
                                           MulDivCase{5, 1, -2, -3},   // negative divisor
                                           MulDivCase{-5, -1, -2, -3}, //
                                           MulDivCase{7, 1, 3, 2},     // below half rounds down
                                           MulDivCase{8, 1, 3, 3},     // above half rounds up
                                           MulDivCase{INT_MAX, INT_MAX, INT_MAX, INT_MAX}, // 64-bit product
                                           MulDivCase{INT_MAX, 2, 1, -1},                  // overflow
                                           MulDivCase{1, 1, 0, -1},                        // division by zero
                                           MulDivCase{44100, 250, 1000, 11025}));          // block sizes

TEST(TickCount, IsMonotonicAndAdvancesWithSleep)
{
    const ULONGLONG before = platform::tickCount64();
    platform::sleep(20);
    const ULONGLONG after = platform::tickCount64();
    // At least 19 rather than 20 allows for millisecond ticks rounding at each end.
    EXPECT_GE(after - before, 19u);
}

} // namespace
