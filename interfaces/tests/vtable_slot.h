// The vtable slot of a virtual member, for the tests that pin an interface's layout.
#pragma once

#include <cstddef>
#include <cstring>

namespace vyk::testing {

// Itanium ABI: a pointer to a virtual member holds 1 + its offset in the vtable.
template <class M> std::ptrdiff_t slotOf(M member)
{
    static_assert(sizeof(M) == 2 * sizeof(std::ptrdiff_t));
    std::ptrdiff_t raw[2];
    std::memcpy(raw, &member, sizeof(raw));
    return (raw[0] - 1) / std::ptrdiff_t(sizeof(void*));
}

} // namespace vyk::testing
