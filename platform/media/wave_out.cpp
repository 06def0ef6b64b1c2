/*
 * Implements the wave output calls over streams kept in one process-wide handle table, where each
 * open handle maps to a shared WaveOutStream that owns its backend and worker. waveOutOpen checks
 * the flags and format, builds a backend from the current device name and opens it (or only
 * queries it). It then makes up a handle under the table lock, constructs and starts the stream,
 * and registers it. The per-handle calls look the stream up with find and forward to it. The
 * device name setting has its own mutex, apart from the table lock.
 */
#include "platform/media/wave_out.h"

#include "platform/media/alsa_backend.h"
#include "platform/media/wave_out_backend.h"
#include "platform/media/wave_out_stream.h"

#include <QtGlobal>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

namespace {

using platform::media_detail::WaveOutStream;

// Handles are counters, not pointers: next starts at 0x1000 and grows by 0x10 on each open, so
// every open gets a new value and a closed handle stays unknown to the table.
struct HandleTable {
    std::mutex mutex;
    std::map<HWAVEOUT, std::shared_ptr<WaveOutStream>> streams;
    std::uintptr_t next = 0x1000;
};

HandleTable& handles()
{
    static HandleTable table;
    return table;
}

// Returns a shared copy taken under the table lock, so a stream removed by a concurrent close
// stays alive while the caller uses it; null for an unknown handle, which callers turn into
// MMSYSERR_INVALHANDLE.
std::shared_ptr<WaveOutStream> find(HWAVEOUT hwo)
{
    HandleTable& table = handles();
    std::lock_guard lock(table.mutex);
    const auto it = table.streams.find(hwo);
    return it == table.streams.end() ? nullptr : it->second;
}

std::mutex& nameMutex()
{
    static std::mutex m;
    return m;
}
// Empty means no name was set, and waveOutDeviceName then falls back to the environment.
std::string& nameSetting()
{
    static std::string name;
    return name;
}

// The backend a device name stands for (wave_out.h); never null.
std::unique_ptr<platform::WaveOutBackend> waveOutBackendNamed(const std::string& deviceName)
{
    // The prefixes do not overlap ("file-fast:" does not start with "file:"), and substr drops
    // exactly the prefix: "file:/tmp/a.wav" gives the paced path "/tmp/a.wav". Any other name,
    // "default" included, is handed to ALSA unchanged.
    if (deviceName == "null") return platform::createNullBackend();
    if (deviceName == "fault") return platform::createFaultBackend();
    if (deviceName.starts_with("file:")) return platform::createFileBackend(deviceName.substr(5), true);
    if (deviceName.starts_with("file-fast:"))
        return platform::createFileBackend(deviceName.substr(10), false);
    if (deviceName.starts_with("alsa:")) return platform::createAlsaBackend(deviceName.substr(5));
    return platform::createAlsaBackend(deviceName);
}

bool playable(const WAVEFORMATEX* f)
{
    // Only plain PCM passes, with a block align of exactly channels × bits / 8 (stereo 16-bit
    // needs 4, mono 8-bit needs 1) and a rate from 1000 to 384000. Float and extensible tags are
    // refused here, so backends never see them.
    return f->wFormatTag == WAVE_FORMAT_PCM && (f->nChannels == 1 || f->nChannels == 2) &&
           (f->wBitsPerSample == 8 || f->wBitsPerSample == 16) &&
           f->nBlockAlign == f->nChannels * f->wBitsPerSample / 8 && f->nSamplesPerSec >= 1000 &&
           f->nSamplesPerSec <= 384000;
}

bool validHeader(const WAVEHDR* pwh, UINT cbwh)
{
    // A header without a data pointer is accepted only when its length is 0.
    return pwh && cbwh >= sizeof(WAVEHDR) && (pwh->lpData || pwh->dwBufferLength == 0);
}

} // namespace

namespace platform {

void setWaveOutDeviceName(const std::string& name)
{
    std::lock_guard lock(nameMutex());
    nameSetting() = name;
}

std::string waveOutDeviceName()
{
    {
        std::lock_guard lock(nameMutex());
        if (!nameSetting().empty()) return nameSetting();
    }
    // A name set in code wins over the environment variable, and an empty variable counts as
    // unset.
    const char* env = std::getenv("VYK_AUDIO_DEVICE");
    return env && *env ? std::string(env) : std::string("default");
}

} // namespace platform

UINT waveOutGetNumDevs()
{
    const std::string name = platform::waveOutDeviceName();
    // Only the fault device's count can be changed; every other name reports one device.
    return name == "fault" ? platform::waveOutFaults().deviceCount.load() : 1;
}

MMRESULT waveOutGetDevCaps(UINT_PTR uDeviceID, WAVEOUTCAPS* pwoc, UINT cbwoc)
{
    if (!pwoc || cbwoc < sizeof(WAVEOUTCAPS)) return MMSYSERR_INVALPARAM;
    DWORD flags = 0;
    std::string name;
    MMRESULT r = MMSYSERR_NOERROR;
    // An open handle passed as the device number asks that stream's own backend under the stream's
    // lock, so the query cannot overlap the worker's backend calls. Otherwise a fresh backend is
    // built only to read its formats and is then discarded.
    if (auto stream = find(reinterpret_cast<HWAVEOUT>(uDeviceID))) {
        std::lock_guard lock(stream->mutex());
        name = stream->backend().name();
        r = stream->backend().formats(&flags);
    } else {
        // The handle lookup comes first, so a handle value (0x1000 or more) is not refused as a
        // bad device number.
        if (uDeviceID != WAVE_MAPPER && uDeviceID >= waveOutGetNumDevs()) return MMSYSERR_BADDEVICEID;
        name = platform::waveOutDeviceName();
        r = waveOutBackendNamed(name)->formats(&flags);
    }
    if (r) return r;
    *pwoc = WAVEOUTCAPS{};
    pwoc->vDriverVersion = 0x0100;
    // The record was zeroed just before and at most MAXPNAMELEN - 1 bytes are copied, so the name
    // stays terminated even when it is cut.
    std::strncpy(pwoc->szPname, name.c_str(), MAXPNAMELEN - 1);
    pwoc->dwFormats = flags;
    pwoc->wChannels = 2;
    pwoc->dwSupport = WAVECAPS_VOLUME | WAVECAPS_LRVOLUME | WAVECAPS_SAMPLEACCURATE;
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutOpen(HWAVEOUT* phwo, UINT uDeviceID, const WAVEFORMATEX* pwfx, DWORD_PTR dwCallback,
                     DWORD_PTR dwInstance, DWORD fdwOpen)
{
    const bool query = fdwOpen & WAVE_FORMAT_QUERY;
    if (!pwfx || (!query && !phwo)) return MMSYSERR_INVALPARAM;
    const DWORD callback = fdwOpen & CALLBACK_TYPEMASK;
    const bool callerHandsBack = fdwOpen & WAVE_HAND_BACK_BY_CALLER;
    // Any unknown bit gives MMSYSERR_INVALFLAG, as does WAVE_HAND_BACK_BY_CALLER without
    // CALLBACK_FUNCTION.
    if ((callback != CALLBACK_NULL && callback != CALLBACK_THREAD && callback != CALLBACK_FUNCTION) ||
        (fdwOpen & ~(CALLBACK_TYPEMASK | WAVE_FORMAT_QUERY | WAVE_HAND_BACK_BY_CALLER)) ||
        (callerHandsBack && callback != CALLBACK_FUNCTION))
        return MMSYSERR_INVALFLAG;
    if (callback == CALLBACK_FUNCTION && !dwCallback && !query) return MMSYSERR_INVALPARAM;
    if (uDeviceID != WAVE_MAPPER && uDeviceID >= waveOutGetNumDevs()) return MMSYSERR_BADDEVICEID;
    if (!playable(pwfx)) return WAVERR_BADFORMAT;
    std::unique_ptr<platform::WaveOutBackend> backend = waveOutBackendNamed(platform::waveOutDeviceName());
    WAVEFORMATEX format = *pwfx;
    format.cbSize = 0;
    // The copy drops the extra bytes and recomputes the byte rate from rate × block align (44100 ×
    // 4 = 176400), so an inconsistent rate from the caller never reaches the backend.
    format.nAvgBytesPerSec = format.nSamplesPerSec * format.nBlockAlign;
    // The backend is opened before any table entry exists; a query returns here and the backend is
    // destroyed with the unique_ptr.
    if (const MMRESULT r = backend->open(format, query)) return r;
    if (query) return MMSYSERR_NOERROR;

    HandleTable& table = handles();
    std::shared_ptr<WaveOutStream> stream;
    HWAVEOUT handle;
    try {
        std::lock_guard lock(table.mutex);
        // Handle numbering and registration share one lock, so two opens never get the same
        // number. start() runs before emplace, so a stream whose start throws never becomes
        // visible.
        handle = reinterpret_cast<HWAVEOUT>(table.next);
        table.next += 0x10;
        stream = std::make_shared<WaveOutStream>(
            handle, std::move(backend), format, callback == CALLBACK_THREAD ? DWORD(dwCallback) : 0,
            callback == CALLBACK_FUNCTION ? reinterpret_cast<WAVEOUTPROC>(dwCallback) : nullptr, dwInstance,
            callerHandsBack);
        stream->start();
        table.streams.emplace(handle, stream);
    } catch (const std::bad_alloc&) {
        return MMSYSERR_NOMEM;
    } catch (const std::system_error&) {
        return MMSYSERR_NOMEM;
    }
    *phwo = handle;
    // Runs after the handle is stored for the caller and the table lock is released.
    stream->postOpen();
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutClose(HWAVEOUT hwo)
{
    // Waiting for a hand-back in progress happens outside the table lock, because it may block on
    // a callback on another thread. The lookup is then repeated under the lock, since another
    // close may have removed the handle meanwhile.
    if (const auto open = find(hwo)) open->awaitHandBack();
    std::shared_ptr<WaveOutStream> stream;
    {
        HandleTable& table = handles();
        std::lock_guard lock(table.mutex);
        const auto it = table.streams.find(hwo);
        if (it == table.streams.end()) return MMSYSERR_INVALHANDLE;
        // A busy stream stays registered. stop() runs after the lock is released, so shutting down
        // one worker does not hold up calls on other handles.
        if (it->second->busy()) return WAVERR_STILLPLAYING;
        stream = it->second;
        table.streams.erase(it);
    }
    stream->stop();
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutPrepareHeader(HWAVEOUT hwo, WAVEHDR* pwh, UINT cbwh)
{
    const auto stream = find(hwo);
    if (!stream) return MMSYSERR_INVALHANDLE;
    if (!validHeader(pwh, cbwh)) return MMSYSERR_INVALPARAM;
    std::lock_guard lock(stream->mutex());
    // Preparing only sets the flag; a queued header can be neither prepared nor unprepared.
    if (pwh->dwFlags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
    pwh->dwFlags |= WHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutUnprepareHeader(HWAVEOUT hwo, WAVEHDR* pwh, UINT cbwh)
{
    const auto stream = find(hwo);
    if (!stream) return MMSYSERR_INVALHANDLE;
    // Unlike prepare, this skips validHeader's data check, so a header with a null pointer and a
    // non-zero length can still be unprepared.
    if (!pwh || cbwh < sizeof(WAVEHDR)) return MMSYSERR_INVALPARAM;
    std::lock_guard lock(stream->mutex());
    if (pwh->dwFlags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
    pwh->dwFlags &= ~WHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutWrite(HWAVEOUT hwo, WAVEHDR* pwh, UINT cbwh)
{
    const auto stream = find(hwo);
    if (!stream) return MMSYSERR_INVALHANDLE;
    if (!validHeader(pwh, cbwh)) return MMSYSERR_INVALPARAM;
    // The prepared and already-queued checks are left to the stream.
    return stream->write(pwh);
}

MMRESULT waveOutPause(HWAVEOUT hwo)
{
    const auto stream = find(hwo);
    return stream ? stream->pause(true) : MMSYSERR_INVALHANDLE;
}

MMRESULT waveOutRestart(HWAVEOUT hwo)
{
    const auto stream = find(hwo);
    return stream ? stream->pause(false) : MMSYSERR_INVALHANDLE;
}

MMRESULT waveOutReset(HWAVEOUT hwo)
{
    const auto stream = find(hwo);
    return stream ? stream->reset() : MMSYSERR_INVALHANDLE;
}

MMRESULT waveOutHandBack(HWAVEOUT hwo, DWORD* nextMs)
{
    const auto stream = find(hwo);
    if (!stream) return MMSYSERR_INVALHANDLE;
    if (!nextMs) return MMSYSERR_INVALPARAM;
    return stream->handBack(nextMs);
}

MMRESULT waveOutGetPosition(HWAVEOUT hwo, MMTIME* pmmt, UINT cbmmt)
{
    const auto stream = find(hwo);
    if (!stream) return MMSYSERR_INVALHANDLE;
    if (!pmmt || cbmmt < sizeof(MMTIME)) return MMSYSERR_INVALPARAM;
    // An unsupported unit is rewritten in the caller's record, so the caller can see that the
    // value is in bytes.
    if (pmmt->wType != TIME_MS && pmmt->wType != TIME_SAMPLES) pmmt->wType = TIME_BYTES;
    pmmt->value = stream->position(pmmt->wType);
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutSetVolume(HWAVEOUT hwo, DWORD dwVolume)
{
    const auto stream = find(hwo);
    if (!stream) return MMSYSERR_INVALHANDLE;
    stream->setVolume(dwVolume);
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutGetVolume(HWAVEOUT hwo, DWORD* pdwVolume)
{
    const auto stream = find(hwo);
    if (!stream) return MMSYSERR_INVALHANDLE;
    if (!pdwVolume) return MMSYSERR_INVALPARAM;
    *pdwVolume = stream->volume();
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutGetErrorText(MMRESULT mmrError, char* pszText, UINT cchText)
{
    static const struct {
        MMRESULT code;
        const char* text;
    } texts[] = {
        {MMSYSERR_NOERROR, "The command completed successfully."},
        {MMSYSERR_ERROR, "An unspecified error occurred in the audio device."},
        {MMSYSERR_BADDEVICEID, "The audio device number is out of range."},
        {MMSYSERR_NOTENABLED, "The audio driver failed to enable."},
        {MMSYSERR_ALLOCATED, "The audio device is already in use by another program."},
        {MMSYSERR_INVALHANDLE, "The audio device handle is not valid."},
        {MMSYSERR_NODRIVER, "There is no audio device, or the audio device was removed."},
        {MMSYSERR_NOMEM, "There is not enough memory for the audio device."},
        {MMSYSERR_NOTSUPPORTED, "The audio device does not support this function."},
        {MMSYSERR_BADERRNUM, "The error number is not known to the audio system."},
        {MMSYSERR_INVALFLAG, "A flag given to the audio device is not valid."},
        {MMSYSERR_INVALPARAM, "A parameter given to the audio device is not valid."},
        {WAVERR_BADFORMAT, "The audio device cannot play this format."},
        {WAVERR_STILLPLAYING, "The audio device is still playing buffers."},
        {WAVERR_UNPREPARED, "The audio buffer was not prepared."},
    };
    // Checked before any lookup, so nothing is written to an unusable buffer. With cchText 10 at
    // most 9 characters are copied, then the terminator; an unknown code leaves an empty string.
    if (!pszText || cchText == 0) return MMSYSERR_INVALPARAM;
    for (const auto& t : texts) {
        if (t.code == mmrError) {
            const std::size_t n = std::min<std::size_t>(std::strlen(t.text), cchText - 1);
            std::memcpy(pszText, t.text, n);
            pszText[n] = '\0';
            return MMSYSERR_NOERROR;
        }
    }
    pszText[0] = '\0';
    return MMSYSERR_BADERRNUM;
}
