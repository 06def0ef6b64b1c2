// The PCM converter driver of the Audio Compression Manager stand-in: PCM to PCM with a change of
// bits (8 and 16), channels (1 and 2) and rate. The rate change interpolates linearly between
// input frames; the codec keeps its phase and the last input frame between calls, so a signal
// converted block by block gives exactly the bytes of converting it in one call.
#pragma once

#include "platform/media/acm_driver.h"

namespace platform {

// The highest rate the converter takes or gives.
inline constexpr DWORD kPcmMaxSamplesPerSec = 384000;

// True for a PCM record the converter handles: 1 or 2 channels, 8 or 16 bits, a rate from 1 Hz to
// kPcmMaxSamplesPerSec and a block align of channels x bytes per sample.
bool isConvertiblePcm(const WAVEFORMATEX& format);

} // namespace platform
