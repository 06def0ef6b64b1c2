// The message ids and success codes that the store-file model reports. The owner of a file or set turns the
// ids into failure codes of its own facility.
#pragma once

#include "platform/media/mmio.h"

// Plain codes of the store file (besides the MMIOERR codes of the multimedia file calls).
inline constexpr long VYK_STORE_OUT_OF_MEMORY = 14;

// Message ids.
inline constexpr long IDS_FILE_MISMATCH = 24606;     // the file is of another location, day or format
inline constexpr long IDS_NO_WAVE_FORMAT = 24608;    // "No wave format found in file."
inline constexpr long IDS_TIME_OUT_OF_RANGE = 24616; // "Time or date is outside allowable range."

// Successes of placing a time on the timeline of a set.
inline constexpr long VYK_S_BEFORE_FIRST_FILE = 32;
inline constexpr long VYK_S_IN_GAP = 33;
inline constexpr long VYK_S_AFTER_LAST_FILE = 34;
