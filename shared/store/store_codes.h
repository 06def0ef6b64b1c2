// The codes that the store-file model reports: its plain codes and successes, beside the shared message ids
// (interfaces/vyk_error_codes.h: VYK_FILE_MISMATCH, VYK_NO_WAVE_FORMAT, VYK_TIME_OUT_OF_RANGE) and the
// MMIOERR codes of the multimedia file calls. The owner of a file or set turns the ids into failure codes of
// its own facility. The model's functions return these as `long`.
#pragma once

#include "interfaces/vyk_error_codes.h"
#include "platform/media/mmio.h"

inline constexpr long VYK_STORE_OUT_OF_MEMORY = 14;

// Successes of placing a time on the timeline of a set.
inline constexpr long VYK_S_BEFORE_FIRST_FILE = 32;
inline constexpr long VYK_S_IN_GAP = 33;
inline constexpr long VYK_S_AFTER_LAST_FILE = 34;
