#include "shared/convert/mpeg_frames.h"

#include "platform/media/mpeg_header.h"

namespace {

// Frames that must follow the first one found, header to header, before it is taken as the stream's.
constexpr int kConfirmingFrames = 2;

} // namespace

bool ParseMpegFrame(const BYTE* d, DWORD available, MpegFrame* frame)
{
    platform::MpegHeader header;
    if (!d || available < 4 || !platform::parseMpegHeader(d, header) || header.bitRate == 0) return false;
    MpegFrame f;
    f.length = header.frameLength;
    f.layer = header.layer;
    f.mpeg1 = header.version == 3;
    f.mono = (d[3] >> 6) == 3;
    f.stream[0] = BYTE(d[1] & 0xFE);
    f.stream[1] = BYTE((d[2] >> 2) & 3); // the rate index
    f.stream[2] = BYTE(f.mono);
    f.sideInfoEnd = 4;
    if (f.layer == 3) {
        const DWORD start = (d[1] & 1) ? 4 : 6; // after the check word when there is one
        const DWORD sideInfo = f.mpeg1 ? (f.mono ? 17 : 32) : (f.mono ? 9 : 17);
        if (available < start + 2) return false;
        f.mainDataBegin = f.mpeg1 ? (DWORD(d[start]) << 1) | (d[start + 1] >> 7) : d[start];
        f.sideInfoEnd = start + sideInfo;
        if (f.sideInfoEnd > f.length) return false;
    }
    *frame = f;
    return true;
}

bool SameMpegStream(const MpegFrame& a, const MpegFrame& b)
{
    return a.stream[0] == b.stream[0] && a.stream[1] == b.stream[1] && a.stream[2] == b.stream[2];
}

namespace {

// Whether kConfirmingFrames frames of the stream follow the frame at pos, header to header; the data may end
// among them (a header cut off by the data end is not judged).
bool isConfirmed(const BYTE* data, DWORD length, DWORD pos, const MpegFrame& first)
{
    DWORD next = pos + first.length;
    for (int i = 0; i < kConfirmingFrames; ++i) {
        if (next >= length || length - next < 6) return true;
        MpegFrame f;
        if (!ParseMpegFrame(data + next, length - next, &f) || !SameMpegStream(f, first)) return false;
        next += f.length;
    }
    return true;
}

} // namespace

void WalkMpegFrames(const BYTE* data, DWORD length, std::vector<DWORD>* offsets,
                    std::vector<MpegFrame>* frames)
{
    offsets->clear();
    frames->clear();
    if (!data) return;
    DWORD pos = 0;
    MpegFrame frame;
    for (; pos + 4 <= length; ++pos) {
        if (ParseMpegFrame(data + pos, length - pos, &frame) && isConfirmed(data, length, pos, frame)) break;
    }
    if (pos + 4 > length) return;
    const MpegFrame first = frame;
    for (;;) {
        offsets->push_back(pos);
        frames->push_back(frame);
        if (frame.length > length - pos) return;
        pos += frame.length;
        if (!ParseMpegFrame(data + pos, length - pos, &frame) || !SameMpegStream(frame, first)) return;
    }
}

bool MpegSettleFrames(const BYTE* data, DWORD length, DWORD target, DWORD* from, DWORD* resume)
{
    std::vector<DWORD> offsets;
    std::vector<MpegFrame> frames;
    WalkMpegFrames(data, length, &offsets, &frames);
    std::size_t k = 0;
    while (k < offsets.size() && offsets[k] < target)
        ++k;
    if (k == offsets.size()) {
        // The frames run to the end of the data before the target: nothing is left to decode there.
        if (k == 0 || ULONGLONG(offsets.back()) + frames.back().length < length) return false;
        *from = *resume = length;
        return true;
    }
    std::size_t j = k;
    const int layer = frames[k].layer;
    if (layer == 1) {
        j = k >= 2 ? k - 2 : 0;
    } else if (k > 0) {
        j = k - 1;
        if (layer == 3) {
            // The synthesis history lies in the last granule before the target, which overlaps the granule
            // before it: in the frame before (MPEG-1, two granules a frame) or the two before (one granule).
            if (!frames[k].mpeg1 && k >= 2) j = k - 2;
            // And the frames whose data hold the start of that frame's main data.
            LONGLONG reach = frames[j].mainDataBegin;
            while (reach > 0 && j > 0) {
                --j;
                reach -= LONGLONG(frames[j].length - frames[j].sideInfoEnd);
            }
        }
    }
    *from = offsets[j];
    *resume = offsets[k];
    return true;
}
