// a x b / c in 128-bit arithmetic, so that large byte counts and time spans do not overflow; c must not be 0.
#pragma once

#include <cstdint>
#include <limits>

inline std::uint64_t MulDiv64(std::uint64_t a, std::uint64_t b, std::uint64_t c)
{
    const unsigned __int128 result = static_cast<unsigned __int128>(a) * b / c;
    return result > std::numeric_limits<std::uint64_t>::max() ? std::numeric_limits<std::uint64_t>::max()
                                                              : std::uint64_t(result);
}
