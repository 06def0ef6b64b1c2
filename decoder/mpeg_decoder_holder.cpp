/*
 * Runs one libmpg123 handle in feed mode. initialise makes it once and accepts only signed 16-bit
 * output. decodeFrames feeds whole frames and decodes them one by one through decodeNext, which
 * points the handle's output buffer at the free end of the caller's PcmBlock so the PCM lands
 * there directly; detachOutput points it back at the holder's own buffer. PcmBlock grows by
 * CoTaskMemRealloc and hands its block on whole.
 */
#include "decoder/mpeg_decoder_holder.h"

#include "decoder/mpeg_header.h"
#include "platform/com/task_memory.h"

#include <mpg123.h>

#include <algorithm>
#include <cstring>
#include <new>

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
        // The handle is deleted on failure, so m_handle stays null and a later call can try again.
        mpg123_delete(h);
        return false;
    }
    m_outblock = mpg123_outblock(h);
    m_outputSize = std::max<std::size_t>(m_outblock, 1);
    m_output = std::make_unique_for_overwrite<BYTE[]>(m_outputSize);
    m_handle = h;
    m_info = {};
    m_info.channels = mpeg::channelCount(head);
    m_info.samprate = mpeg::sampleRate(head);
    m_info.bits = 16;
    m_info.framebytes = std::int32_t(frameLength);
    return true;
}

std::size_t CMpegDecoderHolder::decodeFrames(const BYTE* frames, std::size_t length, std::size_t count,
                                             PcmBlock& pcm)
{
    if (!m_handle || !frames || length == 0) return 0;
    if (mpg123_feed(m_handle, frames, length) != MPG123_OK) return 0;
    std::size_t decoded = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const int r = decodeNext(pcm);
        // Any other failure counts that frame as not decoded and the loop goes on: with count 3
        // and only the middle frame failing, 2 is returned.
        if (r == MPG123_NEED_MORE) break;
        if (r == MPG123_OK) ++decoded;
    }
    return decoded;
}

int CMpegDecoderHolder::decodeNext(PcmBlock& pcm)
{
    // reserve may move the block, so the handle is pointed at its end again before every frame.
    pcm.reserve(m_outblock);
    // The frame's PCM is written straight into the block.
    if (mpg123_replace_buffer(m_handle, pcm.end(), pcm.room()) != MPG123_OK) return MPG123_ERR;
    // A new format notice comes before the frame's audio.
    for (int pass = 0; pass < 8; ++pass) {
        off_t frameNumber = 0;
        unsigned char* audio = nullptr;
        std::size_t bytes = 0;
        const int r = mpg123_decode_frame(m_handle, &frameNumber, &audio, &bytes);
        if (r == MPG123_NEW_FORMAT) {
            // The bound now fits the stream's format; a larger one gets its room before the frame is decoded.
            m_outblock = mpg123_outblock(m_handle);
            if (pcm.room() < m_outblock) {
                pcm.reserve(m_outblock);
                if (mpg123_replace_buffer(m_handle, pcm.end(), pcm.room()) != MPG123_OK) return MPG123_ERR;
            }
            continue;
        }
        if (r != MPG123_OK) return r;
        if (audio && bytes) {
            // The copy is clamped to the room left and is moved only when the library wrote the
            // audio somewhere other than the block's end.
            bytes = std::min(bytes, pcm.room());
            if (audio != pcm.end()) std::memmove(pcm.end(), audio, bytes);
            pcm.grow(bytes);
            m_largestFrame = std::max(m_largestFrame, bytes);
        }
        return MPG123_OK;
    }
    return MPG123_ERR;
}

void CMpegDecoderHolder::detachOutput()
{
    if (m_handle) mpg123_replace_buffer(m_handle, m_output.get(), m_outputSize);
}

PcmBlock::~PcmBlock()
{
    CoTaskMemFree(m_data);
}

void PcmBlock::reserve(std::size_t bytes)
{
    if (room() >= bytes) return;
    // Growth at least doubles: with size 4608, capacity 8192 and 4608 more needed, the new
    // capacity is max(9216, 16384) = 16384 bytes.
    const std::size_t capacity = std::max(m_size + bytes, m_capacity * 2);
    auto* data = static_cast<BYTE*>(CoTaskMemRealloc(m_data, capacity));
    // On failure the old block is kept, so the destructor still frees it.
    if (!data) throw std::bad_alloc();
    m_data = data;
    m_capacity = capacity;
}

BYTE* PcmBlock::release()
{
    BYTE* data = m_data;
    m_data = nullptr;
    m_size = m_capacity = 0;
    return data;
}
