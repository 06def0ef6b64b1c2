// Format tags of store files: the top bits of a tag count the interleaved sub-streams of one codec (bit 15
// set: two), and MPEG-2 AAC has a tag of the suite's own. Pure functions over WAVEFORMATEX records with their
// extra bytes; a null format is allowed where said.
#pragma once

#include "platform/media/wave_format.h"

#include <QString>
#include <cstdlib>
#include <memory>

inline constexpr WORD WAVE_FORMAT_MPEG2_AAC = 0x0180;
inline constexpr WORD WAVE_FORMAT_IMA_ADPCM_ALT1 = 0x00C6; // read as IMA ADPCM
inline constexpr WORD WAVE_FORMAT_IMA_ADPCM_ALT2 = 0x4489; // read as IMA ADPCM
inline constexpr WORD WAVE_FORMAT_INTERLEAVED_FLAG = 0x8000;

struct WaveFormatFree {
    void operator()(WAVEFORMATEX* format) const { std::free(format); }
};
// A format allocated by the ordinary allocator (18 + extra size bytes), freed with it.
using WaveFormatBuffer = std::unique_ptr<WAVEFORMATEX, WaveFormatFree>;
// A format shared by the files and sets that use it.
using WaveFormatPtr = std::shared_ptr<const WAVEFORMATEX>;

// The size of a format with its extra bytes: 18 + cbSize; 0 for none.
std::size_t WaveFormatSize(const WAVEFORMATEX* format);
// A zeroed copy of 18 + cbSize bytes; none for none or when memory runs out.
WaveFormatBuffer DuplicateWaveFormat(const WAVEFORMATEX* format);
WaveFormatPtr ShareWaveFormat(const WAVEFORMATEX* format);
// Whether two formats have the same first 18 bytes.
bool SameWaveFormatHeader(const WAVEFORMATEX* a, const WAVEFORMATEX* b);

constexpr WORD WaveFormatCodec(WORD tag)
{
    return WORD(tag & 0x0FFF);
}
bool IsInterleavedFormat(const WAVEFORMATEX* format);
// 2 when bit 15 of the tag is set, else 1; 0 for none.
int WaveStreamCount(const WAVEFORMATEX* format);
// Whether the data are the MPEG audio frames of one stream (not interleaved), whose lengths differ by a
// padding byte: the block (the unpadded frame) is then no unit of the data. False for none.
bool IsMpegFrameFormat(const WAVEFORMATEX* format);
// The block size: nBlockSize for MPEG layer 3, else nBlockAlign; 0 for none.
DWORD WaveBlockAlign(const WAVEFORMATEX* format);
// The bytes per second of time and byte conversions: for MPEG-2 AAC nAvgBytesPerSec + 9 x nChannels.
DWORD WaveBytesPerSecond(const WAVEFORMATEX* format);

// One sub-stream of an interleaved format (a plain copy of any other); none for none.
WaveFormatBuffer CreateStreamFormat(const WAVEFORMATEX* format);
// An interleaved format of count sub-streams of the given one; none for none or a count of 0.
WaveFormatBuffer CreateInterleavedFormat(const WAVEFORMATEX* format, int count);

// A record of the extensible form (WAVE_FORMAT_EXTENSIBLE) whose sub-format is PCM or IEEE float is read
// as the plain record of that tag: the tag becomes the sub-format's and the extension is dropped (extra
// size 0; the samples' container size stays in wBitsPerSample). True when it was changed; any other record
// is left as it is.
bool ReadExtensibleAsPlain(WAVEFORMATEX* format);

// A one-line text for the user, such as "IMA ADPCM Quad, 8000 Hz, 128 kBits/s"; empty for none.
QString WaveFormatDescription(const WAVEFORMATEX* format);
// The format named for the user where it cannot be played, such as "PCM 24-bit, 6 channels, 48000 Hz" or
// "format tag 0x0002, stereo, 44100 Hz" (a codec no one here knows by name); empty for none.
QString WaveFormatName(const WAVEFORMATEX* format);
