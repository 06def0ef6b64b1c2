// The demo store's audio: deterministic tones and shaped noise, computed from the sample number alone (no
// state), so that any block of a file can be made in any order and every run makes the same bytes.
#pragma once

#include "testing/storegen/store_writer.h"

#include <cstdint>

namespace demo_store {

// A melody of soft notes on a pentatonic scale over the base frequency; each note fades in and out.
store_fixture::SampleSource melody(double baseHz, std::uint32_t seed);
// Noise, low-passed and shaped like speech: syllables grouped in phrases with pauses between them.
store_fixture::SampleSource voiceNoise(std::uint32_t seed);
// Both at once, the melody quieter.
store_fixture::SampleSource melodyOverNoise(double baseHz, std::uint32_t seed);

} // namespace demo_store
