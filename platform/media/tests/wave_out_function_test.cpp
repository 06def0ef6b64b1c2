// Wave output with a callback function: buffers come back in order, on the stream's worker and never on the
// writer's thread; the function may call the stream (position, unprepare, even a reset, whose buffers follow
// once it returns, one call at a time); a reset from another thread hands every buffer back before it
// returns; close waits for a call under way on another thread. When the caller hands heard buffers back, they
// come on its thread when it asks, never from the worker.
#include "platform/media/tests/wave_out_test_support.h"
#include "testing/test_bounds.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace wave_out_test;

namespace {

// What the function saw. It resets the stream at the buffer resetAt, and holds the buffer holdAt until
// released.
struct Calls {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<WAVEHDR*> done;
    std::vector<std::thread::id> threads;
    std::vector<MMRESULT> inside; // what the stream's calls from the function gave
    int depth = 0, deepest = 0, opened = 0, closed = 0;
    WAVEHDR* resetAt = nullptr;
    WAVEHDR* holdAt = nullptr;
    std::atomic<bool> holding{false}, released{false};

    bool waitDone(std::size_t count)
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, test_bounds::kGenerous, [&] { return done.size() >= count; });
    }
};

void proc(HWAVEOUT hwo, UINT message, DWORD_PTR instance, DWORD_PTR param1, DWORD_PTR)
{
    auto& calls = *reinterpret_cast<Calls*>(instance);
    if (message != MM_WOM_DONE) {
        std::lock_guard lock(calls.mutex);
        (message == MM_WOM_OPEN ? calls.opened : calls.closed) += 1;
        return;
    }
    auto* header = reinterpret_cast<WAVEHDR*>(param1);
    {
        std::lock_guard lock(calls.mutex);
        calls.deepest = std::max(calls.deepest, ++calls.depth);
    }
    MMTIME t{TIME_BYTES};
    const MMRESULT position = waveOutGetPosition(hwo, &t, sizeof t);
    const MMRESULT unprepared = waveOutUnprepareHeader(hwo, header, sizeof(WAVEHDR));
    const MMRESULT reset = header == calls.resetAt ? waveOutReset(hwo) : MMSYSERR_NOERROR;
    if (header == calls.holdAt) {
        calls.holding = true;
        while (!calls.released)
            std::this_thread::yield();
    }
    std::lock_guard lock(calls.mutex);
    --calls.depth;
    calls.done.push_back(header);
    calls.threads.push_back(std::this_thread::get_id());
    calls.inside.insert(calls.inside.end(), {position, unprepared, reset});
    calls.changed.notify_all();
}

class WaveOutFunction : public WaveOutTest {
protected:
    HWAVEOUT open(DWORD flags = CALLBACK_FUNCTION)
    {
        platform::setWaveOutDeviceName("null");
        const WAVEFORMATEX f = pcmFormat(8000, 1);
        HWAVEOUT hwo = nullptr;
        EXPECT_EQ(waveOutOpen(&hwo, WAVE_MAPPER, &f, DWORD_PTR(&proc), DWORD_PTR(&calls), flags),
                  MMSYSERR_NOERROR);
        return hwo;
    }
    // Queues buffers of `frames` frames each (8000 a second).
    void write(HWAVEOUT hwo, int count, std::size_t frames)
    {
        for (int i = 0; i < count; ++i) {
            buffers.push_back(std::make_unique<Buffer>(tone(frames, 1, 300, 8000)));
            waveOutPrepareHeader(hwo, &buffers.back()->header, sizeof(WAVEHDR));
            ASSERT_EQ(waveOutWrite(hwo, &buffers.back()->header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
        }
    }
    std::vector<WAVEHDR*> written() const
    {
        std::vector<WAVEHDR*> headers;
        for (const auto& b : buffers)
            headers.push_back(&b->header);
        return headers;
    }

    Calls calls;
    std::vector<std::unique_ptr<Buffer>> buffers;
};

TEST_F(WaveOutFunction, BuffersComeBackInOrderOnTheWorkerAndTheFunctionMayCallTheStream)
{
    HWAVEOUT hwo = open();
    ASSERT_NE(hwo, nullptr);
    write(hwo, 5, 160); // 20 ms each
    calls.resetAt = &buffers[1]->header;
    ASSERT_TRUE(calls.waitDone(5));
    EXPECT_EQ(calls.done, written());
    for (const std::thread::id id : calls.threads)
        EXPECT_NE(id, std::this_thread::get_id());
    for (const MMRESULT r : calls.inside)
        EXPECT_EQ(r, MMSYSERR_NOERROR);
    // The reset inside the function handed the rest back after it returned, not inside it.
    EXPECT_EQ(calls.deepest, 1);
    EXPECT_EQ(waveOutClose(hwo), MMSYSERR_NOERROR);
    EXPECT_EQ(calls.opened, 1);
    EXPECT_EQ(calls.closed, 1);
}

TEST_F(WaveOutFunction, ResetFromAnotherThreadHandsEveryBufferBackBeforeItReturns)
{
    HWAVEOUT hwo = open();
    ASSERT_NE(hwo, nullptr);
    ASSERT_EQ(waveOutPause(hwo), MMSYSERR_NOERROR);
    write(hwo, 3, 8000);
    EXPECT_EQ(waveOutClose(hwo), WAVERR_STILLPLAYING);
    ASSERT_EQ(waveOutReset(hwo), MMSYSERR_NOERROR);
    {
        std::lock_guard lock(calls.mutex);
        EXPECT_EQ(calls.done, written());
        for (const std::thread::id id : calls.threads)
            EXPECT_EQ(id, std::this_thread::get_id());
    }
    EXPECT_EQ(waveOutClose(hwo), MMSYSERR_NOERROR);
}

TEST_F(WaveOutFunction, CloseWaitsForACallUnderWayOnAnotherThread)
{
    HWAVEOUT hwo = open();
    ASSERT_NE(hwo, nullptr);
    ASSERT_EQ(waveOutPause(hwo), MMSYSERR_NOERROR);
    write(hwo, 1, 80);
    calls.holdAt = &buffers[0]->header;
    std::thread resetter([&] { EXPECT_EQ(waveOutReset(hwo), MMSYSERR_NOERROR); }); // runs the function
    for (int i = 0; i < 10000 && !calls.holding; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(calls.holding.load());
    std::atomic<bool> closed{false};
    std::thread closer([&] {
        EXPECT_EQ(waveOutClose(hwo), MMSYSERR_NOERROR);
        closed = true;
    });
    // A window for a close that does not wait (nothing else can show that it waits).
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(closed.load());
    calls.released = true;
    resetter.join();
    closer.join();
    EXPECT_EQ(calls.done, written());
    EXPECT_EQ(calls.inside, (std::vector<MMRESULT>{MMSYSERR_NOERROR, MMSYSERR_NOERROR, MMSYSERR_NOERROR}));
}

TEST_F(WaveOutFunction, HeardBuffersComeBackOnlyWhenTheCallerAsksOnItsThread)
{
    HWAVEOUT hwo = open(CALLBACK_FUNCTION | WAVE_HAND_BACK_BY_CALLER);
    ASSERT_NE(hwo, nullptr);
    DWORD next = 0;
    ASSERT_EQ(waveOutHandBack(hwo, &next), MMSYSERR_NOERROR);
    EXPECT_EQ(next, INFINITE); // nothing queued
    write(hwo, 3, 160);        // 20 ms each
    MMTIME t{TIME_SAMPLES};
    const auto bound = std::chrono::steady_clock::now() + test_bounds::kGenerous;
    while (waveOutGetPosition(hwo, &t, sizeof t) == MMSYSERR_NOERROR && t.value < 480 &&
           std::chrono::steady_clock::now() < bound)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(t.value, 480u);
    // A window for a worker that hands them back by itself (nothing else can show that it does not).
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    {
        std::lock_guard lock(calls.mutex);
        EXPECT_TRUE(calls.done.empty());
    }
    ASSERT_EQ(waveOutHandBack(hwo, &next), MMSYSERR_NOERROR);
    EXPECT_EQ(next, INFINITE);
    EXPECT_EQ(calls.done, written());
    for (const std::thread::id id : calls.threads)
        EXPECT_EQ(id, std::this_thread::get_id());

    // While a buffer is queued the caller learns when it will be heard, and finds it heard then.
    write(hwo, 1, 800); // 100 ms
    ASSERT_EQ(waveOutHandBack(hwo, &next), MMSYSERR_NOERROR);
    if (calls.done.size() < 4) { // not heard yet (a busy machine may take longer to ask)
        EXPECT_GE(next, 1u);
        EXPECT_LE(next, 101u);
    }
    while (calls.done.size() < 4 && std::chrono::steady_clock::now() < bound) {
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min<DWORD>(next, 100)));
        ASSERT_EQ(waveOutHandBack(hwo, &next), MMSYSERR_NOERROR);
    }
    EXPECT_EQ(calls.done, written());
    EXPECT_EQ(waveOutClose(hwo), MMSYSERR_NOERROR);
}

// A device that cannot take a whole buffer is still fed, by a worker that starts for it, and the caller gets
// the buffer back once it has all been heard.
TEST_F(WaveOutFunction, ADeviceThatWasFullIsFedWhileTheCallerHandsBack)
{
    platform::setWaveOutDeviceName("fault");
    platform::waveOutFaults().clear();
    platform::waveOutFaults().paced = true;
    platform::waveOutFaults().roomBytes = 320; // 20 ms
    const WAVEFORMATEX f = pcmFormat(8000, 1);
    HWAVEOUT hwo = nullptr;
    ASSERT_EQ(waveOutOpen(&hwo, WAVE_MAPPER, &f, DWORD_PTR(&proc), DWORD_PTR(&calls),
                          CALLBACK_FUNCTION | WAVE_HAND_BACK_BY_CALLER),
              MMSYSERR_NOERROR);
    write(hwo, 2, 800); // 100 ms each
    // Every call of the stream feeds it too, so none is made meanwhile: the worker alone feeds it (all but
    // what the device took last, not yet heard when the worker last looked).
    const auto bound = std::chrono::steady_clock::now() + test_bounds::kGenerous;
    while (platform::waveOutFaults().heard().size() < 3200u - 320u &&
           std::chrono::steady_clock::now() < bound)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_GE(platform::waveOutFaults().heard().size(), 3200u - 320u);
    DWORD next = 0;
    while (calls.done.size() < 2 && std::chrono::steady_clock::now() < bound) {
        ASSERT_EQ(waveOutHandBack(hwo, &next), MMSYSERR_NOERROR);
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min<DWORD>(next, 20)));
    }
    EXPECT_EQ(calls.done, written());
    EXPECT_EQ(platform::waveOutFaults().heard().size(), 3200u);
    EXPECT_EQ(waveOutClose(hwo), MMSYSERR_NOERROR);
    platform::waveOutFaults().clear();
}

TEST_F(WaveOutFunction, CallsAndFlagsThatDoNotFitTheStreamAreRefused)
{
    platform::setWaveOutDeviceName("null");
    const WAVEFORMATEX f = pcmFormat(8000, 1);
    HWAVEOUT hwo = nullptr;
    EXPECT_EQ(waveOutOpen(&hwo, WAVE_MAPPER, &f, 0, 0, CALLBACK_FUNCTION), MMSYSERR_INVALPARAM);
    EXPECT_EQ(waveOutOpen(&hwo, WAVE_MAPPER, &f, 1, 0, CALLBACK_THREAD | WAVE_HAND_BACK_BY_CALLER),
              MMSYSERR_INVALFLAG);
    EXPECT_EQ(waveOutOpen(&hwo, WAVE_MAPPER, &f, 0, 0, CALLBACK_NULL | WAVE_HAND_BACK_BY_CALLER),
              MMSYSERR_INVALFLAG);
    // Without the flag the worker hands buffers back: the caller cannot.
    hwo = open();
    ASSERT_NE(hwo, nullptr);
    DWORD next = 0;
    EXPECT_EQ(waveOutHandBack(hwo, &next), MMSYSERR_NOTSUPPORTED);
    EXPECT_EQ(waveOutHandBack(hwo, nullptr), MMSYSERR_INVALPARAM);
    EXPECT_EQ(waveOutClose(hwo), MMSYSERR_NOERROR);
    EXPECT_EQ(waveOutHandBack(hwo, &next), MMSYSERR_INVALHANDLE);
}

} // namespace
