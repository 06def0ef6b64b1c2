// The store-file reader's fuzz entry: reads the bytes as a store file and runs the reads and the offset
// and time sums that a player and a downloader make on it (the decoding is the store-decode entry's).
// Shared by the libFuzzer target and the corpus replay test.
#pragma once

#include "fuzz/fuzz_entry.h"
