// Wave output's codes, flags, handles and records (wave_out.h), which the streams and their backends share.
#pragma once

#include "platform/base/types.h"
#include "platform/media/acm.h"
#include "platform/media/wave_format.h"

#include <cstdint>

inline constexpr MMRESULT MMSYSERR_BADDEVICEID = 2;
inline constexpr MMRESULT MMSYSERR_NOTENABLED = 3;
inline constexpr MMRESULT MMSYSERR_ALLOCATED = 4;
inline constexpr MMRESULT MMSYSERR_NODRIVER = 6;
inline constexpr MMRESULT MMSYSERR_BADERRNUM = 9;
inline constexpr MMRESULT WAVERR_BADFORMAT = 32;
inline constexpr MMRESULT WAVERR_STILLPLAYING = 33;
// The stream's write answers this for a header whose flags lack WHDR_PREPARED, before it queues
// anything.
inline constexpr MMRESULT WAVERR_UNPREPARED = 34;

inline constexpr UINT WAVE_MAPPER = 0xFFFFFFFFu;
inline constexpr DWORD WAVE_FORMAT_QUERY = 0x00000001;
inline constexpr DWORD CALLBACK_NULL = 0x00000000;
inline constexpr DWORD CALLBACK_THREAD = 0x00020000;
inline constexpr DWORD CALLBACK_FUNCTION = 0x00030000;
inline constexpr DWORD CALLBACK_TYPEMASK = 0x00070000;
// The stream keeps the caller's hand-back only when it also has a callback function, and its
// handBack answers MMSYSERR_NOTSUPPORTED otherwise.
inline constexpr DWORD WAVE_HAND_BACK_BY_CALLER = 0x00100000; // with CALLBACK_FUNCTION only

// The stream sends OPEN from postOpen, CLOSE once stop has joined the worker and closed the
// backend, and one DONE per finished header, with the header as the message's parameter.
inline constexpr UINT MM_WOM_OPEN = 0x3BB;
inline constexpr UINT MM_WOM_CLOSE = 0x3BC;
inline constexpr UINT MM_WOM_DONE = 0x3BD;

// Write rejects a header still marked INQUEUE, then sets INQUEUE and clears DONE. Finishing clears
// INQUEUE and sets DONE in one atomic store, because owners may read the flags from another
// thread.
inline constexpr DWORD WHDR_DONE = 0x00000001;
inline constexpr DWORD WHDR_PREPARED = 0x00000002;
inline constexpr DWORD WHDR_INQUEUE = 0x00000010;

// Capability flags: rate 11.025 kHz (1), 22.05 kHz (2), 44.1 kHz (4); Mono/Stereo; 8/16 bits.
inline constexpr DWORD WAVE_FORMAT_1M08 = 0x00000001;
inline constexpr DWORD WAVE_FORMAT_1S08 = 0x00000002;
inline constexpr DWORD WAVE_FORMAT_1M16 = 0x00000004;
inline constexpr DWORD WAVE_FORMAT_1S16 = 0x00000008;
// Each rate takes four bits in the order mono 8, stereo 8, mono 16, stereo 16. The bit index is
// rate group times four, plus one for stereo, plus two for 16 bits: 44.1 kHz stereo 16 is 2*4+1+2
// = 11, so 0x800.
inline constexpr DWORD WAVE_FORMAT_2M08 = 0x00000010;
inline constexpr DWORD WAVE_FORMAT_2S08 = 0x00000020;
inline constexpr DWORD WAVE_FORMAT_2M16 = 0x00000040;
inline constexpr DWORD WAVE_FORMAT_2S16 = 0x00000080;
inline constexpr DWORD WAVE_FORMAT_4M08 = 0x00000100;
inline constexpr DWORD WAVE_FORMAT_4S08 = 0x00000200;
inline constexpr DWORD WAVE_FORMAT_4M16 = 0x00000400;
inline constexpr DWORD WAVE_FORMAT_4S16 = 0x00000800;
inline constexpr DWORD WAVECAPS_VOLUME = 0x0004;
inline constexpr DWORD WAVECAPS_LRVOLUME = 0x0008;
inline constexpr DWORD WAVECAPS_SAMPLEACCURATE = 0x0020;

inline constexpr UINT MAXPNAMELEN = 32;
inline constexpr UINT MAXERRORLENGTH = 256;

// Position answers heard frames as milliseconds for TIME_MS, as frames for TIME_SAMPLES, and as
// bytes for any other unit. For example, 22050 frames at 44100 Hz give 500 ms, or 88200 bytes at a
// block align of 4.
inline constexpr UINT TIME_MS = 0x0001;
inline constexpr UINT TIME_SAMPLES = 0x0002;
inline constexpr UINT TIME_BYTES = 0x0004;

struct HWAVEOUT__;
using HWAVEOUT = HWAVEOUT__*;
using UINT_PTR = std::uintptr_t;
using WAVEOUTPROC = void (*)(HWAVEOUT hwo, UINT message, DWORD_PTR instance, DWORD_PTR param1,
                             DWORD_PTR param2);

// Only whole blocks of dwBufferLength are played. With 1001 bytes at a block align of 4, 1000
// bytes are played. A buffer shorter than one block is heard where it starts.
struct WAVEHDR {
    char* lpData = nullptr;
    DWORD dwBufferLength = 0;
    DWORD dwBytesRecorded = 0;
    DWORD_PTR dwUser = 0;
    DWORD dwFlags = 0;
    DWORD dwLoops = 0;
    WAVEHDR* lpNext = nullptr;
    DWORD_PTR reserved = 0;
};

struct WAVEOUTCAPS {
    WORD wMid = 0;
    WORD wPid = 0;
    DWORD vDriverVersion = 0;
    char szPname[MAXPNAMELEN] = {}; // UTF-8, zero terminated
    DWORD dwFormats = 0;
    WORD wChannels = 0;
    WORD wReserved1 = 0;
    DWORD dwSupport = 0;
};

struct MMTIME {
    UINT wType = TIME_BYTES;
    DWORD value = 0; // milliseconds, samples or bytes as wType says
};
