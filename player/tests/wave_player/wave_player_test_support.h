// Helpers of the wave player object tests: a fake audio object (stereo or mono 16-bit blocks, then "End of
// audio range.") and a sink of _DVYKPlayerEvents that records every event with its raw arguments and the
// thread it arrived on.
#pragma once

#include "interfaces/vyk_audio.h"
#include "interfaces/vyk_error.h"
#include "interfaces/vyk_player.h"
#include "platform/com/com_object.h"
#include "platform/com/dispatch.h"
#include "platform/com/task_memory.h"

#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

namespace wave_player_test {

inline constexpr auto kWatchdog = std::chrono::seconds(20);

// An audio object with IVYKProvideAudio and a dispatch interface (its IVYKError). Serves `blocks` blocks of
// `frames` frames at 8 kHz, then "End of audio range."; `failure` is what Channels and ReadAudio give when
// set, with a record of its own under `failureText`.
class CFakeAudio : public platform::ComObject<CFakeAudio, IVYKProvideAudio,
                                              platform::DispatchImpl<CFakeAudio, IVYKError>> {
public:
    static constexpr DWORD kRate = 8000;
    static const platform::DispatchTable& dispatchTable() { return VYKErrorDispatchTable<CFakeAudio>(); }

    int blocks = 6;
    int frames = 400; // 50 ms
    WORD channels = 2;
    SHORT bufferCount = -1;
    HRESULT failure = S_OK;
    QString failureText = QStringLiteral("The fake source failed.");

    HRESULT ReadAudio(VYKAUDIODATA* data, WAVEFORMATEX** format, LONG* position) override
    {
        if (FAILED(failure)) return failure;
        std::lock_guard lock(m_mutex);
        const int index = m_frame / frames;
        if (index >= blocks) return HRESULT(0xE0150000 | VYK_END_OF_RANGE);
        const DWORD bytes = DWORD(frames) * channels * 2;
        data->dwCount = 1;
        data->dwBytes = bytes;
        data->pBuffers = static_cast<VYKBUFFER*>(CoTaskMemAlloc(sizeof(VYKBUFFER)));
        data->pBuffers[0].dwSize = bytes;
        auto* s = static_cast<short*>(CoTaskMemAlloc(bytes));
        for (int i = 0; i < frames * channels; ++i)
            s[i] = short(std::lround(6000.0 * std::sin(0.02 * (m_frame * channels + i))));
        data->pBuffers[0].pBuffer = reinterpret_cast<BYTE*>(s);
        *format = static_cast<WAVEFORMATEX*>(CoTaskMemAlloc(sizeof(WAVEFORMATEX)));
        **format = WAVEFORMATEX{WAVE_FORMAT_PCM,    channels, kRate, DWORD(kRate * channels * 2),
                                WORD(channels * 2), 16,       0};
        const bool first = m_first;
        m_first = false;
        m_frame += frames;
        *position = LONG(m_frame * 1000LL / kRate);
        return first ? VYK_S_FORMAT_CHANGED : S_OK;
    }
    HRESULT Seek(LONG position) override
    {
        std::lock_guard lock(m_mutex);
        m_frame = int(std::int64_t(std::max<LONG>(position, 0)) * kRate / 1000);
        return S_OK;
    }
    HRESULT CloseFile() override { return S_OK; }
    HRESULT SetOutputFormat(const WAVEFORMATEX*) override { return S_OK; }
    HRESULT GetFormat(WAVEFORMATEX**) override { return E_NOTIMPL; }
    HRESULT get_Channels(SHORT* v) override
    {
        if (FAILED(failure)) return failure;
        *v = SHORT(channels);
        return S_OK;
    }
    HRESULT get_Position(LONG* v) override
    {
        std::lock_guard lock(m_mutex);
        *v = LONG(m_frame * 1000LL / kRate);
        return S_OK;
    }
    HRESULT put_Position(LONG v) override { return Seek(v); }
    HRESULT get_BufferCount(SHORT* v) override
    {
        *v = bufferCount;
        return S_OK;
    }
    HRESULT get_BlockTime(LONG* v) override
    {
        *v = 250;
        return S_OK;
    }
    HRESULT put_BlockTime(LONG) override { return S_OK; }

    // IVYKError: the record of `failure`.
    HRESULT ErrorSource(HRESULT, QString* source) override
    {
        *source = QStringLiteral("Fake.Audio");
        return S_OK;
    }
    HRESULT ErrorHelp(HRESULT, QString* helpFile, ULONG* helpContext) override
    {
        *helpFile = QStringLiteral("Fake.hlp");
        *helpContext = 7;
        return S_OK;
    }
    HRESULT ErrorDescription(HRESULT code, QString* description) override
    {
        *description = code == failure ? failureText : QString();
        return S_OK;
    }
    HRESULT ClearError(HRESULT) override { return S_OK; }
    HRESULT ClearAllErrors() override { return S_OK; }

private:
    std::mutex m_mutex;
    int m_frame = 0;
    bool m_first = true;
};

// One event as it arrived: its DISPID, its arguments in natural order and the thread it ran on.
struct PlayerEvent {
    DISPID dispid = 0;
    std::vector<Variant> args;
    QThread* thread = nullptr;
};

// A sink of _DVYKPlayerEvents that keeps the arguments exactly as Invoke got them.
class CPlayerEventLog : public platform::ComObject<CPlayerEventLog, _DVYKPlayerEvents> {
public:
    HRESULT GetTypeInfoCount(UINT* count) override
    {
        *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, const QString*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID dispid, REFIID, LCID, WORD, DISPPARAMS* params, Variant*, EXCEPINFO*,
                   UINT*) override
    {
        PlayerEvent event{dispid, {}, QThread::currentThread()};
        for (UINT i = params->cArgs; i > 0; --i)
            event.args.push_back(params->rgvarg[i - 1]);
        std::lock_guard lock(m_mutex);
        m_events.push_back(std::move(event));
        m_changed.notify_all();
        return S_OK;
    }

    // Waits (bounded) until an event satisfies `match`; gives the events so far.
    bool waitFor(const std::function<bool(const PlayerEvent&)>& match)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, kWatchdog,
                                  [&] { return std::any_of(m_events.begin(), m_events.end(), match); });
    }
    // Waits (bounded) until the events so far satisfy `match`.
    bool waitUntil(const std::function<bool(const std::vector<PlayerEvent>&)>& match)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, kWatchdog, [&] { return match(m_events); });
    }
    bool waitFor(DISPID dispid)
    {
        return waitFor([dispid](const PlayerEvent& e) { return e.dispid == dispid; });
    }
    bool waitForCount(std::size_t count)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, kWatchdog, [&] { return m_events.size() >= count; });
    }
    std::vector<PlayerEvent> events()
    {
        std::lock_guard lock(m_mutex);
        return m_events;
    }
    std::vector<DISPID> ids()
    {
        std::lock_guard lock(m_mutex);
        std::vector<DISPID> ids;
        for (const PlayerEvent& e : m_events)
            ids.push_back(e.dispid);
        return ids;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<PlayerEvent> m_events;
};

} // namespace wave_player_test
