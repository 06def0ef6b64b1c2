#include "decoder/mpeg_header.h"

#include "decoder/mpeg_decoder_codes.h"

namespace mpeg {

namespace {

// Kilobits per second by [MPEG-1 ? 0 : 1][layer I, II, III][br_index]; index 15 is invalid.
constexpr int kBitRates[2][3][15] = {{{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
                                      {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
                                      {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},
                                     {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
                                      {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
                                      {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}}};

// The layer number 1..3 from the layer field.
int layerOf(const VYKMPEG_HEAD& head)
{
    return 4 - head.option;
}

} // namespace

bool parseHeaderAt(const BYTE* d, FrameHeader& out)
{
    if (d[0] != 0xFF || (d[1] & 0xE0) != 0xE0) return false;
    VYKMPEG_HEAD h;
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
    // The extension has no MPEG-1 form; layer 0, bit-rate 15 and rate 3 are reserved.
    if ((h.sync == 0xFFE && h.id == 1) || h.option == 0 || h.br_index == 15 || h.sr_index == 3) return false;

    const int layer = layerOf(h);
    const int kbps = kBitRates[h.id ? 0 : 1][layer - 1][h.br_index];
    const int rate = sampleRate(h);
    out.head = h;
    out.bitRate = DWORD(kbps) * 1000;
    if (kbps == 0) {
        out.frameLength = 0;
    } else if (layer == 1) {
        out.frameLength = DWORD((12 * kbps * 1000 / rate + h.pad) * 4);
    } else {
        const int factor = (layer == 3 && h.id == 0) ? 72 : 144;
        out.frameLength = DWORD(factor * kbps * 1000 / rate + h.pad);
    }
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
    static constexpr int rates[3][3] = {{44100, 48000, 32000}, {22050, 24000, 16000}, {11025, 12000, 8000}};
    if (head.sr_index < 0 || head.sr_index > 2) return 0;
    const int row = head.id == 1 ? 0 : (head.sync & 1) ? 1 : 2;
    return rates[row][head.sr_index];
}

int samplesPerFrame(const VYKMPEG_HEAD& head)
{
    const int layer = layerOf(head);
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
    if (data && length >= 4) p = length - 2;
    while (data && p < length && data[p] == 0)
        ++p;
    skipped = p;
    return MPEGDEC_E_NOSYNC;
}

} // namespace mpeg
