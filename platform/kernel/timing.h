// Time helpers: a monotonic millisecond tick count, sleeping, and MulDiv's rounding.
#pragma once

#include "platform/base/types.h"

namespace platform {

// Milliseconds since an arbitrary start, monotonic; the 32-bit form wraps after about 49.7 days.
DWORD tickCount();
ULONGLONG tickCount64();

// Suspends the calling thread for ms milliseconds (0 yields).
void sleep(DWORD ms);

// number * numerator / denominator computed in 64 bits and rounded to the nearest integer, halves away
// from zero; -1 when denominator is 0 or the result does not fit in 32 bits.
INT mulDiv(INT number, INT numerator, INT denominator);

} // namespace platform
