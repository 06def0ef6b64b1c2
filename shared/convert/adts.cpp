/*
 * Reads, finds and walks ADTS frames in a byte buffer, and applies the store's reversible
 * transform to frames in place. IsAdtsHeader is the base test, and AdtsFrameLength reads a length
 * only behind a header that passes it. IsAdtsFrameAt also checks that the frame fits and is
 * followed by a header, a partial header or the end of the data; FindAdtsFrame scans for that, and
 * ListAdtsFrames chains searches from each frame's end. The transform functions share a walk that
 * starts at the first frame found and continues only while frames follow one another directly.
 */
#include "shared/convert/adts.h"

#include <algorithm>
#include <cstring>

bool IsAdtsHeader(const BYTE* data)
{
    return data && data[0] == 0xFF && data[1] == 0xF9 && (data[2] & 0xFC) == 0x5C && (data[3] & 0x1C) == 0;
}

bool IsPartialAdtsHeader(const BYTE* data, DWORD length)
{
    if (length >= kAdtsHeaderSize) return IsAdtsHeader(data);
    if (!data && length > 0) return false;
    // The missing bytes come from a header that passes the test, so only the bytes present decide:
    // FF F9 alone gives true, FF F8 gives false.
    BYTE header[kAdtsHeaderSize] = {0xFF, 0xF9, 0x5C, 0x00, 0x00, 0x00, 0x00};
    if (length > 0) std::memcpy(header, data, length);
    return IsAdtsHeader(header);
}

DWORD AdtsFrameLength(const BYTE* data)
{
    if (!IsAdtsHeader(data)) return 0;
    // Example: byte 4 = 0x20 and byte 5 = 0x40 give (0x20 << 3) | (0x40 >> 5) = 256 | 2 = 258
    // bytes, header included.
    return (DWORD(data[4]) << 3) | (DWORD(data[5]) >> 5);
}

bool IsAdtsFrameAt(const BYTE* data, DWORD length)
{
    // More than 7 bytes are needed, so a lone header with nothing behind it is never a frame here.
    if (!data || length <= kAdtsHeaderSize || !IsAdtsHeader(data)) return false;
    const DWORD frame = AdtsFrameLength(data);
    if (frame < kAdtsHeaderSize || frame > length) return false;
    // The bytes after the frame must begin another header, or as much of one as the data holds, so
    // a stray FF F9 inside a payload is rarely taken for a frame.
    const DWORD rest = length - frame;
    if (rest == 0) return true;
    if (rest >= kAdtsHeaderSize) return IsAdtsHeader(data + frame);
    return IsPartialAdtsHeader(data + frame, rest);
}

std::ptrdiff_t FindAdtsFrame(const BYTE* data, DWORD length)
{
    if (!data) return -1;
    // Only positions with more than 7 bytes behind them are tried, matching IsAdtsFrameAt's length
    // rule.
    for (DWORD pos = 0; pos + kAdtsHeaderSize < length; ++pos) {
        // The sync byte first: most positions are not headers.
        const void* sync = std::memchr(data + pos, 0xFF, length - kAdtsHeaderSize - pos);
        if (!sync) return -1;
        // The loop jumps to the sync byte found; if that position fails, the loop's ++pos resumes
        // the search just past it.
        pos = DWORD(static_cast<const BYTE*>(sync) - data);
        if (IsAdtsFrameAt(data + pos, length - pos)) return std::ptrdiff_t(pos);
    }
    return -1;
}

HRESULT ListAdtsFrames(const BYTE* data, DWORD length, std::vector<DWORD>* offsets)
{
    if (!data || !offsets) return E_POINTER;
    if (length == 0 || !offsets->empty()) return E_INVALIDARG;
    DWORD pos = 0;
    while (pos < length) {
        const std::ptrdiff_t found = FindAdtsFrame(data + pos, length - pos);
        if (found < 0) break;
        const DWORD at = pos + DWORD(found);
        offsets->push_back(at);
        pos = at + AdtsFrameLength(data + at); // at least 7: IsAdtsFrameAt refuses shorter frames
    }
    return S_OK;
}

DWORD AdtsWholeFramesLength(const BYTE* data, DWORD length)
{
    std::vector<DWORD> offsets;
    // An error, including a length of 0, or no frame at all gives 0.
    if (ListAdtsFrames(data, length, &offsets) != S_OK || offsets.empty()) return 0;
    return offsets.back() + AdtsFrameLength(data + offsets.back());
}

DWORD CountAdtsFrames(const BYTE* data, DWORD length)
{
    if (!data) return 0;
    DWORD count = 0;
    DWORD pos = 0;
    while (pos + kAdtsHeaderSize <= length) {
        // This checks no fit and no following header, so a cut last frame still counts.
        if (!IsAdtsHeader(data + pos)) {
            ++pos;
            continue;
        }
        ++count;
        const DWORD frame = AdtsFrameLength(data + pos);
        // The header is already counted; a length below 7 stops the walk instead of stepping by
        // zero.
        if (frame < kAdtsHeaderSize) break;
        pos += frame;
    }
    return count;
}

bool IsAdtsStreamMarker(const BYTE* data)
{
    return data && (data[2] & 0x02) != 0;
}

void SetAdtsStreamMarker(BYTE* data, bool set)
{
    if (!data) return;
    data[2] = set ? BYTE(data[2] | 0x02) : BYTE(data[2] & ~0x02);
}

bool IsAdtsTransformed(const BYTE* data)
{
    return data && (data[3] & 0x20) != 0;
}

namespace {

// The transformed bytes: frame offsets 8 to 12. Each byte is XORed with its key byte and then rotated left
// by its position within the run plus one; restoring rotates right and XORs again.
constexpr DWORD kFirst = 8;
constexpr DWORD kCount = 5;
constexpr BYTE kKey[kCount] = {0x56, 0x59, 0x4B, 0x21, 0xA5};
constexpr BYTE kFlag = 0x20;

constexpr BYTE rotl(BYTE v, int n)
{
    // n is always 1 to 5 here, so neither shift reaches 8 bits; example: rotl(0x81, 1) = 0x03.
    return BYTE((v << n) | (v >> (8 - n)));
}
constexpr BYTE rotr(BYTE v, int n)
{
    return BYTE((v >> n) | (v << (8 - n)));
}

bool transformable(const BYTE* data, DWORD length)
{
    if (!IsAdtsHeader(data) || length < kAdtsHeaderSize) return false;
    const DWORD frame = AdtsFrameLength(data);
    // At least 13 bytes keep bytes 8 to 12 inside the frame.
    return frame >= kFirst + kCount && frame <= length;
}

template <class Step> DWORD walkFrames(BYTE* data, DWORD length, Step step)
{
    const std::ptrdiff_t first = FindAdtsFrame(data, length);
    if (first < 0) return 0;
    DWORD changed = 0;
    DWORD pos = DWORD(first);
    // A gap ends the walk: frames found later in the data, after bytes that are not a header, are
    // not visited.
    while (pos + kAdtsHeaderSize <= length && IsAdtsHeader(data + pos)) {
        const DWORD frame = AdtsFrameLength(data + pos);
        if (frame < kAdtsHeaderSize || frame > length - pos) break;
        // Only frames the step changed are counted; frames already in the wanted state are walked
        // over.
        if (step(data + pos, frame)) ++changed;
        pos += frame;
    }
    return changed;
}

} // namespace

bool TransformAdtsFrame(BYTE* data, DWORD length)
{
    // A flagged frame is refused, so no frame is ever mapped twice.
    if (!transformable(data, length) || IsAdtsTransformed(data)) return false;
    for (DWORD i = 0; i < kCount; ++i)
        data[kFirst + i] = rotl(BYTE(data[kFirst + i] ^ kKey[i]), int(i + 1));
    data[3] |= kFlag;
    return true;
}

bool RestoreAdtsFrame(BYTE* data, DWORD length)
{
    if (!transformable(data, length) || !IsAdtsTransformed(data)) return false;
    for (DWORD i = 0; i < kCount; ++i)
        data[kFirst + i] = BYTE(rotr(data[kFirst + i], int(i + 1)) ^ kKey[i]);
    // Clearing the flag makes a second restore refuse the frame.
    data[3] &= BYTE(~kFlag);
    return true;
}

DWORD TransformAdtsFrames(BYTE* data, DWORD length)
{
    return walkFrames(data, length, [](BYTE* frame, DWORD size) { return TransformAdtsFrame(frame, size); });
}

DWORD RestoreAdtsFrames(BYTE* data, DWORD length)
{
    return walkFrames(data, length, [](BYTE* frame, DWORD size) { return RestoreAdtsFrame(frame, size); });
}
