// CPlayerEngine: construction, the hand-over of sources and the transport members.
#include "player/player_engine.h"

#include "interfaces/vyk_error.h"
#include "platform/base/win_error.h"
#include "platform/com/task_memory.h"
#include "platform/kernel/message_queue.h"
#include "platform/kernel/wait.h"
#include "player/player_engine_codes.h"
#include "player/player_engine_internal.h"
#include "player/wave_player_strings.h"
#include "shared/convert/vyk_audio_data.h"
#include "shared/errors/error_text.h"
#include "shared/errors/system_messages.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <utility>

using namespace player_engine;

// Reads s_failures, which the transport members and SetSource clear on entry.
PlayerMemberFailure CPlayerEngine::LastMemberFailure()
{
    return s_failures.current();
}

std::shared_ptr<CPlayerEngine> CPlayerEngine::create(std::shared_ptr<IPlayerEngineEvents> events)
{
    InitWavePlayerStrings();
    // The implementation is held by a shared_ptr because the player thread keeps its own reference
    // to it through shared_from_this.
    return std::shared_ptr<CPlayerEngine>(
        new CPlayerEngine(std::make_shared<PlayerEngineImpl>(std::move(events))));
}

CPlayerEngine::CPlayerEngine(std::shared_ptr<PlayerEngineImpl> impl) : m_impl(std::move(impl)) {}

CPlayerEngine::~CPlayerEngine() = default;

// ---- the members, each passed on to the implementation

HRESULT CPlayerEngine::SetSource(IVYKProvideAudio* source)
{
    return m_impl->SetSource(source);
}

void CPlayerEngine::Shutdown()
{
    m_impl->Shutdown();
}

HRESULT CPlayerEngine::Play()
{
    return m_impl->Play();
}

HRESULT CPlayerEngine::Pause()
{
    return m_impl->Pause();
}

HRESULT CPlayerEngine::Stop()
{
    return m_impl->Stop();
}

HRESULT CPlayerEngine::Seek(LONG ms)
{
    return m_impl->Seek(ms);
}

HRESULT CPlayerEngine::Rewind()
{
    return m_impl->Rewind();
}

HRESULT CPlayerEngine::FastForward()
{
    return m_impl->FastForward();
}

HRESULT CPlayerEngine::SetPlayState(SHORT state)
{
    return m_impl->SetPlayState(state);
}

HRESULT CPlayerEngine::SetSpeed(float speed)
{
    return m_impl->SetSpeed(speed);
}

HRESULT CPlayerEngine::SetChannelVolume(int channel, long value)
{
    return m_impl->SetChannelVolume(channel, value);
}

HRESULT CPlayerEngine::SetMasterVolume(long value)
{
    return m_impl->SetMasterVolume(value);
}

HRESULT CPlayerEngine::SetOutputChannels(SHORT channels)
{
    return m_impl->SetOutputChannels(channels);
}

void CPlayerEngine::SetComputeStatistics(bool on)
{
    m_impl->SetComputeStatistics(on);
}

void CPlayerEngine::SetPlayLoopDelay(DWORD ms)
{
    m_impl->SetPlayLoopDelay(ms);
}

void CPlayerEngine::SetAlgorithm(long algorithm)
{
    m_impl->SetAlgorithm(algorithm);
}

PlayState CPlayerEngine::GetState() const
{
    return m_impl->GetState();
}

float CPlayerEngine::GetSpeed() const
{
    return m_impl->GetSpeed();
}

long CPlayerEngine::GetChannelVolume(int channel) const
{
    return m_impl->GetChannelVolume(channel);
}

long CPlayerEngine::GetMasterVolume() const
{
    return m_impl->GetMasterVolume();
}

SHORT CPlayerEngine::GetOutputChannels() const
{
    return m_impl->GetOutputChannels();
}

SHORT CPlayerEngine::GetBufferCount() const
{
    return m_impl->GetBufferCount();
}

bool CPlayerEngine::IsLoaded() const
{
    return m_impl->IsLoaded();
}

bool CPlayerEngine::GetComputeStatistics() const
{
    return m_impl->GetComputeStatistics();
}

DWORD CPlayerEngine::GetPlayLoopDelay() const
{
    return m_impl->GetPlayLoopDelay();
}

long CPlayerEngine::GetAlgorithm() const
{
    return m_impl->GetAlgorithm();
}

ComPtr<IVYKProvideAudio> CPlayerEngine::GetSource() const
{
    return m_impl->GetSource();
}

HRESULT CPlayerEngine::GetInputChannels(SHORT* channels) const
{
    return m_impl->GetInputChannels(channels);
}

HRESULT CPlayerEngine::GetPlayTime(LONG* ms) const
{
    return m_impl->GetPlayTime(ms);
}

// ---- the implementation

PlayerEngineImpl::PlayerEngineImpl(std::shared_ptr<IPlayerEngineEvents> events)
    : m_events(events ? std::move(events) : std::make_shared<IPlayerEngineEvents>())
{
}

PlayerEngineImpl::~PlayerEngineImpl()
{
    // The threads hold references to the engine, so by now none runs.
    if (m_device) m_device.reset();
}

void PlayerEngineImpl::Shutdown()
{
    // Shutdown is a hand-over of no source: it stops the player thread and releases the device,
    // processor, source and buffers.
    SetSource(nullptr);
}

void PlayerEngineImpl::lock() const
{
    // Waits with no timeout on the engine's mutex; every state change happens between lock and
    // unlock.
    platform::waitForSingle(*m_mutex, INFINITE);
}

void PlayerEngineImpl::unlock() const
{
    m_mutex->release();
}

std::unique_lock<std::mutex> PlayerEngineImpl::unlockInOrder()
{
    // The fire-order lock is taken before the engine mutex is released, and the caller keeps it
    // while firing, so events from concurrent members reach the listener in the order their
    // changes were made.
    std::unique_lock order(m_fireOrder);
    // The recorded device failure is taken and cleared under the mutex, then reported after
    // unlocking, so the listener may call back into the engine.
    const StepResult failure = std::exchange(m_deviceFailure, {});
    unlock();
    if (FAILED(failure.code))
        m_events->PlayerError(failure.code, failure.description, failure.helpFile, failure.helpContext);
    return order;
}

HRESULT PlayerEngineImpl::SetSource(IVYKProvideAudio* source)
{
    // One hand-over at a time: two at once would each start a player thread.
    std::lock_guard change(m_sourceChange);
    s_failures.clear();
    const HRESULT stopped = StopPlayerThread();
    // When the thread does not stop in time, nothing is torn down and the old source stays.
    if (FAILED(stopped)) return finish(stopped);
    lock();
    // The ended thread emptied its device; it goes with the source.
    m_device.reset();
    m_processor.reset();
    m_deviceRate = 0;
    m_source.reset();
    m_info.reset();
    m_buffers.reset();
    // -1 marks no buffers; m_generation rises on every hand-over, flush, close and seek.
    m_bufferCount = -1;
    m_position = 0;
    m_lastState = Playing;
    ++m_generation;
    if (!source) {
        unlock();
        return finish(S_OK);
    }
    SHORT count = -1;
    // A failing query or a count outside 0..10 falls back to 10; for example 25 becomes 10 and 4
    // stays 4.
    if (FAILED(source->get_BufferCount(&count)) || count < 0 || count > 10) count = 10;
    // A count of 0 makes no semaphore: the hand-over fails.
    m_buffers = platform::Semaphore::create(count, count);
    if (!m_buffers) {
        // The error is read right after the failed create, before unlock or any other call runs.
        const DWORD error = platform::lastError();
        unlock();
        const HRESULT code = WavePlayerCode(error);
        // The failure text is the resources-low message and the system's text for the error, on
        // separate lines.
        failWith(code,
                 WavePlayerText(IDS_PLAYER_RESOURCES_LOW) + QLatin1Char('\n') + SystemMessageForError(error));
        return code;
    }
    m_bufferCount = count;
    m_source = ComPtr<IVYKProvideAudio>(source);
    m_info = m_source.as<IVYKAudioInfo>();
    unlock();
    const HRESULT started = StartPlayerThread();
    // When the thread cannot start, the new source, info and buffers are dropped again, leaving
    // the engine with no source.
    if (FAILED(started)) {
        lock();
        m_source.reset();
        m_info.reset();
        m_buffers.reset();
        m_bufferCount = -1;
        unlock();
    }
    return finish(started);
}

HRESULT PlayerEngineImpl::StartPlayerThread()
{
    lock();
    // Both events are reset before the thread exists, so it starts neither running nor told to
    // stop; Play sets m_run later.
    m_run->reset();
    m_stop->reset();
    m_lastState = Playing;
    auto self = shared_from_this();
    // The lambda captures a shared pointer, so the engine lives until the thread function returns.
    m_playerThread = platform::Thread::start([self] {
        self->PlayerThread();
        return DWORD(0);
    });
    const HRESULT hr = m_playerThread ? S_OK : VYK_E_THREAD_START;
    if (m_playerThread) m_playerThread->setPriority(platform::ThreadPriority::Highest);
    unlock();
    if (FAILED(hr)) failWith(hr, WavePlayerText(IDS_PLAYER_THREAD_START));
    return hr;
}

// Bounded: a thread that does not leave its step in time (a source hanging in ReadAudio) makes this fail
// rather than hang the caller; the thread keeps the engine alive until it ends.
HRESULT PlayerEngineImpl::StopPlayerThread()
{
    // Pausing first closes the device and resets the run event before the thread is told to stop.
    Pause();
    lock();
    std::shared_ptr<platform::Thread> thread = m_playerThread;
    unlock();
    if (!thread) return S_OK;
    m_run->reset();
    // First waits for the thread to go idle, then sets stop and run together so a thread blocked
    // on run wakes and sees stop; each wait is bounded by kThreadStopTimeoutMs.
    platform::waitForSingle(*m_idle, kThreadStopTimeoutMs);
    m_stop->set();
    m_run->set();
    // A thread still running after the timeout stays in m_playerThread, and E_FAIL is returned.
    if (platform::waitForSingle(*thread, kThreadStopTimeoutMs) != WAIT_OBJECT_0) return E_FAIL;
    lock();
    // The member is cleared only while it still names the stopped thread, so a thread started in
    // the meantime is kept.
    if (m_playerThread == thread) m_playerThread.reset();
    unlock();
    return S_OK;
}

HRESULT PlayerEngineImpl::FlushDevice(SourcePlace place)
{
    VYK_ASSERT_HELD(*m_mutex);
    m_end->reset();
    ++m_generation;
    if (!m_device) return S_OK;
    LONG position = -1;
    // Only SourcePlace::Heard asks the device for a position; otherwise position stays -1 and the
    // source is not moved.
    const MMRESULT r = m_device->Reset(place == SourcePlace::Heard ? &position : nullptr);
    // Busy: the buffer-done work is dropping the queue past the range end; nothing is left to hear.
    if (r == WAVEOUT_RESET_BUSY) return S_OK;
    if (r != MMSYSERR_NOERROR) DropFailedDevice(r);
    // Example: the device reports 4200 ms heard; the source seeks there, a clamped seek reads back
    // where it landed, and m_position and the source target take that value.
    if (position == -1 || !m_source) return S_OK;
    HRESULT hr = m_source->Seek(position);
    if (hr == VYK_S_POSITION_CLAMPED) m_source->get_Position(&position);
    if (FAILED(hr)) {
        sourceFailed(hr);
        return hr;
    }
    m_position = position;
    SourceMoved(position);
    return hr;
}

void PlayerEngineImpl::DropFailedDevice(MMRESULT code)
{
    VYK_ASSERT_HELD(*m_mutex);
    // Its buffers are back already (a failed reset still hands them back), so this does not wait.
    m_device.reset();
    // Values above 0xFFFF are taken as HRESULTs already; smaller ones become the player's code for
    // that device number.
    const HRESULT hr = code > 0xFFFF ? HRESULT(code) : deviceCode(code);
    // The failure is only recorded here; unlockInOrder reports it once the mutex is released.
    m_deviceFailure = {hr, CWaveOutDevice::WaveOutErrorText(code), QStringLiteral("Playback.hlp"),
                       kPlaybackHelpContext};
}

void PlayerEngineImpl::SourceMoved(LONG position)
{
    VYK_ASSERT_HELD(*m_mutex);
    // Counts every move of the source and records the latest target position.
    ++m_sourceMoves;
    m_sourceTarget = position;
}

HRESULT PlayerEngineImpl::CloseDevice(SourcePlace place)
{
    VYK_ASSERT_HELD(*m_mutex);
    ++m_generation;
    if (!m_device) return S_OK;
    const HRESULT hr = FlushDevice(place);
    // The device is kept when the flush failed.
    if (SUCCEEDED(hr)) m_device.reset();
    return hr;
}

HRESULT PlayerEngineImpl::PauseOrStop(bool stop, SourcePlace place)
{
    s_failures.clear();
    lock();
    m_run->reset();
    const HRESULT hr = CloseDevice(place);
    bool changed = false;
    if (SUCCEEDED(hr)) {
        if (m_source) {
            // Only while the engine is winding and that wind already has its own position, which
            // was set by Seek or by the player thread.
            if (IsWinding(m_state) && IsWinding(m_lastState)) {
                // The wind's place becomes the source's, so that PlayTime and play agree with it.
                LONG p = m_position;
                if (m_source->Seek(p) == VYK_S_POSITION_CLAMPED) m_source->get_Position(&p);
                m_position = p;
                SourceMoved(p);
            }
            // Stop also returns the source to its start, or to the clamped start the source
            // reports.
            if (stop) {
                LONG start = 0;
                if (m_source->Seek(0) == VYK_S_POSITION_CLAMPED) m_source->get_Position(&start);
                m_position = start; // a play or wind that follows starts there too
                SourceMoved(start);
            }
            m_source->CloseFile();
        }
        // A member already Paused fires no event, so a second Pause or Stop stays silent; a failed
        // close leaves the state and fires nothing.
        changed = m_state != Paused;
        m_state = Paused;
    }
    const std::unique_lock order = unlockInOrder();
    if (changed) stop ? m_events->PlayStopped() : m_events->PlayPaused();
    return finish(hr);
}

HRESULT PlayerEngineImpl::Pause()
{
    return PauseOrStop(false);
}

HRESULT PlayerEngineImpl::Stop()
{
    return PauseOrStop(true);
}

HRESULT PlayerEngineImpl::Play()
{
    s_failures.clear();
    lock();
    if (!m_source) {
        unlock();
        return noAudio();
    }
    const bool changed = m_state != Playing;
    m_state = Playing;
    // Setting the run event lets the player thread go on.
    m_run->set();
    const std::unique_lock order = unlockInOrder();
    if (changed) m_events->PlayStarted();
    return finish(S_OK);
}

HRESULT PlayerEngineImpl::Wind(PlayState to)
{
    s_failures.clear();
    lock();
    if (!m_source) {
        unlock();
        return noAudio();
    }
    HRESULT hr = S_OK;
    bool changed = false;
    // A wind in the same direction changes nothing; switching closes the device first, and a
    // failed close keeps the old state.
    if (m_state != to) {
        hr = CloseDevice();
        if (SUCCEEDED(hr)) {
            m_state = to;
            m_run->set();
            changed = true;
        }
    }
    const std::unique_lock order = unlockInOrder();
    if (changed) to == Rewinding ? m_events->RewindStarted() : m_events->FastForwardStarted();
    return finish(hr);
}

HRESULT PlayerEngineImpl::Rewind()
{
    return Wind(Rewinding);
}

HRESULT PlayerEngineImpl::FastForward()
{
    return Wind(FastForwarding);
}

HRESULT PlayerEngineImpl::SetPlayState(SHORT state)
{
    switch (state) {
    case Paused:
        return Pause();
    case Playing:
        return Play();
    case FastForwarding:
        return FastForward();
    case Rewinding:
        return Rewind();
    default:
        s_failures.clear();
        // Any other value fails with E_INVALIDARG and leaves the state alone.
        return finish(E_INVALIDARG);
    }
}

HRESULT PlayerEngineImpl::ClampIntoRange(IVYKAudioInfo* info, LONG& ms) const
{
    if (!info) {
        failWith(VYK_E_INVALID_AUDIO, GetErrorText(VYK_E_INVALID_AUDIO));
        return VYK_E_INVALID_AUDIO;
    }
    LONG start = 0, end = 0;
    HRESULT hr = info->get_RangeStartPosition(&start);
    if (SUCCEEDED(hr)) hr = info->get_RangeEndPosition(&end);
    if (FAILED(hr)) {
        sourceFailed(hr);
        return hr;
    }
    // Example: in the range 1000..5000, 200 becomes 1000, 9000 becomes 5000 and 3000 stays.
    ms = ms < start ? start : std::min(ms, end);
    return S_OK;
}

HRESULT PlayerEngineImpl::Seek(LONG ms)
{
    s_failures.clear();
    lock();
    if (!m_source) {
        unlock();
        return noAudio();
    }
    ++m_generation;
    if (m_device) {
        const MMRESULT r = m_device->Reset();
        // The reset drops queued audio; a busy reset is not a failure, and any other failure drops
        // the device.
        if (r != MMSYSERR_NOERROR && r != WAVEOUT_RESET_BUSY) DropFailedDevice(r);
    }
    HRESULT hr = S_OK;
    if (IsWinding(m_state)) {
        // Only the position field moves; the wind goes on from there.
        hr = ClampIntoRange(m_info.get(), ms);
        if (SUCCEEDED(hr)) {
            m_position = ms;
            // Matching m_lastState to the wind lets a later Pause or Stop move the source to this
            // position.
            m_lastState = m_state;
        }
    } else {
        hr = m_source->Seek(ms);
        // A clamped seek reads back where the source landed, so m_position and the event report
        // that place.
        if (hr == VYK_S_POSITION_CLAMPED) m_source->get_Position(&ms);
        if (SUCCEEDED(hr)) {
            m_position = ms;
            SourceMoved(ms);
        } else {
            sourceFailed(hr);
        }
    }
    const std::unique_lock order = unlockInOrder();
    if (SUCCEEDED(hr)) m_events->PlayPosition(ms);
    return finish(hr);
}
