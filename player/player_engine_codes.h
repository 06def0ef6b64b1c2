// Shared by the sources of CPlayerEngine: its codes and the help of its failures.
#pragma once

#include "platform/base/types.h"
#include "player/player_codes.h"

#include <cstdint>

namespace player_engine {

inline constexpr DWORD kPlaybackHelpContext = 0x20005;

// A wave output code (MMRESULT) as the player's.
inline HRESULT deviceCode(UINT code)
{
    return WavePlayerCode(code);
}

// Codes above 0xFFFF as they are; the plain codes of the processor and the converters become the player's.
inline HRESULT playerCode(HRESULT code)
{
    return std::uint32_t(code) > 0xFFFFu ? code : WavePlayerCode(unsigned(code));
}

} // namespace player_engine
