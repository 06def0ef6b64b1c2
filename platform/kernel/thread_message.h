// A thread message (message_queue.h) and the message ids the system gives a meaning.
#pragma once

#include "platform/base/types.h"

inline constexpr UINT WM_NULL = 0x0000;
inline constexpr UINT WM_QUIT = 0x0012;
inline constexpr UINT WM_USER = 0x0400;
inline constexpr UINT WM_APP = 0x8000;

namespace platform {

struct ThreadMessage {
    UINT id = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
};

} // namespace platform
