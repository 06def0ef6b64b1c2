// CWaveConverter: the converter chain of one store format. It splits interleaved sub-streams apart, converts
// each with a stream converter of its own (MPEG, MPEG-2 AAC or the compression manager, chosen once) and
// gives one 16-bit PCM buffer per sub-stream, all of the same length. Blocks are passed in play order: the
// stream converters keep state between them.
//
// Threads: one thread at a time (the audio source's reading thread); no lock.
#pragma once

#include "shared/convert/interleaver.h"
#include "shared/convert/stream_converter.h"

#include <memory>
#include <vector>

class CWaveConverter : public CVYKError {
public:
    // VYK_CONV_BAD_ARGUMENTS without a format; otherwise the code of building the chain:
    // VYK_CONV_NO_INTERLEAVER (no interleaver), VYK_CONV_NO_CONVERSION (no converter for the codec),
    // VYK_CONV_OUT_OF_MEMORY (a converter not made), or a stream converter's own code. None on failure.
    static CWaveConverter* Create(const WAVEFORMATEX* format, HRESULT* code);
    ~CWaveConverter() override;
    CWaveConverter(const CWaveConverter&) = delete;
    CWaveConverter& operator=(const CWaveConverter&) = delete;

    // Converts one block as stored into an empty *output (VYK_CONV_BAD_ARGUMENTS otherwise): one task-memory
    // buffer per sub-stream, shorter ones padded with silence to the longest. *consumed gets the input bytes
    // used (0 on failure). The first code other than 0 of a step stops the conversion and leaves *output
    // empty.
    HRESULT Convert(const VYKBUFFER& input, VYKAUDIODATA* output, DWORD* consumed);
    // A new stream begins (another file): every stream converter is made afresh, so nothing of the last
    // stream (a decoder's held samples, its bit reservoir) reaches the new one. The code of building the
    // chain; after a failure the chain converts nothing (VYK_CONV_BAD_ARGUMENTS).
    HRESULT Restart();
    // Settling at a seek. SettleLead: the stored bytes Settle reads on either side of a seek byte; 0 when the
    // chain starts alike anywhere (PCM and IMA ADPCM blocks stand alone; the AAC decoder takes the first
    // frame it gets as the overlap of the next one and gives samples from there on).
    DWORD SettleLead() const;
    // A stream that starts at a seek: restarts the chain, then converts and discards the frames before the
    // frame that the seek needs which the decoders need to reach the state a decode from the stream's start
    // has there (MpegSettleFrames). lead holds the stored bytes around the seek byte, which is at offset
    // target in it. *resume gets the offset in lead where converting goes on: that frame's (target when
    // none is found). Restart's code; a failed settling conversion leaves the chain restarted as it is.
    HRESULT Settle(BYTE* lead, DWORD length, DWORD target, DWORD* resume);
    // The stream ends: appends to every buffer of *output (a block Convert gave, or an empty record) the PCM
    // the stream converters still hold (MPEG-2 AAC: the last frame's second half); the buffers stay of one
    // length. The chain must be restarted before it converts again. VYK_CONV_BAD_ARGUMENTS for a missing
    // output or one of another buffer count; VYK_CONV_OUT_OF_MEMORY; a stream converter's code (nothing is
    // appended then).
    HRESULT Finish(VYKAUDIODATA* output);

    // The first answer other than VYK_NO_TEXT_FOR_CODE of the stream converters; VYK_NO_TEXT_FOR_CODE when
    // none knows the code.
    HRESULT ErrorSource(HRESULT code, QString* source) override;
    HRESULT ErrorHelp(HRESULT code, QString* helpFile, ULONG* helpContext) override;
    HRESULT ErrorDescription(HRESULT code, QString* description) override;

    // The PCM format of every output buffer: the channels and rate of one sub-stream, 16 bits.
    const WAVEFORMATEX* TargetFormat() const { return &m_target; }
    const WAVEFORMATEX* SourceFormat() const { return m_source.get(); }
    int StreamCount() const { return int(m_converters.size()); }

private:
    CWaveConverter() = default;
    HRESULT Build(const WAVEFORMATEX* format);

    WaveFormatBuffer m_source;
    WAVEFORMATEX m_target{};
    std::unique_ptr<CWaveInterleaver> m_interleaver;
    std::vector<std::unique_ptr<CStreamConverter>> m_converters;
};
