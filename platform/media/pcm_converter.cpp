#include "platform/media/pcm_converter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numeric>

namespace platform {

namespace {

// The shape every record the converter takes has: 1 or 2 channels, a rate it handles, whole bytes per sample
// and a block of one frame.
bool isPcmShape(const WAVEFORMATEX& f)
{
    return (f.nChannels == 1 || f.nChannels == 2) && f.wBitsPerSample % 8 == 0 && f.nSamplesPerSec >= 1 &&
           f.nSamplesPerSec <= kPcmMaxSamplesPerSec && f.nBlockAlign == f.nChannels * f.wBitsPerSample / 8;
}

} // namespace

bool isPcmConverterSource(const WAVEFORMATEX& f)
{
    if (!isPcmShape(f)) return false;
    if (f.wFormatTag == WAVE_FORMAT_IEEE_FLOAT) return f.wBitsPerSample == 32 || f.wBitsPerSample == 64;
    return f.wFormatTag == WAVE_FORMAT_PCM && (f.wBitsPerSample == 8 || f.wBitsPerSample == 16 ||
                                               f.wBitsPerSample == 24 || f.wBitsPerSample == 32);
}

bool isPcmConverterTarget(const WAVEFORMATEX& f)
{
    return isPcmShape(f) && f.wFormatTag == WAVE_FORMAT_PCM &&
           (f.wBitsPerSample == 8 || f.wBitsPerSample == 16);
}

namespace {

using Frame = std::array<std::int32_t, 2>; // one frame on the 16-bit scale, in the output's channels

// The ways a source sample is stored.
enum class SampleKind { Unsigned8, Signed16, Signed24, Signed32, Float32, Float64 };

SampleKind sampleKindOf(const WAVEFORMATEX& f)
{
    if (f.wFormatTag == WAVE_FORMAT_IEEE_FLOAT)
        return f.wBitsPerSample == 64 ? SampleKind::Float64 : SampleKind::Float32;
    switch (f.wBitsPerSample) {
    case 8:
        return SampleKind::Unsigned8;
    case 24:
        return SampleKind::Signed24;
    case 32:
        return SampleKind::Signed32;
    default:
        return SampleKind::Signed16;
    }
}

// A sample of more than 16 bits rounded to the 16-bit scale (not yet held to its range).
std::int32_t roundedToSixteenBits(std::int64_t value, int dropBits)
{
    return std::int32_t((value + (std::int64_t(1) << (dropBits - 1))) >> dropBits);
}

// A float sample (full scale 1.0) on the 16-bit scale, held to its range; NaN is silence.
std::int32_t floatToSixteenBits(double value)
{
    if (std::isnan(value)) return 0;
    return std::int32_t(std::lrint(std::clamp(value * 32768.0, -32768.0, 32767.0)));
}

// A little-endian signed integer of `bytes` bytes (3 or 4).
std::int32_t readSigned(const BYTE* p, int bytes)
{
    std::uint32_t value = 0;
    for (int i = 0; i < bytes; ++i)
        value |= std::uint32_t(p[i]) << (8 * (4 - bytes + i));
    return std::int32_t(value) >> (8 * (4 - bytes)); // sign-extended from the top byte
}

std::int32_t readSample(const BYTE* p, SampleKind kind)
{
    switch (kind) {
    case SampleKind::Unsigned8:
        return (std::int32_t(p[0]) - 128) * 256;
    case SampleKind::Signed16:
        return std::int16_t(std::uint16_t(p[0] | p[1] << 8));
    case SampleKind::Signed24:
        return roundedToSixteenBits(readSigned(p, 3), 8);
    case SampleKind::Signed32:
        return roundedToSixteenBits(readSigned(p, 4), 16);
    case SampleKind::Float32: {
        float value;
        std::memcpy(&value, p, sizeof value);
        return floatToSixteenBits(value);
    }
    case SampleKind::Float64: {
        double value;
        std::memcpy(&value, p, sizeof value);
        return floatToSixteenBits(value);
    }
    }
    return 0;
}

class PcmCodec final : public AcmCodec {
public:
    PcmCodec(const WAVEFORMATEX& src, const WAVEFORMATEX& dst)
        : m_srcChannels(src.nChannels), m_dstChannels(dst.nChannels), m_srcKind(sampleKindOf(src)),
          m_srcBytes(src.wBitsPerSample / 8), m_dstBits(dst.wBitsPerSample), m_srcAlign(src.nBlockAlign),
          m_dstAlign(dst.nBlockAlign)
    {
        const DWORD g = std::gcd(src.nSamplesPerSec, dst.nSamplesPerSec);
        m_srcRate = src.nSamplesPerSec / g;
        m_dstRate = dst.nSamplesPerSec / g;
        m_same = m_srcRate == m_dstRate && m_srcChannels == m_dstChannels &&
                 src.wFormatTag == dst.wFormatTag && src.wBitsPerSample == m_dstBits;
    }

    DWORD destinationSize(DWORD srcBytes) const override
    {
        const std::uint64_t frames = srcBytes / m_srcAlign;
        if (frames == 0) return 0;
        // Up to one frame held from the call before, plus rounding on both ends.
        const std::uint64_t out = ((frames + 1) * m_dstRate + m_srcRate - 1) / m_srcRate + 2;
        return DWORD(std::min<std::uint64_t>(out * m_dstAlign, 0xFFFFFFFFu / m_dstAlign * m_dstAlign));
    }

    DWORD sourceSize(DWORD dstBytes) const override
    {
        const std::uint64_t out = dstBytes / m_dstAlign;
        const std::uint64_t in = out * m_srcRate / m_dstRate;
        return DWORD(std::min<std::uint64_t>(in * m_srcAlign, 0xFFFFFFFFu / m_srcAlign * m_srcAlign));
    }

    AcmConversion convert(std::span<const BYTE> src, std::span<BYTE> dst, bool start, bool end) override
    {
        if (start) {
            m_produced = 0;
            m_consumed = 0;
        }
        const std::uint64_t m = src.size() / m_srcAlign; // whole frames of this call
        const std::uint64_t base = m_consumed;           // global index of src's first frame
        const std::uint64_t available = base + m;        // frames [0, available) have been seen
        const std::uint64_t room = dst.size() / m_dstAlign;
        if (m_same && m_produced == base) {
            // The same format at the same rate: the frames as they are.
            const std::uint64_t n = std::min(m, room);
            std::memcpy(dst.data(), src.data(), std::size_t(n) * m_srcAlign);
            m_produced += n;
            m_consumed = base + n;
            if (n > 0) m_last = readFrame(src.data() + (n - 1) * m_srcAlign);
            return {DWORD(n * m_srcAlign), DWORD(n * m_dstAlign)};
        }
        std::uint64_t written = 0;
        bool dataExhausted = false;

        auto frameAt = [&](std::uint64_t index) {
            return index + 1 == base ? m_last : readFrame(src.data() + (index - base) * m_srcAlign);
        };
        while (written < room && available > 0) {
            const std::uint64_t pos = m_produced * m_srcRate;
            const std::uint64_t i = pos / m_dstRate;
            const std::uint64_t frac = pos % m_dstRate;
            if (i >= available) {
                dataExhausted = true;
                break;
            }
            Frame value = frameAt(i);
            if (frac != 0) {
                if (i + 1 >= available && !end) {
                    dataExhausted = true;
                    break;
                }
                // At the end of the stream the last frame is held.
                const Frame next = i + 1 < available ? frameAt(i + 1) : value;
                for (int c = 0; c < 2; ++c)
                    value[c] += std::int32_t((std::int64_t(next[c] - value[c]) * std::int64_t(frac)) /
                                             std::int64_t(m_dstRate));
            }
            writeFrame(dst.data() + written * m_dstAlign, value);
            ++written;
            ++m_produced;
        }
        // When the input ran out it is all consumed and its last frame kept for the next call; when
        // the destination ran out, the frames from the one the next output starts at are not consumed.
        const std::uint64_t nextIndex = m_produced * m_srcRate / m_dstRate;
        const std::uint64_t consumed =
            dataExhausted || written < room ? available : std::max(base, std::min(available, nextIndex));
        if (consumed > base) m_last = readFrame(src.data() + (consumed - 1 - base) * m_srcAlign);
        m_consumed = consumed;
        return {DWORD((consumed - base) * m_srcAlign), DWORD(written * m_dstAlign)};
    }

private:
    Frame readFrame(const BYTE* p) const
    {
        std::array<std::int32_t, 2> in{};
        for (int c = 0; c < m_srcChannels; ++c)
            in[c] = std::clamp(readSample(p + c * m_srcBytes, m_srcKind), -32768, 32767);
        if (m_srcChannels == m_dstChannels) return in;
        if (m_dstChannels == 2) return {in[0], in[0]};
        return {(in[0] + in[1]) >> 1, 0};
    }

    void writeFrame(BYTE* p, const Frame& f) const
    {
        for (int c = 0; c < m_dstChannels; ++c) {
            const std::int32_t v = std::clamp(f[c], -32768, 32767);
            if (m_dstBits == 8) {
                p[c] = BYTE((v >> 8) + 128);
            } else {
                p[2 * c] = BYTE(v & 0xFF);
                p[2 * c + 1] = BYTE((v >> 8) & 0xFF);
            }
        }
    }

    int m_srcChannels, m_dstChannels;
    SampleKind m_srcKind;
    int m_srcBytes, m_dstBits;
    DWORD m_srcAlign, m_dstAlign;
    DWORD m_srcRate = 1, m_dstRate = 1;
    bool m_same = false; // a copy: same tag, channels, bits and rate
    // Stream state: outputs given so far, input frames consumed so far, the last consumed frame.
    std::uint64_t m_produced = 0;
    std::uint64_t m_consumed = 0;
    Frame m_last{};
};

const AcmFormatTag kPcmTags[] = {{WAVE_FORMAT_PCM, "PCM", 16}, {WAVE_FORMAT_IEEE_FLOAT, "IEEE Float", 18}};

class PcmConverterDriver final : public AcmDriver {
public:
    DWORD support() const override { return ACMDRIVERDETAILS_SUPPORTF_CONVERTER; }
    std::span<const AcmFormatTag> formatTags() const override { return kPcmTags; }

    MMRESULT suggest(const WAVEFORMATEX& src, WAVEFORMATEX& dst, DWORD flags) const override
    {
        if (!isPcmConverterSource(src)) return ACMERR_NOTPOSSIBLE;
        WAVEFORMATEX s = src;
        s.cbSize = 0;
        // What the converter gives unrestricted: integer PCM of the source's bits where it writes them, else
        // of 16 bits.
        s.wFormatTag = WAVE_FORMAT_PCM;
        if (src.wFormatTag != WAVE_FORMAT_PCM || src.wBitsPerSample > 16) s.wBitsPerSample = 16;
        if ((flags & ACM_FORMATSUGGESTF_WFORMATTAG) && dst.wFormatTag != WAVE_FORMAT_PCM)
            return ACMERR_NOTPOSSIBLE;
        if (flags & ACM_FORMATSUGGESTF_NCHANNELS) s.nChannels = dst.nChannels;
        if (flags & ACM_FORMATSUGGESTF_NSAMPLESPERSEC) s.nSamplesPerSec = dst.nSamplesPerSec;
        if (flags & ACM_FORMATSUGGESTF_WBITSPERSAMPLE) s.wBitsPerSample = dst.wBitsPerSample;
        s.nBlockAlign = WORD(s.nChannels * (s.wBitsPerSample / 8));
        s.nAvgBytesPerSec = s.nSamplesPerSec * s.nBlockAlign;
        if (!isPcmConverterTarget(s)) return ACMERR_NOTPOSSIBLE;
        dst = s;
        return MMSYSERR_NOERROR;
    }

    std::unique_ptr<AcmCodec> open(const WAVEFORMATEX& src, const WAVEFORMATEX& dst) const override
    {
        if (!isPcmConverterSource(src) || !isPcmConverterTarget(dst)) return nullptr;
        return std::make_unique<PcmCodec>(src, dst);
    }
};

} // namespace

const AcmDriver& pcmConverterDriver()
{
    static const PcmConverterDriver driver;
    return driver;
}

} // namespace platform
