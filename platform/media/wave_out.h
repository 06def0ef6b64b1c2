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

#include "platform/media/wave_out_types.h"

#include <string>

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
