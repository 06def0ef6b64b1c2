// MPEG audio frame headers (layers I to III; MPEG-1, MPEG-2 and the 8/11.025/12 kHz extension): what follows
// from a header's 4 bytes, the rate, bit rate and length of its frame.
#pragma once

#include "platform/base/types.h"

namespace platform {

struct MpegHeader {
    int version = 0;       // the version field: 3 MPEG-1, 2 MPEG-2, 0 the extension
    int layer = 0;         // 1 to 3
    int sampleRate = 0;    // Hz
    int bitRate = 0;       // bits per second; 0 for a free-format frame
    DWORD frameLength = 0; // bytes, header included; 0 for a free-format frame
};

// Parses the 4 bytes at data; false for no syncword or a reserved version, layer, bit-rate or rate index.
bool parseMpegHeader(const BYTE* data, MpegHeader& out);

// Hz by the version field and the rate index; 0 for an index other than 0, 1, 2.
int mpegSampleRate(int version, int rateIndex);

} // namespace platform
