#include "shared/convert/aac_decoder.h"

#include "shared/convert/adts.h"
#include "shared/convert/mul_div.h"

#include <neaacdec.h>

#include <algorithm>
#include <cstring>

namespace {

constexpr DWORD kMinimumOutput = 30000;
constexpr DWORD kGrowLimit = 1000000;
constexpr DWORD kFrameSamples = 1024;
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

    // The whole frames to decode, found in the data.
    std::vector<DWORD> frames;
    DWORD taken = 0;
    if (count > 0) {
        ListAdtsFrames(data, count, &frames);
        // Without a whole frame, the start of one that the next block completes is kept for it.
        taken = frames.empty() ? AdtsIncompleteFrameOffset(data, count)
                               : frames.back() + AdtsFrameLength(data + frames.back());
        if (consumed && !frames.empty()) RestoreAdtsFrames(data + frames.front(), taken - frames.front());
    }

    // The first buffer: the estimate, at least 30 000 bytes, raised past the next multiple of a frame unit.
    const DWORD unit = DWORD(m_channels) * 2 * kFrameSamples;
    DWORD capacity = std::clamp(*size, kMinimumOutput, DWORD(0x40000000));
    capacity = (capacity / unit + 1) * unit;
    BYTE* buffer = AllocConverterBuffer(capacity, taskMemory);
    if (!buffer) return E_OUTOFMEMORY;
    std::memset(buffer, 0, capacity);

    auto* handle = static_cast<NeAACDecHandle>(m_handle);
    HRESULT code = 0;
    DWORD written = 0;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const DWORD offset = frames[i];
        const DWORD frameLength = AdtsFrameLength(data + offset);
        // Room for the largest frame the library gives (8 channels).
        const DWORD worst = 8 * 2 * kFrameSamples;
        if (capacity - written < worst) {
            if (capacity > kGrowLimit) {
                // Left for the next call rather than decoded and dropped.
                taken = offset;
                break;
            }
            const DWORD grown = capacity * 2;
            BYTE* bigger = AllocConverterBuffer(grown, taskMemory);
            if (!bigger) {
                taken = offset;
                break;
            }
            std::memset(bigger, 0, grown);
            std::memcpy(bigger, buffer, written);
            FreeConverterBuffer(buffer, taskMemory);
            buffer = bigger;
            capacity = grown;
        }

        m_frame.assign(data + offset, data + offset + frameLength);
        m_frame.resize(frameLength + kFramePadding, 0);
        if (!m_initialised) {
            unsigned long rate = 0;
            unsigned char channels = 0;
            if (NeAACDecInit(handle, m_frame.data(), frameLength, &rate, &channels) < 0) {
                code = VYK_AAC_DECODE_FAILED;
                break;
            }
            m_initialised = true;
            m_sampleRate = rate;
            m_decodedChannels = channels;
        }
        NeAACDecFrameInfo info{};
        const auto* pcm =
            static_cast<const std::int16_t*>(NeAACDecDecode(handle, &info, m_frame.data(), frameLength));
        if (info.error != 0 || !pcm) {
            if (info.error != 0) {
                code = VYK_AAC_DECODE_FAILED;
                break;
            }
            continue; // the library's first frame: no samples yet
        }
        if (info.channels == 0 || info.samples == 0) continue;
        m_decodedChannels = info.channels;
        if (info.samples * 2 > capacity - written) {
            code = VYK_AAC_DECODE_FAILED; // more channels than any store stream has
            break;
        }
        const DWORD frames16 = DWORD(info.samples / info.channels);
        if (m_channels == 1 && info.channels == 2) {
            // A mono stream comes out of the library as two equal channels: keep the first.
            auto* dst = reinterpret_cast<std::int16_t*>(buffer + written);
            for (DWORD s = 0; s < frames16; ++s)
                dst[s] = pcm[2 * s];
            written += frames16 * 2;
        } else {
            std::memcpy(buffer + written, pcm, info.samples * 2);
            written += DWORD(info.samples * 2);
        }
    }

    *out = buffer;
    *size = written;
    if (consumed) *consumed = taken;
    return code;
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

bool IsAacToPcm(const WAVEFORMATEX* source, const WAVEFORMATEX* target)
{
    return source && target && WaveFormatCodec(source->wFormatTag) == WAVE_FORMAT_MPEG2_AAC &&
           WaveFormatCodec(target->wFormatTag) == WAVE_FORMAT_PCM && source->wBitsPerSample == 16 &&
           target->wBitsPerSample == 16;
}
