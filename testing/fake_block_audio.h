// Fake audio sources for the player's tests: generated 16-bit PCM blocks through IVYKProvideAudio, with the
// answers a real source gives (Buffering, a failure at a block, the end of the range). One source,
// FakeBlockSource, behind three faces:
// - FakeBlockAudio: the blocks alone (no audio information, no error record);
// - FakeRecordedBlockAudio: with the record of its failures (IVYKError, also its IDispatch);
// - FakeRangeAudio: with a range and the audio information (IVYKAudioInfo) besides the record.
// Header only: link vyk_interfaces and vyk_platform_com. Settings are read under the source's `mutex`, so a
// test may change them while it plays.
#pragma once

#include "testing/fake_audio_info_base.h"

#include "interfaces/vyk_audio.h"
#include "interfaces/vyk_error.h"
#include "platform/com/com_object.h"
#include "platform/com/dispatch.h"
#include "platform/com/task_memory.h"
#include "platform/kernel/event.h"
#include "platform/kernel/wait.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace fakes {

// A sample of the generated audio: channel c at frame f.
inline short blockSample(int channel, int frame)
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
// channels, then "End of audio range.". From block `formatChangeAt` on the audio is mono at `changedRate`.
// Before block `bufferingAt` it answers "Buffering" `bufferingCount` times (-1: always); at block `failAt` it
// fails with `failure` (counted in `failures`), and with `passOverFailure` only once: later reads pass over
// that block as over a gap; with `channelsFail` Channels gives `failure` too. Block `shortAt` holds only
// `shortFrames` frames of its audio while its time passes whole (a damaged file read over: the decoder gives
// what it could, the source's position goes on to the next file). The read numbered `holdAt`
// waits for `release` (a slow source) after setting `entered`, and the read numbered `holdMovedAt` does so
// once it has moved the position on, before it returns; `onRead` runs at the start of every read.
//
// With a range (the FakeRangeAudio face; RangeStartPosition, RangeEndPosition, an end of -1 being the
// audio's end) reads and seeks keep to it, the last block ends `shortOfEnd` ms before the range end, and at
// the end the source stands at the range end, as the disk source does. Without, a seek goes anywhere from 0.
class FakeBlockSource : public IVYKProvideAudio {
public:
    using InterfaceType = IVYKProvideAudio;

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
    int shortAt = -1, shortFrames = 0;
    bool channelsFail = false;
    SHORT bufferCount = -1;
    std::atomic<int> reads{0}, closes{0}, bufferingAnswers{0}, failures{0};
    std::shared_ptr<platform::Event> bufferedThrice = platform::Event::create(true, false);
    std::shared_ptr<platform::Event> endAnswered = platform::Event::create(true, false);

    std::function<void()> onRead;
    int holdAt = -1, holdMovedAt = -1;
    std::atomic<bool> released{false};
    std::shared_ptr<platform::Event> entered = platform::Event::create(true, false);
    std::shared_ptr<platform::Event> release = platform::Event::create(true, false);
    std::shared_ptr<platform::Event> seekedAfterRelease = platform::Event::create(true, false);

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
        if (reads == holdAt) {
            entered->set();
            platform::waitForSingle(*release, 10000); // a slow source: the player must not wait on it
            released = true;
        }
        if (onRead) onRead();
        std::unique_lock l(mutex);
        if (m_ranged) m_frame = std::max(m_frame, toFrame(rangeStart));
        if (passOverFailure && failures > 0 && m_frame / frames == failAt)
            m_frame = std::int64_t(failAt + 1) * frames;
        const std::int64_t last = m_ranged ? toFrame(end() - shortOfEnd) : std::int64_t(blocks) * frames;
        if (m_frame >= last) {
            if (m_ranged) m_frame = toFrame(end());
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
        const int n = int((index == shortAt ? std::min<std::int64_t>(taken, shortFrames) : taken) * r / rate);
        const int first = int(m_frame * r / rate);
        data->dwCount = 1;
        data->dwBytes = DWORD(n * c * 2);
        data->pBuffers = static_cast<VYKBUFFER*>(CoTaskMemAlloc(sizeof(VYKBUFFER)));
        data->pBuffers[0].dwSize = data->dwBytes;
        auto* s = static_cast<short*>(CoTaskMemAlloc(std::max<DWORD>(data->dwBytes, 1)));
        for (int i = 0; i < n; ++i)
            for (int k = 0; k < c; ++k)
                s[i * c + k] = blockSample(k, first + i);
        data->pBuffers[0].pBuffer = reinterpret_cast<BYTE*>(s);
        *format = static_cast<WAVEFORMATEX*>(CoTaskMemAlloc(sizeof(WAVEFORMATEX)));
        **format = WAVEFORMATEX{WAVE_FORMAT_PCM, c, r, r * 2 * c, WORD(2 * c), 16, 0};
        const bool formatChanged = m_lastFormat != int(c) * 100000 + int(r);
        m_lastFormat = int(c) * 100000 + int(r);
        m_frame += taken;
        *position = toMs(m_frame);
        if (reads++ == holdMovedAt) {
            l.unlock();
            entered->set();
            platform::waitForSingle(*release, 10000);
        }
        return formatChanged ? VYK_S_FORMAT_CHANGED : S_OK;
    }
    HRESULT Seek(LONG position) override
    {
        if (released) seekedAfterRelease->set();
        std::lock_guard l(mutex);
        const LONG p = m_ranged ? std::clamp(position, rangeStart, std::max(rangeStart, end()))
                                : std::max<LONG>(position, 0);
        m_frame = toFrame(p);
        return p == position || !m_ranged ? S_OK : VYK_S_POSITION_CLAMPED;
    }
    HRESULT CloseFile() override { return ++closes, S_OK; }
    HRESULT SetOutputFormat(const WAVEFORMATEX*) override { return S_OK; }
    HRESULT GetFormat(WAVEFORMATEX**) override { return E_NOTIMPL; }
    HRESULT get_Channels(SHORT* v) override
    {
        std::lock_guard l(mutex);
        if (channelsFail) return failure;
        return *v = SHORT(channels), S_OK;
    }
    HRESULT get_Position(LONG* v) override
    {
        std::lock_guard l(mutex);
        return *v = toMs(m_ranged ? std::max(m_frame, toFrame(rangeStart)) : m_frame), S_OK;
    }
    HRESULT put_Position(LONG v) override { return Seek(v); }
    HRESULT get_BufferCount(SHORT* v) override { return *v = bufferCount, S_OK; }
    HRESULT get_BlockTime(LONG* v) override { return *v = 250, S_OK; }
    HRESULT put_BlockTime(LONG) override { return S_OK; }

protected:
    // Under `mutex`.
    LONG length() const { return LONG(std::int64_t(blocks) * frames * 1000 / rate); }
    LONG end() const { return rangeEnd < 0 ? length() : std::min(rangeEnd, length()); }

    bool m_ranged = false; // set by the face with a range as it is made

private:
    std::int64_t toFrame(LONG ms) const { return std::int64_t(ms) * rate / 1000; }
    LONG toMs(std::int64_t frame) const { return LONG(frame * 1000 / rate); }

    std::int64_t m_frame = 0; // the read position
    int m_buffering = 0;
    int m_lastFormat = 0;
};

class FakeBlockAudio final : public platform::ComObject<FakeBlockAudio, FakeBlockSource> {};

class FakeRecordedBlockAudio final
    : public platform::ComObject<FakeRecordedBlockAudio, FakeBlockSource, FakeSourceError> {};

class FakeRangeAudio final
    : public platform::ComObject<FakeRangeAudio, FakeBlockSource,
                                 platform::DispatchImpl<FakeRangeAudio, FakeAudioInfoBase>, FakeSourceError> {
public:
    FakeRangeAudio() { m_ranged = true; }
    static const platform::DispatchTable& dispatchTable()
    {
        return VYKAudioInfoDispatchTable<FakeRangeAudio>();
    }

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
};

} // namespace fakes
