// The Audio Compression Manager: an in-process codec manager with built-in drivers, called in the
// manager's own shape because the converter chain and the sound processor call exactly these.
//
// Drivers, in the order acmDriverEnum reports them:
//   1. the PCM converter: PCM of 8, 16, 24 or 32 bits and IEEE float of 32 or 64 bits to PCM of 8 or
//      16 bits, 1 or 2 channels (mono to stereo and back), any rate from 1 Hz to 384 kHz; a rate
//      change interpolates linearly and keeps its phase and the last input frame between calls, so
//      converting a signal in blocks gives the same bytes as converting it at once.
//   2. the IMA ADPCM decoder: WAVE_FORMAT_IMA_ADPCM (4 bits, 1 or 2 channels) to 16-bit PCM of the
//      same channels and rate.
//
// Handles are numbers that are never given out twice: a handle that was never given out or is closed
// gives MMSYSERR_INVALHANDLE, even after a new stream or instance took its place.
// Threads: the manager's tables are locked, so drivers and streams may be opened and closed on any
// thread; one stream is converted by one thread at a time (as with the original manager).
#pragma once

#include "platform/base/types.h"
#include "platform/media/acm_codes.h"
#include "platform/media/wave_format.h"

struct HACMDRIVERID__;
struct HACMDRIVER__;
struct HACMSTREAM__;
using HACMDRIVERID = HACMDRIVERID__*;
using HACMDRIVER = HACMDRIVER__*;
using HACMSTREAM = HACMSTREAM__*;

// ---- Drivers ----

inline constexpr DWORD ACM_DRIVERENUMF_NOLOCAL = 0x40000000;
inline constexpr DWORD ACM_DRIVERENUMF_DISABLED = 0x80000000;

// Called once per driver; returning FALSE stops the enumeration.
using ACMDRIVERENUMCB = BOOL (*)(HACMDRIVERID hadid, DWORD_PTR dwInstance, DWORD fdwSupport);

// Enumerates the enabled drivers (all built-in drivers are enabled and none is local).
// MMSYSERR_INVALPARAM without a callback; MMSYSERR_INVALFLAG for flags other than the two above.
MMRESULT acmDriverEnum(ACMDRIVERENUMCB fnCallback, DWORD_PTR dwInstance, DWORD fdwEnum);

// Opens a driver instance; fdwOpen must be 0.
MMRESULT acmDriverOpen(HACMDRIVER* phad, HACMDRIVERID hadid, DWORD fdwOpen);
// Closes a driver instance; ACMERR_BUSY while streams opened on it are still open.
MMRESULT acmDriverClose(HACMDRIVER had, DWORD fdwClose);

// ---- Format tags ----

inline constexpr DWORD ACM_FORMATTAGDETAILSF_INDEX = 0x00000000;
inline constexpr DWORD ACM_FORMATTAGDETAILSF_FORMATTAG = 0x00000001;
inline constexpr int ACMFORMATTAGDETAILS_FORMATTAG_CHARS = 48;

struct ACMFORMATTAGDETAILS {
    DWORD cbStruct = sizeof(ACMFORMATTAGDETAILS);
    DWORD dwFormatTagIndex = 0;
    DWORD dwFormatTag = 0;
    DWORD cbFormatSize = 0; // the largest format record of the tag, extra bytes included
    DWORD fdwSupport = 0;
    DWORD cStandardFormats = 0;
    char szFormatTag[ACMFORMATTAGDETAILS_FORMATTAG_CHARS] = {}; // UTF-8, zero terminated
};

// Details of a format tag: by the tag in dwFormatTag (ACM_FORMATTAGDETAILSF_FORMATTAG) or by the
// driver's index in dwFormatTagIndex (ACM_FORMATTAGDETAILSF_INDEX, needs a driver). Without a driver
// (had null) every driver is asked in turn. ACMERR_NOTPOSSIBLE when no driver knows the tag or the
// index is past the end; MMSYSERR_INVALPARAM for a missing record or a cbStruct that is too small.
MMRESULT acmFormatTagDetails(HACMDRIVER had, ACMFORMATTAGDETAILS* paftd, DWORD fdwDetails);

// ---- Format suggestion ----

// Suggests a destination format the driver (or, with had null, any driver) converts the source
// to. Each restriction flag fixes that field to the value already in pwfxDst. The suggestion is
// written to pwfxDst (cbwfxDst bytes, at least 18). ACMERR_NOTPOSSIBLE when no such format exists.
MMRESULT acmFormatSuggest(HACMDRIVER had, const WAVEFORMATEX* pwfxSrc, WAVEFORMATEX* pwfxDst, DWORD cbwfxDst,
                          DWORD fdwSuggest);

// ---- Conversion streams ----

inline constexpr DWORD ACM_STREAMOPENF_QUERY = 0x00000001;
inline constexpr DWORD ACM_STREAMOPENF_ASYNC = 0x00000002;
inline constexpr DWORD ACM_STREAMOPENF_NONREALTIME = 0x00000004;

inline constexpr DWORD ACM_STREAMSIZEF_SOURCE = 0x00000000;
inline constexpr DWORD ACM_STREAMSIZEF_DESTINATION = 0x00000001;

inline constexpr DWORD ACM_STREAMCONVERTF_BLOCKALIGN = 0x00000004;
inline constexpr DWORD ACM_STREAMCONVERTF_START = 0x00000010;
inline constexpr DWORD ACM_STREAMCONVERTF_END = 0x00000020;

inline constexpr DWORD ACMSTREAMHEADER_STATUSF_DONE = 0x00010000;
inline constexpr DWORD ACMSTREAMHEADER_STATUSF_PREPARED = 0x00020000;
inline constexpr DWORD ACMSTREAMHEADER_STATUSF_INQUEUE = 0x00100000;

struct ACMSTREAMHEADER {
    DWORD cbStruct = sizeof(ACMSTREAMHEADER);
    DWORD fdwStatus = 0;
    DWORD_PTR dwUser = 0;
    BYTE* pbSrc = nullptr;
    DWORD cbSrcLength = 0;
    DWORD cbSrcLengthUsed = 0;
    DWORD_PTR dwSrcUser = 0;
    BYTE* pbDst = nullptr;
    DWORD cbDstLength = 0;
    DWORD cbDstLengthUsed = 0;
    DWORD_PTR dwDstUser = 0;
    DWORD_PTR dwReservedDriver[10] = {};
};

// Opens a stream that converts pwfxSrc to pwfxDst on the driver (had null: the first driver that
// can). Filters, callbacks and asynchronous streams are not offered: a filter gives
// MMSYSERR_NOTSUPPORTED, ACM_STREAMOPENF_ASYNC or a callback MMSYSERR_INVALFLAG.
// With ACM_STREAMOPENF_QUERY only asks whether the conversion is possible (phas may be null).
// ACMERR_NOTPOSSIBLE when the driver cannot convert the formats.
MMRESULT acmStreamOpen(HACMSTREAM* phas, HACMDRIVER had, const WAVEFORMATEX* pwfxSrc,
                       const WAVEFORMATEX* pwfxDst, void* pwfltr, DWORD_PTR dwCallback, DWORD_PTR dwInstance,
                       DWORD fdwOpen);

// Size estimate: the destination bytes that cbInput source bytes may give (ACM_STREAMSIZEF_SOURCE),
// or the source bytes that fill at most cbInput destination bytes (ACM_STREAMSIZEF_DESTINATION),
// both in whole blocks. ACMERR_NOTPOSSIBLE when the answer would be 0 bytes.
MMRESULT acmStreamSize(HACMSTREAM has, DWORD cbInput, DWORD* pdwOutputBytes, DWORD fdwSize);

// A header is prepared before it is converted and unprepared, with the same buffers, afterwards.
MMRESULT acmStreamPrepareHeader(HACMSTREAM has, ACMSTREAMHEADER* pash, DWORD fdwPrepare);
MMRESULT acmStreamUnprepareHeader(HACMSTREAM has, ACMSTREAMHEADER* pash, DWORD fdwUnprepare);

// Converts whole source blocks (every conversion is block aligned: the drivers take whole blocks
// only, ACM_STREAMCONVERTF_BLOCKALIGN says so explicitly) and sets cbSrcLengthUsed and
// cbDstLengthUsed. ACM_STREAMCONVERTF_START forgets the state of earlier calls;
// ACM_STREAMCONVERTF_END gives out what the stream still holds (the resampler's last frames).
// ACMERR_UNPREPARED for a header that is not prepared or whose buffers changed since.
MMRESULT acmStreamConvert(HACMSTREAM has, ACMSTREAMHEADER* pash, DWORD fdwConvert);

// Closes the stream; its driver instance stays open.
MMRESULT acmStreamClose(HACMSTREAM has, DWORD fdwClose);
