// Helpers of the player engine tests: a buffer-done thread that hands returned buffers back to the
// device as the player's does, task-memory blocks, and device selection.
#pragma once

#include "platform/com/task_memory.h"
#include "platform/kernel/event.h"
#include "platform/kernel/message_queue.h"
#include "platform/kernel/thread.h"
#include "platform/kernel/wait.h"
#include "platform/media/wave_out_backend.h"
#include "player/wave_out_device.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <vector>

namespace player_test {

inline constexpr UINT kRunOnThread = WM_APP + 1; // lParam: a std::function<void()>* to run there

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

// The buffer-done thread: for every MM_WOM_DONE it records the buffer's record (dwUser), gives the
// device the record as position (records are positions here), frees the data and calls BufferDone.
// With hold set it first waits until release() for each buffer.
class DoneThread {
public:
    DoneThread()
    {
        thread_ = platform::Thread::start([this] {
            platform::ThreadMessage m;
            platform::peekMessage(m, 0, 0, false);
            ready_->set();
            while (platform::getMessage(m)) {
                if (m.id == kRunOnThread) {
                    (*reinterpret_cast<std::function<void()>*>(m.lParam))();
                    ran_->set();
                    continue;
                }
                if (m.id != MM_WOM_DONE) continue;
                auto* header = reinterpret_cast<WAVEHDR*>(m.lParam);
                received_->set();
                if (hold) platform::waitForSingle(*release_, 10000);
                CWaveOutDevice* device = this->device;
                const LONG position = LONG(header->dwUser);
                device->SetCurrentPosition(position);
                CoTaskMemFree(header->lpData);
                device->BufferDone(header);
                std::lock_guard lock(mutex_);
                done_.push_back(position);
                changed_.notify_all();
            }
            return DWORD(0);
        });
        platform::waitForSingle(*ready_, 5000);
    }
    ~DoneThread()
    {
        release_->set();
        platform::postThreadMessage(thread_->id(), WM_QUIT, 0, 0);
        platform::waitForSingle(*thread_, 10000);
    }

    DWORD id() const { return thread_->id(); }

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
    // Runs f on this thread and waits for it.
    void run(std::function<void()> f)
    {
        ran_->reset();
        platform::postThreadMessage(thread_->id(), kRunOnThread, 0, LPARAM(&f));
        platform::waitForSingle(*ran_, 5000);
    }
    bool waitReceived(DWORD ms = 5000) { return platform::waitForSingle(*received_, ms) == WAIT_OBJECT_0; }
    void release() { release_->set(); }

    std::atomic<CWaveOutDevice*> device{nullptr};
    std::atomic<bool> hold{false};

private:
    std::shared_ptr<platform::Thread> thread_;
    std::shared_ptr<platform::Event> ready_ = platform::Event::create(true, false);
    std::shared_ptr<platform::Event> ran_ = platform::Event::create(true, false);
    std::shared_ptr<platform::Event> received_ = platform::Event::create(true, false);
    std::shared_ptr<platform::Event> release_ = platform::Event::create(true, false);
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<LONG> done_;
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
