#include "platform/media/wave_out.h"

#include "platform/kernel/lock_assert.h"
#include "platform/kernel/message_queue.h"
#include "platform/media/wave_out_backend.h"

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

using Clock = std::chrono::steady_clock;
using StreamLock = std::unique_lock<platform::TrackedMutex<std::mutex>>;

// A write wakes the worker only when it needs it this much sooner than it would wake by itself.
constexpr DWORD kWakeSlackMs = 2;

// One open stream. Lock order: the handle table, then a stream's mutex, then its posting lock. The done
// messages are posted once the stream's mutex is let go (the callback thread, woken by them, asks for the
// position at once), in the order the buffers finished (posting takes only the kernel's lock). A callback
// function is called without either lock, by one thread at a time: the worker, or a caller of reset; the
// other calls leave the buffers they find heard to the worker, so their callers (which may hold their own
// locks) never run the function.
class WaveOutStream {
public:
    WaveOutStream(HWAVEOUT handle, std::unique_ptr<platform::WaveOutBackend> backend,
                  const WAVEFORMATEX& format, DWORD callbackThread, WAVEOUTPROC proc, DWORD_PTR instance)
        : handle_(handle), backend_(std::move(backend)), format_(format), callbackThread_(callbackThread),
          proc_(proc), instance_(instance)
    {
    }

    void start()
    {
        worker_ = std::thread([this] { run(); });
    }

    // Stops the worker; the caller has checked that nothing is queued.
    void stop()
    {
        {
            std::lock_guard lock(mutex_);
            quit_ = true;
        }
        wake_.notify_all();
        if (worker_.joinable()) worker_.join();
        backend_->close();
        post(MM_WOM_CLOSE, 0);
    }

    // Buffers not yet handed back to a callback function count as queued.
    bool busy()
    {
        std::lock_guard lock(mutex_);
        return !queue_.empty() || !pending_.empty();
    }

    // Waits until no other thread is calling the callback function (its last buffer may be in the call).
    void awaitHandBack()
    {
        StreamLock lock(mutex_);
        handedBack_.wait(lock,
                         [&] { return !handingBack_ || handingBackThread_ == std::this_thread::get_id(); });
    }

    MMRESULT write(WAVEHDR* header)
    {
        StreamLock lock(mutex_);
        if (lost_) return lost_;
        if (!(header->dwFlags & WHDR_PREPARED)) return WAVERR_UNPREPARED;
        if (header->dwFlags & WHDR_INQUEUE) return MMSYSERR_INVALPARAM;
        header->dwFlags = (header->dwFlags & ~WHDR_DONE) | WHDR_INQUEUE;
        queue_.push_back({header});
        service();
        // The worker sleeps until the front buffer is heard: one queued behind it changes nothing for it.
        const DWORD waitMs = nextWaitMs();
        const bool wake =
            waitMs != 0 && Clock::now() + std::chrono::milliseconds(waitMs + kWakeSlackMs) < workerDeadline_;
        unlockAndPost(lock);
        if (wake) wake_.notify_all();
        return MMSYSERR_NOERROR;
    }

    MMRESULT pause(bool paused)
    {
        StreamLock lock(mutex_);
        service();
        paused_ = paused;
        if (!lost_) backend_->setPaused(paused);
        service();
        unlockAndPost(lock);
        wake_.notify_all();
        return MMSYSERR_NOERROR;
    }

    MMRESULT reset()
    {
        StreamLock lock(mutex_);
        service();
        MMRESULT r = MMSYSERR_NOERROR;
        // A device that cannot drop what it holds is lost: its buffers come back all the same.
        if (!lost_) r = backend_->drop();
        if (r != MMSYSERR_NOERROR) {
            lose(r);
        } else {
            while (!queue_.empty())
                finishFront();
            fedFrames_ = 0;
            heardFrames_ = 0;
        }
        unlockAndPost(lock, true);
        return r;
    }

    DWORD position(UINT unit)
    {
        StreamLock lock(mutex_);
        service();
        const ULONGLONG heard = heardFrames_;
        unlockAndPost(lock);
        switch (unit) {
        case TIME_MS:
            return DWORD(heard * 1000 / std::max(DWORD(format_.nSamplesPerSec), DWORD(1)));
        case TIME_SAMPLES:
            return DWORD(heard);
        default:
            return DWORD(heard * format_.nBlockAlign);
        }
    }

    void setVolume(DWORD volume)
    {
        std::lock_guard lock(mutex_);
        volume_ = volume;
    }
    DWORD volume()
    {
        std::lock_guard lock(mutex_);
        return volume_;
    }

    platform::WaveOutBackend& backend() { return *backend_; }
    platform::TrackedMutex<std::mutex>& mutex() { return mutex_; }

    void postOpen() { post(MM_WOM_OPEN, 0); }

private:
    struct Queued {
        WAVEHDR* header;
        DWORD fedBytes = 0;     // bytes of the buffer handed to the backend
        ULONGLONG endFrame = 0; // the frame count at which it is heard
        bool fed = false;       // handed to the backend completely
    };

    void post(UINT message, LPARAM lParam)
    {
        if (proc_) return proc_(handle_, message, instance_, DWORD_PTR(lParam), 0);
        if (callbackThread_ == 0) return;
        if (!platform::postThreadMessage(callbackThread_, message, WPARAM(handle_), lParam) &&
            message == MM_WOM_DONE)
            qWarning("wave output: the callback thread %u has no message queue; a buffer is lost",
                     callbackThread_);
    }

    // Mutex held: the front buffer is done; its message goes when the mutex is let go.
    void finishFront()
    {
        VYK_ASSERT_HELD(mutex_);
        WAVEHDR* header = queue_.front().header;
        queue_.pop_front();
        // Owners may look at the flags of a queued header from another thread.
        std::atomic_ref<DWORD>(header->dwFlags).store((header->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE);
        done_.push_back(header);
    }

    // Lets go of the mutex and posts the done messages collected under it. The posting lock is taken before
    // the mutex is let go, so the messages of a later holder wait for these: they keep the buffers' order.
    // A callback function is called here only when handBackHere, else the worker is woken for it.
    void unlockAndPost(StreamLock& lock, bool handBackHere = false)
    {
        VYK_ASSERT_HELD(mutex_);
        if (proc_) return unlockAndCall(lock, handBackHere);
        if (done_.empty()) {
            lock.unlock();
            return;
        }
        std::lock_guard posting(postMutex_);
        posting_.swap(done_);
        lock.unlock();
        for (WAVEHDR* header : posting_)
            post(MM_WOM_DONE, LPARAM(header));
        posting_.clear();
    }

    // Lets go of the mutex and calls the callback function for every finished buffer, in order, unless
    // another call of it is under way (on this thread too: the function called the stream), which takes them
    // on.
    void unlockAndCall(StreamLock& lock, bool here)
    {
        VYK_ASSERT_HELD(mutex_);
        pending_.insert(pending_.end(), done_.begin(), done_.end());
        done_.clear();
        if (handingBack_ || pending_.empty() || !here) {
            const bool wakeWorker = !handingBack_ && !pending_.empty();
            lock.unlock();
            if (wakeWorker) wake_.notify_all();
            return;
        }
        handingBack_ = true;
        handingBackThread_ = std::this_thread::get_id();
        while (!pending_.empty()) {
            WAVEHDR* header = pending_.front();
            pending_.pop_front();
            lock.unlock();
            proc_(handle_, MM_WOM_DONE, instance_, DWORD_PTR(header), 0);
            lock.lock();
            pending_.insert(pending_.end(), done_.begin(), done_.end());
            done_.clear();
        }
        handingBack_ = false;
        handingBackThread_ = {};
        lock.unlock();
        handedBack_.notify_all();
    }

    // The device failed or vanished: every queued buffer comes back, later writes fail.
    void lose(MMRESULT code)
    {
        qWarning("wave output: device \"%s\" failed (%u)", backend_->name().c_str(), code);
        lost_ = code;
        backend_->close();
        while (!queue_.empty())
            finishFront();
    }

    // The stream's volume applied to a copy of the data.
    const BYTE* scaled(const BYTE* data, DWORD bytes)
    {
        const DWORD left = volume_ & 0xFFFF;
        const DWORD right = format_.nChannels == 2 ? volume_ >> 16 : left;
        if (left == 0xFFFF && right == 0xFFFF) return data;
        scratch_.resize(bytes);
        const auto gainOf = [](DWORD v) { return v == 0xFFFF ? LONG(65536) : LONG(v); }; // 0xFFFF: full
        const LONG gains[2] = {gainOf(left), gainOf(right)};
        const int channels = format_.nChannels;
        BYTE* out = scratch_.data();
        if (format_.wBitsPerSample == 16) {
            const DWORD samples = bytes / 2;
            for (DWORD i = 0; i < samples; i += DWORD(channels)) {
                for (int c = 0; c < channels && i + DWORD(c) < samples; ++c) {
                    SHORT s;
                    std::memcpy(&s, data + 2 * (i + DWORD(c)), 2);
                    const SHORT v = SHORT(LONG(s) * gains[c] / 65536);
                    std::memcpy(out + 2 * (i + DWORD(c)), &v, 2);
                }
            }
            if (bytes % 2) out[bytes - 1] = data[bytes - 1];
        } else {
            for (DWORD i = 0; i < bytes; i += DWORD(channels)) {
                for (int c = 0; c < channels && i + DWORD(c) < bytes; ++c)
                    out[i + DWORD(c)] = BYTE((LONG(data[i + DWORD(c)]) - 128) * gains[c] / 65536 + 128);
            }
        }
        return out;
    }

    // Feeds the backend and hands heard buffers back. Called with the mutex held.
    void service()
    {
        VYK_ASSERT_HELD(mutex_);
        if (lost_) return;
        int underruns = 0;
        for (auto it = queue_.begin(); !paused_ && it != queue_.end();) {
            if (it->fed) {
                ++it;
                continue;
            }
            // A trailing part frame is not played; a buffer without whole frames is heard where it starts.
            const DWORD whole = it->header->dwBufferLength / format_.nBlockAlign * format_.nBlockAlign;
            const DWORD left = whole - it->fedBytes;
            if (left == 0) {
                it->fed = true;
                it->endFrame = fedFrames_;
                ++it;
                continue;
            }
            const BYTE* data = reinterpret_cast<const BYTE*>(it->header->lpData) + it->fedBytes;
            DWORD accepted = 0;
            const MMRESULT r = backend_->write(scaled(data, left), left, &accepted);
            if (r == platform::WAVEOUT_BACKEND_UNDERRUN && ++underruns < 8) {
                if (const MMRESULT rr = backend_->recover()) return lose(rr);
                continue;
            }
            if (r != MMSYSERR_NOERROR)
                return lose(r == platform::WAVEOUT_BACKEND_UNDERRUN ? MMSYSERR_ERROR : r);
            it->fedBytes += accepted;
            fedFrames_ += accepted / format_.nBlockAlign;
            if (accepted < left) break; // the device is full for now
        }
        ULONGLONG heard = 0;
        if (const MMRESULT r = backend_->playedFrames(&heard)) return lose(r);
        heardFrames_ = heard;
        while (!queue_.empty() && queue_.front().fed && queue_.front().endFrame <= heardFrames_)
            finishFront();
    }

    // Mutex held: how long the worker may sleep before the device has something for it to do (the front
    // buffer heard, room on a full device); 0 until a write, pause or reset.
    DWORD nextWaitMs() const
    {
        VYK_ASSERT_HELD(mutex_);
        if (lost_ || paused_ || queue_.empty()) return 0;
        const Queued& front = queue_.front();
        const ULONGLONG target = front.fed ? front.endFrame : fedFrames_;
        const DWORD waitMs = backend_->pollIntervalMs(target > heardFrames_ ? target - heardFrames_ : 0);
        return waitMs == 0 && !front.fed ? 10 : waitMs; // an unpaced device that was full
    }

    void run()
    {
        StreamLock lock(mutex_);
        while (!quit_) {
            service();
            if (!done_.empty() || (!pending_.empty() && !handingBack_)) {
                // Posted without the mutex; what changed meanwhile woke no one, so the loop looks again.
                unlockAndPost(lock, true);
                lock.lock();
                continue;
            }
            const DWORD waitMs = nextWaitMs();
            workerDeadline_ =
                waitMs == 0 ? Clock::time_point::max() : Clock::now() + std::chrono::milliseconds(waitMs);
            if (waitMs == 0)
                wake_.wait(lock);
            else
                wake_.wait_until(lock, workerDeadline_);
        }
        workerDeadline_ = Clock::time_point::max();
    }

    const HWAVEOUT handle_;
    const std::unique_ptr<platform::WaveOutBackend> backend_;
    const WAVEFORMATEX format_;
    const DWORD callbackThread_;
    const WAVEOUTPROC proc_;
    const DWORD_PTR instance_;

    platform::TrackedMutex<std::mutex> mutex_;
    platform::TrackedCondition<std::mutex> wake_;
    std::thread worker_;
    bool quit_ = false;
    bool paused_ = false;
    MMRESULT lost_ = MMSYSERR_NOERROR;
    DWORD volume_ = 0xFFFFFFFF;
    std::deque<Queued> queue_;
    ULONGLONG fedFrames_ = 0;
    ULONGLONG heardFrames_ = 0;
    std::vector<BYTE> scratch_;
    std::vector<WAVEHDR*> done_; // finished, their messages not yet posted
    // When the worker wakes by itself (max: only when told), for writers, which wake it only for an earlier
    // need. Guarded by the mutex, which the worker holds except while it waits.
    Clock::time_point workerDeadline_ = Clock::time_point::max();
    std::mutex postMutex_;
    std::vector<WAVEHDR*> posting_; // guarded by postMutex_
    // A callback function's: the buffers still to hand back, and the thread handing back. Guarded by the
    // mutex.
    std::deque<WAVEHDR*> pending_;
    bool handingBack_ = false;
    std::thread::id handingBackThread_;
    platform::TrackedCondition<std::mutex> handedBack_;
};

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
std::string& nameSetting()
{
    static std::string name;
    return name;
}

bool playable(const WAVEFORMATEX* f)
{
    return f->wFormatTag == WAVE_FORMAT_PCM && (f->nChannels == 1 || f->nChannels == 2) &&
           (f->wBitsPerSample == 8 || f->wBitsPerSample == 16) &&
           f->nBlockAlign == f->nChannels * f->wBitsPerSample / 8 && f->nSamplesPerSec >= 1000 &&
           f->nSamplesPerSec <= 384000;
}

bool validHeader(const WAVEHDR* pwh, UINT cbwh)
{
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
    const char* env = std::getenv("VYK_AUDIO_DEVICE");
    return env && *env ? std::string(env) : std::string("default");
}

} // namespace platform

UINT waveOutGetNumDevs()
{
    const std::string name = platform::waveOutDeviceName();
    return name == "fault" ? platform::waveOutFaults().deviceCount.load() : 1;
}

MMRESULT waveOutGetDevCaps(UINT_PTR uDeviceID, WAVEOUTCAPS* pwoc, UINT cbwoc)
{
    if (!pwoc || cbwoc < sizeof(WAVEOUTCAPS)) return MMSYSERR_INVALPARAM;
    DWORD flags = 0;
    std::string name;
    MMRESULT r = MMSYSERR_NOERROR;
    if (auto stream = find(reinterpret_cast<HWAVEOUT>(uDeviceID))) {
        std::lock_guard lock(stream->mutex());
        name = stream->backend().name();
        r = stream->backend().formats(&flags);
    } else {
        if (uDeviceID != WAVE_MAPPER && uDeviceID >= waveOutGetNumDevs()) return MMSYSERR_BADDEVICEID;
        name = platform::waveOutDeviceName();
        r = platform::createWaveOutBackend(name)->formats(&flags);
    }
    if (r) return r;
    *pwoc = WAVEOUTCAPS{};
    pwoc->vDriverVersion = 0x0100;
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
    if ((callback != CALLBACK_NULL && callback != CALLBACK_THREAD && callback != CALLBACK_FUNCTION) ||
        (fdwOpen & ~(CALLBACK_TYPEMASK | WAVE_FORMAT_QUERY)))
        return MMSYSERR_INVALFLAG;
    if (callback == CALLBACK_FUNCTION && !dwCallback && !query) return MMSYSERR_INVALPARAM;
    if (uDeviceID != WAVE_MAPPER && uDeviceID >= waveOutGetNumDevs()) return MMSYSERR_BADDEVICEID;
    if (!playable(pwfx)) return WAVERR_BADFORMAT;
    std::unique_ptr<platform::WaveOutBackend> backend =
        platform::createWaveOutBackend(platform::waveOutDeviceName());
    WAVEFORMATEX format = *pwfx;
    format.cbSize = 0;
    format.nAvgBytesPerSec = format.nSamplesPerSec * format.nBlockAlign;
    if (const MMRESULT r = backend->open(format, query)) return r;
    if (query) return MMSYSERR_NOERROR;

    HandleTable& table = handles();
    std::shared_ptr<WaveOutStream> stream;
    HWAVEOUT handle;
    try {
        std::lock_guard lock(table.mutex);
        handle = reinterpret_cast<HWAVEOUT>(table.next);
        table.next += 0x10;
        stream = std::make_shared<WaveOutStream>(
            handle, std::move(backend), format, callback == CALLBACK_THREAD ? DWORD(dwCallback) : 0,
            callback == CALLBACK_FUNCTION ? reinterpret_cast<WAVEOUTPROC>(dwCallback) : nullptr, dwInstance);
        stream->start();
        table.streams.emplace(handle, stream);
    } catch (const std::bad_alloc&) {
        return MMSYSERR_NOMEM;
    } catch (const std::system_error&) {
        return MMSYSERR_NOMEM;
    }
    *phwo = handle;
    stream->postOpen();
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutClose(HWAVEOUT hwo)
{
    if (const auto open = find(hwo)) open->awaitHandBack();
    std::shared_ptr<WaveOutStream> stream;
    {
        HandleTable& table = handles();
        std::lock_guard lock(table.mutex);
        const auto it = table.streams.find(hwo);
        if (it == table.streams.end()) return MMSYSERR_INVALHANDLE;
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
    if (pwh->dwFlags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
    pwh->dwFlags |= WHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutUnprepareHeader(HWAVEOUT hwo, WAVEHDR* pwh, UINT cbwh)
{
    const auto stream = find(hwo);
    if (!stream) return MMSYSERR_INVALHANDLE;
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

MMRESULT waveOutGetPosition(HWAVEOUT hwo, MMTIME* pmmt, UINT cbmmt)
{
    const auto stream = find(hwo);
    if (!stream) return MMSYSERR_INVALHANDLE;
    if (!pmmt || cbmmt < sizeof(MMTIME)) return MMSYSERR_INVALPARAM;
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
