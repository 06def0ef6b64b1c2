// The PCM converter driver of the Audio Compression Manager stand-in: PCM of 8, 16, 24 or 32 bits and
// IEEE float of 32 or 64 bits to PCM of 8 or 16 bits, with a change of channels (1 and 2) and rate.
// Samples of more than 16 bits are rounded to the nearest 16-bit step (float full scale 1.0 is 32768),
// and held to the range. The rate change interpolates linearly between input frames; the codec keeps its
// phase and the last input frame between calls, so a signal converted block by block gives exactly the
// bytes of converting it in one call.
#pragma once

#include "platform/media/acm_driver.h"

namespace platform {

// The highest rate the converter takes or gives.
inline constexpr DWORD kPcmMaxSamplesPerSec = 384000;

// True for a record the converter reads: PCM of 8, 16, 24 or 32 bits or IEEE float of 32 or 64 bits, 1 or
// 2 channels, a rate from 1 Hz to kPcmMaxSamplesPerSec and a block align of channels x bytes per sample.
bool isPcmConverterSource(const WAVEFORMATEX& format);
// True for a record the converter writes: such a PCM record of 8 or 16 bits.
bool isPcmConverterTarget(const WAVEFORMATEX& format);

} // namespace platform
