// MPEG audio frame headers (ISO/IEC 11172-3, 13818-3 and the 8/11.025/12 kHz extension): finding
// syncwords, parsing a header, and the numbers derived from it.
#pragma once

#include "interfaces/vyk_mpeg_decoder.h"

#include <cstddef>

namespace mpeg {

// A parsed header with what follows from it.
struct FrameHeader {
    VYKMPEG_HEAD head;
    DWORD frameLength = 0; // bytes, header included; 0 for free-format frames
    DWORD bitRate = 0;     // bits per second
};

// Parses the 4 bytes at data; false when they are not a valid header (bad syncword, reserved
// version, layer, bit-rate or sample-rate index).
bool parseHeaderAt(const BYTE* data, FrameHeader& out);

// Parses the first valid header at or after data, within length bytes; searchAhead is its offset.
bool parseFirstHeader(const BYTE* data, std::size_t length, FrameHeader& out, DWORD& searchAhead);

// 1 for single channel, else 2.
int channelCount(const VYKMPEG_HEAD& head);
// By sr_index and the version; 0 for an index other than 0, 1, 2.
int sampleRate(const VYKMPEG_HEAD& head);
// The PCM samples per channel one frame gives.
int samplesPerFrame(const VYKMPEG_HEAD& head);

// True when two headers belong to one stream: same version, layer, sample rate and channel count.
// Bit rate and padding may differ from frame to frame.
bool sameStream(const VYKMPEG_HEAD& a, const VYKMPEG_HEAD& b);

// The first offset p (with at least 2 bytes after it) where byte p is 0xFF and byte p + 1 is 0xE0
// or more. MPEGDEC_E_NOSYNC when there is none or fewer than 4 bytes.
HRESULT findSync(const BYTE* data, std::size_t length, std::size_t& offset);

// Like findSync; when none is found, skips all bytes but the last two and then those of them that
// are zero (for fewer than 4 bytes, the leading zero bytes), reports the count and gives
// MPEGDEC_E_NOSYNC.
HRESULT skipToSync(const BYTE* data, std::size_t length, std::size_t& skipped);

} // namespace mpeg
