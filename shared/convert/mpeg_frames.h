// MPEG audio frames (layers I to III, MPEG-1, MPEG-2 and the 8/11.025/12 kHz extension) as the converter
// chain walks them to settle a decoder at a seek: a frame's length and, for layer III, where its main data
// begin, and the run of frames a decoder must be fed before the frame that a seek needs.
#pragma once

#include "platform/base/types.h"

#include <vector>

struct MpegFrame {
    DWORD length = 0;        // bytes, header included
    int layer = 0;           // 1 to 3
    bool mpeg1 = false;      // MPEG-1 (else MPEG-2 or the extension)
    bool mono = false;       // single channel
    DWORD sideInfoEnd = 0;   // layer III: header, check word and side information; else the header
    DWORD mainDataBegin = 0; // layer III: main data bytes taken from the frames before
    BYTE stream[3] = {};     // what frames of one stream share: version and layer, rate, channel mode
};

// Parses the frame at data, of which `available` bytes are present (4 for the header, layer III's side
// information start for its main data begin). False for no header, a reserved field, a free-format frame
// or too few bytes.
bool ParseMpegFrame(const BYTE* data, DWORD available, MpegFrame* frame);
bool SameMpegStream(const MpegFrame& a, const MpegFrame& b);

// The first frame of data that two more frames of its stream follow header to header (or that the data end
// with); then each frame after it while a header of the stream stands there and is present. The offsets and
// the frames; empty for none.
void WalkMpegFrames(const BYTE* data, DWORD length, std::vector<DWORD>* offsets,
                    std::vector<MpegFrame>* frames);

// The frames of data a decoder is fed, its output discarded, to start at the first frame at or after the
// byte `target` as if it had decoded the stream from its start: the frames whose samples reach into that
// frame's through the synthesis filter bank (layer I: two, II: one); for layer III the granules of that
// history and the granule they overlap (MPEG-1: the frame before, MPEG-2: the two before), with the frames
// that the first one's main data begin reaches back into (the bit reservoir). *from
// and *resume are the offsets of the first frame fed and of the target frame, both the data's length when the
// frames run to the end of the data before the target; false when the walk from the data start stops before
// the target (nothing is set then).
bool MpegSettleFrames(const BYTE* data, DWORD length, DWORD target, DWORD* from, DWORD* resume);

// The bytes before a target that MpegSettleFrames may need: the longest frame (layer II, 384 kbit/s at
// 32 kHz) twice, the largest main data begin (511) and the headers and side information of the frames it
// may span, with room to find the first frame.
inline constexpr DWORD kMpegSettleLead = 8192;
