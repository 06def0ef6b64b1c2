/*
 * Implements wave output on an ALSA playback device through the lazily bound library table. The
 * factory builds one AlsaBackend per device name, open configures the device for the stream's
 * format, and the stream's worker then calls write, playedFrames, setPaused, drop and recover on
 * it. The backend counts the frames it has handed to the device in written_ and reports heard
 * frames as that count less the device's delay, so drop resets the count. The library's own error
 * printing is silenced once per process. formats probes through a handle of its own and leaves any
 * open stream alone.
 */
#include "platform/media/alsa_backend.h"

#include "platform/media/alsa_library.h"

#include <QtGlobal>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <mutex>
#include <vector>

namespace platform {

namespace {

// Latency passed to snd_pcm_set_params, in microseconds (0.2 s); the library sizes the device
// buffer from it.
constexpr unsigned kLatencyUs = 200000;

// Maps a negative errno from opening: a device held elsewhere is ALLOCATED, out of memory is
// NOMEM, and anything else, such as a missing device, is NODRIVER.
MMRESULT openError(int err)
{
    switch (err) {
    case -EBUSY:
    case -EAGAIN:
        return MMSYSERR_ALLOCATED;
    case -ENOMEM:
        return MMSYSERR_NOMEM;
    default:
        return MMSYSERR_NODRIVER;
    }
}

// Errors of a device that was playing: gone (unplugged, server ended) unless the error says otherwise.
MMRESULT playError(snd_pcm_sframes_t err)
{
    return err == -ENOMEM ? MMSYSERR_NOMEM : MMSYSERR_NODRIVER;
}

// The library's own reports go to the terminal: the backend says in one line what failed instead.
void quietLibraryErrors(const char*, int, const char*, int, const char*, ...) {}

// A zeroed hardware parameter block of the library's size (what snd_pcm_hw_params_alloca makes).
class HwParams {
public:
    // Rounds the library's size up to whole max_align_t elements: with a size of 20 and a
    // sizeof(max_align_t) of 16, (20 + 15) / 16 = 2 elements, 32 bytes. The vector
    // value-initializes them, so the block starts zeroed.
    explicit HwParams(const AlsaLibrary& alsa)
        : m_block((alsa.pcm_hw_params_sizeof() + sizeof(std::max_align_t) - 1) / sizeof(std::max_align_t))
    {
    }
    snd_pcm_hw_params_t* get() { return reinterpret_cast<snd_pcm_hw_params_t*>(m_block.data()); }

private:
    std::vector<std::max_align_t> m_block; // zeroed, aligned for any member
};

// Holds at most one open handle at a time, and open and close may repeat on one object. paused_ is
// what the stream asked for; hwPaused_ records only whether the device's own pause was taken, so
// resuming undoes exactly that.
class AlsaBackend final : public WaveOutBackend {
public:
    // A null alsa_ makes open and formats fail with NODRIVER; every other call then finds no
    // handle.
    explicit AlsaBackend(std::string pcmName) : name_(std::move(pcmName)), alsa_(alsaLibrary())
    {
        static std::once_flag quiet;
        if (alsa_) std::call_once(quiet, [this] { alsa_->lib_error_set_handler(&quietLibraryErrors); });
    }
    ~AlsaBackend() override { close(); }

    // Closes any earlier handle first, so a failed open leaves none. With queryOnly the device is
    // opened, configured to test the format and closed again, giving NOERROR or BADFORMAT.
    // Otherwise the handle stays open and non-blocking, so write never waits for room.
    MMRESULT open(const WAVEFORMATEX& format, bool queryOnly) override
    {
        close();
        if (!alsa_) return MMSYSERR_NODRIVER;
        format_ = format;
        int err = alsa_->pcm_open(&pcm_, name_.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
        if (err < 0) {
            pcm_ = nullptr;
            qWarning("wave output: ALSA device \"%s\": %s", name_.c_str(), alsa_->strerror(err));
            return openError(err);
        }
        // Any sample width other than 8 is configured as signed 16-bit little-endian.
        const snd_pcm_format_t sampleFormat =
            format.wBitsPerSample == 8 ? SND_PCM_FORMAT_U8 : SND_PCM_FORMAT_S16_LE;
        // The 1 lets the library resample to a rate the hardware lacks.
        err = alsa_->pcm_set_params(pcm_, sampleFormat, SND_PCM_ACCESS_RW_INTERLEAVED, format.nChannels,
                                    format.nSamplesPerSec, 1, kLatencyUs);
        if (err < 0 || queryOnly) {
            close();
            return err < 0 ? WAVERR_BADFORMAT : MMSYSERR_NOERROR;
        }
        // Reads back the configuration that was set to learn whether the hardware can pause; if
        // the read fails, pausing falls back to stopping the feed.
        HwParams hw(*alsa_);
        canPause_ =
            alsa_->pcm_hw_params_current(pcm_, hw.get()) == 0 && alsa_->pcm_hw_params_can_pause(hw.get());
        written_ = 0;
        paused_ = hwPaused_ = false;
        return MMSYSERR_NOERROR;
    }

    // Writes whole frames only. For 1000 bytes with nBlockAlign 4, at most 250 frames (1000 bytes)
    // are accepted, and a trailing partial frame is left to the caller. EAGAIN from a full device
    // counts as 0 accepted, not as an error.
    MMRESULT write(const BYTE* data, DWORD bytes, DWORD* accepted) override
    {
        *accepted = 0;
        if (!pcm_) return MMSYSERR_NODRIVER;
        const snd_pcm_uframes_t frames = bytes / format_.nBlockAlign;
        snd_pcm_sframes_t n = alsa_->pcm_writei(pcm_, data, frames);
        if (n == -EAGAIN) n = 0;
        // An underrun is reported as such without preparing the device; ESTRPIPE, a suspended
        // device, is recovered here and then also reported as an underrun.
        if (n == -EPIPE) return WAVEOUT_BACKEND_UNDERRUN;
        if (n == -ESTRPIPE)
            return recover() == MMSYSERR_NOERROR ? WAVEOUT_BACKEND_UNDERRUN : MMSYSERR_NODRIVER;
        if (n < 0) return playError(n);
        // Counted in frames, the unit of the device's delay, so that playedFrames can subtract the
        // two.
        written_ += ULONGLONG(n);
        *accepted = DWORD(n) * format_.nBlockAlign;
        // A start threshold of a whole buffer would hold back a short last buffer: start at once.
        if (!paused_ && alsa_->pcm_state(pcm_) == SND_PCM_STATE_PREPARED && n > 0) alsa_->pcm_start(pcm_);
        return MMSYSERR_NOERROR;
    }

    // Heard frames are written_ less the delay clamped to 0..written_. With 10000 written and a
    // delay of 2500, 7500 are reported; a negative delay reports all 10000, and a delay above
    // written_ reports 0.
    MMRESULT playedFrames(ULONGLONG* frames) override
    {
        *frames = 0;
        if (!pcm_) return MMSYSERR_NODRIVER;
        const snd_pcm_state_t state = alsa_->pcm_state(pcm_);
        if (state == SND_PCM_STATE_DISCONNECTED) return MMSYSERR_NODRIVER;
        if (state == SND_PCM_STATE_XRUN) {
            *frames = written_; // everything written was heard
            return MMSYSERR_NOERROR;
        }
        snd_pcm_sframes_t delay = 0;
        const int err = alsa_->pcm_delay(pcm_, &delay);
        // EPIPE from the delay query is an underrun too: the buffer ran empty, so everything
        // written was heard.
        if (err == -EPIPE) {
            *frames = written_;
            return MMSYSERR_NOERROR;
        }
        if (err < 0) return playError(err);
        const ULONGLONG ahead =
            ULONGLONG(std::clamp<snd_pcm_sframes_t>(delay, 0, snd_pcm_sframes_t(written_)));
        *frames = written_ - ahead;
        return MMSYSERR_NOERROR;
    }

    // A suspended device is resumed first; if it was not suspended, or resume fails, it is
    // prepared again so that writing can start anew.
    MMRESULT recover() override
    {
        if (!pcm_) return MMSYSERR_NODRIVER;
        int err = alsa_->pcm_state(pcm_) == SND_PCM_STATE_SUSPENDED ? alsa_->pcm_resume(pcm_) : -1;
        if (err < 0) err = alsa_->pcm_prepare(pcm_);
        return err < 0 ? playError(err) : MMSYSERR_NOERROR;
    }

    // A request for the current state does nothing. Pausing takes the hardware pause only on a
    // running device that supports it; otherwise only paused_ changes, and write checks it before
    // starting the device. Unpausing releases any hardware pause and starts a device left
    // prepared.
    void setPaused(bool paused) override
    {
        if (!pcm_ || paused == paused_) return;
        paused_ = paused;
        if (paused && canPause_ && alsa_->pcm_state(pcm_) == SND_PCM_STATE_RUNNING)
            hwPaused_ = alsa_->pcm_pause(pcm_, 1) == 0;
        if (!paused) {
            if (hwPaused_) alsa_->pcm_pause(pcm_, 0);
            hwPaused_ = false;
            if (alsa_->pcm_state(pcm_) == SND_PCM_STATE_PREPARED) alsa_->pcm_start(pcm_);
        }
    }

    // Discards what the device holds and prepares it for new writes. written_ returns to 0, so
    // heard frames count from the next write. paused_ is kept, so a paused stream stays paused.
    MMRESULT drop() override
    {
        if (!pcm_) return MMSYSERR_NOERROR;
        alsa_->pcm_drop(pcm_);
        const int err = alsa_->pcm_prepare(pcm_);
        written_ = 0;
        hwPaused_ = false;
        return err < 0 ? playError(err) : MMSYSERR_NOERROR;
    }

    // Drops rather than drains, so unplayed frames are lost; with no handle it does nothing.
    void close() override
    {
        if (pcm_) {
            alsa_->pcm_drop(pcm_);
            alsa_->pcm_close(pcm_);
            pcm_ = nullptr;
        }
    }

    // The time until the queued frames run out, plus 1 ms, clamped to 2..20 ms. 441 frames ahead
    // at 44100 Hz give 10 + 1 = 11 ms, and 0 frames give 2 ms. A rate of 0 is divided as 1.
    DWORD pollIntervalMs(ULONGLONG framesAhead) const override
    {
        const ULONGLONG ms = framesAhead * 1000 / std::max(DWORD(format_.nSamplesPerSec), DWORD(1)) + 1;
        return DWORD(std::clamp<ULONGLONG>(ms, 2, 20));
    }

    // Checks a second handle against the device's full configuration space. A bit is set when
    // sample format, channel count and rate are accepted together, at bit rate index x 4 + 16-bit
    // x 2 + stereo: 22050 Hz 16-bit mono is 1 x 4 + 2 + 0 = 6. If the space cannot be read, flags
    // stay 0 and the call still succeeds.
    MMRESULT formats(DWORD* flags) override
    {
        *flags = 0;
        if (!alsa_) return MMSYSERR_NODRIVER;
        snd_pcm_t* pcm = nullptr;
        const int err = alsa_->pcm_open(&pcm, name_.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
        if (err < 0) return openError(err);
        HwParams any(*alsa_);
        HwParams hw(*alsa_);
        if (alsa_->pcm_hw_params_any(pcm, any.get()) >= 0) {
            static constexpr unsigned rates[] = {11025, 22050, 44100};
            for (int r = 0; r < 3; ++r) {
                for (int bits16 = 0; bits16 < 2; ++bits16) {
                    for (int stereo = 0; stereo < 2; ++stereo) {
                        // Each combination starts from a fresh copy of the full space, because the
                        // set calls narrow hw.
                        alsa_->pcm_hw_params_copy(hw.get(), any.get());
                        const bool ok =
                            alsa_->pcm_hw_params_set_format(
                                pcm, hw.get(), bits16 ? SND_PCM_FORMAT_S16_LE : SND_PCM_FORMAT_U8) == 0 &&
                            alsa_->pcm_hw_params_set_channels(pcm, hw.get(), stereo ? 2 : 1) == 0 &&
                            alsa_->pcm_hw_params_test_rate(pcm, hw.get(), rates[r], 0) == 0;
                        if (ok) *flags |= DWORD(1) << (r * 4 + bits16 * 2 + stereo);
                    }
                }
            }
        }
        alsa_->pcm_close(pcm);
        return MMSYSERR_NOERROR;
    }

    std::string name() const override { return name_; }

private:
    const std::string name_;
    const AlsaLibrary* const alsa_; // null without the library: no device opens
    snd_pcm_t* pcm_ = nullptr;
    WAVEFORMATEX format_{};
    // Frames handed to the device since open or the last drop.
    ULONGLONG written_ = 0;
    bool canPause_ = false;
    bool paused_ = false;
    bool hwPaused_ = false;
};

} // namespace

// Builds the backend without opening the device; until open succeeds, write reports NODRIVER.
std::unique_ptr<WaveOutBackend> createAlsaBackend(const std::string& pcmName)
{
    return std::make_unique<AlsaBackend>(pcmName);
}

std::string alsaLibraryVersion()
{
    const AlsaLibrary* alsa = alsaLibrary();
    return alsa ? std::string(alsa->asoundlib_version()) : std::string();
}

} // namespace platform
