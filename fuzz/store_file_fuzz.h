// The store-file reader's fuzz entry: reads the bytes as a store file and runs the conversions and reads that
// a player and a downloader make on it. Shared by the libFuzzer target and the corpus replay test.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
