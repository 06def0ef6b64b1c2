// The main source of every libFuzzer target: libFuzzer gives main and calls LLVMFuzzerTestOneInput, which
// comes from the target's fuzz entry library.
#include "fuzz/fuzz_entry.h"

// Keeps the entry linked in from the static library.
[[maybe_unused]] static auto* const kEntry = &LLVMFuzzerTestOneInput;
