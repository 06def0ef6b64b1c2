#include "shared/convert/aac_decoder.h"

#include "shared/convert/adts.h"
#include "shared/convert/mul_div.h"

#include <neaacdec.h>

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

// The most PCM one call gives: 256 stereo or 512 mono frames.
constexpr DWORD kMaxOutput = 1 << 20;
constexpr DWORD kFrameSamples = 1024;
// The longest frame the 11-bit length field can give.
constexpr DWORD kAdtsMaxFrameLength = 2047;
// Zero bytes behind a frame handed to the library, whose bit reader may look a few words ahead.
constexpr std::size_t kFramePadding = 64;

} // namespace

CAdtsDecoder::~CAdtsDecoder()
{
    Close();
}

void CAdtsDecoder::Close()
{
    if (m_handle) NeAACDecClose(static_cast<NeAACDecHandle>(m_handle));
    m_handle = nullptr;
    m_initialised = false;
    m_decodedChannels = 0;
    m_sampleRate = 0;
    m_lastHeader.clear();
}

HRESULT CAdtsDecoder::Open(int channels)
{
    if (channels != 1 && channels != 2) return VYK_AAC_BAD_CHANNELS;
    const HRESULT code = m_handle ? VYK_AAC_INSTANCE_REPLACED : 0;
    Close();
    NeAACDecHandle handle = NeAACDecOpen();
    if (!handle) return VYK_AAC_NO_INSTANCE;
    NeAACDecConfigurationPtr config = NeAACDecGetCurrentConfiguration(handle);
    config->outputFormat = FAAD_FMT_16BIT;
    config->defObjectType = LC;
    config->defSampleRate = 22050;
    // Low-rate streams are plain AAC here: no implicit doubling of the rate for spectral band replication.
    config->dontUpSampleImplicitSBR = 1;
    NeAACDecSetConfiguration(handle, config);
    m_handle = handle;
    m_channels = channels;
    return code;
}

HRESULT CAdtsDecoder::Decode(BYTE* data, DWORD count, BYTE** out, DWORD* size, DWORD* consumed,
                             bool taskMemory)
{
    if (consumed) *consumed = 0;
    if (!out || *out || !size || (!data && count != 0)) return E_POINTER;
    if (!m_handle) return VYK_AAC_NOT_OPEN;

    // The whole frames to decode, found in the data; without one, every byte is consumed.
    std::vector<DWORD> frames;
    DWORD taken = count;
    if (count > 0) ListAdtsFrames(data, count, &frames);
    // The output is sized from the frames found, never from a rate a header claims.
    const DWORD unit = DWORD(m_channels) * 2 * kFrameSamples;
    const std::size_t decodable = std::min<std::size_t>(frames.size(), kMaxOutput / unit);
    if (!frames.empty()) {
        // Frames past the output limit are left for the next call rather than decoded and dropped.
        taken = decodable < frames.size() ? frames[decodable]
                                          : frames.back() + AdtsFrameLength(data + frames.back());
        if (consumed) RestoreAdtsFrames(data + frames.front(), taken - frames.front());
    }
    const DWORD capacity = DWORD(decodable) * unit;
    BYTE* buffer = AllocConverterBuffer(capacity, taskMemory);
    if (!buffer) return E_OUTOFMEMORY;

    HRESULT code = 0;
    DWORD written = 0;
    for (std::size_t i = 0; i < decodable && code == 0; ++i)
        code = DecodeFrame(data + frames[i], buffer + written, &written);

    *out = buffer;
    *size = written;
    if (consumed) *consumed = taken;
    return code;
}

HRESULT CAdtsDecoder::Flush(BYTE** out, DWORD* size, bool taskMemory)
{
    if (!out || *out || !size) return E_POINTER;
    *size = 0;
    if (!m_handle) return VYK_AAC_NOT_OPEN;
    if (m_lastHeader.size() != kAdtsHeaderSize) return 0;
    // Raw data blocks of silence: a single channel element (mono) or a channel pair element (stereo), each
    // channel with a global gain, no scale factor bands and no tools, then the end element.
    static constexpr BYTE kSilentMono[] = {0x00, 0xC8, 0x00, 0x07};
    static constexpr BYTE kSilentStereo[] = {0x20, 0x64, 0x00, 0x01, 0x90, 0x00, 0x0E};
    const int configuration = ((m_lastHeader[2] & 1) << 2) | (m_lastHeader[3] >> 6);
    if (configuration != 1 && configuration != 2) return 0;
    std::vector<BYTE> frame = m_lastHeader;
    if (configuration == 1)
        frame.insert(frame.end(), std::begin(kSilentMono), std::end(kSilentMono));
    else
        frame.insert(frame.end(), std::begin(kSilentStereo), std::end(kSilentStereo));
    const DWORD length = DWORD(frame.size());
    frame[3] = BYTE(frame[3] & 0xFC); // the length's two high bits: the frame is short
    frame[4] = BYTE(length >> 3);
    frame[5] = BYTE(((length & 7) << 5) | (frame[5] & 0x1F));

    const DWORD unit = DWORD(m_channels) * 2 * kFrameSamples;
    BYTE* buffer = AllocConverterBuffer(unit, taskMemory);
    if (!buffer) return E_OUTOFMEMORY;
    std::memset(buffer, 0, unit);
    DWORD written = 0;
    const HRESULT code = DecodeFrame(frame.data(), buffer, &written);
    *out = buffer;
    *size = written;
    return code;
}

HRESULT CAdtsDecoder::DecodeFrame(const BYTE* frame, BYTE* output, DWORD* written)
{
    auto* handle = static_cast<NeAACDecHandle>(m_handle);
    const DWORD frameLength = AdtsFrameLength(frame);
    m_frame.assign(frame, frame + frameLength);
    m_frame.resize(frameLength + kFramePadding, 0);
    if (!m_initialised) {
        unsigned long rate = 0;
        unsigned char channels = 0;
        if (NeAACDecInit(handle, m_frame.data(), frameLength, &rate, &channels) < 0)
            return VYK_AAC_DECODE_FAILED;
        m_initialised = true;
        m_sampleRate = rate;
        m_decodedChannels = channels;
    }
    NeAACDecFrameInfo info{};
    const auto* pcm =
        static_cast<const std::int16_t*>(NeAACDecDecode(handle, &info, m_frame.data(), frameLength));
    if (info.error != 0) return VYK_AAC_DECODE_FAILED;
    m_lastHeader.assign(frame, frame + kAdtsHeaderSize);
    // The library's first frame gives no samples yet.
    if (!pcm || info.channels == 0 || info.samples == 0) return 0;
    m_decodedChannels = info.channels;
    const DWORD samples = DWORD(info.samples / info.channels);
    // More channels or samples than a frame of a store stream has.
    if (info.channels > 2 || samples > kFrameSamples) return VYK_AAC_DECODE_FAILED;
    auto* dst = reinterpret_cast<std::int16_t*>(output);
    if (info.channels == DWORD(m_channels)) {
        std::memcpy(dst, pcm, std::size_t(samples) * info.channels * sizeof(std::int16_t));
    } else {
        for (DWORD s = 0; s < samples; ++s) {
            // A mono stream comes out of the library as two equal channels: the first is kept for a mono
            // target.
            for (int c = 0; c < m_channels; ++c)
                dst[s * DWORD(m_channels) + DWORD(c)] =
                    pcm[s * info.channels + std::min<DWORD>(DWORD(c), info.channels - 1)];
        }
    }
    *written += samples * DWORD(m_channels) * 2;
    return 0;
}

CStreamDecoderMpeg2Aac::CStreamDecoderMpeg2Aac(WaveFormatBuffer source, WaveFormatBuffer target)
    : CStreamConverter(Mpeg2Aac), m_source(std::move(source)), m_target(std::move(target))
{
}

CStreamDecoderMpeg2Aac* CStreamDecoderMpeg2Aac::Create(const WAVEFORMATEX* source, const WAVEFORMATEX* target,
                                                       HRESULT* code)
{
    HRESULT dummy = 0;
    if (!code) code = &dummy;
    if (!source || !target) {
        *code = VYK_CONV_BAD_ARGUMENTS;
        return nullptr;
    }
    WaveFormatBuffer s = DuplicateWaveFormat(source);
    WaveFormatBuffer t = DuplicateWaveFormat(target);
    if (!s || !t) {
        *code = VYK_CONV_OUT_OF_MEMORY;
        return nullptr;
    }
    auto* converter = new CStreamDecoderMpeg2Aac(std::move(s), std::move(t));
    *code = converter->m_decoder.Open(target->nChannels);
    if (*code == 0 && !IsAacStreamFormat(source)) *code = VYK_CONV_BAD_ARGUMENTS;
    if (*code != 0) {
        delete converter;
        return nullptr;
    }
    return converter;
}

DWORD CStreamDecoderMpeg2Aac::OutputSize(DWORD n) const
{
    if (!m_source || !m_target || m_source->nAvgBytesPerSec == 0) return 0;
    const std::uint64_t size = MulDiv64(n, m_target->nAvgBytesPerSec, m_source->nAvgBytesPerSec) +
                               std::uint64_t(m_source->wBitsPerSample) * 128 * m_source->nChannels;
    return DWORD(std::min<std::uint64_t>(size, 0x7FFFFFFF));
}

DWORD CStreamDecoderMpeg2Aac::InputSize(DWORD n) const
{
    if (!m_source || !m_target || m_target->nAvgBytesPerSec == 0) return 0;
    return DWORD(std::min<std::uint64_t>(MulDiv64(n, m_source->nAvgBytesPerSec, m_target->nAvgBytesPerSec),
                                         0xFFFFFFFF));
}

HRESULT CStreamDecoderMpeg2Aac::Convert(const VYKBUFFER& input, VYKBUFFER* output, DWORD* consumed,
                                        bool taskMemory)
{
    if (!output || output->pBuffer || !consumed) return E_POINTER;
    *consumed = 0;
    const DWORD estimate = OutputSize(input.dwSize);
    output->dwSize = estimate > 0x7FFFFFFF / 2 ? 0x7FFFFFFF : 2 * estimate;
    return m_decoder.Decode(input.pBuffer, input.dwSize, &output->pBuffer, &output->dwSize, consumed,
                            taskMemory);
}

HRESULT CStreamDecoderMpeg2Aac::Finish(VYKBUFFER* output, bool taskMemory)
{
    if (!output || output->pBuffer) return E_POINTER;
    *output = VYKBUFFER{};
    return m_decoder.Flush(&output->pBuffer, &output->dwSize, taskMemory);
}

bool IsAacStreamFormat(const WAVEFORMATEX* format)
{
    // The sampling rates an ADTS header can name.
    static constexpr DWORD kAdtsRates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                           22050, 16000, 12000, 11025, 8000,  7350};
    return format && (format->nChannels == 1 || format->nChannels == 2) &&
           std::find(std::begin(kAdtsRates), std::end(kAdtsRates), format->nSamplesPerSec) !=
               std::end(kAdtsRates) &&
           format->nBlockAlign <= kAdtsMaxFrameLength;
}

bool IsAacToPcm(const WAVEFORMATEX* source, const WAVEFORMATEX* target)
{
    return source && target && WaveFormatCodec(source->wFormatTag) == WAVE_FORMAT_MPEG2_AAC &&
           WaveFormatCodec(target->wFormatTag) == WAVE_FORMAT_PCM && source->wBitsPerSample == 16 &&
           target->wBitsPerSample == 16;
}
