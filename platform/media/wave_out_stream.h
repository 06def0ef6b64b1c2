// One open stream of the wave output functions (wave_out.cpp): its buffers, its worker thread and how it
// hands finished buffers back. Internal to platform/media.
#pragma once

#include "platform/kernel/lock_assert.h"
#include "platform/kernel/message_queue.h"
#include "platform/kernel/waitable.h"
#include "platform/media/wave_out_backend.h"
#include "platform/media/wave_out_types.h"

#include <QtGlobal>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace platform::media_detail {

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
                  const WAVEFORMATEX& format, DWORD callbackThread, WAVEOUTPROC proc, DWORD_PTR instance,
                  bool callerHandsBack = false)
        : handle_(handle), backend_(std::move(backend)), format_(format), callbackThread_(callbackThread),
          proc_(proc), instance_(instance), callerHandsBack_(callerHandsBack && proc)
    {
    }

    // Starts the worker; when the caller hands buffers back, only once a device that was full needs feeding.
    void start()
    {
        if (!callerHandsBack_) worker_ = std::thread([this] { run(); });
    }

    // Stops the worker; the caller has checked that nothing is queued.
    void stop()
    {
        std::thread worker;
        {
            std::lock_guard lock(mutex_);
            quit_ = true;
            worker = std::move(worker_);
        }
        wake_.notify_all();
        if (worker.joinable()) worker.join();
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
        startWorkerIfNeeded();
        // The worker sleeps until the front buffer is heard: one queued behind it changes nothing for it.
        const DWORD waitMs = workerWaitMs();
        const bool wake =
            waitMs != 0 && Clock::now() + std::chrono::milliseconds(waitMs + kWakeSlackMs) < workerDeadline_;
        unlockAndPost(lock);
        if (wake) wake_.notify_all();
        return MMSYSERR_NOERROR;
    }

    // The caller's hand-back: the heard buffers go to the callback function on this thread.
    MMRESULT handBack(DWORD* nextMs)
    {
        if (!callerHandsBack_) return MMSYSERR_NOTSUPPORTED;
        StreamLock lock(mutex_);
        service();
        const DWORD waitMs = nextWaitMs();
        *nextMs = waitMs == 0 ? INFINITE : waitMs;
        unlockAndPost(lock, true);
        return MMSYSERR_NOERROR;
    }

    MMRESULT pause(bool paused)
    {
        StreamLock lock(mutex_);
        service();
        paused_ = paused;
        if (!lost_) backend_->setPaused(paused);
        service();
        startWorkerIfNeeded();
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
    // on. Not here: the worker is woken for them, unless the caller hands them back.
    void unlockAndCall(StreamLock& lock, bool here)
    {
        VYK_ASSERT_HELD(mutex_);
        pending_.insert(pending_.end(), done_.begin(), done_.end());
        done_.clear();
        if (handingBack_ || pending_.empty() || !here) {
            const bool wakeWorker = !callerHandsBack_ && !handingBack_ && !pending_.empty();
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
        const auto gainOf = [](DWORD v) { return LONG(v == 0xFFFF ? 65536 : v); }; // 0xFFFF: full
        const LONG gains[2] = {gainOf(left), gainOf(right)};
        scratch_.resize(bytes);
        BYTE* out = scratch_.data();
        if (format_.wBitsPerSample == 16) {
            scaleSamples(data, out, bytes / 2, gains[0], gains[1]);
            if (bytes % 2) out[bytes - 1] = data[bytes - 1];
            return out;
        }
        const int channels = format_.nChannels;
        for (DWORD i = 0; i < bytes; i += DWORD(channels)) {
            for (int c = 0; c < channels && i + DWORD(c) < bytes; ++c)
                out[i + DWORD(c)] = BYTE((LONG(data[i + DWORD(c)]) - 128) * gains[c] / 65536 + 128);
        }
        return out;
    }

    // Scales count 16-bit samples by even and odd gains (of 65536; a mono stream's are the same),
    // truncating toward zero. In runs of a fixed length through a local copy, which the compiler
    // vectorises.
    static void scaleSamples(const BYTE* in, BYTE* out, DWORD count, LONG even, LONG odd)
    {
        constexpr DWORD kRun = 16;
        LONG gains[kRun];
        for (DWORD k = 0; k < kRun; ++k)
            gains[k] = k % 2 ? odd : even;
        std::int16_t run[kRun];
        DWORD i = 0;
        for (; i + kRun <= count; i += kRun) {
            std::memcpy(run, in + 2 * std::size_t(i), sizeof run);
            for (DWORD k = 0; k < kRun; ++k)
                run[k] = std::int16_t(LONG(run[k]) * gains[k] / 65536);
            std::memcpy(out + 2 * std::size_t(i), run, sizeof run);
        }
        for (; i < count; ++i) {
            std::memcpy(run, in + 2 * std::size_t(i), 2);
            run[0] = std::int16_t(LONG(run[0]) * gains[i % 2] / 65536);
            std::memcpy(out + 2 * std::size_t(i), run, 2);
        }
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

    // Mutex held: a stream whose caller hands buffers back has a worker only once it has data the device
    // could not take yet. A worker that cannot start loses the device.
    void startWorkerIfNeeded()
    {
        VYK_ASSERT_HELD(mutex_);
        if (worker_.joinable() || quit_ || workerWaitMs() == 0) return;
        try {
            worker_ = std::thread([this] { run(); });
        } catch (const std::system_error&) {
            lose(MMSYSERR_NOMEM);
        }
    }

    // Mutex held: how long the worker may sleep. When the caller hands heard buffers back, only feeding a
    // device that was full wakes it.
    DWORD workerWaitMs() const
    {
        VYK_ASSERT_HELD(mutex_);
        if (callerHandsBack_ &&
            std::all_of(queue_.begin(), queue_.end(), [](const Queued& q) { return q.fed; }))
            return 0;
        return nextWaitMs();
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
            const DWORD waitMs = workerWaitMs();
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
    const bool callerHandsBack_;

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

} // namespace platform::media_detail
