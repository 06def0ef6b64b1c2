// Shared by the X11 tests and their main.
#pragma once

namespace platform::test {

// Why the X11 tests cannot run here; null when they can.
inline const char* x11Unavailable = nullptr;

} // namespace platform::test

#define VYK_SKIP_WITHOUT_X11()                                                                               \
    do {                                                                                                     \
        if (::platform::test::x11Unavailable) GTEST_SKIP() << ::platform::test::x11Unavailable;              \
    } while (false)
