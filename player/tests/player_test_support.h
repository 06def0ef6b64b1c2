// Helpers of the player engine tests: a thread that hands the heard buffers back to a device's done
// function as the player's does, task-memory blocks, and device selection.
#pragma once

#include "platform/com/task_memory.h"
#include "platform/kernel/event.h"
#include "platform/kernel/thread.h"
#include "platform/kernel/wait.h"
#include "platform/media/wave_out_backend.h"
#include "player/wave_out_device.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

namespace player_test {

inline WAVEFORMATEX pcm16(DWORD rate, WORD channels)
{
    WAVEFORMATEX f{};
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = channels;
    f.nSamplesPerSec = rate;
    f.wBitsPerSample = 16;
    f.nBlockAlign = WORD(2 * channels);
    f.nAvgBytesPerSec = rate * f.nBlockAlign;
    return f;
}

// A buffer of 16-bit samples in task memory, as the player hands it over.
inline VYKBUFFER taskBuffer(const std::vector<short>& samples)
{
    VYKBUFFER b;
    b.dwSize = DWORD(samples.size() * 2);
    b.pBuffer = static_cast<BYTE*>(CoTaskMemAlloc(b.dwSize ? b.dwSize : 1));
    if (b.dwSize) std::memcpy(b.pBuffer, samples.data(), b.dwSize);
    return b;
}

// The owner of a device's done function, as the player thread is: its thread hands the heard buffers back
// (HandBack) whenever the device says the next is heard (and at least every 5 ms). For every buffer the
// function records the buffer's record (dwUser), gives the device the record as position (records are
// positions here), frees the data and calls BufferDone.
class HandBackThread {
public:
    HandBackThread()
    {
        thread_ = platform::Thread::start([this] {
            for (;;) {
                {
                    std::unique_lock lock(mutex_);
                    if (quit_) break;
                }
                // Through the handle, which a closed device no longer has.
                DWORD next = INFINITE;
                if (handingBack && waveOutHandBack(handle.load(), &next) != MMSYSERR_NOERROR) next = INFINITE;
                std::unique_lock lock(mutex_);
                changed_.wait_for(lock, std::chrono::milliseconds(std::min<DWORD>(next, 5)),
                                  [&] { return quit_; });
            }
            return DWORD(0);
        });
    }
    ~HandBackThread()
    {
        release_->set();
        {
            std::lock_guard lock(mutex_);
            quit_ = true;
        }
        changed_.notify_all();
        platform::waitForSingle(*thread_, 10000);
    }

    // For CWaveOutDevice::Open; attach the device once it is open.
    CWaveOutDevice::DoneFunction function()
    {
        return [this](WAVEHDR* header) { take(header); };
    }
    void attach(CWaveOutDevice* d)
    {
        device = d;
        handle = d ? d->handle() : nullptr;
    }

    // Waits (bounded) until count buffers came back; gives the records in the order they came.
    std::vector<LONG> waitDone(std::size_t count, int timeoutMs = 5000)
    {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return done_.size() >= count; });
        return done_;
    }
    std::vector<LONG> done()
    {
        std::lock_guard lock(mutex_);
        return done_;
    }
    // How far the device reported each buffer heard when it came back (CWaveOutDevice::HeardPosition).
    std::vector<LONG> heard()
    {
        std::lock_guard lock(mutex_);
        return heard_;
    }
    bool waitReceived(DWORD ms = 5000) { return platform::waitForSingle(*received_, ms) == WAIT_OBJECT_0; }
    // Runs f inside the function once, at the next buffer, before that buffer is taken back.
    void runInside(std::function<void()> f)
    {
        std::lock_guard lock(mutex_);
        inside_ = std::move(f);
    }
    void clearReceived() { received_->reset(); }
    void release() { release_->set(); }

    std::atomic<CWaveOutDevice*> device{nullptr};
    std::atomic<HWAVEOUT> handle{nullptr};
    // The thread hands buffers back only while this is set.
    std::atomic<bool> handingBack{true};
    // The function stops at the next buffer it takes until release().
    std::atomic<bool> hold{false};

private:
    void take(WAVEHDR* header)
    {
        received_->set();
        if (hold) platform::waitForSingle(*release_, 10000);
        std::function<void()> inside;
        {
            std::lock_guard lock(mutex_);
            inside = std::exchange(inside_, nullptr);
        }
        if (inside) inside();
        CWaveOutDevice* d = device;
        const LONG position = LONG(header->dwUser);
        const LONG heard = d->HeardPosition(header);
        d->SetCurrentPosition(position);
        CoTaskMemFree(header->lpData);
        d->BufferDone(header);
        std::lock_guard lock(mutex_);
        heard_.push_back(heard);
        done_.push_back(position);
        changed_.notify_all();
    }

    std::shared_ptr<platform::Thread> thread_;
    std::shared_ptr<platform::Event> received_ = platform::Event::create(true, false);
    std::shared_ptr<platform::Event> release_ = platform::Event::create(true, false);
    std::mutex mutex_;
    std::condition_variable changed_;
    bool quit_ = false;
    std::function<void()> inside_;
    std::vector<LONG> done_;
    std::vector<LONG> heard_;
};

class PlayerEngineTest : public ::testing::Test {
protected:
    void SetUp() override { platform::waveOutFaults().clear(); }
    void TearDown() override
    {
        platform::setWaveOutDeviceName("");
        platform::waveOutFaults().clear();
    }
};

} // namespace player_test
