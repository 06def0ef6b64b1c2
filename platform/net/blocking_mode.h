// How a waiting socket lets its thread run (the FTP object's BlockingModesEnum values).
#pragma once

namespace platform::net {

enum class BlockingMode : int { TrueBlocking = 0, PseudoBlocking = 1 };

} // namespace platform::net
