// The wave format records of RIFF WAVE "fmt " chunks and of the Audio Compression Manager:
// WAVEFORMATEX and the MPEG records that extend it, packed and little-endian as stored.
#pragma once

#include "platform/base/types.h"

#pragma pack(push, 1)

struct WAVEFORMATEX {
    WORD wFormatTag;
    WORD nChannels;
    DWORD nSamplesPerSec;
    DWORD nAvgBytesPerSec;
    WORD nBlockAlign;
    WORD wBitsPerSample;
    WORD cbSize; // extra bytes that follow the record
};
static_assert(sizeof(WAVEFORMATEX) == 18);

// The record without its extra size, as the oldest "fmt " chunks store it (16 bytes).
struct PCMWAVEFORMAT {
    WORD wFormatTag;
    WORD nChannels;
    DWORD nSamplesPerSec;
    DWORD nAvgBytesPerSec;
    WORD nBlockAlign;
    WORD wBitsPerSample;
};
static_assert(sizeof(PCMWAVEFORMAT) == 16);

struct IMAADPCMWAVEFORMAT {
    WAVEFORMATEX wfx; // cbSize 2
    WORD wSamplesPerBlock;
};
static_assert(sizeof(IMAADPCMWAVEFORMAT) == 20);

// MPEG audio, layers I and II (extra size 22).
struct MPEG1WAVEFORMAT {
    WAVEFORMATEX wfx;
    WORD fwHeadLayer;
    DWORD dwHeadBitrate;
    WORD fwHeadMode;
    WORD fwHeadModeExt;
    WORD wHeadEmphasis;
    WORD fwHeadFlags;
    DWORD dwPTSLow;
    DWORD dwPTSHigh;
};
static_assert(sizeof(MPEG1WAVEFORMAT) == 40);

// MPEG layer 3 (extra size 12); nBlockSize is the block size of the stream.
struct MPEGLAYER3WAVEFORMAT {
    WAVEFORMATEX wfx;
    WORD wID;
    DWORD fdwFlags;
    WORD nBlockSize;
    WORD nFramesPerBlock;
    WORD nCodecDelay;
};
static_assert(sizeof(MPEGLAYER3WAVEFORMAT) == 30);

// The extensible record (tag WAVE_FORMAT_EXTENSIBLE, extra size 22): the sample container is
// wBitsPerSample, the samples' own bits wValidBitsPerSample, and the format the sub-format's GUID, whose
// first two bytes are the format's tag when the rest is the standard base (KSDATAFORMAT_SUBTYPE_*).
struct WAVEFORMATEXTENSIBLE {
    WAVEFORMATEX Format;
    WORD wValidBitsPerSample;
    DWORD dwChannelMask;
    BYTE SubFormat[16]; // a GUID as stored
};
static_assert(sizeof(WAVEFORMATEXTENSIBLE) == 40);

#pragma pack(pop)

inline constexpr WORD WAVE_FORMAT_PCM = 0x0001;
inline constexpr WORD WAVE_FORMAT_IEEE_FLOAT = 0x0003;
inline constexpr WORD WAVE_FORMAT_EXTENSIBLE = 0xFFFE;
inline constexpr WORD WAVEFORMATEXTENSIBLE_EXTRA_BYTES = 22;
inline constexpr WORD WAVE_FORMAT_IMA_ADPCM = 0x0011;
inline constexpr WORD WAVE_FORMAT_MPEG = 0x0050;
inline constexpr WORD WAVE_FORMAT_MPEGLAYER3 = 0x0055;

inline constexpr WORD MPEGLAYER3_WFX_EXTRA_BYTES = 12;
inline constexpr WORD MPEGLAYER3_ID_MPEG = 1;
inline constexpr WORD MPEG1_WFX_EXTRA_BYTES = 22;
