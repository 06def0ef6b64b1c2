/*
 * Parses MPEG audio frame headers: a header counts only once platform::parseMpegHeader accepts its
 * four bytes, and its fields are then unpacked from the raw bytes into VYKMPEG_HEAD, beside the
 * bit rate and frame length that call computed. The sync search only finds candidate offsets, so
 * an offset it reports still needs parseHeaderAt.
 */
#include "decoder/mpeg_header.h"

#include "decoder/mpeg_decoder_codes.h"
#include "platform/media/mpeg_header.h"

namespace mpeg {

namespace {

// The version field of the header: 3 MPEG-1, 2 MPEG-2, 0 the extension.
int versionOf(const VYKMPEG_HEAD& head)
{
    // Example: bit 3 of the second byte set gives id 1 and version 3 whatever sync is; otherwise
    // sync 0xFFF gives 2 and 0xFFE gives 0.
    return head.id == 1 ? 3 : (head.sync & 1) ? 2 : 0;
}

} // namespace

bool parseHeaderAt(const BYTE* d, FrameHeader& out)
{
    platform::MpegHeader frame;
    if (!platform::parseMpegHeader(d, frame)) return false;
    VYKMPEG_HEAD h;
    // Bit 4 of the second byte is the last syncword bit; keeping it in sync is what tells MPEG-2
    // from the extension, which both have id 0.
    h.sync = (d[1] & 0x10) ? 0xFFF : 0xFFE;
    h.id = (d[1] >> 3) & 1;
    h.option = (d[1] >> 1) & 3;
    h.prot = d[1] & 1;
    h.br_index = d[2] >> 4;
    h.sr_index = (d[2] >> 2) & 3;
    h.pad = (d[2] >> 1) & 1;
    h.private_bit = d[2] & 1;
    h.mode = d[3] >> 6;
    h.mode_ext = (d[3] >> 4) & 3;
    h.cr = (d[3] >> 3) & 1;
    h.original = (d[3] >> 2) & 1;
    h.emphasis = d[3] & 3;
    out.head = h;
    out.bitRate = DWORD(frame.bitRate);
    out.frameLength = frame.frameLength;
    return true;
}

bool parseFirstHeader(const BYTE* data, std::size_t length, FrameHeader& out, DWORD& searchAhead)
{
    for (std::size_t p = 0; data && p + 4 <= length; ++p) {
        if (parseHeaderAt(data + p, out)) {
            searchAhead = DWORD(p);
            return true;
        }
    }
    return false;
}

int channelCount(const VYKMPEG_HEAD& head)
{
    return head.mode == 3 ? 1 : 2;
}

int sampleRate(const VYKMPEG_HEAD& head)
{
    return platform::mpegSampleRate(versionOf(head), head.sr_index);
}

int samplesPerFrame(const VYKMPEG_HEAD& head)
{
    const int layer = 4 - head.option;
    if (layer == 1) return 384;
    if (layer == 3 && head.id == 0) return 576;
    return 1152;
}

bool sameStream(const VYKMPEG_HEAD& a, const VYKMPEG_HEAD& b)
{
    return a.sync == b.sync && a.id == b.id && a.option == b.option && a.sr_index == b.sr_index &&
           channelCount(a) == channelCount(b);
}

HRESULT findSync(const BYTE* data, std::size_t length, std::size_t& offset)
{
    if (!data || length < 4) return MPEGDEC_E_NOSYNC;
    for (std::size_t p = 0; p + 2 < length; ++p) {
        if (data[p] == 0xFF && data[p + 1] >= 0xE0) {
            offset = p;
            return S_OK;
        }
    }
    return MPEGDEC_E_NOSYNC;
}

HRESULT skipToSync(const BYTE* data, std::size_t length, std::size_t& skipped)
{
    if (SUCCEEDED(findSync(data, length, skipped))) return S_OK;
    std::size_t p = 0;
    // With no syncword, the last two bytes stay unread so that a syncword cut at the block's end
    // meets its rest in the next call; only zeros among them are skipped, so 10 bytes ending 00 12
    // report 9.
    if (data && length >= 4) p = length - 2;
    while (data && p < length && data[p] == 0)
        ++p;
    skipped = p;
    return MPEGDEC_E_NOSYNC;
}

} // namespace mpeg
