/*
 * Splits interleaved store blocks into one buffer per sub-stream, and deals sub-stream data back
 * into one interleaved buffer. The base class cuts both directions into fixed units derived from
 * the two formats made at creation. The AAC subclass instead walks ADTS frames with the adts.h
 * helpers, dealing whole frames in turn and using the stream marker to spot a leading
 * second-sub-stream frame. Deinterleave always writes task-memory buffers through AllocateStreams,
 * while Interleave uses the caller's allocator flag and frees any buffer already in the output
 * first.
 */
#include "shared/convert/interleaver.h"

#include "platform/com/task_memory.h"
#include "shared/convert/adts.h"

#include <algorithm>
#include <cstring>
#include <vector>

CWaveInterleaver::CWaveInterleaver(WaveFormatBuffer interleaved, WaveFormatBuffer stream)
    : m_interleaved(std::move(interleaved)), m_stream(std::move(stream))
{
}

bool CWaveInterleaver::MakeFormats(const WAVEFORMATEX* format, int count, WaveFormatBuffer* interleaved,
                                   WaveFormatBuffer* stream)
{
    // The count is checked even for an interleaved format, whose branch ignores it; the stream
    // count then comes from the format itself.
    if (!format || count < 1 || count > 15) return false;
    if (IsInterleavedFormat(format)) {
        *interleaved = DuplicateWaveFormat(format);
        *stream = CreateStreamFormat(format);
    } else {
        *interleaved = CreateInterleavedFormat(format, count);
        *stream = DuplicateWaveFormat(format);
    }
    // If either format fails to build, creation fails.
    return *interleaved && *stream;
}

CWaveInterleaver* CWaveInterleaver::Create(const WAVEFORMATEX* format, int count)
{
    WaveFormatBuffer interleaved, stream;
    if (!MakeFormats(format, count, &interleaved, &stream)) return nullptr;
    return new CWaveInterleaver(std::move(interleaved), std::move(stream));
}

bool CWaveInterleaver::AllocateStreams(VYKAUDIODATA* output, DWORD count, DWORD size)
{
    // The entry array and every buffer come from task memory, so the caller frees each with
    // CoTaskMemFree.
    auto* buffers = static_cast<VYKBUFFER*>(CoTaskMemAlloc(sizeof(VYKBUFFER) * count));
    if (!buffers) return false;
    for (DWORD i = 0; i < count; ++i) {
        buffers[i] = VYKBUFFER{};
        // At least one byte is allocated, so a size of 0 still gets a real buffer; dwSize records
        // the size asked for.
        buffers[i].pBuffer = static_cast<BYTE*>(CoTaskMemAlloc(std::max<DWORD>(size, 1)));
        if (!buffers[i].pBuffer) {
            // On failure the buffers made so far and the array are freed, and output is left
            // untouched.
            for (DWORD j = 0; j < i; ++j)
                CoTaskMemFree(buffers[j].pBuffer);
            CoTaskMemFree(buffers);
            return false;
        }
        buffers[i].dwSize = size;
    }
    output->dwCount = count;
    output->dwBytes = size;
    output->pBuffers = buffers;
    return true;
}

DWORD CWaveInterleaver::DealUnit() const
{
    return m_stream->wFormatTag == WAVE_FORMAT_IMA_ADPCM ? 8 : WaveBlockAlign(m_stream.get());
}

HRESULT CWaveInterleaver::Deinterleave(const VYKBUFFER& input, VYKAUDIODATA* output, DWORD* consumed)
{
    // consumed stays 0 on every path.
    if (consumed) *consumed = 0;
    if (input.dwSize == 0) return VYK_CONV_EMPTY_INPUT;
    if (!input.pBuffer || !output || output->dwCount || output->pBuffers) return VYK_CONV_BAD_ARGUMENTS;
    const DWORD count = DWORD(GetStreamCount());
    const DWORD whole = WaveBlockAlign(m_interleaved.get());
    const DWORD block = WaveBlockAlign(m_stream.get());
    const DWORD unit = DealUnit();
    // A block size of 0 (a damaged header) splits nothing.
    if (count == 0 || whole == 0 || block == 0 || unit == 0) return VYK_CONV_BAD_ARGUMENTS;

    // Only whole interleaved blocks count, each giving one sub-stream block. Example: whole 512,
    // block 256, two sub-streams, 1300 bytes: 2 blocks give 512 bytes per sub-stream, and the cap
    // of 1300 / 2 = 650 does not apply.
    const std::uint64_t size64 = std::uint64_t(block) * (input.dwSize / whole);
    const DWORD size = DWORD(std::min<std::uint64_t>(size64, input.dwSize / count));
    if (!AllocateStreams(output, count, size)) return VYK_CONV_OUT_OF_MEMORY;
    for (DWORD s = 0; s < count; ++s) {
        BYTE* dst = output->pBuffers[s].pBuffer;
        for (std::uint64_t k = 0, at = 0; at < size; ++k, at += unit) {
            // Unit k of sub-stream s lies at (k * count + s) * unit: with 256-byte units and two
            // sub-streams, sub-stream 0 reads 0 and 512, and sub-stream 1 reads 256 and 768.
            const std::uint64_t from = (k * count + s) * unit;
            const DWORD n = DWORD(std::min<std::uint64_t>(unit, size - at));
            // A unit that would run past the input ends this sub-stream; its remaining bytes stay
            // unwritten.
            if (from + n > input.dwSize) break;
            std::memcpy(dst + at, input.pBuffer + from, n);
        }
    }
    return 0;
}

HRESULT CWaveInterleaver::Interleave(const VYKBUFFER* streams, DWORD count, VYKBUFFER* output, DWORD* bytes,
                                     bool taskMemory)
{
    if (bytes) *bytes = 0;
    const DWORD block = WaveBlockAlign(m_stream.get());
    const DWORD unit = DealUnit();
    if (count == 0 || !streams || !output || !m_stream || block == 0 || unit == 0)
        return VYK_CONV_BAD_ARGUMENTS;
    DWORD shortest = 0xFFFFFFFF;
    for (DWORD s = 0; s < count; ++s) {
        if (streams[s].dwSize == 0 || !streams[s].pBuffer) return VYK_CONV_EMPTY_INPUT;
        shortest = std::min(shortest, streams[s].dwSize);
    }
    // Only whole blocks of the shortest sub-stream are dealt, so every sub-stream gives the same
    // amount: 1000 and 1200 bytes with 256-byte blocks give 768 each, 1536 in all.
    const DWORD taken = shortest - shortest % block;
    const std::uint64_t total = std::uint64_t(taken) * count;
    // This limit is checked before the old buffer is freed, so a refused call leaves output as it
    // was.
    if (total > 0x7FFFFFFF) return VYK_CONV_OUT_OF_MEMORY;
    // The old buffer is freed by the same flag's allocator, and the record is cleared so that a
    // later failure leaves it empty.
    FreeConverterBuffer(output->pBuffer, taskMemory);
    *output = VYKBUFFER{};
    BYTE* out = AllocConverterBuffer(std::size_t(total), taskMemory);
    if (!out) return VYK_CONV_OUT_OF_MEMORY;
    DWORD pos = 0;
    for (DWORD at = 0; at < taken; at += unit) {
        // taken is a whole number of blocks but not necessarily of units, so the last unit may be
        // shorter.
        const DWORD n = std::min(unit, taken - at);
        for (DWORD s = 0; s < count; ++s) {
            std::memcpy(out + pos, streams[s].pBuffer + at, n);
            pos += n;
        }
    }
    output->pBuffer = out;
    output->dwSize = DWORD(total);
    if (bytes) *bytes = taken;
    return 0;
}

CWaveInterleaverMpeg2Aac* CWaveInterleaverMpeg2Aac::Create(const WAVEFORMATEX* format, int count)
{
    WaveFormatBuffer interleaved, stream;
    if (!MakeFormats(format, count, &interleaved, &stream)) return nullptr;
    return new CWaveInterleaverMpeg2Aac(std::move(interleaved), std::move(stream));
}

namespace {

// The length of the whole frame at data (length bytes there); 0 when none stands there.
DWORD wholeFrameAt(const BYTE* data, DWORD length)
{
    if (length < kAdtsHeaderSize || !IsAdtsHeader(data)) return 0;
    const DWORD frame = AdtsFrameLength(data);
    // Unlike IsAdtsFrameAt, this asks nothing of the bytes behind the frame.
    return frame >= kAdtsHeaderSize && frame <= length ? frame : 0;
}

} // namespace

HRESULT CWaveInterleaverMpeg2Aac::Deinterleave(const VYKBUFFER& input, VYKAUDIODATA* output, DWORD* consumed)
{
    if (consumed) *consumed = 0;
    if (input.dwSize == 0) return VYK_CONV_EMPTY_INPUT;
    if (!input.pBuffer || !output || output->dwCount || output->pBuffers) return VYK_CONV_BAD_ARGUMENTS;
    // There is at least one sub-stream even when the format reports none.
    const DWORD count = DWORD(std::max(GetStreamCount(), 1));
    // Each buffer gets the whole input's size, so it can hold any share of the frames; dwSize is
    // then reset and used as the fill level.
    if (!AllocateStreams(output, count, input.dwSize)) return VYK_CONV_OUT_OF_MEMORY;
    for (DWORD s = 0; s < count; ++s)
        output->pBuffers[s].dwSize = 0;
    output->dwBytes = 0;

    const BYTE* data = input.pBuffer;
    const DWORD length = input.dwSize;
    const std::ptrdiff_t first = FindAdtsFrame(data, length);
    if (first < 0) {
        // No whole frame: every byte is consumed, so the cut last frame of a file is passed over.
        if (consumed) *consumed = length;
        return 0;
    }
    DWORD pos = DWORD(first);
    DWORD own = pos;
    // The partner of a second sub-stream's frame came with an earlier block.
    if (IsAdtsStreamMarker(data + pos)) {
        // This is never 0: FindAdtsFrame has already found a fitting frame at this position.
        const DWORD frame = wholeFrameAt(data + pos, length - pos);
        own += frame;
        pos += frame;
    }
    std::vector<DWORD> frames(count, 0);
    std::vector<DWORD> lastStart(count, 0);
    // Frames go to sub-streams by order alone (i % count); the marker is not read past the first
    // frame. The first position without a whole frame, such as a gap or a cut frame, ends the
    // walk.
    for (DWORD i = 0;; ++i) {
        const DWORD frame = wholeFrameAt(data + pos, length - pos);
        if (frame == 0) break;
        VYKBUFFER& dst = output->pBuffers[i % count];
        // Remembers where each sub-stream's latest frame starts, so that frame can be dropped
        // below.
        lastStart[i % count] = dst.dwSize;
        std::memcpy(dst.pBuffer + dst.dwSize, data + pos, frame);
        dst.dwSize += frame;
        ++frames[i % count];
        pos += frame;
    }
    // Both sub-streams decode the same number of frames; the first one's extra frame comes again.
    if (count == 2 && frames[1] < frames[0]) output->pBuffers[0].dwSize = lastStart[0];
    for (DWORD s = 0; s < count; ++s)
        output->dwBytes = std::max(output->dwBytes, output->pBuffers[s].dwSize);
    // Only the skipped leading bytes and the skipped marked frame count here; the dealt frames are
    // left to the converters.
    if (consumed) *consumed = own;
    return 0;
}

HRESULT CWaveInterleaverMpeg2Aac::Interleave(const VYKBUFFER* streams, DWORD count, VYKBUFFER* output,
                                             DWORD* bytes, bool taskMemory)
{
    if (bytes) *bytes = 0;
    // Unlike in the base class, bytes is required here.
    if (!streams || !output || !bytes || !InterleavedFormat()) return E_POINTER;
    if (count == 0) return E_INVALIDARG;
    std::uint64_t total = 0;
    for (DWORD s = 0; s < count; ++s)
        total += streams[s].pBuffer ? streams[s].dwSize : 0;
    // This limit is checked before the old buffer is freed, as in the base class.
    if (total > 0x7FFFFFFF) return E_OUTOFMEMORY;
    FreeConverterBuffer(output->pBuffer, taskMemory);
    *output = VYKBUFFER{};
    BYTE* out = AllocConverterBuffer(std::size_t(total), taskMemory);
    if (!out) return E_OUTOFMEMORY;
    // Zeroing first leaves every byte past the last frame written at zero.
    std::memset(out, 0, std::max<std::size_t>(std::size_t(total), 1));

    std::vector<DWORD> at(count, 0);
    DWORD written = 0;
    // Dealing stops as soon as the sub-stream whose turn it is has no whole frame, even if others
    // still hold frames; written never passes total, because every frame copied is counted in it.
    for (DWORD i = 0; total - written >= kAdtsHeaderSize; ++i) {
        const DWORD s = i % count;
        const VYKBUFFER& src = streams[s];
        if (!src.pBuffer) break;
        const DWORD frame = wholeFrameAt(src.pBuffer + at[s], src.dwSize - at[s]);
        if (frame == 0) break;
        std::memcpy(out + written, src.pBuffer + at[s], frame);
        // Only sub-stream 1 is marked, which is the marker Deinterleave checks on a block's first
        // frame.
        if (s == 1) SetAdtsStreamMarker(out + written);
        written += frame;
        at[s] += frame;
    }
    output->pBuffer = out;
    // dwSize is the bytes written, which may be less than the allocation.
    output->dwSize = written;
    *bytes = written;
    return 0;
}
