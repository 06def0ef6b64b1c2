#include "decoder/mpeg_decoder_holder.h"

#include "decoder/mpeg_header.h"

#include <mpg123.h>

CMpegDecoderHolder::~CMpegDecoderHolder()
{
    if (m_handle) mpg123_delete(m_handle);
}

bool CMpegDecoderHolder::initialise(const VYKMPEG_HEAD& head, DWORD frameLength)
{
    if (m_handle) return true;
    if (frameLength == 0 || mpeg::sampleRate(head) == 0) return false;
    int error = MPG123_OK;
    mpg123_handle* h = mpg123_new(nullptr, &error);
    if (!h) return false;
    // Every frame gives its samples: no gapless trimming, no info frame taken as metadata, and no
    // look-ahead, so that a frame's PCM comes out when that frame is fed.
    const long flags =
        MPG123_QUIET | MPG123_IGNORE_INFOFRAME | MPG123_NO_READAHEAD | MPG123_IGNORE_STREAMLENGTH;
    bool ok = mpg123_param(h, MPG123_FLAGS, flags, 0) == MPG123_OK && mpg123_format_none(h) == MPG123_OK;
    const long* rates = nullptr;
    std::size_t count = 0;
    mpg123_rates(&rates, &count);
    for (std::size_t i = 0; ok && i < count; ++i)
        ok = mpg123_format(h, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16) == MPG123_OK;
    ok = ok && mpg123_open_feed(h) == MPG123_OK;
    if (!ok) {
        mpg123_delete(h);
        return false;
    }
    m_handle = h;
    m_info = {};
    m_info.channels = mpeg::channelCount(head);
    m_info.samprate = mpeg::sampleRate(head);
    m_info.bits = 16;
    m_info.framebytes = std::int32_t(frameLength);
    return true;
}

bool CMpegDecoderHolder::decodeFrame(const BYTE* frame, std::size_t length, std::vector<BYTE>& pcm)
{
    if (!m_handle || !frame || length == 0) return false;
    if (mpg123_feed(m_handle, frame, length) != MPG123_OK) return false;
    const std::size_t start = pcm.size();
    // One frame was fed: a new format notice and the frame's audio, then the need for more.
    for (int pass = 0; pass < 8; ++pass) {
        off_t frameNumber = 0;
        unsigned char* audio = nullptr;
        std::size_t bytes = 0;
        const int r = mpg123_decode_frame(m_handle, &frameNumber, &audio, &bytes);
        if (r == MPG123_NEED_MORE) return true;
        if (r == MPG123_NEW_FORMAT) continue;
        if (r != MPG123_OK) {
            pcm.resize(start);
            return false;
        }
        if (audio && bytes) pcm.insert(pcm.end(), audio, audio + bytes);
    }
    return true;
}
