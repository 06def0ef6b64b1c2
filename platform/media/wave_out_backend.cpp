/*
 * Implements the clock-driven backends. ClockedBackend counts frames taken and frames heard. Every
 * public call first runs advance, which moves the heard count toward the clock's target (or
 * straight to the taken count when unpaced), never past what was taken. For subclasses that keep
 * data, advance hands the newly heard bytes to heard(). NullBackend only counts. FileBackend
 * appends heard bytes to a WAV file and rewrites the header sizes when it closes or is destroyed.
 * FaultBackend reads its behaviour from the shared WaveOutFaults record on each call and logs the
 * heard bytes there.
 */
#include "platform/media/wave_out_backend.h"

#include <QtGlobal>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

// Caps the worker's sleep, so even a long queue is looked at again at least every 10 seconds.
constexpr ULONGLONG kLongestPollMs = 10000;

// A device that hears its data at the format's rate (paced) or as soon as it takes it (unpaced). The
// heard position stops where the data ends (an underrun) and goes on when more arrives.
class ClockedBackend : public WaveOutBackend {
public:
    explicit ClockedBackend(bool paced) : paced_(paced) {}

    MMRESULT open(const WAVEFORMATEX& format, bool /*queryOnly*/) override
    {
        format_ = format;
        return MMSYSERR_NOERROR;
    }

    MMRESULT write(const BYTE* data, DWORD bytes, DWORD* accepted) override
    {
        advance();
        // Only whole frames are taken: 10 bytes at a block align of 4 give 2 frames, and 8 bytes
        // are accepted. The remainder is left for the caller to write again.
        const DWORD frames = bytes / format_.nBlockAlign;
        if (keepsUnheard())
            pending_.insert(pending_.end(), data, data + std::size_t(frames) * format_.nBlockAlign);
        // advance has just brought played_ up to date. Without the restart, advance would count
        // the time the device sat empty and jump ahead by the length of that gap.
        if (played_ == taken_) restartClock(); // the device had run dry: it starts again with this data
        taken_ += frames;
        *accepted = frames * format_.nBlockAlign;
        advance();
        return MMSYSERR_NOERROR;
    }

    MMRESULT playedFrames(ULONGLONG* frames) override
    {
        advance();
        *frames = played_;
        return MMSYSERR_NOERROR;
    }

    void setPaused(bool paused) override
    {
        advance();
        paused_ = paused;
        // Restarting from the current heard count keeps time spent paused from being counted as
        // heard.
        restartClock();
    }

    MMRESULT drop() override
    {
        advance();
        pending_.clear();
        taken_ = played_ = 0;
        restartClock();
        return MMSYSERR_NOERROR;
    }

    void close() override { advance(); }

    DWORD pollIntervalMs(ULONGLONG framesAhead) const override
    {
        if (!paced_) return 0;
        // Nothing is heard early: the worker sleeps until the frames are (a write, pause or reset wakes it).
        const ULONGLONG ms = framesAhead * 1000 / std::max(DWORD(format_.nSamplesPerSec), DWORD(1)) + 1;
        return DWORD(std::clamp<ULONGLONG>(ms, 1, kLongestPollMs));
    }

    MMRESULT formats(DWORD* flags) override
    {
        *flags = 0xFFF;
        return MMSYSERR_NOERROR;
    }

protected:
    // Whether taken data is kept until it is heard (and handed to heard()).
    virtual bool keepsUnheard() const { return false; }
    virtual void heard(const BYTE* /*data*/, std::size_t /*bytes*/) {}

    const WAVEFORMATEX& format() const { return format_; }
    // Frames taken and not yet heard.
    ULONGLONG unheardFrames()
    {
        advance();
        return taken_ - played_;
    }

private:
    void restartClock()
    {
        origin_ = Clock::now();
        originPlayed_ = played_;
    }

    void advance()
    {
        ULONGLONG target = played_;
        if (!paused_) {
            if (!paced_) {
                target = taken_;
            } else {
                const auto elapsed =
                    std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - origin_);
                // Frames since the last restart are elapsed microseconds × rate / 1000000: half a
                // second at 44100 Hz adds 22050. The cap at taken_ on the next line makes an
                // underrun stall the position instead of running ahead.
                target = originPlayed_ + ULONGLONG(elapsed.count()) * format_.nSamplesPerSec / 1000000;
            }
        }
        target = std::min(target, taken_);
        if (target <= played_) return;
        if (keepsUnheard()) {
            // Heard bytes leave the front of pending_ in the order they were written; they are
            // copied out because a deque is not contiguous.
            const std::size_t bytes = std::size_t(target - played_) * format_.nBlockAlign;
            const std::vector<BYTE> chunk(pending_.begin(), pending_.begin() + std::ptrdiff_t(bytes));
            pending_.erase(pending_.begin(), pending_.begin() + std::ptrdiff_t(bytes));
            heard(chunk.data(), chunk.size());
        }
        played_ = target;
    }

    const bool paced_;
    WAVEFORMATEX format_{};
    bool paused_ = false;
    ULONGLONG taken_ = 0;
    ULONGLONG played_ = 0;
    Clock::time_point origin_ = Clock::now();
    ULONGLONG originPlayed_ = 0;
    std::deque<BYTE> pending_;
};

class NullBackend final : public ClockedBackend {
public:
    NullBackend() : ClockedBackend(true) {}
    std::string name() const override { return "null"; }
};

// Writes what is heard to a WAV file; the sizes in its header are written when the device closes.
class FileBackend final : public ClockedBackend {
public:
    FileBackend(std::string path, bool paced) : ClockedBackend(paced), path_(std::move(path)) {}
    ~FileBackend() override { finish(); }

    MMRESULT open(const WAVEFORMATEX& format, bool queryOnly) override
    {
        ClockedBackend::open(format, queryOnly);
        // A query neither creates nor truncates the file.
        if (queryOnly) return MMSYSERR_NOERROR;
        file_ = std::fopen(path_.c_str(), "wb");
        if (!file_) {
            qWarning("wave output: cannot write %s", path_.c_str());
            return MMSYSERR_NODRIVER;
        }
        dataBytes_ = 0;
        // The header is written first with zero sizes, so the audio starts at byte 44; finish
        // writes it again with the real sizes.
        writeHeader();
        return std::ferror(file_) ? MMSYSERR_ERROR : MMSYSERR_NOERROR;
    }

    void close() override
    {
        ClockedBackend::close();
        finish();
    }

    std::string name() const override { return "file:" + path_; }

protected:
    bool keepsUnheard() const override { return true; }
    void heard(const BYTE* data, std::size_t bytes) override
    {
        if (!file_) return;
        std::fwrite(data, 1, bytes, file_);
        dataBytes_ += bytes;
    }

private:
    static void put32(BYTE* p, DWORD v)
    {
        for (int i = 0; i < 4; ++i)
            p[i] = BYTE(v >> (8 * i));
    }
    static void put16(BYTE* p, WORD v)
    {
        p[0] = BYTE(v);
        p[1] = BYTE(v >> 8);
    }

    void writeHeader()
    {
        BYTE h[44] = {};
        const WAVEFORMATEX& f = format();
        // Caps the size so the RIFF size, 36 + data, still fits in 32 bits.
        const DWORD data = DWORD(std::min<std::size_t>(dataBytes_, 0xFFFFFFFFu - 36));
        std::memcpy(h, "RIFF", 4);
        put32(h + 4, 36 + data);
        std::memcpy(h + 8, "WAVEfmt ", 8);
        put32(h + 16, 16);
        put16(h + 20, WAVE_FORMAT_PCM);
        put16(h + 22, f.nChannels);
        put32(h + 24, f.nSamplesPerSec);
        put32(h + 28, f.nSamplesPerSec * f.nBlockAlign);
        put16(h + 32, f.nBlockAlign);
        put16(h + 34, f.wBitsPerSample);
        std::memcpy(h + 36, "data", 4);
        put32(h + 40, data);
        std::fseek(file_, 0, SEEK_SET);
        std::fwrite(h, 1, sizeof h, file_);
        // Seeks back to the end so later heard data is appended after the audio rather than over
        // it.
        std::fseek(file_, 0, SEEK_END);
    }

    void finish()
    {
        // Clears file_ after closing, so a close followed by destruction writes the header and
        // closes only once.
        if (!file_) return;
        writeHeader();
        std::fclose(file_);
        file_ = nullptr;
    }

    const std::string path_;
    std::FILE* file_ = nullptr;
    std::size_t dataBytes_ = 0;
};

class FaultBackend final : public ClockedBackend {
public:
    // The pacing is read once here; a change to paced applies to backends created afterwards.
    FaultBackend() : ClockedBackend(waveOutFaults().paced.load()) {}

    MMRESULT open(const WAVEFORMATEX& format, bool queryOnly) override
    {
        // A forced open failure returns before the heard count and failure state are reset, and
        // before the format is stored.
        if (const MMRESULT r = waveOutFaults().openResult.load()) return r;
        heardBytes_ = 0;
        failing_ = false;
        return ClockedBackend::open(format, queryOnly);
    }

    MMRESULT write(const BYTE* data, DWORD bytes, DWORD* accepted) override
    {
        // Once failed, writes and playedFrames return the same latched code from then on.
        if (failed_) return failed_;
        WaveOutFaults& faults = waveOutFaults();
        // The compare-and-swap takes one underrun per successful decrement, so each write reports
        // at most one, and concurrent writers cannot take the same one twice.
        for (int n = faults.underruns.load(); n > 0; n = faults.underruns.load()) {
            if (faults.underruns.compare_exchange_weak(n, n - 1)) {
                *accepted = 0;
                return WAVEOUT_BACKEND_UNDERRUN;
            }
        }
        // Emulates a device buffer holding room bytes: with room 1000 and 200 unheard frames of 4
        // bytes (800 bytes), free is 200, so a 4096-byte write takes 200. Free is rounded down to
        // whole frames, and a negative value takes nothing.
        if (const long long room = faults.roomBytes.load(); room >= 0) {
            const WORD blockAlign = format().nBlockAlign; // a packed field: copied, not bound to a reference
            const WORD align = std::max<WORD>(blockAlign, 1);
            const long long free = room - static_cast<long long>(unheardFrames() * align);
            bytes = DWORD(std::clamp<long long>(free, 0, bytes) / align * align);
        }
        return ClockedBackend::write(data, bytes, accepted);
    }

    MMRESULT playedFrames(ULONGLONG* frames) override
    {
        if (failed_) return failed_;
        if (failing_) {
            // The failure code is read when the failure is latched, not when the limit is reached.
            failed_ = waveOutFaults().failResult.load();
            return failed_;
        }
        ClockedBackend::playedFrames(frames);
        const long long limit = waveOutFaults().failAfterBytes.load();
        if (limit >= 0 && heardBytes_ >= std::size_t(limit)) {
            // It reports the whole frames of the limit as played, as a device reports where it stopped, and
            // fails from the next look on.
            const WORD align = format().nBlockAlign; // a packed field: copied, not bound to a reference
            *frames = std::min<ULONGLONG>(*frames, ULONGLONG(limit) / std::max<WORD>(align, 1));
            failing_ = true;
        }
        return MMSYSERR_NOERROR;
    }

    MMRESULT recover() override
    {
        // Only counts, so tests can check how many underruns the stream recovered from.
        ++waveOutFaults().recoveries;
        return MMSYSERR_NOERROR;
    }

    MMRESULT drop() override
    {
        // A forced failure returns before ClockedBackend::drop, so the taken data and counts stay
        // as they were.
        if (const MMRESULT r = waveOutFaults().dropResult.load()) return r;
        return ClockedBackend::drop();
    }

    MMRESULT formats(DWORD* flags) override
    {
        *flags = waveOutFaults().formats.load();
        return waveOutFaults().formatsResult.load();
    }

    std::string name() const override { return "fault"; }

protected:
    bool keepsUnheard() const override { return true; }
    void heard(const BYTE* data, std::size_t bytes) override
    {
        waveOutFaults().appendHeard(data, bytes);
        heardBytes_ += bytes;
    }

private:
    std::size_t heardBytes_ = 0;
    bool failing_ = false;
    MMRESULT failed_ = MMSYSERR_NOERROR;
};

} // namespace

std::vector<BYTE> WaveOutFaults::heard() const
{
    // Returns a copy under the lock, so a test can read while a worker appends.
    std::lock_guard lock(mutex_);
    return heard_;
}

void WaveOutFaults::appendHeard(const BYTE* data, std::size_t bytes)
{
    std::lock_guard lock(mutex_);
    heard_.insert(heard_.end(), data, data + bytes);
}

void WaveOutFaults::clear()
{
    // Restores the same defaults as the member initializers. The atomics are set one by one
    // without the mutex, which guards only the byte log.
    openResult = MMSYSERR_NOERROR;
    failAfterBytes = -1;
    failResult = MMSYSERR_NODRIVER;
    underruns = 0;
    recoveries = 0;
    dropResult = MMSYSERR_NOERROR;
    formats = 0xFFF;
    formatsResult = MMSYSERR_NOERROR;
    deviceCount = 1;
    paced = false;
    roomBytes = -1;
    std::lock_guard lock(mutex_);
    heard_.clear();
}

WaveOutFaults& waveOutFaults()
{
    // One record shared by every fault backend and the tests that configure it.
    static WaveOutFaults faults;
    return faults;
}

std::unique_ptr<WaveOutBackend> createNullBackend()
{
    return std::make_unique<NullBackend>();
}

std::unique_ptr<WaveOutBackend> createFaultBackend()
{
    return std::make_unique<FaultBackend>();
}

std::unique_ptr<WaveOutBackend> createFileBackend(const std::string& path, bool paced)
{
    return std::make_unique<FileBackend>(path, paced);
}

} // namespace platform
