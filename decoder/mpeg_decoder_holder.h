// CMpegDecoderHolder: the layer decoder of one decoder object, over libmpg123 in feed mode.
// The handle lives as long as the holder, so the layer III bit reservoir carries from frame to
// frame and from call to call. The holder is fed whole frames only.
// Not thread-safe: the owning object is called by one thread at a time.
#pragma once

#include "interfaces/vyk_mpeg_decoder.h"

#include <algorithm>
#include <cstddef>
#include <memory>

struct mpg123_handle_struct;

// PCM gathered in one task-memory block that is handed on as it is.
class PcmBlock {
public:
    PcmBlock() = default;
    ~PcmBlock();
    PcmBlock(const PcmBlock&) = delete;
    PcmBlock& operator=(const PcmBlock&) = delete;

    // Room for at least `bytes` more; throws std::bad_alloc when there is no memory for it.
    void reserve(std::size_t bytes);
    BYTE* end() { return m_data + m_size; }
    std::size_t room() const { return m_capacity - m_size; }
    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    // Counts `bytes` more written at end().
    void grow(std::size_t bytes) { m_size += bytes; }
    void shrink(std::size_t size) { m_size = std::min(size, m_size); }
    // The block (the caller frees it with CoTaskMemFree); this one is empty afterwards.
    BYTE* release();

private:
    BYTE* m_data = nullptr;
    std::size_t m_size = 0;
    std::size_t m_capacity = 0;
};

class CMpegDecoderHolder {
public:
    CMpegDecoderHolder() = default;
    ~CMpegDecoderHolder();
    CMpegDecoderHolder(const CMpegDecoderHolder&) = delete;
    CMpegDecoderHolder& operator=(const CMpegDecoderHolder&) = delete;

    // Makes the layer decoder for the stream of the first header (16-bit output, full rate, no
    // channel conversion). False when it cannot be made; a second call keeps the first decoder.
    bool initialise(const VYKMPEG_HEAD& head, DWORD frameLength);
    bool ready() const { return m_handle != nullptr; }
    // Channels, sample rate and bits of the output, known after initialise.
    VYKDEC_INFO decodeInfo() const { return m_info; }

    // Decodes the `count` whole frames that follow one another in the `length` bytes at `frames` (handed to
    // the layer decoder at once) and appends their PCM to pcm: the layer decoder writes it there itself. A
    // frame the decoder fails on appends nothing; it goes on with the next. The frames that gave their audio;
    // fewer when the decoder waits for more data. Throws std::bad_alloc when pcm cannot grow. Until
    // detachOutput the decoder keeps writing into pcm's memory.
    std::size_t decodeFrames(const BYTE* frames, std::size_t length, std::size_t count, PcmBlock& pcm);
    // The room decodeFrames needs in the block for one frame: the layer decoder's bound for any format before
    // the first frame, that frame's format's bound after it (0 before initialise).
    std::size_t outputBlock() const { return m_outblock; }
    // The most PCM a frame gave so far.
    std::size_t largestFrameOutput() const { return m_largestFrame; }
    // Gives the layer decoder back its own output buffer: call before the block given to decodeFrames goes.
    void detachOutput();

private:
    // The next frame of those fed into pcm: MPG123_OK when it was decoded, else the layer decoder's answer.
    int decodeNext(PcmBlock& pcm);

    mpg123_handle_struct* m_handle = nullptr;
    VYKDEC_INFO m_info;
    // Where the layer decoder points while no block is attached; never written, as no frame is decoded then.
    std::unique_ptr<BYTE[]> m_output;
    std::size_t m_outputSize = 0;
    std::size_t m_outblock = 0; // the most PCM one frame gives
    std::size_t m_largestFrame = 0;
};
