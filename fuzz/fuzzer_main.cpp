// The libFuzzer target of the store-file reader: libFuzzer gives main and calls LLVMFuzzerTestOneInput, which
// comes from vyk_store_fuzz_entry.
#include "fuzz/store_file_fuzz.h"

// Keeps the entry linked in from the static library.
[[maybe_unused]] static auto* const kEntry = &LLVMFuzzerTestOneInput;
