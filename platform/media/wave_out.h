// Wave output: the calls the wave player makes on an output device, over a backend chosen by name.
//
// One output device is offered (device 0, also reached through WAVE_MAPPER): the one named by
// setWaveOutDeviceName, else by the environment variable VYK_AUDIO_DEVICE, else "default". Names:
//   "null"            discards the audio, paced by the clock like a real device;
//   "file:PATH"       writes what was heard to the WAV file PATH, paced by the clock;
//   "file-fast:PATH"  the same, unpaced: a buffer is heard as soon as it is written;
//   "fault"           the fault backend for tests (wave_out_backend.h, waveOutFaults());
//   "alsa:NAME"       the ALSA PCM device NAME (so "alsa:null" is ALSA's own null device);
//   anything else     an ALSA PCM device name ("default" reaches PipeWire or PulseAudio through their
//                     ALSA plugins).
//
// Streams play 8- or 16-bit PCM with 1 or 2 channels. Written buffers are played in order; each comes
// back when it has been heard: WHDR_DONE is set and, with CALLBACK_THREAD, MM_WOM_DONE (wParam the
// handle, lParam the WAVEHDR) is posted to the callback thread, in the order the buffers were written.
// MM_WOM_OPEN and MM_WOM_CLOSE are posted on open and close. A device that fails or vanishes while it
// plays hands every queued buffer back as done; later writes give the failure's code. An underrun is
// recovered from: the stream goes on with the next data.
// Volume is a software gain of the stream: each sample is scaled by volume / 65536 (0xFFFF leaves it).
//
// With CALLBACK_FUNCTION the function given to waveOutOpen is called instead (WAVEOUTPROC: the handle, the
// message, the instance given to waveOutOpen, the WAVEHDR for MM_WOM_DONE): by the stream's worker for the
// buffers heard, or by a caller of waveOutReset for those it drops; one call at a time, in the order the
// buffers finished and never with the stream's lock held, so the function may call the stream's functions
// (buffers these hand back come after it returns) but must not close the stream. A reset that finds another
// thread calling the function leaves its buffers to it.
//
// With WAVE_HAND_BACK_BY_CALLER as well, the worker does not wake for heard buffers: the caller hands them
// back when it asks (waveOutHandBack, which tells it when the next will be heard), and reset and close as
// ever. The worker then runs only to feed a device that was full: it starts the first time the device cannot
// take all that was written.
//
// Threads: every call is thread-safe. Each open stream has a worker thread that feeds the backend and
// hands buffers back; reset returns the queued buffers before it returns (with CALLBACK_FUNCTION: unless
// another thread is calling the function, which then hands them back). Close waits for a call of the
// function in progress on another thread.
#pragma once

#include "platform/base/types.h"
#include "platform/media/acm.h"
#include "platform/media/wave_format.h"

#include <cstdint>
#include <string>

inline constexpr MMRESULT MMSYSERR_BADDEVICEID = 2;
inline constexpr MMRESULT MMSYSERR_NOTENABLED = 3;
inline constexpr MMRESULT MMSYSERR_ALLOCATED = 4;
inline constexpr MMRESULT MMSYSERR_NODRIVER = 6;
inline constexpr MMRESULT MMSYSERR_BADERRNUM = 9;
inline constexpr MMRESULT WAVERR_BADFORMAT = 32;
inline constexpr MMRESULT WAVERR_STILLPLAYING = 33;
inline constexpr MMRESULT WAVERR_UNPREPARED = 34;

inline constexpr UINT WAVE_MAPPER = 0xFFFFFFFFu;
inline constexpr DWORD WAVE_FORMAT_QUERY = 0x00000001;
inline constexpr DWORD CALLBACK_NULL = 0x00000000;
inline constexpr DWORD CALLBACK_THREAD = 0x00020000;
inline constexpr DWORD CALLBACK_FUNCTION = 0x00030000;
inline constexpr DWORD CALLBACK_TYPEMASK = 0x00070000;
inline constexpr DWORD WAVE_HAND_BACK_BY_CALLER = 0x00100000; // with CALLBACK_FUNCTION only

inline constexpr UINT MM_WOM_OPEN = 0x3BB;
inline constexpr UINT MM_WOM_CLOSE = 0x3BC;
inline constexpr UINT MM_WOM_DONE = 0x3BD;

inline constexpr DWORD WHDR_DONE = 0x00000001;
inline constexpr DWORD WHDR_PREPARED = 0x00000002;
inline constexpr DWORD WHDR_INQUEUE = 0x00000010;

// Capability flags: rate 11.025 kHz (1), 22.05 kHz (2), 44.1 kHz (4); Mono/Stereo; 8/16 bits.
inline constexpr DWORD WAVE_FORMAT_1M08 = 0x00000001;
inline constexpr DWORD WAVE_FORMAT_1S08 = 0x00000002;
inline constexpr DWORD WAVE_FORMAT_1M16 = 0x00000004;
inline constexpr DWORD WAVE_FORMAT_1S16 = 0x00000008;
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

inline constexpr UINT TIME_MS = 0x0001;
inline constexpr UINT TIME_SAMPLES = 0x0002;
inline constexpr UINT TIME_BYTES = 0x0004;

struct HWAVEOUT__;
using HWAVEOUT = HWAVEOUT__*;
using UINT_PTR = std::uintptr_t;
using WAVEOUTPROC = void (*)(HWAVEOUT hwo, UINT message, DWORD_PTR instance, DWORD_PTR param1,
                             DWORD_PTR param2);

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

// The number of output devices: 1 (the named device), or what the fault backend is told.
UINT waveOutGetNumDevs();
// Capabilities of device 0, WAVE_MAPPER or an open handle (passed as its number); cbwoc is the size of
// the record. MMSYSERR_BADDEVICEID for other devices; the backend's code when it cannot be asked.
MMRESULT waveOutGetDevCaps(UINT_PTR uDeviceID, WAVEOUTCAPS* pwoc, UINT cbwoc);

// Opens device 0 or WAVE_MAPPER for pwfx. With WAVE_FORMAT_QUERY only asks whether the device plays the
// format (phwo may be null). WAVERR_BADFORMAT for a format the device refuses, MMSYSERR_ALLOCATED when
// the device is busy, MMSYSERR_NODRIVER when it is missing, MMSYSERR_NOMEM, MMSYSERR_INVALFLAG for a
// callback other than none, a thread or a function (MMSYSERR_INVALPARAM for a null function).
MMRESULT waveOutOpen(HWAVEOUT* phwo, UINT uDeviceID, const WAVEFORMATEX* pwfx, DWORD_PTR dwCallback,
                     DWORD_PTR dwInstance, DWORD fdwOpen);
// WAVERR_STILLPLAYING while written buffers have not come back.
MMRESULT waveOutClose(HWAVEOUT hwo);

MMRESULT waveOutPrepareHeader(HWAVEOUT hwo, WAVEHDR* pwh, UINT cbwh);
// WAVERR_STILLPLAYING while the header is queued.
MMRESULT waveOutUnprepareHeader(HWAVEOUT hwo, WAVEHDR* pwh, UINT cbwh);
// WAVERR_UNPREPARED for a header that is not prepared; MMSYSERR_INVALPARAM for one already queued.
MMRESULT waveOutWrite(HWAVEOUT hwo, WAVEHDR* pwh, UINT cbwh);

// Pause holds play (written buffers wait); restart goes on. Reset drops what is queued, hands every
// queued buffer back as done in order, and sets the position to 0; the paused state is kept.
MMRESULT waveOutPause(HWAVEOUT hwo);
MMRESULT waveOutRestart(HWAVEOUT hwo);
MMRESULT waveOutReset(HWAVEOUT hwo);

// A stream opened with WAVE_HAND_BACK_BY_CALLER: calls the function, on the calling thread, for the buffers
// heard (unless another thread is calling it, which takes them on), and gives in *nextMs how long until the
// next queued buffer is heard (INFINITE when none will be: nothing queued, paused or failed).
// MMSYSERR_NOTSUPPORTED for other streams.
MMRESULT waveOutHandBack(HWAVEOUT hwo, DWORD* nextMs);

// The position heard since open or the last reset, in the unit pmmt->wType asks (bytes for others).
MMRESULT waveOutGetPosition(HWAVEOUT hwo, MMTIME* pmmt, UINT cbmmt);

// Left channel volume in the low word, right in the high word (mono streams use the low word).
MMRESULT waveOutSetVolume(HWAVEOUT hwo, DWORD dwVolume);
MMRESULT waveOutGetVolume(HWAVEOUT hwo, DWORD* pdwVolume);

// The text of a code, cut to cchText - 1 bytes (UTF-8); MMSYSERR_BADERRNUM for unknown codes.
MMRESULT waveOutGetErrorText(MMRESULT mmrError, char* pszText, UINT cchText);

namespace platform {

// The output device name (see above); an empty name goes back to VYK_AUDIO_DEVICE or "default".
// Streams already open keep their device.
void setWaveOutDeviceName(const std::string& name);
std::string waveOutDeviceName();

} // namespace platform
