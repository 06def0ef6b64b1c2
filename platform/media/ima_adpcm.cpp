/*
 * Decodes IMA ADPCM blocks to 16-bit PCM and offers the decoder as a manager driver. The driver
 * checks that a source record is decodable and that the destination is its PCM counterpart, then
 * gives each stream an ImaAdpcmCodec. The codec cuts the source into blocks and calls
 * decodeImaAdpcmBlock on each. Every block restarts from its own header, so the codec keeps no
 * state between calls and ignores the start and end flags.
 */
#include "platform/media/ima_adpcm.h"

#include <algorithm>
#include <vector>

namespace platform {

namespace {

constexpr std::int16_t kStepTable[89] = {
    7,    8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,   28,
    31,   34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,  118,
    130,  143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,  494,
    544,  598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878, 2066,
    2272, 2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845, 8630,
    9493, 10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

constexpr int kIndexTable[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};

// The running predictor and step index of one channel within a block.
struct ChannelState {
    int predictor = 0;
    int index = 0;

    // Turns one 4-bit code into the next sample: bits 0-2 are the magnitude and bit 3 the sign.
    // With step 7 and nibble 3, diff = (2 x 3 + 1) x 7 >> 3 = 6; the predictor rises by 6, and the
    // index moves by kIndexTable[3] = -1, clamped at 0. The predictor saturates at the 16-bit
    // range.
    std::int16_t expand(int nibble)
    {
        const int step = kStepTable[index];
        // (magnitude + 1/2) x step / 4, in full precision.
        const int diff = ((2 * (nibble & 7) + 1) * step) >> 3;
        predictor = std::clamp(nibble & 8 ? predictor - diff : predictor + diff, -32768, 32767);
        index = std::clamp(index + kIndexTable[nibble], 0, 88);
        return std::int16_t(predictor);
    }
};

class ImaAdpcmCodec final : public AcmCodec {
public:
    // open builds the codec only for a record isDecodableImaAdpcm accepts, so m_samplesPerBlock
    // and m_blockAlign are above 0.
    ImaAdpcmCodec(const WAVEFORMATEX& src)
        : m_channels(src.nChannels), m_blockAlign(src.nBlockAlign),
          m_samplesPerBlock(imaAdpcmSamplesPerBlock(src.nBlockAlign, src.nChannels))
    {
    }

    // Counts whole source blocks only, capped at the largest multiple of a PCM block below 2^32. A
    // mono block of 256 bytes holds (256 - 4) x 8 / 4 + 1 = 505 samples, which is 1010 output
    // bytes; 1000 source bytes are 3 blocks, so 3030 bytes.
    DWORD destinationSize(DWORD srcBytes) const override
    {
        const std::uint64_t bytes = std::uint64_t(srcBytes / m_blockAlign) * outBlockBytes();
        return DWORD(std::min<std::uint64_t>(bytes, 0xFFFFFFFFu / outBlockBytes() * outBlockBytes()));
    }

    // Whole PCM blocks only: in the mono example, 2000 destination bytes fit one block, so 256
    // source bytes.
    DWORD sourceSize(DWORD dstBytes) const override { return dstBytes / outBlockBytes() * m_blockAlign; }

    // Decodes as many whole blocks as both spans fit; a partial block at either end stays unused.
    // Samples are written byte by byte, little-endian, so dst needs no alignment.
    AcmConversion convert(std::span<const BYTE> src, std::span<BYTE> dst, bool, bool) override
    {
        const std::size_t blocks = std::min(src.size() / m_blockAlign, dst.size() / outBlockBytes());
        // Scratch space for one block, reused for every block.
        std::vector<std::int16_t> pcm(std::size_t(m_samplesPerBlock) * m_channels);
        for (std::size_t b = 0; b < blocks; ++b) {
            decodeImaAdpcmBlock(src.subspan(b * m_blockAlign, m_blockAlign), m_channels, pcm.data());
            BYTE* out = dst.data() + b * outBlockBytes();
            for (std::size_t i = 0; i < pcm.size(); ++i) {
                out[2 * i] = BYTE(std::uint16_t(pcm[i]) & 0xFF);
                out[2 * i + 1] = BYTE(std::uint16_t(pcm[i]) >> 8);
            }
        }
        return {DWORD(blocks * m_blockAlign), DWORD(blocks * outBlockBytes())};
    }

private:
    DWORD outBlockBytes() const { return m_samplesPerBlock * m_channels * 2; }

    DWORD m_channels;
    DWORD m_blockAlign;
    DWORD m_samplesPerBlock;
};

const AcmFormatTag kImaTags[] = {{WAVE_FORMAT_PCM, "PCM", 16},
                                 {WAVE_FORMAT_IMA_ADPCM, "IMA ADPCM", sizeof(IMAADPCMWAVEFORMAT)}};

class ImaAdpcmDriver final : public AcmDriver {
public:
    DWORD support() const override { return ACMDRIVERDETAILS_SUPPORTF_CODEC; }
    std::span<const AcmFormatTag> formatTags() const override { return kImaTags; }

    // Each restriction flag requires dst's current field to equal the derived PCM value; if any
    // differs, dst is left untouched. On success the whole of dst is replaced, with cbSize 0.
    MMRESULT suggest(const WAVEFORMATEX& src, WAVEFORMATEX& dst, DWORD flags) const override
    {
        if (!isDecodableImaAdpcm(src)) return ACMERR_NOTPOSSIBLE;
        const WAVEFORMATEX pcm = pcmOf(src);
        if (((flags & ACM_FORMATSUGGESTF_WFORMATTAG) && dst.wFormatTag != pcm.wFormatTag) ||
            ((flags & ACM_FORMATSUGGESTF_NCHANNELS) && dst.nChannels != pcm.nChannels) ||
            ((flags & ACM_FORMATSUGGESTF_NSAMPLESPERSEC) && dst.nSamplesPerSec != pcm.nSamplesPerSec) ||
            ((flags & ACM_FORMATSUGGESTF_WBITSPERSAMPLE) && dst.wBitsPerSample != pcm.wBitsPerSample))
            return ACMERR_NOTPOSSIBLE;
        dst = pcm;
        return MMSYSERR_NOERROR;
    }

    // Requires the destination to match the derived PCM exactly, block align included; otherwise
    // there is no codec.
    std::unique_ptr<AcmCodec> open(const WAVEFORMATEX& src, const WAVEFORMATEX& dst) const override
    {
        if (!isDecodableImaAdpcm(src)) return nullptr;
        const WAVEFORMATEX pcm = pcmOf(src);
        if (dst.wFormatTag != pcm.wFormatTag || dst.nChannels != pcm.nChannels ||
            dst.nSamplesPerSec != pcm.nSamplesPerSec || dst.wBitsPerSample != pcm.wBitsPerSample ||
            dst.nBlockAlign != pcm.nBlockAlign)
            return nullptr;
        return std::make_unique<ImaAdpcmCodec>(src);
    }

private:
    // 16-bit PCM with the source's channels and rate: stereo at 22050 Hz gives nBlockAlign 4 and
    // 88200 bytes a second.
    static WAVEFORMATEX pcmOf(const WAVEFORMATEX& src)
    {
        WAVEFORMATEX pcm{};
        pcm.wFormatTag = WAVE_FORMAT_PCM;
        pcm.nChannels = src.nChannels;
        pcm.nSamplesPerSec = src.nSamplesPerSec;
        pcm.wBitsPerSample = 16;
        pcm.nBlockAlign = WORD(2 * src.nChannels);
        pcm.nAvgBytesPerSec = pcm.nSamplesPerSec * pcm.nBlockAlign;
        pcm.cbSize = 0;
        return pcm;
    }
};

} // namespace

// 0 when there are no channels, when the block holds only headers, or when the rest is not whole
// 4-byte words per channel. Stereo with 2048 bytes gives (2048 - 8) x 8 / 8 + 1 = 2041 samples per
// channel; the +1 is the header sample.
DWORD imaAdpcmSamplesPerBlock(DWORD blockAlign, DWORD channels)
{
    if (channels == 0 || blockAlign <= 4 * channels || (blockAlign - 4 * channels) % (4 * channels) != 0)
        return 0;
    return (blockAlign - 4 * channels) * 8 / (4 * channels) + 1;
}

bool isDecodableImaAdpcm(const WAVEFORMATEX& f)
{
    return f.wFormatTag == WAVE_FORMAT_IMA_ADPCM && f.wBitsPerSample == 4 &&
           (f.nChannels == 1 || f.nChannels == 2) && f.nSamplesPerSec > 0 &&
           imaAdpcmSamplesPerBlock(f.nBlockAlign, f.nChannels) > 0;
}

// Writes nothing when the block size does not suit the channel count or there are more than two
// channels, so the caller sizes out from imaAdpcmSamplesPerBlock. The header sample is output 0 of
// its channel, the third header byte seeds the index, and the fourth is not read.
void decodeImaAdpcmBlock(std::span<const BYTE> block, DWORD channels, std::int16_t* out)
{
    const DWORD samples = imaAdpcmSamplesPerBlock(DWORD(block.size()), channels);
    if (samples == 0 || channels > 2) return;
    ChannelState state[2];
    for (DWORD c = 0; c < channels; ++c) {
        const BYTE* h = block.data() + 4 * c;
        // The header's first two bytes taken as a signed little-endian value.
        state[c].predictor = std::int16_t(std::uint16_t(h[0] | h[1] << 8));
        state[c].index = std::min<int>(h[2], 88);
        out[c] = std::int16_t(state[c].predictor);
    }
    const BYTE* data = block.data() + 4 * channels;
    // Groups of 8 samples follow the header sample: 505 samples give (505 - 1) / 8 = 63 groups.
    const DWORD groups = (samples - 1) / 8;
    for (DWORD g = 0; g < groups; ++g) {
        for (DWORD c = 0; c < channels; ++c) {
            const BYTE* bytes = data + (g * channels + c) * 4;
            // Group g of channel c starts at sample 1 + 8g, interleaved: in stereo that is slot (1
            // + 8g) x 2 + c, then every second slot.
            std::int16_t* dst = out + (1 + g * 8) * channels + c;
            for (int k = 0; k < 4; ++k) {
                dst[(2 * k) * channels] = state[c].expand(bytes[k] & 0x0F);
                dst[(2 * k + 1) * channels] = state[c].expand(bytes[k] >> 4);
            }
        }
    }
}

const AcmDriver& imaAdpcmDriver()
{
    static const ImaAdpcmDriver driver;
    return driver;
}

} // namespace platform
