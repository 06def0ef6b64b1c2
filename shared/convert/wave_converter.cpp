/*
 * Builds and runs the conversion chain of one stored format, turning its blocks into 16-bit PCM.
 * Create calls Build, which keeps a copy of the format and adds an interleaver when the tag has
 * the interleave flag. Build then derives the format of one sub-stream and the PCM target from it,
 * chooses one converter kind, and makes one stream converter per sub-stream. Convert splits a
 * block, feeds each sub-stream to its own converter and pads the results to one length; Finish
 * appends the converters' held tails in the same way. Restart rebuilds the chain from the kept
 * copy, and Settle restarts it and then decodes lead bytes whose output is thrown away.
 */
#include "shared/convert/wave_converter.h"

#include "platform/com/task_memory.h"
#include "shared/convert/aac_decoder.h"
#include "shared/convert/mpeg_converter.h"
#include "shared/convert/mpeg_frames.h"

#include <algorithm>
#include <cstring>

void FreeAudioData(VYKAUDIODATA& data)
{
    if (data.pBuffers) {
        for (DWORD i = 0; i < data.dwCount; ++i)
            CoTaskMemFree(data.pBuffers[i].pBuffer);
        CoTaskMemFree(data.pBuffers);
    }
    // Resetting to a value-initialised record zeroes the count, the byte size and the pointer, so
    // the record passes Convert's emptiness check and a second free finds nothing to free.
    data = VYKAUDIODATA{};
}

CWaveConverter::~CWaveConverter() = default;

CWaveConverter* CWaveConverter::Create(const WAVEFORMATEX* format, HRESULT* code)
{
    HRESULT dummy = 0;
    // The code argument is optional: without it the result is written to a local and only the
    // returned pointer tells success.
    if (!code) code = &dummy;
    if (!format) {
        *code = VYK_CONV_BAD_ARGUMENTS;
        return nullptr;
    }
    auto* converter = new CWaveConverter;
    *code = converter->Build(format);
    if (*code != 0) {
        // Build can fail after it has made an interleaver or some converters; deleting the object
        // releases whatever was made.
        delete converter;
        return nullptr;
    }
    return converter;
}

HRESULT CWaveConverter::Build(const WAVEFORMATEX* format)
{
    // The copy is stored before any check, so a chain whose Build fails later still holds a source
    // for a later Restart.
    m_source = DuplicateWaveFormat(format);
    if (!m_source) return VYK_CONV_OUT_OF_MEMORY;
    // The extensible form's tag is no interleaved one: one that was not read as plain (ReadExtensibleAsPlain)
    // has a sub-format no converter here knows.
    if (format->wFormatTag == WAVE_FORMAT_EXTENSIBLE) return VYK_CONV_NO_CONVERSION;
    // A plain format has one stream; for an interleaved one the interleaver tells how many
    // sub-streams it splits out.
    int count = 1;
    if (IsInterleavedFormat(format)) {
        // The codec is read with the interleave bits masked off, so an interleaved MPEG-2 AAC tag
        // still gets its own interleaver class.
        if (WaveFormatCodec(format->wFormatTag) == WAVE_FORMAT_MPEG2_AAC)
            m_interleaver.reset(CWaveInterleaverMpeg2Aac::Create(format, 1));
        else
            m_interleaver.reset(CWaveInterleaver::Create(format, 1));
        if (!m_interleaver) return VYK_CONV_NO_INTERLEAVER;
        count = m_interleaver->GetStreamCount();
    }

    // For an interleaved source the channels, bytes per second and block are divided by the stream
    // count. For example, 4 channels at 44100 Hz give a target of 2 channels, nBlockAlign 4 and
    // 176400 bytes per second.
    const WaveFormatBuffer stream = CreateStreamFormat(format);
    if (!stream) return VYK_CONV_OUT_OF_MEMORY;
    m_target.wFormatTag = WAVE_FORMAT_PCM;
    m_target.nChannels = stream->nChannels;
    m_target.nSamplesPerSec = stream->nSamplesPerSec;
    m_target.wBitsPerSample = 16;
    m_target.nBlockAlign = WORD(2 * stream->nChannels);
    m_target.nAvgBytesPerSec = DWORD(2u * stream->nChannels * stream->nSamplesPerSec);
    m_target.cbSize = 0;

    // The kind is tested once, in the order MPEG, AAC, compression manager, and every sub-stream
    // gets a converter of that same kind.
    enum { None, Mpeg, Aac, Acm } kind = None;
    AcmDriverList drivers;
    if (IsMpegFormat(stream.get())) {
        kind = Mpeg;
    } else if (IsAacToPcm(stream.get(), &m_target)) {
        kind = Aac;
    } else {
        // The drivers are enumerated only when neither built-in decoder fits, and the list stays
        // alive because the loop below passes it to each compression-manager converter.
        EnumAcmDrivers(&drivers);
        if (CanAcmConvert(stream.get(), &m_target, &drivers, false)) kind = Acm;
    }
    if (kind == None) return VYK_CONV_NO_CONVERSION;

    for (int i = 0; i < count; ++i) {
        HRESULT code = 0;
        CStreamConverter* converter = nullptr;
        switch (kind) {
        case Mpeg:
            converter = CStreamConverterMpeg::Create(stream.get(), &m_target, &code);
            break;
        case Aac:
            converter = CStreamDecoderMpeg2Aac::Create(stream.get(), &m_target, &code);
            break;
        case Acm:
            converter = CStreamConverterAcm::Create(stream.get(), &m_target, &drivers, &code);
            break;
        case None:
            break;
        }
        // If one converter fails, the ones already made are dropped, so the chain holds either all
        // converters or none; a failure that left its code at 0 is reported as out of memory.
        if (!converter) {
            m_converters.clear();
            return code != 0 ? code : VYK_CONV_OUT_OF_MEMORY;
        }
        m_converters.emplace_back(converter);
    }
    return 0;
}

HRESULT CWaveConverter::Convert(const VYKBUFFER& input, VYKAUDIODATA* output, DWORD* consumed)
{
    if (consumed) *consumed = 0;
    // The output must be completely empty, because it is overwritten without being freed.
    if (!output || output->dwCount || output->dwBytes || output->pBuffers) return VYK_CONV_BAD_ARGUMENTS;
    const DWORD count = DWORD(m_converters.size());
    // A chain emptied by a failed Build or Restart converts nothing.
    if (count == 0) return VYK_CONV_BAD_ARGUMENTS;

    VYKAUDIODATA streams;
    DWORD used = 0;
    // used starts from the interleaver's count, and the converters' counts are added to it below.
    if (m_interleaver) {
        const HRESULT code = m_interleaver->Deinterleave(input, &streams, &used);
        if (code != 0) return code;
    }
    // Without an interleaver the single converter reads the caller's buffer directly.
    const VYKBUFFER* inputs = m_interleaver ? streams.pBuffers : &input;
    const DWORD inputCount = m_interleaver ? streams.dwCount : 1;

    HRESULT code = 0;
    auto* buffers = static_cast<VYKBUFFER*>(CoTaskMemAlloc(sizeof(VYKBUFFER) * count));
    if (!buffers) {
        code = VYK_CONV_OUT_OF_MEMORY;
    } else {
        // The buffers are zeroed and attached to the output before converting, so that the failure
        // path frees only the buffers that were actually filled.
        for (DWORD i = 0; i < count; ++i)
            buffers[i] = VYKBUFFER{};
        output->dwCount = count;
        output->pBuffers = buffers;
        for (DWORD i = 0; i < count && code == 0; ++i) {
            // A converter for which the interleaver gave no buffer still runs, on an empty input.
            const VYKBUFFER in = i < inputCount ? inputs[i] : VYKBUFFER{};
            DWORD streamUsed = 0;
            code = m_converters[i]->Convert(in, &buffers[i], &streamUsed, true);
            used += streamUsed;
            // dwBytes tracks the longest converted buffer, which becomes the length of every
            // buffer.
            output->dwBytes = std::max(output->dwBytes, buffers[i].dwSize);
        }
    }
    // Silence after the shorter buffers.
    for (DWORD i = 0; code == 0 && i < count; ++i) {
        // For example, with buffers of 4608 and 4600 bytes the second is replaced by 4608 bytes
        // whose last 8 are zero. If the buffer array could not be allocated, code is already set
        // and this loop does not run.
        if (buffers[i].dwSize == output->dwBytes) continue;
        auto* padded = static_cast<BYTE*>(CoTaskMemAlloc(std::max<DWORD>(output->dwBytes, 1)));
        if (!padded) {
            code = VYK_CONV_OUT_OF_MEMORY;
            break;
        }
        if (buffers[i].dwSize) std::memcpy(padded, buffers[i].pBuffer, buffers[i].dwSize);
        std::memset(padded + buffers[i].dwSize, 0, output->dwBytes - buffers[i].dwSize);
        CoTaskMemFree(buffers[i].pBuffer);
        buffers[i].pBuffer = padded;
        buffers[i].dwSize = output->dwBytes;
    }
    // The split streams are freed on every path; without an interleaver the record is still empty
    // and nothing is freed.
    FreeAudioData(streams);
    if (code != 0) {
        FreeAudioData(*output);
        return code;
    }
    // consumed is written only on success, so it keeps the 0 set at entry after a failure.
    if (consumed) *consumed = used;
    return 0;
}

HRESULT CWaveConverter::Restart()
{
    // Build replaces the source format: it is read from a copy.
    const WaveFormatBuffer source = DuplicateWaveFormat(m_source.get());
    // The converters are cleared before the copy is checked, so a failed copy leaves an empty
    // chain that Convert refuses.
    m_converters.clear();
    m_interleaver.reset();
    if (!source) return VYK_CONV_OUT_OF_MEMORY;
    const HRESULT code = Build(source.get());
    if (code != 0) m_converters.clear();
    return code;
}

DWORD CWaveConverter::SettleLead() const
{
    // All converters are of one kind, so the first one decides; only an MPEG chain needs a lead.
    if (m_converters.empty() || m_converters[0]->kind() != CStreamConverter::Mpeg) return 0;
    // Interleaved sub-streams are settled in whole blocks: the lead keeps the block boundaries.
    const DWORD block = std::max<DWORD>(WaveBlockAlign(m_source.get()), 1);
    // The lead is rounded up to whole blocks: for example, 3000 bytes with blocks of 1152 become 3
    // × 1152 = 3456.
    return (kMpegSettleLead + block - 1) / block * block;
}

HRESULT CWaveConverter::Settle(BYTE* lead, DWORD length, DWORD target, DWORD* resume)
{
    *resume = target;
    const HRESULT code = Restart();
    // Nothing is settled after a failed restart, for a chain that needs no lead, without lead
    // bytes, or when the target lies past them.
    if (code != 0 || SettleLead() == 0 || !lead || target > length) return code;
    DWORD from = target;
    if (!m_interleaver) {
        // For plain MPEG frames the helper chooses where decoding starts and where converting
        // resumes; when it finds no frame, converting resumes at target.
        if (!MpegSettleFrames(lead, length, target, &from, resume)) return 0;
    } else if (target % std::max<DWORD>(WaveBlockAlign(m_source.get()), 1) == 0) {
        // Fixed units of one frame per sub-stream: the whole blocks before the target settle every one.
        from = 0;
    }
    // An interleaved target that does not fall on a block boundary leaves from equal to target, so
    // nothing is decoded.
    if (from == *resume) return 0;
    VYKAUDIODATA discarded;
    DWORD used = 0;
    // The bytes from from up to resume are decoded only for the state they leave in the decoders;
    // their PCM is freed at once.
    const HRESULT settled = Convert(VYKBUFFER{*resume - from, lead + from}, &discarded, &used);
    FreeAudioData(discarded);
    // A failed settling conversion may leave decoder state half advanced, so the chain is
    // restarted again and converting resumes at target.
    if (settled != 0) {
        *resume = target;
        return Restart();
    }
    return 0;
}

namespace {

// Lengthens every buffer of *output by `added` bytes: the tail of its stream, then silence.
HRESULT appendTails(VYKAUDIODATA* output, const std::vector<VYKBUFFER>& tails, DWORD added)
{
    const DWORD count = DWORD(tails.size());
    // When Finish is given an empty record, an array of count zeroed buffers is made so that the
    // tails have somewhere to go.
    if (!output->pBuffers) {
        output->pBuffers = static_cast<VYKBUFFER*>(CoTaskMemAlloc(sizeof(VYKBUFFER) * count));
        if (!output->pBuffers) return VYK_CONV_OUT_OF_MEMORY;
        for (DWORD i = 0; i < count; ++i)
            output->pBuffers[i] = VYKBUFFER{};
        output->dwCount = count;
        output->dwBytes = 0;
    }
    // For example, with buffers of 4608 bytes and a longest tail of 2048, each buffer becomes 6656
    // bytes. Its own tail is copied at offset 4608, and any part not covered by the old data or
    // the tail stays zero.
    const DWORD bytes = output->dwBytes + added;
    for (DWORD i = 0; i < count; ++i) {
        VYKBUFFER& buffer = output->pBuffers[i];
        auto* longer = static_cast<BYTE*>(CoTaskMemAlloc(bytes));
        if (!longer) return VYK_CONV_OUT_OF_MEMORY;
        if (buffer.dwSize) std::memcpy(longer, buffer.pBuffer, buffer.dwSize);
        std::memset(longer + buffer.dwSize, 0, bytes - buffer.dwSize);
        if (tails[i].dwSize) std::memcpy(longer + output->dwBytes, tails[i].pBuffer, tails[i].dwSize);
        CoTaskMemFree(buffer.pBuffer);
        buffer = VYKBUFFER{bytes, longer};
    }
    output->dwBytes = bytes;
    return 0;
}

} // namespace

HRESULT CWaveConverter::Finish(VYKAUDIODATA* output)
{
    const DWORD count = DWORD(m_converters.size());
    // Finish accepts either an empty record or one with a buffer for every converter, as Convert
    // produced.
    if (!output || (output->dwCount != 0 && output->dwCount != count)) return VYK_CONV_BAD_ARGUMENTS;
    std::vector<VYKBUFFER> tails(count);
    HRESULT code = 0;
    DWORD longest = 0;
    // The loop stops at the first converter that fails, and the tails of the later converters stay
    // empty.
    for (DWORD i = 0; i < count && code == 0; ++i) {
        code = m_converters[i]->Finish(&tails[i], true);
        longest = std::max(longest, tails[i].dwSize);
    }
    // Nothing is appended on failure, or when no converter still holds samples.
    if (code == 0 && longest > 0) code = appendTails(output, tails, longest);
    // The tails are freed on every path, because appendTails copies them rather than taking them
    // over.
    for (VYKBUFFER& tail : tails)
        CoTaskMemFree(tail.pBuffer);
    return code;
}

HRESULT CWaveConverter::ErrorSource(HRESULT code, QString* source)
{
    // The converters are asked in chain order; the first that knows the code answers, and the base
    // class answers when none does.
    for (const auto& converter : m_converters) {
        const HRESULT answer = converter->ErrorSource(code, source);
        if (answer != VYK_NO_TEXT_FOR_CODE) return answer;
    }
    return CVYKError::ErrorSource(code, source);
}

HRESULT CWaveConverter::ErrorHelp(HRESULT code, QString* helpFile, ULONG* helpContext)
{
    for (const auto& converter : m_converters) {
        const HRESULT answer = converter->ErrorHelp(code, helpFile, helpContext);
        if (answer != VYK_NO_TEXT_FOR_CODE) return answer;
    }
    return CVYKError::ErrorHelp(code, helpFile, helpContext);
}

HRESULT CWaveConverter::ErrorDescription(HRESULT code, QString* description)
{
    for (const auto& converter : m_converters) {
        const HRESULT answer = converter->ErrorDescription(code, description);
        if (answer != VYK_NO_TEXT_FOR_CODE) return answer;
    }
    return CVYKError::ErrorDescription(code, description);
}
