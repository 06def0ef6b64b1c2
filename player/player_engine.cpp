#include "player/player_engine.h"

#include "interfaces/vyk_error.h"
#include "platform/base/win_error.h"
#include "platform/com/task_memory.h"
#include "platform/kernel/message_queue.h"
#include "platform/kernel/wait.h"
#include "player/wave_player_strings.h"
#include "shared/convert/vyk_audio_data.h"
#include "shared/errors/error_text.h"
#include "shared/errors/system_messages.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>

namespace {

constexpr DWORD kWaitSliceMs = 250;
constexpr LONG kWindStepMs = 1000;
constexpr DWORD kWindRestMs = 250;
constexpr DWORD kPlaybackHelpContext = 0x20005;

// The last member failure of each calling thread; a thread's entry goes when one of its members succeeds. Not
// a thread_local: a thread-local object with a destructor keeps the library loaded while its thread lives.
class MemberFailures {
public:
    void set(const PlayerMemberFailure& failure)
    {
        const std::lock_guard lock(m_mutex);
        m_failures[std::this_thread::get_id()] = failure;
    }
    void clear()
    {
        const std::lock_guard lock(m_mutex);
        m_failures.erase(std::this_thread::get_id());
    }
    PlayerMemberFailure current() const
    {
        const std::lock_guard lock(m_mutex);
        const auto it = m_failures.find(std::this_thread::get_id());
        return it == m_failures.end() ? PlayerMemberFailure{} : it->second;
    }

private:
    mutable std::mutex m_mutex;
    std::unordered_map<std::thread::id, PlayerMemberFailure> m_failures;
};
MemberFailures s_failures;

HRESULT deviceCode(MMRESULT code)
{
    return WavePlayerCode(code);
}

// Codes above 0xFFFF as they are; the plain codes of the processor and the converters become the player's.
HRESULT playerCode(HRESULT code)
{
    return std::uint32_t(code) > 0xFFFFu ? code : WavePlayerCode(unsigned(code));
}

void failWith(HRESULT code, const QString& description)
{
    s_failures.set({code, description, false});
}

void sourceFailed(HRESULT code)
{
    s_failures.set({code, QString(), true});
}

// Ends a member: success clears the record, a failure nothing recorded yet records the bare code.
HRESULT finish(HRESULT hr)
{
    if (SUCCEEDED(hr))
        s_failures.clear();
    else if (s_failures.current().code != hr)
        s_failures.set({hr, QString(), false});
    return hr;
}

HRESULT noAudio()
{
    failWith(VYK_E_NO_AUDIO, GetErrorText(VYK_E_NO_AUDIO));
    return VYK_E_NO_AUDIO;
}

} // namespace

PlayerMemberFailure CPlayerEngine::LastMemberFailure()
{
    return s_failures.current();
}

std::shared_ptr<CPlayerEngine> CPlayerEngine::create(std::shared_ptr<IPlayerEngineEvents> events)
{
    InitWavePlayerStrings();
    return std::shared_ptr<CPlayerEngine>(new CPlayerEngine(std::move(events)));
}

CPlayerEngine::CPlayerEngine(std::shared_ptr<IPlayerEngineEvents> events)
    : m_events(events ? std::move(events) : std::make_shared<IPlayerEngineEvents>())
{
}

CPlayerEngine::~CPlayerEngine()
{
    // The threads hold references to the engine, so by now none runs.
    if (m_device) m_device.reset();
}

void CPlayerEngine::Shutdown()
{
    SetSource(nullptr);
}

void CPlayerEngine::lock() const
{
    platform::waitForSingle(*m_mutex, INFINITE);
}

void CPlayerEngine::unlock() const
{
    m_mutex->release();
}

std::unique_lock<std::mutex> CPlayerEngine::unlockInOrder()
{
    std::unique_lock order(m_fireOrder);
    unlock();
    return order;
}

HRESULT CPlayerEngine::SetSource(IVYKProvideAudio* source)
{
    // One hand-over at a time: two at once would each start a player thread.
    std::lock_guard change(m_sourceChange);
    s_failures.clear();
    const HRESULT stopped = StopPlayerThread();
    if (FAILED(stopped)) return finish(stopped);
    lock();
    // A device left by a failed reset belongs to the ended thread's buffer-done thread.
    m_device.reset();
    m_processor.reset();
    m_deviceRate = 0;
    m_source.reset();
    m_info.reset();
    m_buffers.reset();
    m_bufferCount = -1;
    m_position = 0;
    m_lastState = Playing;
    ++m_generation;
    if (!source) {
        unlock();
        return finish(S_OK);
    }
    SHORT count = -1;
    if (FAILED(source->get_BufferCount(&count)) || count < 0 || count > 10) count = 10;
    // A count of 0 makes no semaphore: the hand-over fails.
    m_buffers = platform::Semaphore::create(count, count);
    if (!m_buffers) {
        const DWORD error = platform::lastError();
        unlock();
        const HRESULT code = WavePlayerCode(error);
        failWith(code,
                 WavePlayerText(IDS_PLAYER_RESOURCES_LOW) + QLatin1Char('\n') + SystemMessageForError(error));
        return code;
    }
    m_bufferCount = count;
    m_source = ComPtr<IVYKProvideAudio>(source);
    m_info = m_source.as<IVYKAudioInfo>();
    unlock();
    const HRESULT started = StartPlayerThread();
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

HRESULT CPlayerEngine::StartPlayerThread()
{
    lock();
    m_run->reset();
    m_stop->reset();
    m_lastState = Playing;
    auto self = shared_from_this();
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
HRESULT CPlayerEngine::StopPlayerThread()
{
    Pause();
    lock();
    std::shared_ptr<platform::Thread> thread = m_playerThread;
    unlock();
    if (!thread) return S_OK;
    m_run->reset();
    platform::waitForSingle(*m_idle, kThreadStopTimeoutMs);
    m_stop->set();
    m_run->set();
    if (platform::waitForSingle(*thread, kThreadStopTimeoutMs) != WAIT_OBJECT_0) return E_FAIL;
    lock();
    if (m_playerThread == thread) m_playerThread.reset();
    unlock();
    return S_OK;
}

void CPlayerEngine::PlayerThread()
{
    lock();
    const ComPtr<IVYKProvideAudio> source = m_source;
    const ComPtr<IVYKAudioInfo> info = m_info;
    const std::shared_ptr<platform::Semaphore> buffers = m_buffers;
    unlock();
    if (!source || !buffers) {
        m_idle->set();
        return;
    }
    m_doneReady->reset();
    auto self = shared_from_this();
    const std::shared_ptr<platform::Thread> doneThread = platform::Thread::start([self, buffers, info] {
        self->BufferDoneThread(*buffers, info.get());
        return DWORD(0);
    });
    const auto endDoneThread = [&doneThread, this] {
        for (int i = 0; i < 100 && !platform::postThreadMessage(doneThread->id(), WM_QUIT, 0, 0); ++i)
            platform::waitForSingle(*m_stop, 100);
        platform::waitForSingle(*doneThread, kThreadStopTimeoutMs);
    };
    if (!doneThread || platform::waitForSingle(*m_doneReady, kThreadStopTimeoutMs) != WAIT_OBJECT_0) {
        {
            std::lock_guard order(m_fireOrder);
            m_events->PlayerError(VYK_E_THREAD_START, WavePlayerText(IDS_PLAYER_THREAD_START),
                                  QStringLiteral("Playback.hlp"), kPlaybackHelpContext);
        }
        Pause();
        if (doneThread) endDoneThread();
        m_idle->set();
        return;
    }
    m_idle->set();
    // Rests up to ms, cut short by the objects; the (auto-reset) stop event stays signalled for the loop.
    const auto rest = [this](std::initializer_list<platform::Waitable*> objects, DWORD ms) {
        if (platform::waitForMultiple(objects, false, ms) == WAIT_OBJECT_0) m_stop->set();
    };
    for (;;) {
        const DWORD w =
            platform::waitForMultiple({m_mutex.get(), buffers.get(), m_run.get()}, true, kWaitSliceMs);
        if (w == WAIT_TIMEOUT) {
            if (platform::waitForSingle(*m_stop, 0) == WAIT_OBJECT_0) break;
            continue;
        }
        if (w == WAIT_FAILED) break;
        m_idle->reset();
        if (platform::waitForSingle(*m_stop, 0) == WAIT_OBJECT_0) {
            unlock();
            buffers->release();
            break;
        }
        StepResult step;
        bool queued = false;
        bool wound = false;
        LONG from = 0, distance = 0;
        if (m_state != m_lastState) {
            if (m_state == Playing && IsWinding(m_lastState)) {
                // Play resumes where the wind got to.
                const HRESULT hr = source->Seek(m_position);
                if (FAILED(hr)) step = SourceFailure(hr, source.get());
            } else if (m_lastState == Playing && IsWinding(m_state)) {
                // The wind starts where play got to.
                LONG p = 0;
                const HRESULT hr = source->get_Position(&p);
                if (FAILED(hr))
                    step = SourceFailure(hr, source.get());
                else
                    m_position = p;
            }
            m_lastState = m_state;
        }
        if (SUCCEEDED(step.code)) {
            if (m_state == Playing) {
                step = PlayBlock(doneThread->id(), queued);
            } else if (IsWinding(m_state)) {
                step = WindStep(info.get(), from, distance);
                wound = SUCCEEDED(step.code);
            } else {
                step.code = VYK_E_END_OF_RANGE;
            }
        }
        if (SUCCEEDED(step.code)) m_end->reset();
        const float speed = m_speed;
        const DWORD delay = m_playLoopDelay;
        const bool fellBack = std::exchange(m_speedFellBack, false);
        if (wound && distance == 0)
            step.code = VYK_E_END_OF_RANGE; // the edge of the range was reached: pause
        const WORD id = WORD(std::uint32_t(step.code) & 0xFFFF);
        const bool error = FAILED(step.code) && id != VYK_BUFFERING && id != VYK_END_OF_RANGE;
        {
            // The step's events go before those of any member that follows it. The pause after an error
            // is made without the order lock (it may wait for the buffer-done thread).
            const std::unique_lock order = unlockInOrder();
            if (fellBack) m_events->PlaybackSpeedChanged(1.0f);
            if (wound) m_events->PlayPosition(from);
            if (error) {
                if (step.helpFile.isEmpty() && ((std::uint32_t(step.code) >> 16) & 0x1FFF) == 5) {
                    step.helpFile = QStringLiteral("Playback.hlp");
                    step.helpContext = (std::uint32_t(step.code) & 0x20000000u) ? kPlaybackHelpContext : 0;
                }
                m_events->PlayerError(step.code, step.description, step.helpFile, step.helpContext);
            }
        }
        if (!queued) buffers->release();
        if (wound && distance != 0) rest({m_stop.get()}, std::min(DWORD(distance) / 4, kWindRestMs));
        if (FAILED(step.code)) {
            if (id == VYK_BUFFERING) {
                // A device still waiting for its start-after count plays what it has meanwhile.
                lock();
                if (m_device) m_device->Start();
                unlock();
                rest({m_stop.get()}, kBufferingRetryMs);
            } else if (id == VYK_END_OF_RANGE) {
                // The pause at the end is made here once the device has played out, not on the buffer-done
                // thread: releasing the device there would wait for buffers only that thread takes back.
                lock();
                const LONG outstanding = m_device ? m_device->GetOutstanding() : 0;
                if (outstanding != 0 ||
                    (m_lastState == Playing && platform::waitForSingle(*m_end, 0) != WAIT_OBJECT_0)) {
                    m_end->set();
                    if (m_device) m_device->Start();
                    unlock();
                    rest({m_stop.get(), m_drained.get()}, kBufferingRetryMs);
                } else {
                    m_end->reset();
                    unlock();
                    Pause();
                }
            } else {
                Pause();
            }
        } else if (!wound && speed < 2.0f && delay) {
            rest({m_stop.get()}, delay);
        }
        m_idle->set();
    }
    endDoneThread();
    lock();
    if (IsWinding(m_lastState) && m_source == source) {
        // The source takes the wind's place.
        LONG p = m_position;
        if (source->Seek(p) == VYK_S_POSITION_CLAMPED && SUCCEEDED(source->get_Position(&p))) m_position = p;
    }
    unlock();
    m_idle->set();
}

// Holds the mutex. Moves the position field one step through the range; from is where the step began
// (clamped into the range), distance how far it moved.
CPlayerEngine::StepResult CPlayerEngine::WindStep(IVYKAudioInfo* info, LONG& from, LONG& distance)
{
    if (!info) return {VYK_E_INVALID_AUDIO, GetErrorText(VYK_E_INVALID_AUDIO), {}, 0};
    LONG start = 0, end = 0;
    HRESULT hr = info->get_RangeStartPosition(&start);
    if (SUCCEEDED(hr)) hr = info->get_RangeEndPosition(&end);
    if (FAILED(hr)) return SourceFailure(hr, info);
    const auto clamp = [start, end](std::int64_t p) {
        return LONG(p < start ? start : std::min<std::int64_t>(p, end));
    };
    from = clamp(m_position);
    const std::int64_t next = m_state == Rewinding ? (from <= kWindStepMs ? 0 : from - kWindStepMs)
                                                   : std::int64_t(from) + kWindStepMs;
    m_position = clamp(next);
    distance = LONG(std::llabs(std::int64_t(m_position) - from));
    return {};
}

void CPlayerEngine::BufferDoneThread(platform::Semaphore& buffers, IVYKAudioInfo* info)
{
    platform::ThreadMessage m;
    platform::peekMessage(m, 0, 0, false);
    m_doneReady->set();
    SHORT lastChannels = 0;
    while (platform::getMessage(m)) {
        if (m.id == MM_WOM_DONE)
            BufferReturned(reinterpret_cast<WAVEHDR*>(m.lParam), buffers, info, lastChannels);
    }
}

void CPlayerEngine::BufferReturned(WAVEHDR* header, platform::Semaphore& buffers, IVYKAudioInfo* info,
                                   SHORT& lastChannels)
{
    buffers.release();
    std::unique_ptr<BufferRecord> record(reinterpret_cast<BufferRecord*>(header->dwUser));
    CWaveOutDevice* device = record->device;
    LONG end = 0;
    const bool pastEnd =
        info && SUCCEEDED(info->get_RangeEndPosition(&end)) && DWORD(record->position) > DWORD(end);
    // Under the order lock a member's flush either closes the device's gate before this position is taken
    // (it is then not reported) or fires its own events after this buffer's.
    std::unique_lock order(m_fireOrder);
    if (device->SetCurrentPosition(record->position)) {
        if (pastEnd) {
            // The range end was passed (it was moved before the playing position): drop what is queued
            // (this thread does not wait for it) and let the player thread pause once it is back.
            order.unlock();
            device->Reset();
            m_end->set();
        } else {
            m_events->PlayPosition(record->position);
            if (record->channels != lastChannels) {
                lastChannels = record->channels;
                m_events->NumberOfChannelsChanged(lastChannels);
            }
            if (record->statistics) m_events->AudioStatisticsChanged(*record->statistics);
        }
    }
    if (order.owns_lock()) order.unlock();
    void* data = header->lpData;
    const LONG outstanding = device->BufferDone(header); // the device may be gone after this
    CoTaskMemFree(data);
    if (outstanding == 0) m_drained->set();
}

// The failure of the audio object, with its own description and help.
CPlayerEngine::StepResult CPlayerEngine::SourceFailure(HRESULT code, IUnknown* source) const
{
    StepResult r;
    r.code = code;
    ComPtr<IVYKError> error;
    if (source && SUCCEEDED(source->QueryInterface(IID_IVYKError, error.putVoid())) && error) {
        QString text;
        if (SUCCEEDED(error->ErrorDescription(code, &text))) r.description = text;
        QString help;
        ULONG context = 0;
        if (SUCCEEDED(error->ErrorHelp(code, &help, &context))) {
            r.helpFile = help;
            r.helpContext = context;
        }
    }
    return r;
}

DWORD CPlayerEngine::AdjustSpeedForDevice(const WAVEFORMATEX& format, float& speed) const
{
    if (!(m_speed > 2.0f)) return 0;
    const DWORD rate = m_device ? m_device->GetBestRate() : CWaveOutDevice::BestRateOfAllDevices();
    if (rate == 0) return 0;
    const double x = double(format.nSamplesPerSec) / double(rate) * double(m_speed);
    if (x < 0.1 || x > 40.0) return 0;
    speed = float(x);
    return rate;
}

// Holds the mutex on entry and on return; releases it while the source reads.
CPlayerEngine::StepResult CPlayerEngine::PlayBlock(DWORD doneThread, bool& queued)
{
    queued = false;
    ComPtr<IVYKProvideAudio> source = m_source;
    const unsigned generation = m_generation;
    const unsigned moves = m_sourceMoves;
    LONG before = -1;
    source->get_Position(&before);
    VYKAUDIODATA block;
    WAVEFORMATEX* format = nullptr;
    LONG position = 0;
    unlock();
    HRESULT hr = source->ReadAudio(&block, &format, &position);
    lock();
    struct Cleanup {
        VYKAUDIODATA& block;
        WAVEFORMATEX*& format;
        ~Cleanup()
        {
            FreeAudioData(block);
            CoTaskMemFree(format);
        }
    } cleanup{block, format};
    if (generation != m_generation) {
        // A member moved the source or dropped the device while the block was read: drop it and put the
        // source back where the member left it (the read went past that).
        if (SUCCEEDED(hr) && m_source == source)
            source->Seek(moves != m_sourceMoves ? m_sourceTarget : before);
        return {};
    }
    if (FAILED(hr)) return SourceFailure(hr, source.get());
    if (!format || block.dwCount == 0 || block.dwBytes == 0) return {VYK_E_BUFFERING, {}, {}, 0};
    const int channels = int(format->nChannels) * int(block.dwCount);
    if (hr == VYK_S_FORMAT_CHANGED && m_device) {
        m_device->Start(); // a device waiting for its start-after count would never play out
        m_device.reset();  // waits for the queued buffers to play out
    }
    if (m_processor && (hr == VYK_S_FORMAT_CHANGED || m_processor->GetInputChannels() != channels))
        m_processor.reset();
    if (!m_processor) {
        m_processor = CSoundProcessor::Create(format, int(block.dwCount));
        if (!m_processor) {
            if (format->wFormatTag == WAVE_FORMAT_PCM)
                return {VYK_E_PLAYER_OUT_OF_MEMORY, GetErrorText(VYK_E_PLAYER_OUT_OF_MEMORY), {}, 0};
            return {VYK_E_PLAYER_INVALID_PARAMETER, WavePlayerText(IDS_PLAYER_INCORRECT_DATA), {}, 0};
        }
        for (int c = 0; c < 4; ++c)
            m_processor->SetGain(c, m_gains[std::size_t(c)]);
        m_processor->SetOutputChannels(std::min(channels, int(m_outputChannels)));
        m_processor->SetStatisticsStep(m_statistics ? 2 : 0);
        m_processor->SetAlgorithm(m_algorithm);
        float speed = m_speed;
        m_deviceRate = AdjustSpeedForDevice(*format, speed);
        if (const HRESULT s = m_processor->SetSpeed(speed); s != 0) {
            m_speed = 1.0f;
            m_deviceRate = 0;
            m_speedFellBack = true; // fired by the player thread without the mutex
            const HRESULT code = playerCode(s);
            return {code, GetErrorText(code), {}, 0};
        }
    }
    if (const HRESULT p = m_processor->Process(&block); p != 0) {
        const HRESULT code = playerCode(p);
        return {
            code, WavePlayerText(IDS_PLAYER_PROCESS_FAILED) + QLatin1Char('\n') + GetErrorText(code), {}, 0};
    }
    if (!m_device) {
        WAVEFORMATEX output = m_processor->GetOutputFormat();
        if (m_deviceRate) {
            output.nSamplesPerSec = m_deviceRate;
            output.nAvgBytesPerSec = output.nBlockAlign * m_deviceRate;
        }
        // Above 2.0 the device starts once the buffer count is queued, or at the end or while buffering.
        m_device = CWaveOutDevice::Open(doneThread, output, m_speed > 2.0f ? m_bufferCount : 0);
        if (!m_device) {
            const MMRESULT e = CWaveOutDevice::GetLastOpenError();
            return {deviceCode(e),
                    WavePlayerText(e == MMSYSERR_ALLOCATED ? IDS_PLAYER_DEVICE_ALLOCATED
                                                           : IDS_PLAYER_OPEN_FAILED),
                    {},
                    0};
        }
        m_device->SetVolume(int(m_volume));
    }
    if (block.dwCount == 0 || block.pBuffers[0].dwSize == 0) return {};
    auto record = std::make_unique<BufferRecord>();
    record->device = m_device.get();
    record->position = position;
    record->channels = SHORT(channels);
    if (m_statistics) m_processor->GetStatistics(&record->statistics);
    const MMRESULT w = m_device->Write(&block.pBuffers[0], record.get(), position);
    if (w != MMSYSERR_NOERROR) return {deviceCode(w), WavePlayerText(IDS_PLAYER_WRITE_FAILED), {}, 0};
    record.release();
    queued = true;
    return {};
}

HRESULT CPlayerEngine::FlushDevice()
{
    m_end->reset();
    ++m_generation;
    if (!m_device) return S_OK;
    LONG position = -1;
    const MMRESULT r = m_device->Reset(&position);
    // Busy: the buffer-done thread is dropping the queue past the range end; nothing is left to hear.
    if (r == WAVEOUT_RESET_BUSY) return S_OK;
    if (r != MMSYSERR_NOERROR) {
        const HRESULT code = r > 0xFFFF ? HRESULT(r) : deviceCode(r);
        failWith(code, CWaveOutDevice::WaveOutErrorText(r));
        return code;
    }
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

void CPlayerEngine::SourceMoved(LONG position)
{
    ++m_sourceMoves;
    m_sourceTarget = position;
}

HRESULT CPlayerEngine::CloseDevice()
{
    ++m_generation;
    if (!m_device) return S_OK;
    const HRESULT hr = FlushDevice();
    if (SUCCEEDED(hr)) m_device.reset();
    return hr;
}

HRESULT CPlayerEngine::PauseOrStop(bool stop)
{
    s_failures.clear();
    lock();
    m_run->reset();
    const HRESULT hr = CloseDevice();
    bool changed = false;
    if (SUCCEEDED(hr)) {
        if (m_source) {
            if (IsWinding(m_state) && IsWinding(m_lastState)) {
                // The wind's place becomes the source's, so that PlayTime and play agree with it.
                LONG p = m_position;
                if (m_source->Seek(p) == VYK_S_POSITION_CLAMPED) m_source->get_Position(&p);
                m_position = p;
                SourceMoved(p);
            }
            if (stop) {
                LONG start = 0;
                if (m_source->Seek(0) == VYK_S_POSITION_CLAMPED) m_source->get_Position(&start);
                m_position = start; // a play or wind that follows starts there too
                SourceMoved(start);
            }
            m_source->CloseFile();
        }
        changed = m_state != Paused;
        m_state = Paused;
    }
    const std::unique_lock order = unlockInOrder();
    if (changed) stop ? m_events->PlayStopped() : m_events->PlayPaused();
    return finish(hr);
}

HRESULT CPlayerEngine::Pause()
{
    return PauseOrStop(false);
}

HRESULT CPlayerEngine::Stop()
{
    return PauseOrStop(true);
}

HRESULT CPlayerEngine::Play()
{
    s_failures.clear();
    lock();
    if (!m_source) {
        unlock();
        return noAudio();
    }
    const bool changed = m_state != Playing;
    m_state = Playing;
    m_run->set();
    const std::unique_lock order = unlockInOrder();
    if (changed) m_events->PlayStarted();
    return finish(S_OK);
}

HRESULT CPlayerEngine::Wind(PlayState to)
{
    s_failures.clear();
    lock();
    if (!m_source) {
        unlock();
        return noAudio();
    }
    HRESULT hr = S_OK;
    bool changed = false;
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

HRESULT CPlayerEngine::Rewind()
{
    return Wind(Rewinding);
}

HRESULT CPlayerEngine::FastForward()
{
    return Wind(FastForwarding);
}

HRESULT CPlayerEngine::SetPlayState(SHORT state)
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
        return finish(E_INVALIDARG);
    }
}

HRESULT CPlayerEngine::ClampIntoRange(IVYKAudioInfo* info, LONG& ms) const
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
    ms = ms < start ? start : std::min(ms, end);
    return S_OK;
}

HRESULT CPlayerEngine::Seek(LONG ms)
{
    s_failures.clear();
    lock();
    if (!m_source) {
        unlock();
        return noAudio();
    }
    ++m_generation;
    if (m_device) m_device->Reset();
    HRESULT hr = S_OK;
    if (IsWinding(m_state)) {
        // Only the position field moves; the wind goes on from there.
        hr = ClampIntoRange(m_info.get(), ms);
        if (SUCCEEDED(hr)) {
            m_position = ms;
            m_lastState = m_state;
        }
    } else {
        hr = m_source->Seek(ms);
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

HRESULT CPlayerEngine::SetSpeed(float speed)
{
    s_failures.clear();
    if (!(speed > 0.0f) || speed > 20.0f) return finish(E_INVALIDARG);
    lock();
    if (speed == m_speed) {
        unlock();
        return finish(S_OK);
    }
    HRESULT hr = S_OK;
    if (m_speed > 2.0f || speed > 2.0f) {
        hr = CloseDevice();
        m_processor.reset();
        m_deviceRate = 0;
        m_speed = speed;
    } else {
        hr = FlushDevice();
        if (m_processor) {
            if (const HRESULT s = m_processor->SetSpeed(speed); s != 0) {
                const bool fellBack = m_speed != 1.0f;
                m_speed = 1.0f;
                {
                    const std::unique_lock order = unlockInOrder();
                    if (fellBack) m_events->PlaybackSpeedChanged(1.0f);
                }
                const HRESULT code = playerCode(s);
                failWith(code, GetErrorText(code));
                return code;
            }
        }
        m_speed = speed;
    }
    const std::unique_lock order = unlockInOrder();
    m_events->PlaybackSpeedChanged(speed);
    return finish(hr);
}

HRESULT CPlayerEngine::SetChannelVolume(int channel, long value)
{
    s_failures.clear();
    if (channel < 0 || channel > 3 || value < 0 || value > 4096) return finish(E_INVALIDARG);
    lock();
    const bool changed = m_gains[std::size_t(channel)] != value;
    if (changed) {
        FlushDevice();
        m_gains[std::size_t(channel)] = value;
        if (m_processor && channel < m_processor->GetInputChannels()) m_processor->SetGain(channel, value);
    }
    const std::unique_lock order = unlockInOrder();
    if (changed) m_events->ChannelVolumeChanged(SHORT(channel), value);
    return finish(S_OK);
}

HRESULT CPlayerEngine::SetMasterVolume(long value)
{
    s_failures.clear();
    if (value < 0 || value > 255) return finish(E_INVALIDARG);
    lock();
    if (value == m_volume) {
        unlock();
        return finish(S_OK);
    }
    if (m_device) {
        if (const MMRESULT r = m_device->SetVolume(int(value)); r != MMSYSERR_NOERROR) {
            unlock();
            const HRESULT code = r > 0xFFFF ? HRESULT(r) : deviceCode(r);
            failWith(code, WavePlayerText(IDS_PLAYER_VOLUME_FAILED) + CWaveOutDevice::WaveOutErrorText(r));
            return code;
        }
    }
    m_volume = value;
    const std::unique_lock order = unlockInOrder();
    m_events->VolumeChanged(value);
    return finish(S_OK);
}

HRESULT CPlayerEngine::SetOutputChannels(SHORT channels)
{
    s_failures.clear();
    if (channels != 1 && channels != 2) return finish(E_INVALIDARG);
    lock();
    HRESULT hr = S_OK;
    const bool changed = channels != m_outputChannels;
    if (changed) {
        m_outputChannels = channels;
        if (m_processor) {
            const int n = std::min(int(channels), m_processor->GetInputChannels());
            if (n != m_processor->GetOutputChannels()) {
                m_processor->SetOutputChannels(n);
                hr = CloseDevice();
            }
        }
    }
    const std::unique_lock order = unlockInOrder();
    if (changed) m_events->PlayBackModeChanged(channels);
    return finish(hr);
}

void CPlayerEngine::SetComputeStatistics(bool on)
{
    lock();
    m_statistics = on;
    unlock();
}

void CPlayerEngine::SetPlayLoopDelay(DWORD ms)
{
    lock();
    m_playLoopDelay = ms;
    unlock();
}

void CPlayerEngine::SetAlgorithm(long algorithm)
{
    lock();
    m_algorithm = algorithm;
    unlock();
}

#define VYK_LOCKED_GET(type, name, expr)                                                                     \
    type CPlayerEngine::name const                                                                           \
    {                                                                                                        \
        lock();                                                                                              \
        const type value = expr;                                                                             \
        unlock();                                                                                            \
        return value;                                                                                        \
    }
VYK_LOCKED_GET(PlayState, GetState(), m_state)
VYK_LOCKED_GET(float, GetSpeed(), m_speed)
VYK_LOCKED_GET(long, GetChannelVolume(int channel),
               channel >= 0 && channel < 4 ? m_gains[std::size_t(channel)] : -1)
VYK_LOCKED_GET(long, GetMasterVolume(), m_volume)
VYK_LOCKED_GET(SHORT, GetOutputChannels(), m_outputChannels)
VYK_LOCKED_GET(SHORT, GetBufferCount(), m_bufferCount)
VYK_LOCKED_GET(bool, IsLoaded(), bool(m_source))
VYK_LOCKED_GET(bool, GetComputeStatistics(), m_statistics)
VYK_LOCKED_GET(DWORD, GetPlayLoopDelay(), m_playLoopDelay)
VYK_LOCKED_GET(long, GetAlgorithm(), m_algorithm)
VYK_LOCKED_GET(ComPtr<IVYKProvideAudio>, GetSource(), m_source)
#undef VYK_LOCKED_GET

HRESULT CPlayerEngine::GetPlayTime(LONG* ms) const
{
    s_failures.clear();
    if (!ms) return finish(E_POINTER);
    *ms = -1;
    lock();
    HRESULT hr = S_OK;
    if (!m_source) {
        hr = VYK_E_NO_AUDIO;
    } else if (IsWinding(m_state) && IsWinding(m_lastState)) {
        *ms = m_position;
    } else if (m_device && m_device->GetCurrentPosition() != -1) {
        *ms = m_device->GetCurrentPosition();
    } else {
        hr = m_source->get_Position(ms);
        if (FAILED(hr)) sourceFailed(hr);
    }
    unlock();
    return finish(hr);
}

HRESULT CPlayerEngine::GetInputChannels(SHORT* channels) const
{
    s_failures.clear();
    if (!channels) return finish(E_POINTER);
    lock();
    HRESULT hr = S_OK;
    if (!m_source) {
        unlock();
        return noAudio();
    }
    if (m_processor) {
        *channels = SHORT(m_processor->GetInputChannels());
    } else {
        hr = m_source->get_Channels(channels);
        if (FAILED(hr)) sourceFailed(hr);
    }
    unlock();
    return finish(hr);
}
