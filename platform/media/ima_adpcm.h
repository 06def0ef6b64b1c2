// IMA ADPCM (WAVE_FORMAT_IMA_ADPCM, 4 bits per sample) and the decoder driver of the Audio
// Compression Manager stand-in, which turns it into 16-bit PCM of the same channels and rate.
//
// A block holds, per channel, a 4-byte header (first sample as a 16-bit little-endian value, step
// index, a reserved byte), then groups of 4 bytes per channel in turn, each group 8 samples of
// that channel, low nibble first. Samples per block = (blockAlign - 4 x channels) x 8 / (4 x
// channels) + 1.
#pragma once

#include "platform/media/acm_driver.h"

#include <cstdint>
#include <span>

namespace platform {

// The samples per channel in a block of blockAlign bytes; 0 when the block cannot hold a header
// and whole groups for every channel.
DWORD imaAdpcmSamplesPerBlock(DWORD blockAlign, DWORD channels);

// True for an IMA ADPCM record the decoder takes: 4 bits, 1 or 2 channels, a rate above 0 and a
// block align of headers plus whole groups.
bool isDecodableImaAdpcm(const WAVEFORMATEX& format);

// Decodes one block of block.size() bytes into imaAdpcmSamplesPerBlock x channels interleaved
// samples at out. A step index outside the table is taken as the nearest valid one.
void decodeImaAdpcmBlock(std::span<const BYTE> block, DWORD channels, std::int16_t* out);

} // namespace platform
