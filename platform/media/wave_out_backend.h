// Backends of wave output: the device a stream feeds. The stream (wave_out.cpp) calls a backend under its
// own lock, from the caller's thread or its worker, never from two threads at once.
//
// Backends here: the clocked null device, the WAV file device (paced or not) and the fault device for
// tests; the ALSA device is in alsa_backend.h.
#pragma once

#include "platform/media/wave_out_types.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

// Given by write when the device ran dry; the stream calls recover() and writes again.
inline constexpr MMRESULT WAVEOUT_BACKEND_UNDERRUN = 0x7FFF0001;

class WaveOutBackend {
public:
    virtual ~WaveOutBackend() = default;

    // Opens the device for a PCM format (8 or 16 bits, 1 or 2 channels, checked by the stream); with
    // queryOnly it only asks whether the device plays it and stays closed.
    virtual MMRESULT open(const WAVEFORMATEX& format, bool queryOnly) = 0;
    // Takes up to `bytes` bytes (whole frames) without blocking; *accepted gets how many it took.
    virtual MMRESULT write(const BYTE* data, DWORD bytes, DWORD* accepted) = 0;
    // Frames heard since open or the last drop. A failure means the device is gone.
    virtual MMRESULT playedFrames(ULONGLONG* frames) = 0;
    virtual MMRESULT recover() { return MMSYSERR_NOERROR; }
    virtual void setPaused(bool paused) = 0;
    // Drops what was taken and not yet heard; the heard count starts again at 0.
    virtual MMRESULT drop() = 0;
    virtual void close() = 0;

    // How long the worker may wait before it looks again, with framesAhead frames still to be heard
    // (0: nothing happens without a new call, e.g. an unpaced device).
    virtual DWORD pollIntervalMs(ULONGLONG framesAhead) const = 0;

    // Capabilities: WAVE_FORMAT_* flags, or a failure code when the device cannot be asked.
    virtual MMRESULT formats(DWORD* flags) = 0;
    virtual std::string name() const = 0;
};

// The backends here, as wave_out.h names them: "null", "fault", and "file:PATH" (paced) or "file-fast:PATH".
std::unique_ptr<WaveOutBackend> createNullBackend();
std::unique_ptr<WaveOutBackend> createFaultBackend();
std::unique_ptr<WaveOutBackend> createFileBackend(const std::string& path, bool paced);

// What the "fault" backend does; tests set it before they open, and clear() it afterwards. The fault
// device is clocked like the null device when paced is set, else every buffer is heard at once.
struct WaveOutFaults {
    std::atomic<MMRESULT> openResult{MMSYSERR_NOERROR};  // open fails with this code
    std::atomic<long long> failAfterBytes{-1};           // once this many bytes were heard, the device...
    std::atomic<MMRESULT> failResult{MMSYSERR_NODRIVER}; // ...fails with this code (NODRIVER: vanished)
    std::atomic<int> underruns{0};                       // the next writes report this many underruns
    std::atomic<int> recoveries{0};                      // underruns recovered from
    std::atomic<MMRESULT> dropResult{MMSYSERR_NOERROR};  // a reset fails with this code
    std::atomic<DWORD> formats{0xFFF};
    std::atomic<MMRESULT> formatsResult{MMSYSERR_NOERROR};
    std::atomic<UINT> deviceCount{1};
    std::atomic<bool> paced{false};
    std::atomic<long long> roomBytes{-1}; // the device holds at most this many bytes not yet heard

    // The bytes heard, in order.
    std::vector<BYTE> heard() const;
    void appendHeard(const BYTE* data, std::size_t bytes);
    void clear();

private:
    mutable std::mutex mutex_;
    std::vector<BYTE> heard_;
};

WaveOutFaults& waveOutFaults();

} // namespace platform
