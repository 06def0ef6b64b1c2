/*
 * Decodes the fixed fields of an MPEG audio frame header into version, layer, sample rate, bit
 * rate and frame length. parseMpegHeader checks the syncword and turns away reserved field values.
 * It then gets the rate from mpegSampleRate and the bit rate from kBitRates, and derives the frame
 * length from both. out is written only when every check passes.
 */
#include "platform/media/mpeg_header.h"

namespace platform {

namespace {

// Kilobits per second by [MPEG-1 ? 0 : 1][layer - 1][bit-rate index]; index 0 is free format, 15 reserved.
constexpr int kBitRates[2][3][15] = {{{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
                                      {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
                                      {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},
                                     {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
                                      {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
                                      {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}}};

constexpr int kReservedVersion = 1;
constexpr int kMpeg1 = 3;
constexpr int kMpeg2 = 2;

} // namespace

int mpegSampleRate(int version, int rateIndex)
{
    static constexpr int kRates[3] = {44100, 48000, 32000};
    if (rateIndex < 0 || rateIndex > 2) return 0;
    // MPEG-2 halves the MPEG-1 rate and any other version quarters it, so index 0 gives 44100,
    // 22050 or 11025 Hz.
    return kRates[rateIndex] >> (version == kMpeg1 ? 0 : version == kMpeg2 ? 1 : 2);
}

bool parseMpegHeader(const BYTE* d, MpegHeader& out)
{
    // Only the first three bytes are read, and the syncword is their top 11 bits.
    if (d[0] != 0xFF || (d[1] & 0xE0) != 0xE0) return false;
    const int version = (d[1] >> 3) & 3;
    const int layerField = (d[1] >> 1) & 3;
    const int bitRateIndex = d[2] >> 4;
    const int rateIndex = (d[2] >> 2) & 3;
    if (version == kReservedVersion || layerField == 0 || bitRateIndex == 15 || rateIndex == 3) return false;
    MpegHeader h;
    h.version = version;
    h.layer = 4 - layerField;
    h.sampleRate = mpegSampleRate(version, rateIndex);
    h.bitRate = kBitRates[version == kMpeg1 ? 0 : 1][h.layer - 1][bitRateIndex] * 1000;
    const int padding = (d[2] >> 1) & 1;
    // Integer division floors: MPEG-1 layer III at 128 kbit/s and 44100 Hz gives 144 * 128000 /
    // 44100 = 417, plus the padding bit.
    if (h.bitRate == 0)
        h.frameLength = 0;
    else if (h.layer == 1)
        h.frameLength = DWORD((12 * h.bitRate / h.sampleRate + padding) * 4);
    else
        h.frameLength =
            DWORD((h.layer == 3 && version != kMpeg1 ? 72 : 144) * h.bitRate / h.sampleRate + padding);
    out = h;
    return true;
}

} // namespace platform
