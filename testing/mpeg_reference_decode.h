// The reference MPEG decode tests compare against: libmpg123 fed the whole stream at once, with the flags the
// decoder component uses (no info frames, no read-ahead, every rate, 16-bit output).
#pragma once

#include "platform/base/types.h"

#include <mpg123.h>

#include <vector>

namespace store_fixture {

// Appends to `pcm` every frame the library can decode from what it was fed so far.
inline void mpegDecodeFed(mpg123_handle* h, std::vector<BYTE>& pcm)
{
    for (;;) {
        off_t n = 0;
        unsigned char* audio = nullptr;
        std::size_t bytes = 0;
        const int r = mpg123_decode_frame(h, &n, &audio, &bytes);
        if (r == MPG123_NEW_FORMAT) continue;
        if (r != MPG123_OK) break;
        pcm.insert(pcm.end(), audio, audio + bytes);
    }
}

inline std::vector<BYTE> mpegReferenceDecode(const std::vector<BYTE>& stream)
{
    std::vector<BYTE> pcm;
    mpg123_handle* h = mpg123_new(nullptr, nullptr);
    mpg123_param(h, MPG123_FLAGS,
                 MPG123_QUIET | MPG123_IGNORE_INFOFRAME | MPG123_NO_READAHEAD | MPG123_IGNORE_STREAMLENGTH,
                 0);
    mpg123_format_none(h);
    const long* rates = nullptr;
    std::size_t count = 0;
    mpg123_rates(&rates, &count);
    for (std::size_t i = 0; i < count; ++i)
        mpg123_format(h, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    mpg123_open_feed(h);
    mpg123_feed(h, stream.data(), stream.size());
    mpegDecodeFed(h, pcm);
    mpg123_delete(h);
    return pcm;
}

} // namespace store_fixture
