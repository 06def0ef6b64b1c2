/*
 * Turns 16-bit PCM blocks, each made of buffers holding the same number of interleaved channels,
 * into one buffer of one or two channels, optionally at another speed, and measures each input
 * channel on the way. Create fixes the input layout and, through SetOutputChannels, sets the
 * output format, the converter and the weight matrix. Process then runs Statistics on the raw
 * samples, Gains in place, Mix when channels are reduced or several buffers must be interleaved,
 * and Resample through the converter. GetStatistics reads the values the last Process left.
 */
#include "player/sound_processor.h"

#include "platform/com/task_memory.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace {

// The activity detector's filter, c0 to c9 (c10 to c19 mirror them).
constexpr std::uint32_t kCoefficientBits[10] = {0xC06F9F77, 0xC0AFD7E1, 0xBFD840C6, 0x4009A022, 0x40B10170,
                                                0x40AC0D44, 0x4011C6EC, 0xC02EEA3E, 0xC0B82335, 0x3FC22091};

// The default factory: lists the ACM drivers on each call and asks for a 16-bit converter between
// the two formats, writing any failure code to code.
CStreamConverterAcm* makeAcmConverter(const WAVEFORMATEX* source, const WAVEFORMATEX* target, HRESULT* code)
{
    AcmDriverList drivers;
    EnumAcmDrivers(&drivers);
    return CreateAcmConverter16Bit(source, target, &drivers, code);
}

// Sample `channel` of the frame at byte `offset` of a buffer, 0 where the buffer has no such frame.
short sampleAt(const VYKBUFFER& buffer, std::size_t offset, int channel)
{
    // Channel c lies 2·c bytes into the frame: for offset 8 and channel 1 the sample is bytes 10
    // and 11, so a buffer of 11 bytes gives 0.
    const std::size_t at = offset + std::size_t(channel) * 2;
    if (!buffer.pBuffer || at + 2 > buffer.dwSize) return 0;
    short s;
    std::memcpy(&s, buffer.pBuffer + at, 2);
    return s;
}

} // namespace

std::unique_ptr<CSoundProcessor> CSoundProcessor::Create(const WAVEFORMATEX* format, int buffers,
                                                         SoundConverterFactory factory)
{
    // Only PCM with 2-byte samples (block align over channels equal to 2) and at least one buffer.
    // Stereo in two buffers gives 4 input channels, and the output starts at the smaller of that
    // and 2.
    if (!format || format->wFormatTag != WAVE_FORMAT_PCM || format->nChannels == 0 ||
        format->nBlockAlign / format->nChannels != 2 || buffers <= 0)
        return nullptr;
    const long channels = long(format->nChannels) * buffers;
    if (channels > 0xFFFF) return nullptr;
    std::unique_ptr<CSoundProcessor> p(new (std::nothrow) CSoundProcessor);
    if (!p) return nullptr;
    try {
        p->m_factory = factory ? factory : makeAcmConverter;
        p->m_inputFormat = *format;
        p->m_inputFormat.cbSize = 0;
        p->m_outputFormat = p->m_convertedFormat = p->m_inputFormat;
        p->m_channelsPerBuffer = format->nChannels;
        p->m_buffers = WORD(buffers);
        p->m_inputChannels = WORD(channels);
        p->m_channels.resize(std::size_t(channels));
        p->SetOutputChannels(std::min(int(channels), 2));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    return p;
}

CSoundProcessor::~CSoundProcessor() = default;

HRESULT CSoundProcessor::SetOutputChannels(int outputChannels)
{
    // Outputs can't outnumber inputs: a mono processor refuses 2 and keeps its settings.
    if (outputChannels < 1 || outputChannels > 2 || outputChannels > m_inputChannels)
        return VYK_CONV_BAD_ARGUMENTS;
    if (outputChannels == m_outputChannels) return 0;
    m_outputChannels = WORD(outputChannels);
    m_outputFormat.wFormatTag = WAVE_FORMAT_PCM;
    m_outputFormat.nChannels = m_outputChannels;
    m_outputFormat.nBlockAlign = WORD(2 * m_outputChannels);
    m_outputFormat.nAvgBytesPerSec = m_outputFormat.nSamplesPerSec * 2 * m_outputChannels;
    m_outputFormat.wBitsPerSample = 16;
    const HRESULT code = SetSpeed(m_speed);
    // The matrix always follows M, also when the speed failed: Process reads M weights per row.
    BuildMatrix();
    return code;
}

// Each input has one weight per output, and m_columnSums holds each output's total weight, which
// Mix divides by. With fewer outputs, runs of n/m consecutive inputs feed one output: 4 into 1
// gives all four weight 1 and a sum of 4; 3 into 2 gives runs of 1, so input 2 reaches no output.
// 4 into 2 uses the fixed table, whose columns each add to 512.
void CSoundProcessor::BuildMatrix()
{
    const int n = m_inputChannels;
    const int m = m_outputChannels;
    m_columnSums.assign(std::size_t(m), 0);
    for (Channel& c : m_channels)
        c.weights.assign(std::size_t(m), 0);
    if (m < n) {
        const int a = n / m;
        int g = -1;
        for (int i = 0; i < n; ++i) {
            if (i % a == 0) ++g;
            if (g < m) m_channels[std::size_t(i)].weights[std::size_t(g)] = 1;
        }
        if (n == 4 && m == 2) {
            static const short rows[4][2] = {{256, 0}, {192, 64}, {64, 192}, {0, 256}};
            for (int i = 0; i < 4; ++i)
                m_channels[std::size_t(i)].weights = {rows[i][0], rows[i][1]};
        }
    } else {
        // Sub-streams in buffers of their own are interleaved even when every channel is kept.
        for (int i = 0; i < n; ++i)
            m_channels[std::size_t(i)].weights[std::size_t(i)] = 1;
    }
    for (int j = 0; j < m; ++j)
        for (const Channel& c : m_channels)
            m_columnSums[std::size_t(j)] += c.weights[std::size_t(j)];
}

bool CSoundProcessor::SetGain(int channel, long value)
{
    if (channel < 0 || channel >= m_inputChannels) return false;
    // 256 maps to 1.0 and 4096 to 16.0. m_gainsOn is set while any channel is off unity, letting
    // Process skip Gains entirely.
    m_channels[std::size_t(channel)].gain = float(std::clamp(value, 0L, 4096L)) / 256.0f;
    const bool on =
        std::any_of(m_channels.begin(), m_channels.end(), [](const Channel& c) { return c.gain != 1.0f; });
    m_gainsOn.store(on ? 1 : 0);
    return true;
}

bool CSoundProcessor::SetAlgorithm(long algorithm)
{
    // Choosing 3 sets up the detector once; later choices keep its history, since InitDetector
    // returns when already ready.
    if (algorithm < 0 || algorithm > 3) return false;
    m_algorithm = algorithm;
    if (algorithm == 3) InitDetector();
    return true;
}

HRESULT CSoundProcessor::SetSpeed(float speed)
{
    // The speed divides the output rate: 44100 Hz at 1.5 gives 29400. At 1.0 the formats match and
    // resampling is off. When the factory fails or reports a code, resampling is turned off and
    // the code returned, so blocks pass at their own rate.
    m_speed = std::isnan(speed) ? 1.0f : std::clamp(speed, 0.5f, 8.0f); // NaN would make the rate undefined
    m_convertedFormat = m_outputFormat;
    m_convertedFormat.nSamplesPerSec = DWORD(float(m_outputFormat.nSamplesPerSec) / m_speed);
    m_convertedFormat.nAvgBytesPerSec = m_convertedFormat.nSamplesPerSec * m_outputChannels * 2;
    const WAVEFORMATEX& o = m_outputFormat;
    const WAVEFORMATEX& c = m_convertedFormat;
    if (c.wFormatTag == o.wFormatTag && c.nChannels == o.nChannels && c.nSamplesPerSec == o.nSamplesPerSec &&
        c.nAvgBytesPerSec == o.nAvgBytesPerSec && c.nBlockAlign == o.nBlockAlign) {
        m_resampling = false;
        return 0;
    }
    m_resampling = true;
    m_converter.reset();
    HRESULT code = 0;
    m_converter.reset(m_factory(&m_outputFormat, &m_convertedFormat, &code));
    if (!m_converter)
        code = VYK_SOUND_NO_CONVERTER;
    else if (code != 0)
        m_converter.reset();
    if (code != 0) m_resampling = false;
    return code;
}

HRESULT CSoundProcessor::Process(VYKAUDIODATA* block)
{
    if (!block || (block->dwCount > 0 && !block->pBuffers)) return VYK_CONV_BAD_ARGUMENTS;
    // The block must hold exactly the buffers the processor was made for: one built for two stereo
    // buffers answers a single stereo buffer with VYK_SOUND_CHANNEL_MISMATCH.
    if (DWORD(m_channelsPerBuffer) * block->dwCount != m_inputChannels) return VYK_SOUND_CHANNEL_MISMATCH;
    if (m_statisticsStep > 0) Statistics(*block);
    if (m_gainsOn.load()) Gains(*block);
    if (m_outputChannels < m_inputChannels || block->dwCount > 1) {
        if (const HRESULT r = Mix(*block)) return r;
    }
    if (m_resampling) return Resample(*block);
    return 0;
}

void CSoundProcessor::Gains(VYKAUDIODATA& block)
{
    const int c = m_channelsPerBuffer;
    for (DWORD b = 0; b < block.dwCount; ++b) {
        VYKBUFFER& buffer = block.pBuffers[b];
        if (!buffer.pBuffer) continue;
        const DWORD frames = buffer.dwSize / DWORD(2 * c);
        for (DWORD f = 0; f < frames; ++f) {
            for (int ch = 0; ch < c; ++ch) {
                const float g = m_channels[std::size_t(b) * c + ch].gain;
                if (g == 1.0f) continue;
                BYTE* p = buffer.pBuffer + (std::size_t(f) * c + ch) * 2;
                short s;
                std::memcpy(&s, p, 2);
                // The int conversion truncates toward zero. Only a gain above 1.0 can leave the
                // 16-bit range, so only then is it clamped: 2.0 on 20000 gives 40000, stored as
                // 32767.
                int v = int(g * float(s));
                if (g > 1.0f) v = std::clamp(v, -32768, 32767);
                s = short(v);
                std::memcpy(p, &s, 2);
            }
        }
    }
}

// Frames come from dwBytes over one buffer's frame size, and the output gets frames × 2 × M bytes.
// MixWhole handles the common shapes; otherwise each output is its weighted sum over its column
// sum, with samples past a short buffer's end read as 0. The input buffers are then freed and the
// block left with one; when allocation fails the block is returned untouched.
HRESULT CSoundProcessor::Mix(VYKAUDIODATA& block)
{
    const int c = m_channelsPerBuffer;
    const int m = m_outputChannels;
    const DWORD frames = block.dwBytes / DWORD(2 * c);
    const std::size_t outBytes = std::size_t(frames) * 2 * m;
    BYTE* out = nullptr;
    if (outBytes > 0) {
        out = static_cast<BYTE*>(CoTaskMemAlloc(outBytes));
        if (!out) return HRESULT(MMSYSERR_NOMEM);
    }
    if (!MixWhole(block, frames, out)) {
        for (DWORD f = 0; f < frames; ++f) {
            const std::size_t offset = std::size_t(f) * 2 * c;
            for (int j = 0; j < m; ++j) {
                LONG sum = 0;
                for (int i = 0; i < m_inputChannels; ++i) {
                    const short w = m_channels[std::size_t(i)].weights[std::size_t(j)];
                    // Input i sits in buffer i / c as channel i % c: with c = 2, input 3 is
                    // channel 1 of buffer 1.
                    if (w != 0) sum += LONG(sampleAt(block.pBuffers[i / c], offset, i % c)) * w;
                }
                const LONG column = m_columnSums[std::size_t(j)];
                // With the 4-into-2 table, output 0 is (256·s0 + 192·s1 + 64·s2) / 512, the
                // integer division truncating toward zero.
                const short v = (sum == 0 || column <= 0) ? short(0) : short(sum / column);
                std::memcpy(out + (std::size_t(f) * m + j) * 2, &v, 2);
            }
        }
    }
    for (DWORD b = 0; b < block.dwCount; ++b) {
        CoTaskMemFree(block.pBuffers[b].pBuffer);
        block.pBuffers[b] = VYKBUFFER{};
    }
    // dwCount drops to 1 and the other slots are zeroed; with no frames the single buffer is empty
    // with a null pointer.
    block.pBuffers[0] = VYKBUFFER{DWORD(outBytes), out};
    block.dwCount = 1;
    block.dwBytes = DWORD(outBytes);
    return 0;
}

namespace {

// One output's sum: the samples with a weight, read at a stride of one frame.
struct MixTerm {
    const BYTE* at;
    LONG weight;
};
constexpr int kMostMixTerms = 8;
using MixTerms = std::array<std::array<MixTerm, kMostMixTerms>, 2>;

LONG sampleOf(const BYTE* p)
{
    short s;
    std::memcpy(&s, p, 2);
    return s;
}

template <std::size_t... I>
LONG weightedSum(const BYTE* const* at, const LONG* weight, std::size_t offset, std::index_sequence<I...>)
{
    return ((sampleOf(at[I] + offset) * weight[I]) + ...);
}

// The frames of a whole mix with the output and term counts fixed, one output at a time, so that an
// output's terms stay in registers (locals, which the stores to out cannot alias).
template <int M, int T>
void mixFrames(const MixTerms& terms, const std::array<int, 2>& shift, std::size_t stride, DWORD frames,
               BYTE* out)
{
    for (int j = 0; j < M; ++j) {
        const BYTE* at[T];
        LONG weight[T];
        for (int t = 0; t < T; ++t) {
            at[t] = terms[std::size_t(j)][std::size_t(t)].at;
            weight[t] = terms[std::size_t(j)][std::size_t(t)].weight;
        }
        const int k = shift[std::size_t(j)];
        const LONG roundUp = (LONG(1) << k) - 1; // makes the shift truncate toward zero
        BYTE* o = out + std::size_t(j) * 2;
        for (DWORD f = 0; f < frames; ++f, o += 2 * M) {
            const LONG sum = weightedSum(at, weight, std::size_t(f) * stride, std::make_index_sequence<T>());
            // The >> 31 mask is all ones for a negative sum, which then gains 2^k − 1 before the
            // arithmetic shift: with k = 1, −3 becomes (−3 + 1) >> 1 = −1, as −3 / 2 gives, where
            // −3 >> 1 alone is −2.
            const short v = short((sum + ((sum >> 31) & roundUp)) >> k);
            std::memcpy(o, &v, 2);
        }
    }
}

// Calls the one instantiation whose term count equals terms, from 1 to 8; MixWhole passes only
// counts in that range.
template <int M, int... Ts>
void mixFramesWith(int terms, const MixTerms& table, const std::array<int, 2>& shift, std::size_t stride,
                   DWORD frames, BYTE* out, std::integer_sequence<int, Ts...>)
{
    ((terms == Ts + 1 ? mixFrames<M, Ts + 1>(table, shift, stride, frames, out) : void()), ...);
}

} // namespace

// Returns false, leaving out unwritten, when the fast path can't match Mix: a buffer missing or
// shorter than frames × stride, a column sum not a power of two (3 into 1 gives 3), or an output
// with more than 8 weighted inputs.
bool CSoundProcessor::MixWhole(const VYKAUDIODATA& block, DWORD frames, BYTE* out) const
{
    MixTerms terms{};
    std::array<int, 2> count{};
    std::array<int, 2> shift{};
    const int c = m_channelsPerBuffer;
    const int m = m_outputChannels;
    const std::size_t stride = std::size_t(2) * c;
    for (DWORD b = 0; b < block.dwCount; ++b) {
        // A buffer shorter than the block reads as silence where it ends: the sample by sample mix.
        if (!block.pBuffers[b].pBuffer || block.pBuffers[b].dwSize < frames * stride) return false;
    }
    for (int j = 0; j < m; ++j) {
        const LONG column = m_columnSums[std::size_t(j)];
        // Sums are divided by the column's sum; only a power of two is taken here (1, 2 and 512 are the
        // usual ones), as a shift that truncates toward zero as the division does.
        if (column <= 0 || (column & (column - 1)) != 0) return false;
        // A column sum of 512 shifts by 9, one of 2 by 1.
        shift[std::size_t(j)] = std::countr_zero(std::uint32_t(column));
        for (int i = 0; i < m_inputChannels; ++i) {
            const short w = m_channels[std::size_t(i)].weights[std::size_t(j)];
            if (w == 0) continue;
            if (count[std::size_t(j)] == kMostMixTerms) return false;
            terms[std::size_t(j)][std::size_t(count[std::size_t(j)]++)] = {
                block.pBuffers[i / c].pBuffer + std::size_t(i % c) * 2, w};
        }
    }
    // Every output sums as many terms (each has one: its column sum is above 0); the shorter ones get
    // terms of weight 0.
    const int most = std::max(count[0], m > 1 ? count[1] : 0);
    for (int j = 0; j < m; ++j) {
        auto& row = terms[std::size_t(j)];
        // A padding term reuses the row's first pointer, so it reads memory that is there, and
        // adds nothing.
        for (int t = count[std::size_t(j)]; t < most; ++t)
            row[std::size_t(t)] = {row[0].at, 0};
    }
    constexpr auto kCounts = std::make_integer_sequence<int, kMostMixTerms>();
    if (m == 1)
        mixFramesWith<1>(most, terms, shift, stride, frames, out, kCounts);
    else
        mixFramesWith<2>(most, terms, shift, stride, frames, out, kCounts);
    return true;
}

HRESULT CSoundProcessor::Resample(VYKAUDIODATA& block)
{
    // Each non-empty buffer is replaced by the converter's output and its old memory freed;
    // dwBytes becomes the largest converted size. An error returns at once, with buffers already
    // converted left replaced.
    DWORD largest = 0;
    for (DWORD b = 0; b < block.dwCount; ++b) {
        VYKBUFFER& buffer = block.pBuffers[b];
        if (buffer.dwSize == 0 || !buffer.pBuffer) continue;
        VYKBUFFER converted;
        DWORD consumed = 0;
        if (const HRESULT r = m_converter->Convert(buffer, &converted, &consumed, true)) return r;
        CoTaskMemFree(buffer.pBuffer);
        buffer = converted;
        largest = std::max(largest, converted.dwSize);
    }
    block.dwBytes = largest;
    return 0;
}

void CSoundProcessor::Statistics(const VYKAUDIODATA& block)
{
    const int n = m_inputChannels;
    const int c = m_channelsPerBuffer;
    m_values.assign(std::size_t(n), 0);
    m_meanSquares.assign(std::size_t(n), 0);
    const std::size_t bytes = block.dwBytes;
    if (bytes == 0) return;
    // With a step of 2 and a block align of 4 the stride is 8; for 10 bytes the offsets are 0 and
    // 8, so frames rounds up to 2.
    const std::size_t stride = std::size_t(m_statisticsStep) * m_inputFormat.nBlockAlign;
    const DWORD frames = DWORD((bytes + stride - 1) / stride); // offsets 0, stride, ... below Bytes

    for (int i = 0; i < n; ++i) {
        const VYKBUFFER& buffer = block.pBuffers[i / c];
        const int channel = i % c;
        if (m_algorithm == 3) {
            if (!m_detectorReady) InitDetector();
            Detector& d = m_detectors[std::size_t(i)];
            float previous = 0.0f;
            DWORD crossings = 0, level = 0, squares = 0;
            for (std::size_t offset = 0; offset < bytes; offset += stride) {
                const short s = sampleAt(buffer, offset, channel);
                // Filters the current sample and the 19 before it, the history kept per channel
                // across blocks; sign changes of the output are counted, while previous restarts
                // at 0 each block.
                float y = m_coefficients[0] * float(s);
                for (int j = 1; j < 20; ++j)
                    y += m_coefficients[std::size_t(j)] * d.history[std::size_t(j - 1)];
                std::copy_backward(d.history.begin(), d.history.end() - 1, d.history.end());
                d.history[0] = float(s);
                if ((previous < 0 && y > 0) || (previous > 0 && y < 0)) ++crossings;
                previous = y;
                level += DWORD(std::abs(int(s)));
                squares += DWORD(int(s) * int(s));
            }
            // Mean level and mean square go to Detect, which replaces the value with its verdict.
            m_values[std::size_t(i)] = level / frames;
            m_meanSquares[std::size_t(i)] = squares / frames;
            Detect(i, frames, crossings);
            continue;
        }
        float sum = 0.0f;
        for (std::size_t offset = 0; offset < bytes; offset += stride) {
            const int s = sampleAt(buffer, offset, channel);
            // 0 gives the mean magnitude, 1 the mean square, 2 its root.
            sum += m_algorithm == 0 ? float(std::abs(s)) : float(s * s);
        }
        const float mean = sum / float(frames);
        m_values[std::size_t(i)] = m_algorithm == 2 ? DWORD(std::sqrt(double(mean))) : DWORD(mean);
    }
}

void CSoundProcessor::InitDetector()
{
    if (m_detectorReady) return;
    for (int j = 0; j < 10; ++j) {
        // The coefficients are symmetric: coefficient 19 − j equals coefficient j.
        m_coefficients[std::size_t(j)] = std::bit_cast<float>(kCoefficientBits[j]);
        m_coefficients[std::size_t(19 - j)] = std::bit_cast<float>(kCoefficientBits[j]);
    }
    m_detectors.assign(m_inputChannels, Detector{});
    m_detectorReady = true;
}

void CSoundProcessor::Detect(int channel, DWORD n, DWORD z)
{
    Detector& d = m_detectors[std::size_t(channel)];
    const DWORD level = m_values[std::size_t(channel)];
    const DWORD squares = m_meanSquares[std::size_t(channel)];
    d.totalLevel += level;
    d.totalBlocks += 1;
    d.totalSquares += squares;

    double threshold = 0;
    if (d.backBlocks != 0 && d.totalBlocks != 0) {
        threshold = 2.0 * std::sqrt(double(d.backCrossingSquares / float(d.backBlocks))) +
                    double(d.backCrossings / float(d.backBlocks));
        threshold = std::min(threshold, double(n / 4));
    }
    // Foreground when there are crossings but fewer than 2/5 of the samples (100 samples, 30
    // crossings qualifies), or more than twice the root mean square of background crossing counts
    // plus their mean, capped at n/4. Other blocks feed the background sums.
    if ((z != 0 && z < (2 * n) / 5) || (threshold != 0 && double(z) > threshold)) {
        d.foreLevel += level;
        d.foreBlocks += 1;
        d.foreSquares += squares;
    } else {
        d.backLevel += level;
        d.backBlocks += 1;
        d.backSquares += squares;
        d.backCrossings += float(z);
        d.backCrossingSquares += float(z * z);
    }
    double limit = 0;
    if (d.backBlocks != 0) {
        const double back = d.backLevel / d.backBlocks;
        limit =
            std::min(back + std::fabs(std::trunc(0.03 * (d.totalLevel / d.totalBlocks - back))), 4 * back);
    }
    double distance = 0;
    if (d.foreBlocks != 0 && d.backBlocks != 0)
        distance = std::fabs(std::trunc(d.totalLevel / d.totalBlocks - d.backLevel / d.backBlocks));
    // 1 when foreground exists, the mean level sits at least 1 from the background mean, and this
    // block's level exceeds the background mean plus 3% of that gap, capped at four times the
    // background mean.
    m_values[std::size_t(channel)] = (distance >= 1 && double(level) > limit) ? 1 : 0;

    // Halving sums and counts together keeps each group's means about the same while bounding its
    // totals.
    if (d.totalLevel > 1e9 || d.totalSquares > 1e9) {
        d.totalLevel /= 2;
        d.totalSquares /= 2;
        d.totalBlocks /= 2;
    }
    if (d.foreLevel > 1e9 || d.foreSquares > 1e9) {
        d.foreLevel /= 2;
        d.foreSquares /= 2;
        d.foreBlocks /= 2;
    }
    if (d.backLevel > 1e9 || d.backSquares > 1e9) {
        d.backLevel /= 2;
        d.backSquares /= 2;
        d.backBlocks /= 2;
    }
}

HRESULT CSoundProcessor::GetStatistics(std::unique_ptr<platform::SafeArray>* array) const
{
    if (!array) return VYK_CONV_BAD_ARGUMENTS;
    array->reset();
    // A null array while statistics are off; otherwise levels for algorithms 0 to 2, and 0 or 1
    // for algorithm 3.
    if (m_statisticsStep == 0) return 0;
    auto result = std::make_unique<platform::SafeArray>(VT_I4, ULONG(m_inputChannels));
    LONG* data = result->data<LONG>();
    for (std::size_t i = 0; i < m_values.size() && i < m_inputChannels; ++i)
        data[i] = LONG(m_values[i]);
    *array = std::move(result);
    return 0;
}
