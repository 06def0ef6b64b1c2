// ADTS frames as the store holds them (MPEG-2 AAC, low complexity, 22 050 Hz, no CRC) and the store's
// reversible transform of flagged frames.
//
// Header bytes the reader accepts: 0-1 FF F9; byte 2 AND FC = 5C (bit 1 is the stream marker: set on frames
// of the second interleaved sub-stream); byte 3 AND 1C = 0 (bit 5 flags a transformed frame); the frame
// length, header included, is (byte 4 << 3) | (byte 5 >> 5). A length below the header size names no frame:
// every walk over frames stops there instead of standing still.
//
// Functions that take only a pointer read the 7 header bytes there; the caller makes sure they exist.
#pragma once

#include "platform/com/hresult.h"

#include <cstddef>
#include <vector>

inline constexpr DWORD kAdtsHeaderSize = 7;

bool IsAdtsHeader(const BYTE* data);
// For 7 bytes or more the same as IsAdtsHeader; for fewer, whether the bytes present agree with a header.
bool IsPartialAdtsHeader(const BYTE* data, DWORD length);
constexpr DWORD AdtsHeaderSize()
{
    return kAdtsHeaderSize;
}
// The 11-bit frame length; 0 for none.
DWORD AdtsFrameLength(const BYTE* data);
// A header with a length of at least 7 stands at data, more than 7 bytes are there and the frame fits: a
// full header follows it, or a partial header up to the end of the data, or the data end with it.
bool IsAdtsFrameAt(const BYTE* data, DWORD length);
// The offset of the first position where IsAdtsFrameAt holds; -1 for none.
std::ptrdiff_t FindAdtsFrame(const BYTE* data, DWORD length);
// Fills an empty list with the offsets of all frames, each search starting at the end of the last frame.
// E_POINTER for missing data or list, E_INVALIDARG for length 0 or a list that is not empty.
HRESULT ListAdtsFrames(const BYTE* data, DWORD length, std::vector<DWORD>* offsets);
// The end offset of the last frame ListAdtsFrames finds; 0 for none.
DWORD AdtsWholeFramesLength(const BYTE* data, DWORD length);
// Counts the headers met walking the data: at a header jump by its length (stop at a length below 7),
// elsewhere move one byte.
DWORD CountAdtsFrames(const BYTE* data, DWORD length);

bool IsAdtsStreamMarker(const BYTE* data);
void SetAdtsStreamMarker(BYTE* data, bool set = true);
bool IsAdtsTransformed(const BYTE* data);

// The store's transform of one frame (of `length` bytes available at data): frame bytes 8 to 12 are mapped
// and the flag (bit 5 of byte 3) set. TransformAdtsFrame leaves a flagged frame alone; RestoreAdtsFrame
// maps a flagged frame back and clears the flag, so that restoring twice changes nothing. Both leave
// frames shorter than 13 bytes, frames that do not fit and non-headers alone and then give false.
bool TransformAdtsFrame(BYTE* data, DWORD length);
bool RestoreAdtsFrame(BYTE* data, DWORD length);

// Walk from the first frame found, frame after frame while a header stands at the position and the frame
// fits, transforming or restoring each frame. The number of frames changed.
DWORD TransformAdtsFrames(BYTE* data, DWORD length);
DWORD RestoreAdtsFrames(BYTE* data, DWORD length);
