// The entry every fuzz entry library defines: libFuzzer calls it per input, and the corpus replay calls it
// per committed file.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
