// MPEG-2 AAC (low complexity, ADTS) to 16-bit PCM: the ADTS decoder context over the AAC decoder library and
// the stream converter built on it.
//
// Threads: one thread at a time; no lock.
#pragma once

#include "shared/convert/stream_converter.h"

#include <vector>

// The decoder context: one AAC decoder instance for a stream of ADTS frames.
class CAdtsDecoder {
public:
    CAdtsDecoder() = default;
    ~CAdtsDecoder();
    CAdtsDecoder(const CAdtsDecoder&) = delete;
    CAdtsDecoder& operator=(const CAdtsDecoder&) = delete;

    // Makes a new instance for 1 or 2 output channels. VYK_AAC_BAD_CHANNELS for another count (nothing
    // changes); VYK_AAC_NO_INSTANCE when no instance could be made; VYK_AAC_INSTANCE_REPLACED when an
    // instance was replaced (the new one is in use).
    HRESULT Open(int channels);
    void Close();
    bool IsOpen() const { return m_handle != nullptr; }

    // Decodes the whole ADTS frames of data into a new zeroed buffer (*out, task memory when taskMemory is
    // set) of *size bytes of PCM. The buffer is sized from the frames found (one frame of the output's
    // channels each), not from *size, which a caller may still pass as an estimate. With consumed: bytes
    // before the first frame and the whole frames are consumed, a partial last frame is left for the next
    // call, data without a whole frame are consumed entirely, and flagged frames are restored in place
    // first. Every decoded frame is kept. Past 1 MiB of PCM, decoding stops at a frame boundary and the
    // frames not decoded are not consumed.
    // E_POINTER for missing or non-empty out, missing size, or missing data with a count; VYK_AAC_NOT_OPEN
    // without an instance; E_OUTOFMEMORY; VYK_AAC_DECODE_FAILED (a positive code: the output is handed over)
    // when a frame fails.
    HRESULT Decode(BYTE* data, DWORD count, BYTE** out, DWORD* size, DWORD* consumed, bool taskMemory);

    // The library gives a frame's PCM one frame late: the second half of the last frame comes only with the
    // frame after it. Ends the stream with a frame of silence of the stream's channel configuration and
    // gives its PCM, that half, in a new buffer (*out, *size); nothing before the first frame or for a
    // configuration other than mono or stereo. Codes as Decode's.
    HRESULT Flush(BYTE** out, DWORD* size, bool taskMemory);

    // Channels of the decoded frames as the instance reports them (0 before the first frame).
    int DecodedChannels() const { return m_decodedChannels; }

private:
    // Decodes one whole frame into output at *written (room for one frame of the output's channels) and
    // advances *written; the library's first frame gives nothing.
    HRESULT DecodeFrame(const BYTE* frame, BYTE* output, DWORD* written);

    void* m_handle = nullptr; // the library's decoder handle
    bool m_initialised = false;
    int m_channels = 0;        // asked for: the channels of the output
    int m_decodedChannels = 0; // the stream information: channels of the frames
    unsigned long m_sampleRate = 0;
    std::vector<BYTE> m_frame;      // one frame with zero padding behind it for the library's reads
    std::vector<BYTE> m_lastHeader; // the header of the last frame decoded
};

class CStreamDecoderMpeg2Aac : public CStreamConverter {
public:
    // VYK_CONV_BAD_ARGUMENTS when a format is missing; else the code of opening the decoder context;
    // else VYK_CONV_BAD_ARGUMENTS when the source is no AAC stream format (IsAacStreamFormat). None on
    // failure.
    static CStreamDecoderMpeg2Aac* Create(const WAVEFORMATEX* source, const WAVEFORMATEX* target,
                                          HRESULT* code);

    // E_POINTER for a missing output, an output that holds a buffer, or missing consumed.
    HRESULT Convert(const VYKBUFFER& input, VYKBUFFER* output, DWORD* consumed, bool taskMemory) override;
    DWORD GetSourceBlockAlign() const override { return 0; }
    const WAVEFORMATEX* GetTargetFormat() const override { return nullptr; }
    DWORD OutputSize(DWORD n) const override;
    DWORD InputSize(DWORD n) const override;
    // The last frame's second half (CAdtsDecoder::Flush).
    HRESULT Finish(VYKBUFFER* output, bool taskMemory) override;

private:
    CStreamDecoderMpeg2Aac(WaveFormatBuffer source, WaveFormatBuffer target);

    CAdtsDecoder m_decoder;
    WaveFormatBuffer m_source;
    WaveFormatBuffer m_target;
};

// A sub-stream format an ADTS stream can have: 1 or 2 channels, a sampling rate of the ADTS table, a block
// no longer than the longest frame.
bool IsAacStreamFormat(const WAVEFORMATEX* format);

// The source's codec part is MPEG-2 AAC, the target's PCM, and both have 16 bits per sample.
bool IsAacToPcm(const WAVEFORMATEX* source, const WAVEFORMATEX* target);
