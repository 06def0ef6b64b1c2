// CMpegDecoderHolder: the layer decoder of one decoder object, over libmpg123 in feed mode.
// The handle lives as long as the holder, so the layer III bit reservoir carries from frame to
// frame and from call to call. The holder is fed whole frames only, one at a time.
// Not thread-safe: the owning object is called by one thread at a time.
#pragma once

#include "interfaces/vyk_mpeg_decoder.h"

#include <cstddef>
#include <vector>

struct mpg123_handle_struct;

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

    // Decodes the whole frame of length bytes at frame and appends its PCM to pcm. False when the
    // decoder fails on it (nothing is appended then).
    bool decodeFrame(const BYTE* frame, std::size_t length, std::vector<BYTE>& pcm);

private:
    mpg123_handle_struct* m_handle = nullptr;
    VYKDEC_INFO m_info;
};
