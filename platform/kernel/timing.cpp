/*
 * Gives a monotonic millisecond tick from steady_clock, a 32-bit form of it, sleeping, and a
 * rounded multiply-divide done in 64-bit arithmetic.
 */
#include "platform/kernel/timing.h"

#include <chrono>
#include <thread>

namespace platform {

ULONGLONG tickCount64()
{
    using namespace std::chrono;
    return ULONGLONG(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

DWORD tickCount()
{
    // Keeps only the low 32 bits, hence the wrap.
    return DWORD(tickCount64());
}

void sleep(DWORD ms)
{
    if (ms == 0)
        std::this_thread::yield();
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

INT mulDiv(INT number, INT numerator, INT denominator)
{
    if (denominator == 0) return -1;
    // Two 32-bit factors fit in 64 bits, so the product cannot overflow.
    const std::int64_t product = std::int64_t(number) * numerator;
    std::int64_t quotient = product / denominator;
    const std::int64_t remainder = product % denominator;
    // Round halves away from zero: |2r| >= |d| moves the quotient one step away from zero.
    const std::int64_t twiceRemainder = remainder < 0 ? -2 * remainder : 2 * remainder;
    const std::int64_t absDenominator = denominator < 0 ? -std::int64_t(denominator) : denominator;
    // Division truncates toward zero; e.g. 5,3,2: 15/2 is 7 remainder 1, 2 >= 2 gives 8. For
    // -5,3,2: -7 remainder -1, signs differ, so -8.
    if (twiceRemainder >= absDenominator) quotient += ((product < 0) != (denominator < 0)) ? -1 : 1;
    if (quotient > INT32_MAX || quotient < INT32_MIN) return -1;
    return INT(quotient);
}

} // namespace platform
