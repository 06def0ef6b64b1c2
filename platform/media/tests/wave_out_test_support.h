// Helpers of the wave output tests: formats, tone buffers, and collecting the done messages posted to
// the test's own thread.
#pragma once

#include "platform/kernel/message_queue.h"
#include "platform/kernel/thread.h"
#include "platform/kernel/timing.h"
#include "platform/kernel/wait.h"
#include "platform/media/wave_out.h"
#include "platform/media/wave_out_backend.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <span>
#include <vector>

namespace wave_out_test {

inline WAVEFORMATEX pcmFormat(DWORD rate, WORD channels, WORD bits = 16)
{
    WAVEFORMATEX f{};
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = channels;
    f.nSamplesPerSec = rate;
    f.wBitsPerSample = bits;
    f.nBlockAlign = WORD(channels * bits / 8);
    f.nAvgBytesPerSec = rate * f.nBlockAlign;
    return f;
}

// 16-bit samples of a tone (all channels alike), starting at sample `first`.
inline std::vector<SHORT> tone(std::size_t frames, WORD channels, double hz, DWORD rate,
                               std::size_t first = 0)
{
    std::vector<SHORT> s(frames * channels);
    for (std::size_t i = 0; i < frames; ++i)
        for (WORD c = 0; c < channels; ++c)
            s[i * channels + c] =
                SHORT(std::lround(8000.0 * std::sin(6.283185307179586 * hz * double(first + i) / rate)));
    return s;
}

// Messages of one id posted to the calling thread, waited for with a time-out.
inline std::vector<platform::ThreadMessage> waitMessages(UINT id, std::size_t count, DWORD timeoutMs = 5000)
{
    std::vector<platform::ThreadMessage> got;
    const ULONGLONG end = platform::tickCount64() + timeoutMs;
    while (got.size() < count) {
        platform::ThreadMessage m;
        if (platform::peekMessage(m, id, id, true)) {
            got.push_back(m);
            continue;
        }
        const ULONGLONG now = platform::tickCount64();
        if (now >= end) break;
        platform::pumpingWait(std::span<platform::Waitable* const>(), false, DWORD(end - now),
                              platform::PumpMode::ReturnOnMessage);
    }
    return got;
}

// Drops every message left in the calling thread's queue.
inline void drainMessages()
{
    platform::ThreadMessage m;
    while (platform::peekMessage(m, 0, 0, true)) {
    }
}

// A header over a block of 16-bit samples.
struct Buffer {
    std::vector<SHORT> samples;
    WAVEHDR header{};

    explicit Buffer(std::vector<SHORT> s) : samples(std::move(s))
    {
        header.lpData = reinterpret_cast<char*>(samples.data());
        header.dwBufferLength = DWORD(samples.size() * sizeof(SHORT));
    }
};

// Selects a device name for one test and puts the setting and the fault backend back afterwards.
class WaveOutTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::waveOutFaults().clear();
        drainMessages(); // also makes the thread's queue
        thread_ = platform::currentThreadId();
    }
    void TearDown() override
    {
        platform::setWaveOutDeviceName("");
        platform::waveOutFaults().clear();
        drainMessages();
    }

    DWORD thread_ = 0;
};

} // namespace wave_out_test
