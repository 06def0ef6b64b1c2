#include "player/player_engine.h"

#include "platform/com/task_memory.h"
#include "platform/kernel/message_queue.h"
#include "platform/kernel/wait.h"
#include "shared/vyk_audio_data.h"

#include <algorithm>
#include <utility>

namespace {

constexpr DWORD kWaitSliceMs = 250;

HRESULT deviceCode(MMRESULT code)
{
    return HRESULT(0xE0050000u | (code & 0xFFFFu));
}

} // namespace

std::shared_ptr<CPlayerEngine> CPlayerEngine::create(std::shared_ptr<IPlayerEngineEvents> events)
{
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

HRESULT CPlayerEngine::SetSource(IVYKProvideAudio* source)
{
    const HRESULT stopped = StopPlayerThread();
    if (FAILED(stopped)) return stopped;
    lock();
    m_processor.reset();
    m_source.reset();
    m_buffers.reset();
    m_bufferCount = -1;
    m_position = 0;
    ++m_generation;
    if (!source) {
        unlock();
        return S_OK;
    }
    SHORT count = -1;
    if (FAILED(source->get_BufferCount(&count)) || count < 1 || count > 10) count = 10;
    m_buffers = platform::Semaphore::create(count, count);
    if (!m_buffers) {
        unlock();
        return E_OUTOFMEMORY;
    }
    m_bufferCount = count;
    m_source = ComPtr<IVYKProvideAudio>(source);
    unlock();
    const HRESULT started = StartPlayerThread();
    if (FAILED(started)) {
        lock();
        m_source.reset();
        m_buffers.reset();
        m_bufferCount = -1;
        unlock();
    }
    return started;
}

HRESULT CPlayerEngine::StartPlayerThread()
{
    lock();
    m_run->reset();
    m_stop->reset();
    auto self = shared_from_this();
    m_playerThread = platform::Thread::start([self] {
        self->PlayerThread();
        return DWORD(0);
    });
    const HRESULT hr = m_playerThread ? S_OK : VYK_E_THREAD_START;
    if (m_playerThread) m_playerThread->setPriority(platform::ThreadPriority::Highest);
    unlock();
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
    ComPtr<IVYKProvideAudio> source = m_source;
    std::shared_ptr<platform::Semaphore> buffers = m_buffers;
    unlock();
    m_doneReady->reset();
    auto self = shared_from_this();
    m_doneThread = platform::Thread::start([self, buffers] {
        self->BufferDoneThread(*buffers);
        return DWORD(0);
    });
    if (!m_doneThread || platform::waitForSingle(*m_doneReady, kThreadStopTimeoutMs) != WAIT_OBJECT_0) {
        m_events->PlayerError(VYK_E_THREAD_START, QStringLiteral("Audio problem.  Close other programs."),
                              QStringLiteral("Playback.hlp"), 0x20005);
        Pause();
        m_idle->set();
        return;
    }
    m_idle->set();
    // Rests up to ms, cut short by the objects; the (auto-reset) stop event stays signalled for the loop.
    const auto rest = [this](std::initializer_list<platform::Waitable*> objects, DWORD ms) {
        if (platform::waitForMultiple(objects, false, ms) == WAIT_OBJECT_0) m_stop->set();
    };
    PlayState last = Playing;
    while (source && buffers) {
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
        if (m_state != last) {
            if (m_state == Playing && last != Playing) {
                HRESULT hr = source->Seek(m_position);
                if (FAILED(hr)) step = SourceFailure(hr);
            } else if (last == Playing && m_state != Playing) {
                LONG p = 0;
                HRESULT hr = source->get_Position(&p);
                if (FAILED(hr))
                    step = SourceFailure(hr);
                else
                    m_position = p;
            }
            last = m_state;
        }
        if (SUCCEEDED(step.code)) {
            if (m_state == Playing) {
                step = PlayBlock(m_doneThread->id(), queued);
            } else {
                step.code = VYK_E_END_OF_RANGE; // winding is not built yet
            }
        }
        if (SUCCEEDED(step.code)) m_end->reset();
        const float speed = m_speed;
        const DWORD delay = m_playLoopDelay;
        const bool fellBack = std::exchange(m_speedFellBack, false);
        unlock();
        if (fellBack) m_events->PlaybackSpeedChanged(1.0f);
        if (!queued) buffers->release();
        if (FAILED(step.code)) {
            const WORD id = WORD(std::uint32_t(step.code) & 0xFFFF);
            if (id == IDS_AUDIO_BUFFERING) {
                rest({m_stop.get()}, kBufferingRetryMs);
            } else if (id == IDS_AUDIO_END_OF_RANGE) {
                // The pause at the end is made here once the device has played out, not on the buffer-done
                // thread: releasing the device there would wait for buffers only that thread takes back.
                lock();
                const LONG outstanding = m_device ? m_device->GetOutstanding() : 0;
                if (outstanding != 0 ||
                    (last == Playing && platform::waitForSingle(*m_end, 0) != WAIT_OBJECT_0)) {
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
                if (step.helpFile.isEmpty() && ((std::uint32_t(step.code) >> 16) & 0x1FFF) == 5) {
                    step.helpFile = QStringLiteral("Playback.hlp");
                    step.helpContext = (std::uint32_t(step.code) & 0x20000000u) ? 0x20005 : 0;
                }
                m_events->PlayerError(step.code, step.description, step.helpFile, step.helpContext);
                Pause();
            }
        } else if (speed < 2.0f && delay) {
            rest({m_stop.get()}, delay);
        }
        m_idle->set();
    }
    if (m_doneThread) {
        for (int i = 0; i < 100 && !platform::postThreadMessage(m_doneThread->id(), WM_QUIT, 0, 0); ++i)
            platform::waitForSingle(*m_stop, 100);
        platform::waitForSingle(*m_doneThread, kThreadStopTimeoutMs);
    }
    m_idle->set();
}

void CPlayerEngine::BufferDoneThread(platform::Semaphore& buffers)
{
    platform::ThreadMessage m;
    platform::peekMessage(m, 0, 0, false);
    m_doneReady->set();
    SHORT lastChannels = 0;
    while (platform::getMessage(m)) {
        if (m.id == MM_WOM_DONE) BufferReturned(reinterpret_cast<WAVEHDR*>(m.lParam), buffers, lastChannels);
    }
}

void CPlayerEngine::BufferReturned(WAVEHDR* header, platform::Semaphore& buffers, SHORT& lastChannels)
{
    buffers.release();
    std::unique_ptr<BufferRecord> record(reinterpret_cast<BufferRecord*>(header->dwUser));
    CWaveOutDevice* device = record->device;
    if (device->SetCurrentPosition(record->position)) {
        m_events->PlayPosition(record->position);
        if (record->channels != lastChannels) {
            lastChannels = record->channels;
            m_events->NumberOfChannelsChanged(lastChannels);
        }
        if (record->statistics) m_events->AudioStatisticsChanged(*record->statistics);
    }
    void* data = header->lpData;
    const LONG outstanding = device->BufferDone(header); // the device may be gone after this
    CoTaskMemFree(data);
    if (outstanding == 0) m_drained->set();
}

CPlayerEngine::StepResult CPlayerEngine::SourceFailure(HRESULT code) const
{
    StepResult r;
    r.code = code;
    return r;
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
    if (FAILED(hr)) return SourceFailure(hr);
    if (!format || block.dwCount == 0 || block.dwBytes == 0) return {VYK_E_BUFFERING, {}, {}, 0};
    const int channels = int(format->nChannels) * int(block.dwCount);
    if (hr == VYK_S_FORMAT_CHANGED) m_device.reset();
    if (m_processor && (hr == VYK_S_FORMAT_CHANGED || m_processor->GetInputChannels() != channels))
        m_processor.reset();
    if (!m_processor) {
        m_processor = CSoundProcessor::Create(format, int(block.dwCount));
        if (!m_processor)
            return {format->wFormatTag == WAVE_FORMAT_PCM ? HRESULT(0xE005000E) : HRESULT(0xE0050057),
                    QStringLiteral("Incorrect data."),
                    {},
                    0};
        for (int c = 0; c < 4; ++c)
            m_processor->SetGain(c, m_gains[std::size_t(c)]);
        m_processor->SetOutputChannels(std::min(channels, int(m_outputChannels)));
        m_processor->SetStatisticsStep(m_statistics ? 2 : 0);
        m_processor->SetAlgorithm(m_algorithm);
        const HRESULT s = m_processor->SetSpeed(m_speed);
        if (s != 0) {
            m_speed = 1.0f;
            m_speedFellBack = true; // fired by the player thread without the mutex
            return {s > 0xFFFF ? s : HRESULT(0xE0050000u | std::uint32_t(s)), {}, {}, 0};
        }
    }
    if (const HRESULT p = m_processor->Process(&block); p != 0)
        return {p > 0xFFFF ? p : HRESULT(0xE0050000u | std::uint32_t(p)),
                QStringLiteral("There is a problem with playing audio.  Check your sound card and driver.  "
                               "Check compatibility."),
                {},
                0};
    if (!m_device) {
        m_device = CWaveOutDevice::Open(doneThread, m_processor->GetOutputFormat(),
                                        m_speed > 2.0f ? m_bufferCount : 0);
        if (!m_device) {
            const MMRESULT e = CWaveOutDevice::GetLastOpenError();
            return {deviceCode(e),
                    e == MMSYSERR_ALLOCATED
                        ? QStringLiteral("Unable to play because another program is playing audio. You can "
                                         "interrupt the program or wait until it is done. Then try playing "
                                         "audio again.")
                        : QStringLiteral("There is a problem with playing audio.  Check your sound card and "
                                         "driver.  Check compatibility."),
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
    if (w != MMSYSERR_NOERROR)
        return {deviceCode(w),
                QStringLiteral("There is a problem with playing audio.  Check your sound card and driver."),
                {},
                0};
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
    if (r != MMSYSERR_NOERROR) return deviceCode(r);
    if (position == -1 || !m_source) return S_OK;
    HRESULT hr = m_source->Seek(position);
    if (hr == VYK_S_POSITION_CLAMPED) m_source->get_Position(&position);
    if (SUCCEEDED(hr)) m_position = position;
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
    lock();
    m_run->reset();
    const HRESULT hr = CloseDevice();
    bool changed = false;
    if (SUCCEEDED(hr)) {
        if (m_source) {
            if (stop) {
                LONG start = 0;
                if (m_source->Seek(0) == VYK_S_POSITION_CLAMPED) m_source->get_Position(&start);
                SourceMoved(start);
            }
            m_source->CloseFile();
        }
        changed = m_state != Paused;
        m_state = Paused;
    }
    unlock();
    if (changed) stop ? m_events->PlayStopped() : m_events->PlayPaused();
    return hr;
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
    lock();
    if (!m_source) {
        unlock();
        return VYK_E_NO_AUDIO;
    }
    const bool changed = m_state != Playing;
    m_state = Playing;
    m_run->set();
    unlock();
    if (changed) m_events->PlayStarted();
    return S_OK;
}

HRESULT CPlayerEngine::Seek(LONG ms)
{
    lock();
    if (!m_source) {
        unlock();
        return VYK_E_NO_AUDIO;
    }
    ++m_generation;
    if (m_device) m_device->Reset();
    HRESULT hr = m_source->Seek(ms);
    if (hr == VYK_S_POSITION_CLAMPED) m_source->get_Position(&ms);
    if (SUCCEEDED(hr)) m_position = ms;
    SourceMoved(ms);
    unlock();
    if (SUCCEEDED(hr)) m_events->PlayPosition(ms);
    return hr;
}

HRESULT CPlayerEngine::SetSpeed(float speed)
{
    if (!(speed > 0.0f) || speed > 20.0f) return E_INVALIDARG;
    lock();
    if (speed == m_speed) {
        unlock();
        return S_OK;
    }
    HRESULT hr = S_OK;
    if (m_speed > 2.0f || speed > 2.0f) {
        hr = CloseDevice();
        m_processor.reset();
        m_speed = speed;
    } else {
        hr = FlushDevice();
        if (m_processor) {
            if (const HRESULT s = m_processor->SetSpeed(speed); s != 0) {
                const bool fellBack = m_speed != 1.0f;
                m_speed = 1.0f;
                unlock();
                if (fellBack) m_events->PlaybackSpeedChanged(1.0f);
                return s > 0xFFFF ? s : HRESULT(0xE0050000u | std::uint32_t(s));
            }
        }
        m_speed = speed;
    }
    unlock();
    m_events->PlaybackSpeedChanged(speed);
    return hr;
}

HRESULT CPlayerEngine::SetChannelVolume(int channel, long value)
{
    if (channel < 0 || channel > 3 || value < 0 || value > 4096) return E_INVALIDARG;
    lock();
    if (m_gains[std::size_t(channel)] != value) {
        FlushDevice();
        m_gains[std::size_t(channel)] = value;
        if (m_processor && channel < m_processor->GetInputChannels()) m_processor->SetGain(channel, value);
    }
    unlock();
    return S_OK;
}

HRESULT CPlayerEngine::SetMasterVolume(long value)
{
    if (value < 0 || value > 255) return E_INVALIDARG;
    lock();
    HRESULT hr = S_OK;
    if (m_device) {
        if (const MMRESULT r = m_device->SetVolume(int(value)); r != MMSYSERR_NOERROR) hr = deviceCode(r);
    }
    if (SUCCEEDED(hr)) m_volume = value;
    unlock();
    return hr;
}

HRESULT CPlayerEngine::SetOutputChannels(SHORT channels)
{
    if (channels != 1 && channels != 2) return E_INVALIDARG;
    lock();
    HRESULT hr = S_OK;
    if (channels != m_outputChannels) {
        m_outputChannels = channels;
        if (m_processor) {
            const int n = std::min(int(channels), m_processor->GetInputChannels());
            if (n != m_processor->GetOutputChannels()) {
                m_processor->SetOutputChannels(n);
                hr = CloseDevice();
            }
        }
    }
    unlock();
    return hr;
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
#undef VYK_LOCKED_GET

HRESULT CPlayerEngine::GetPlayTime(LONG* ms) const
{
    if (!ms) return E_POINTER;
    *ms = -1;
    lock();
    HRESULT hr = S_OK;
    if (!m_source)
        hr = VYK_E_NO_AUDIO;
    else if (m_device && m_device->GetCurrentPosition() != -1)
        *ms = m_device->GetCurrentPosition();
    else
        hr = m_source->get_Position(ms);
    unlock();
    return hr;
}

// Not built yet: winding, the play state put and the accessors below.
PlayerMemberFailure CPlayerEngine::LastMemberFailure()
{
    return {};
}
HRESULT CPlayerEngine::Rewind()
{
    return E_NOTIMPL;
}
HRESULT CPlayerEngine::FastForward()
{
    return E_NOTIMPL;
}
HRESULT CPlayerEngine::SetPlayState(SHORT)
{
    return E_NOTIMPL;
}
void CPlayerEngine::SetAlgorithm(long algorithm)
{
    lock();
    m_algorithm = algorithm;
    unlock();
}
bool CPlayerEngine::GetComputeStatistics() const
{
    lock();
    const bool on = m_statistics;
    unlock();
    return on;
}
DWORD CPlayerEngine::GetPlayLoopDelay() const
{
    lock();
    const DWORD ms = m_playLoopDelay;
    unlock();
    return ms;
}
long CPlayerEngine::GetAlgorithm() const
{
    lock();
    const long a = m_algorithm;
    unlock();
    return a;
}
ComPtr<IVYKProvideAudio> CPlayerEngine::GetSource() const
{
    lock();
    ComPtr<IVYKProvideAudio> s = m_source;
    unlock();
    return s;
}
HRESULT CPlayerEngine::GetInputChannels(SHORT* channels) const
{
    return channels ? E_NOTIMPL : E_POINTER;
}
