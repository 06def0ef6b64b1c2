// Helpers of the wave player object tests: a fake audio object (stereo or mono 16-bit blocks, then "End of
// audio range.": testing/fake_block_audio.h) and a sink of _DVYKPlayerEvents that records every event with
// its raw arguments and the thread it arrived on.
#pragma once

#include "interfaces/vyk_audio.h"
#include "interfaces/vyk_error.h"
#include "interfaces/vyk_player.h"
#include "platform/com/com_object.h"
#include "platform/com/dispatch.h"
#include "platform/com/task_memory.h"
#include "testing/fake_block_audio.h"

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

// The player tests' audio object (IVYKProvideAudio, its IVYKError also its IDispatch): 6 blocks of 400 frames
// (50 ms) at 8 kHz, then "End of audio range."; its failures carry the help "Fake.hlp", context 7.
using fakes::FakeRecordedBlockAudio;

inline HRESULT createFakeAudio(ComPtr<FakeRecordedBlockAudio>& audio)
{
    RETURN_IF_FAILED(FakeRecordedBlockAudio::create(audio));
    audio->blocks = 6;
    audio->frames = 400;
    audio->errorHelpFile = QStringLiteral("Fake.hlp");
    audio->errorHelpContext = 7;
    return S_OK;
}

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
