// Interleaved sub-streams of store data: a store format whose tag has bit 15 set holds two sub-streams of one
// codec, dealt in turn. CWaveInterleaver deals fixed units (8 bytes for IMA ADPCM, one sub-stream block for
// other codecs); CWaveInterleaverMpeg2Aac deals whole ADTS frames, the second sub-stream's frames carrying
// the stream marker.
//
// Threads: one thread at a time; no lock.
#pragma once

#include "shared/convert/stream_converter.h"

class CWaveInterleaver {
public:
    // A format that is interleaved is taken as the whole; a plain one as one sub-stream of count (1 to 15)
    // sub-streams. None for a missing format, a count out of range or no memory.
    static CWaveInterleaver* Create(const WAVEFORMATEX* format, int count);
    virtual ~CWaveInterleaver() = default;
    CWaveInterleaver(const CWaveInterleaver&) = delete;
    CWaveInterleaver& operator=(const CWaveInterleaver&) = delete;

    // Deals `count` sub-streams into *output in the units Deinterleave reads (the output buffer by the
    // flag's allocator; a buffer left there is freed by it). Only whole sub-stream blocks of the shortest
    // sub-stream are taken; *bytes gets the bytes taken from each. VYK_CONV_BAD_ARGUMENTS for a count of 0 or
    // a missing record; VYK_CONV_EMPTY_INPUT for an empty sub-stream; VYK_CONV_OUT_OF_MEMORY when memory runs
    // out.
    virtual HRESULT Interleave(const VYKBUFFER* streams, DWORD count, VYKBUFFER* output, DWORD* bytes,
                               bool taskMemory);
    // Splits the whole interleaved blocks of the input into one task-memory buffer per sub-stream in an empty
    // *output; *consumed gets the bytes used here alone (0: the converters account for the bytes).
    // VYK_CONV_EMPTY_INPUT for an empty input; VYK_CONV_BAD_ARGUMENTS for a missing input or output, an
    // output that is not empty, or a format without a block size; VYK_CONV_OUT_OF_MEMORY when memory runs
    // out.
    virtual HRESULT Deinterleave(const VYKBUFFER& input, VYKAUDIODATA* output, DWORD* consumed);

    int GetStreamCount() const { return WaveStreamCount(m_interleaved.get()); }
    const WAVEFORMATEX* InterleavedFormat() const { return m_interleaved.get(); }
    const WAVEFORMATEX* StreamFormat() const { return m_stream.get(); }

protected:
    CWaveInterleaver(WaveFormatBuffer interleaved, WaveFormatBuffer stream);
    static bool MakeFormats(const WAVEFORMATEX* format, int count, WaveFormatBuffer* interleaved,
                            WaveFormatBuffer* stream);
    // An output list of count zeroed entries, each with a task-memory buffer of size bytes; false (and
    // nothing allocated) when memory runs out.
    static bool AllocateStreams(VYKAUDIODATA* output, DWORD count, DWORD size);

private:
    DWORD DealUnit() const;

    WaveFormatBuffer m_interleaved;
    WaveFormatBuffer m_stream;
};

class CWaveInterleaverMpeg2Aac : public CWaveInterleaver {
public:
    static CWaveInterleaverMpeg2Aac* Create(const WAVEFORMATEX* format, int count);

    // Takes one whole frame from each sub-stream in turn, marking those of the second, until the output is
    // full to within a header or the sub-stream whose turn it is has no whole frame left. The output is as
    // large as all sub-streams together; the bytes not written are zero. output->dwSize and *bytes are the
    // bytes taken. E_POINTER for a missing record, E_INVALIDARG for a count of 0.
    HRESULT Interleave(const VYKBUFFER* streams, DWORD count, VYKBUFFER* output, DWORD* bytes,
                       bool taskMemory) override;
    // Deals whole frames in turn from the first frame found (bytes before it are consumed here, and so is a
    // first frame of the second sub-stream). With two sub-streams the first one's last frame is left for the
    // next block when the second got fewer frames. No frame: every byte is consumed here.
    HRESULT Deinterleave(const VYKBUFFER& input, VYKAUDIODATA* output, DWORD* consumed) override;

private:
    using CWaveInterleaver::CWaveInterleaver;
};
