// Helpers of the compression manager tests: format records, an open stream and one conversion call.
#pragma once

#include "platform/media/acm.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace acm_test {

inline WAVEFORMATEX pcm(WORD channels, DWORD rate, WORD bits = 16)
{
    WAVEFORMATEX f{};
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = channels;
    f.nSamplesPerSec = rate;
    f.wBitsPerSample = bits;
    f.nBlockAlign = WORD(channels * bits / 8);
    f.nAvgBytesPerSec = rate * f.nBlockAlign;
    f.cbSize = 0;
    return f;
}

inline IMAADPCMWAVEFORMAT ima(WORD channels, DWORD rate, WORD blockAlign)
{
    IMAADPCMWAVEFORMAT f{};
    f.wfx.wFormatTag = WAVE_FORMAT_IMA_ADPCM;
    f.wfx.nChannels = channels;
    f.wfx.nSamplesPerSec = rate;
    f.wfx.wBitsPerSample = 4;
    f.wfx.nBlockAlign = blockAlign;
    f.wfx.cbSize = 2;
    f.wSamplesPerBlock = WORD((blockAlign - 4 * channels) * 8 / (4 * channels) + 1);
    f.wfx.nAvgBytesPerSec = rate * blockAlign / f.wSamplesPerBlock;
    return f;
}

// A stream opened on any driver, closed at the end of the scope.
class Stream {
public:
    Stream(const WAVEFORMATEX& src, const WAVEFORMATEX& dst)
    {
        result = acmStreamOpen(&handle, nullptr, &src, &dst, nullptr, 0, 0, 0);
    }
    ~Stream()
    {
        if (handle) acmStreamClose(handle, 0);
    }
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    // One prepared conversion of src into a destination of dstCapacity bytes; the destination is cut
    // to the bytes the stream wrote, srcUsed says how many source bytes it took.
    MMRESULT convert(const std::vector<BYTE>& src, std::vector<BYTE>& dst, DWORD dstCapacity, DWORD& srcUsed,
                     DWORD flags = ACM_STREAMCONVERTF_BLOCKALIGN)
    {
        std::vector<BYTE> in = src.empty() ? std::vector<BYTE>(1) : src;
        dst.assign(dstCapacity ? dstCapacity : 1, 0);
        ACMSTREAMHEADER header;
        header.pbSrc = in.data();
        header.cbSrcLength = DWORD(src.size());
        header.pbDst = dst.data();
        header.cbDstLength = dstCapacity;
        MMRESULT r = acmStreamPrepareHeader(handle, &header, 0);
        if (r != MMSYSERR_NOERROR) return r;
        r = acmStreamConvert(handle, &header, flags);
        EXPECT_EQ(acmStreamUnprepareHeader(handle, &header, 0), MMSYSERR_NOERROR);
        srcUsed = header.cbSrcLengthUsed;
        dst.resize(header.cbDstLengthUsed);
        return r;
    }

    DWORD destinationSize(DWORD srcBytes)
    {
        DWORD n = 0;
        acmStreamSize(handle, srcBytes, &n, ACM_STREAMSIZEF_SOURCE);
        return n;
    }

    HACMSTREAM handle = nullptr;
    MMRESULT result = MMSYSERR_ERROR;
};

inline std::vector<BYTE> toBytes(const std::vector<std::int16_t>& samples)
{
    std::vector<BYTE> bytes(samples.size() * 2);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        bytes[2 * i] = BYTE(std::uint16_t(samples[i]) & 0xFF);
        bytes[2 * i + 1] = BYTE(std::uint16_t(samples[i]) >> 8);
    }
    return bytes;
}

} // namespace acm_test
