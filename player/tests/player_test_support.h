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

// ---- an audio source for the player engine

#include "interfaces/vyk_audio.h"
#include "interfaces/vyk_error.h"
#include "platform/com/com_object.h"
#include "testing/fake_audio_info_base.h"

namespace player_test {

// A sample of the generated audio: channel c at frame f.
inline short sourceSample(int channel, int frame)
{
    return short(((frame * 37 + channel * 1000) % 16000) - 8000);
}

// IVYKError of a fake source: the description and help of every failure it gives.
class FakeSourceError : public IVYKError {
public:
    using InterfaceType = IVYKError;

    HRESULT GetTypeInfoCount(UINT* n) override { return n ? (*n = 0, S_OK) : E_POINTER; }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** p) override
    {
        return p ? (*p = nullptr, E_NOTIMPL) : E_POINTER;
    }
    HRESULT GetIDsOfNames(REFIID, const QString*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, Variant*, EXCEPINFO*, UINT*) override
    {
        return E_NOTIMPL;
    }
    HRESULT ErrorSource(HRESULT, QString* s) override { return *s = QStringLiteral("Fake.Source"), S_OK; }
    HRESULT ErrorHelp(HRESULT, QString* file, ULONG* context) override
    {
        *file = errorHelpFile;
        *context = errorHelpContext;
        return errorHelpFile.isEmpty() ? S_FALSE : S_OK;
    }
    HRESULT ErrorDescription(HRESULT, QString* d) override { return *d = errorDescription, S_OK; }
    HRESULT ClearError(HRESULT) override { return S_OK; }
    HRESULT ClearAllErrors() override { return S_OK; }

    QString errorDescription = QStringLiteral("The fake source failed.");
    QString errorHelpFile;
    ULONG errorHelpContext = 0;
};

// An audio of `blocks` blocks of `frames` 16-bit frames (one buffer each) at `rate` with `channels`
// channels, with a range (RangeStartPosition, RangeEndPosition; an end of -1 is the audio's end) that reads
// and seeks keep to. From block `formatChangeAt` on the audio is mono at `changedRate`. Before block
// `bufferingAt` it answers "Buffering" `bufferingCount` times (-1: always); at block `failAt` it fails with
// `failure` (counted in `failures`), and with `passOverFailure` only once: later reads pass over that block
// as over a gap. Its last block ends `shortOfEnd` ms before the range end (a whole number of a compressed
// format's blocks); at the end it stands at the range end, as the disk source does. Settings are read under
// its own lock, so tests may change them while it plays.
class FakeRangeAudio
    : public platform::ComObject<FakeRangeAudio, IVYKProvideAudio,
                                 platform::DispatchImpl<FakeRangeAudio, FakeAudioInfoBase>, FakeSourceError> {
public:
    static const platform::DispatchTable& dispatchTable()
    {
        return VYKAudioInfoDispatchTable<FakeRangeAudio>();
    }

    std::mutex mutex;
    DWORD rate = 8000;
    WORD channels = 2;
    int frames = 500;
    int blocks = 8;
    LONG rangeStart = 0, rangeEnd = -1;
    LONG shortOfEnd = 0;
    int formatChangeAt = -1;
    DWORD changedRate = 11025;
    int bufferingAt = -1, bufferingCount = 0;
    int failAt = -1;
    HRESULT failure = HRESULT(0xE0150040);
    bool passOverFailure = false;
    SHORT bufferCount = -1;
    std::atomic<int> reads{0}, closes{0}, bufferingAnswers{0}, failures{0};
    std::shared_ptr<platform::Event> bufferedThrice = platform::Event::create(true, false);
    std::shared_ptr<platform::Event> endAnswered = platform::Event::create(true, false);

    LONG audioLength()
    {
        std::lock_guard l(mutex);
        return length();
    }
    void setRangeEnd(LONG end)
    {
        std::lock_guard l(mutex);
        rangeEnd = end;
    }

    HRESULT ReadAudio(VYKAUDIODATA* data, WAVEFORMATEX** format, LONG* position) override
    {
        std::lock_guard l(mutex);
        m_frame = std::max(m_frame, toFrame(rangeStart));
        if (passOverFailure && failures > 0 && m_frame / frames == failAt)
            m_frame = std::int64_t(failAt + 1) * frames;
        const std::int64_t last = toFrame(end() - shortOfEnd);
        if (m_frame >= last) {
            m_frame = toFrame(end());
            endAnswered->set();
            return HRESULT(0xE0150000 | VYK_END_OF_RANGE);
        }
        const int index = int(m_frame / frames);
        if (index == bufferingAt && (bufferingCount < 0 || m_buffering < bufferingCount)) {
            ++m_buffering;
            if (++bufferingAnswers == 3) bufferedThrice->set();
            return HRESULT(0xE0150000 | VYK_BUFFERING);
        }
        if (index == failAt) {
            ++failures;
            return failure;
        }
        const bool changed = formatChangeAt >= 0 && index >= formatChangeAt;
        const WORD c = changed ? WORD(1) : channels;
        const DWORD r = changed ? changedRate : rate;
        const std::int64_t taken = std::min<std::int64_t>(frames, last - m_frame);
        const int n = int(taken * r / rate);
        const int first = int(m_frame * r / rate);
        data->dwCount = 1;
        data->dwBytes = DWORD(n * c * 2);
        data->pBuffers = static_cast<VYKBUFFER*>(CoTaskMemAlloc(sizeof(VYKBUFFER)));
        data->pBuffers[0].dwSize = data->dwBytes;
        auto* s = static_cast<short*>(CoTaskMemAlloc(std::max<DWORD>(data->dwBytes, 1)));
        for (int i = 0; i < n; ++i)
            for (int k = 0; k < c; ++k)
                s[i * c + k] = sourceSample(k, first + i);
        data->pBuffers[0].pBuffer = reinterpret_cast<BYTE*>(s);
        *format = static_cast<WAVEFORMATEX*>(CoTaskMemAlloc(sizeof(WAVEFORMATEX)));
        **format = WAVEFORMATEX{WAVE_FORMAT_PCM, c, r, r * 2 * c, WORD(2 * c), 16, 0};
        const bool formatChanged = m_lastFormat != int(c) * 100000 + int(r);
        m_lastFormat = int(c) * 100000 + int(r);
        m_frame += taken;
        *position = toMs(m_frame);
        ++reads;
        return formatChanged ? VYK_S_FORMAT_CHANGED : S_OK;
    }
    HRESULT Seek(LONG position) override
    {
        std::lock_guard l(mutex);
        const LONG p = std::clamp(position, rangeStart, std::max(rangeStart, end()));
        m_frame = toFrame(p);
        return p == position ? S_OK : VYK_S_POSITION_CLAMPED;
    }
    HRESULT CloseFile() override { return ++closes, S_OK; }
    HRESULT SetOutputFormat(const WAVEFORMATEX*) override { return S_OK; }
    HRESULT GetFormat(WAVEFORMATEX**) override { return E_NOTIMPL; }
    HRESULT get_Channels(SHORT* v) override { return *v = SHORT(channels), S_OK; }
    HRESULT get_Position(LONG* v) override
    {
        std::lock_guard l(mutex);
        return *v = toMs(std::max(m_frame, toFrame(rangeStart))), S_OK;
    }
    HRESULT put_Position(LONG v) override { return Seek(v); }
    HRESULT get_BufferCount(SHORT* v) override { return *v = bufferCount, S_OK; }
    HRESULT get_BlockTime(LONG* v) override { return *v = 250, S_OK; }
    HRESULT put_BlockTime(LONG) override { return S_OK; }

    HRESULT get_RangeStartPosition(LONG* v) override
    {
        std::lock_guard l(mutex);
        return *v = rangeStart, S_OK;
    }
    HRESULT get_RangeEndPosition(LONG* v) override
    {
        std::lock_guard l(mutex);
        return *v = end(), S_OK;
    }
    HRESULT get_AudioLength(LONG* v) override { return *v = audioLength(), S_OK; }
    HRESULT OpenAudio() override { return S_OK; }
    HRESULT CloseAudio() override { return S_OK; }
    HRESULT UnloadAudio() override { return S_OK; }
    HRESULT RefreshAudio() override { return S_OK; }

private:
    LONG length() const { return LONG(std::int64_t(blocks) * frames * 1000 / rate); }
    LONG end() const { return rangeEnd < 0 ? length() : std::min(rangeEnd, length()); }

    std::int64_t toFrame(LONG ms) const { return std::int64_t(ms) * rate / 1000; }
    LONG toMs(std::int64_t frame) const { return LONG(frame * 1000 / rate); }

    std::int64_t m_frame = 0; // the read position
    int m_buffering = 0;
    int m_lastFormat = 0;
};

} // namespace player_test
