// CPlayerEngine: the player thread and its steps (play a block, wind a step), and the buffer-done work that
// the device's done function does.
#include "player/player_engine.h"

#include "player/player_engine_internal.h"

#include "interfaces/vyk_error.h"
#include "platform/com/task_memory.h"
#include "platform/kernel/wait.h"
#include "player/player_engine_codes.h"
#include "player/wave_player_strings.h"
#include "shared/convert/vyk_audio_data.h"
#include "shared/errors/error_text.h"

#include <QtGlobal>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <utility>

using namespace player_engine;

namespace {

constexpr DWORD kWaitSliceMs = 250;
constexpr LONG kWindStepMs = 1000;
constexpr DWORD kWindRestMs = 250;

} // namespace

void PlayerEngineImpl::PlayerThread()
{
    const platform::ThreadRole::Scope role(m_playerThreadRole);
    lock();
    const ComPtr<IVYKProvideAudio> source = m_source;
    const ComPtr<IVYKAudioInfo> info = m_info;
    const std::shared_ptr<platform::Semaphore> buffers = m_buffers;
    unlock();
    if (!source || !buffers) {
        m_idle->set();
        return;
    }
    {
        std::lock_guard order(m_fireOrder);
        m_lastChannels = 0;
    }
    // The buffers come back to this function when this thread hands them back (it wakes to take their slots
    // anyway), or on a thread resetting the device: no other thread wakes for them. The engine outlives its
    // devices.
    const CWaveOutDevice::DoneFunction done = [this, buffers, info, drained = m_drained](WAVEHDR* header) {
        BufferReturned(header, *buffers, info.get(), *drained);
    };
    m_idle->set();
    while (WaitForStep(*buffers)) {
        StepOutcome outcome = TakeStep(source.get(), info.get(), done);
        FinishStep(outcome, *buffers);
        m_idle->set();
    }
    EmptyDevice();
    lock();
    if (IsWinding(m_lastState) && m_source == source) {
        // The source takes the wind's place.
        LONG p = m_position;
        if (source->Seek(p) == VYK_S_POSITION_CLAMPED && SUCCEEDED(source->get_Position(&p))) m_position = p;
    }
    unlock();
    m_idle->set();
}

void PlayerEngineImpl::EmptyDevice()
{
    VYK_ASSERT_ON_THREAD(m_playerThreadRole);
    lock();
    if (m_device && m_device->GetOutstanding() > 0) {
        // Waits for the buffers; busy: the done function is dropping them itself (the range end passed).
        const MMRESULT r = m_device->Reset();
        if (r != MMSYSERR_NOERROR && r != WAVEOUT_RESET_BUSY) DropFailedDevice(r);
        for (DWORD waited = 0; m_device && m_device->GetOutstanding() > 0 && waited < kThreadStopTimeoutMs;
             waited += kWaitSliceMs)
            platform::waitForSingle(*m_drained, kWaitSliceMs);
    }
    unlock();
}

void PlayerEngineImpl::Rest(std::initializer_list<platform::Waitable*> objects, DWORD ms)
{
    // The (auto-reset) stop event stays signalled for the loop.
    if (platform::waitForMultiple(objects, false, ms) == WAIT_OBJECT_0) m_stop->set();
}

void PlayerEngineImpl::HandBack()
{
    VYK_ASSERT_ON_THREAD(m_playerThreadRole);
    VYK_ASSERT_HELD(*m_mutex);
    const DWORD next = m_device ? m_device->HandBack() : INFINITE;
    m_handBackAt.reset();
    if (next != INFINITE) m_handBackAt = std::chrono::steady_clock::now() + std::chrono::milliseconds(next);
}

DWORD PlayerEngineImpl::HandBackWaitMs() const
{
    VYK_ASSERT_ON_THREAD(m_playerThreadRole);
    if (!m_handBackAt) return INFINITE;
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(*m_handBackAt - std::chrono::steady_clock::now())
            .count();
    return left > 0 ? DWORD(left) : 0;
}

bool PlayerEngineImpl::WaitForStep(platform::Semaphore& buffers)
{
    VYK_ASSERT_ON_THREAD(m_playerThreadRole);
    for (;;) {
        // A buffer slot first, in one wait that the stop event ends: while playing, the thread sleeps until
        // the device has heard a buffer, and hands it back itself.
        const DWORD slot = platform::waitForMultiple({m_stop.get(), &buffers}, false, HandBackWaitMs());
        if (slot == WAIT_TIMEOUT) {
            lock();
            HandBack();
            unlock();
            continue;
        }
        if (slot != WAIT_OBJECT_0 + 1) return false;
        // Then the mutex and the run event together, in slices that look at the stop event.
        DWORD w = WAIT_TIMEOUT;
        bool stop = false;
        while (!stop && (w = platform::waitForMultiple({m_mutex.get(), m_run.get()}, true, kWaitSliceMs)) ==
                            WAIT_TIMEOUT)
            stop = platform::waitForSingle(*m_stop, 0) == WAIT_OBJECT_0;
        if (stop || w == WAIT_FAILED) {
            buffers.release();
            return false;
        }
        stop = platform::waitForSingle(*m_stop, 0) == WAIT_OBJECT_0;
        const DWORD rest = stop ? 0 : PlayLoopRestLeft();
        if (stop || rest != 0) {
            unlock();
            buffers.release();
            if (stop) return false;
            // The last block was queued less than the play loop delay ago: the step waits out the rest.
            Rest({m_stop.get()}, rest);
            continue;
        }
        m_idle->reset();
        return true;
    }
}

PlayerEngineImpl::StepOutcome PlayerEngineImpl::TakeStep(IVYKProvideAudio* source, IVYKAudioInfo* info,
                                                         const CWaveOutDevice::DoneFunction& done)
{
    VYK_ASSERT_ON_THREAD(m_playerThreadRole);
    VYK_ASSERT_HELD(*m_mutex);
    StepOutcome outcome;
    if (m_state != m_lastState) {
        outcome.step = FollowStateChange(source);
        m_lastState = m_state;
    }
    if (SUCCEEDED(outcome.step.code)) {
        if (m_state == Playing) {
            outcome.step = PlayBlock(done, outcome.queued);
        } else if (IsWinding(m_state)) {
            outcome.step = WindStep(info, outcome.from, outcome.distance);
            outcome.wound = SUCCEEDED(outcome.step.code);
        } else {
            outcome.step.code = VYK_E_END_OF_RANGE;
        }
    }
    if (SUCCEEDED(outcome.step.code)) m_end->reset();
    // What the device heard meanwhile comes back (also while buffering, or at the end of the range), and
    // the thread learns when to look again.
    HandBack();
    if (outcome.wound && outcome.distance == 0)
        outcome.step.code = VYK_E_END_OF_RANGE; // the edge of the range was reached: pause
    return outcome;
}

PlayerEngineImpl::StepResult PlayerEngineImpl::FollowStateChange(IVYKProvideAudio* source)
{
    VYK_ASSERT_HELD(*m_mutex);
    if (m_state == Playing && IsWinding(m_lastState)) {
        // Play resumes where the wind got to.
        const HRESULT hr = source->Seek(m_position);
        if (FAILED(hr)) return SourceFailure(hr, source);
    } else if (m_lastState == Playing && IsWinding(m_state)) {
        // The wind starts where play got to.
        LONG p = 0;
        const HRESULT hr = source->get_Position(&p);
        if (FAILED(hr)) return SourceFailure(hr, source);
        m_position = p;
    }
    return {};
}

void PlayerEngineImpl::FinishStep(StepOutcome& outcome, platform::Semaphore& buffers)
{
    VYK_ASSERT_ON_THREAD(m_playerThreadRole);
    VYK_ASSERT_HELD(*m_mutex);
    const float speed = m_speed;
    const DWORD delay = m_playLoopDelay;
    const bool fellBack = std::exchange(m_speedFellBack, false);
    ReportStep(outcome, fellBack);
    if (!outcome.queued) buffers.release();
    if (outcome.wound && outcome.distance != 0)
        Rest({m_stop.get()}, std::min(DWORD(outcome.distance) / 4, kWindRestMs));
    m_nextBlockAt.reset();
    if (FAILED(outcome.step.code))
        AfterFailedStep(WORD(std::uint32_t(outcome.step.code) & 0xFFFF));
    else if (!outcome.wound && speed < 2.0f && delay)
        m_nextBlockAt = std::chrono::steady_clock::now() + std::chrono::milliseconds(delay);
}

DWORD PlayerEngineImpl::PlayLoopRestLeft() const
{
    VYK_ASSERT_ON_THREAD(m_playerThreadRole);
    if (!m_nextBlockAt) return 0;
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(*m_nextBlockAt - std::chrono::steady_clock::now())
            .count();
    return left > 0 ? DWORD(left) : 0;
}

void PlayerEngineImpl::ReportStep(StepOutcome& outcome, bool fellBack)
{
    StepResult& step = outcome.step;
    const WORD id = WORD(std::uint32_t(step.code) & 0xFFFF);
    const bool error = FAILED(step.code) && id != VYK_BUFFERING && id != VYK_END_OF_RANGE;
    // The step's events go before those of any member that follows it. The pause after an error is made
    // without the order lock (it may wait for the buffer-done work).
    const std::unique_lock order = unlockInOrder();
    if (fellBack) m_events->PlaybackSpeedChanged(1.0f);
    if (outcome.wound) m_events->PlayPosition(outcome.from);
    if (error) {
        if (step.helpFile.isEmpty() && ((std::uint32_t(step.code) >> 16) & 0x1FFF) == 5) {
            step.helpFile = QStringLiteral("Playback.hlp");
            step.helpContext = (std::uint32_t(step.code) & 0x20000000u) ? kPlaybackHelpContext : 0;
        }
        m_events->PlayerError(step.code, step.description, step.helpFile, step.helpContext);
    }
}

void PlayerEngineImpl::AfterFailedStep(WORD id)
{
    VYK_ASSERT_ON_THREAD(m_playerThreadRole);
    if (id == VYK_BUFFERING) {
        // A device still waiting for its start-after count plays what it has meanwhile.
        lock();
        if (m_device) m_device->Start();
        unlock();
        Rest({m_stop.get()}, kBufferingRetryMs);
    } else if (id == VYK_END_OF_RANGE) {
        // The pause at the end is made here once the device has played out, not in the buffer-done work:
        // releasing the device there would wait for buffers only that thread takes back.
        lock();
        const LONG outstanding = m_device ? m_device->GetOutstanding() : 0;
        if (outstanding != 0 ||
            (m_lastState == Playing && platform::waitForSingle(*m_end, 0) != WAIT_OBJECT_0)) {
            m_end->set();
            if (m_device) m_device->Start();
            HandBack();
            unlock();
            // The next look comes when the device hears its next buffer, which the step hands back.
            Rest({m_stop.get(), m_drained.get()}, std::min(kBufferingRetryMs, HandBackWaitMs()));
        } else {
            m_end->reset();
            unlock();
            // The source stays at the range end, where reading ended, and PlayTime gives it: the last block
            // may end short of it (a whole number of the format's blocks), and the place heard last would
            // leave a play from there only that rest, shorter than a block, to play.
            PauseOrStop(false, SourcePlace::Kept);
        }
    } else {
        Pause();
    }
}

// Holds the mutex. Moves the position field one step through the range; from is where the step began
// (clamped into the range), distance how far it moved.
PlayerEngineImpl::StepResult PlayerEngineImpl::WindStep(IVYKAudioInfo* info, LONG& from, LONG& distance)
{
    VYK_ASSERT_ON_THREAD(m_playerThreadRole);
    VYK_ASSERT_HELD(*m_mutex);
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

void PlayerEngineImpl::BufferReturned(WAVEHDR* header, platform::Semaphore& buffers, IVYKAudioInfo* info,
                                      platform::Event& drained)
{
    Q_ASSERT_X(CWaveOutDevice::InDoneFunction(), Q_FUNC_INFO,
               "buffers come back through the device's done function");
    std::unique_ptr<BufferRecord> record(reinterpret_cast<BufferRecord*>(header->dwUser));
    CWaveOutDevice* device = record->device;
    // A buffer the device never played (it failed) is no part of the play time nor the resume position; one
    // it failed inside counts up to where it got.
    const LONG heard = device->HeardPosition(header);
    LONG end = 0;
    const bool pastEnd =
        heard != -1 && info && SUCCEEDED(info->get_RangeEndPosition(&end)) && DWORD(heard) > DWORD(end);
    // Under the order lock a member's flush either closes the device's gate before this position is taken
    // (it is then not reported) or fires its own events after this buffer's.
    std::unique_lock order(m_fireOrder);
    if (heard != -1 && device->SetCurrentPosition(heard)) {
        if (pastEnd) {
            // The range end was passed (it was moved before the playing position): drop what is queued
            // (this thread does not wait for it) and let the player thread pause once it is back.
            order.unlock();
            device->Reset();
            m_end->set();
        } else {
            m_events->PlayPosition(heard);
            if (record->channels != m_lastChannels) {
                m_lastChannels = record->channels;
                m_events->NumberOfChannelsChanged(m_lastChannels);
            }
            if (record->statistics) m_events->AudioStatisticsChanged(*record->statistics);
        }
    }
    if (order.owns_lock()) order.unlock();
    void* data = header->lpData;
    const LONG outstanding = device->BufferDone(header); // the device may be gone after this
    CoTaskMemFree(data);
    if (outstanding == 0) drained.set();
    // The slot last: the player thread it wakes finds the order lock free.
    buffers.release();
}

// The failure of the audio object, with its own description and help.
PlayerEngineImpl::StepResult PlayerEngineImpl::SourceFailure(HRESULT code, IUnknown* source) const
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

DWORD PlayerEngineImpl::AdjustSpeedForDevice(const WAVEFORMATEX& format, float& speed) const
{
    VYK_ASSERT_HELD(*m_mutex);
    if (!(m_speed > 2.0f)) return 0;
    const DWORD rate = m_device ? m_device->GetBestRate() : CWaveOutDevice::BestRateOfAllDevices();
    if (rate == 0) return 0;
    const double x = double(format.nSamplesPerSec) / double(rate) * double(m_speed);
    if (x < 0.1 || x > 40.0) return 0;
    speed = float(x);
    return rate;
}

// Holds the mutex on entry and on return; releases it while the source reads.
PlayerEngineImpl::StepResult PlayerEngineImpl::PlayBlock(const CWaveOutDevice::DoneFunction& done,
                                                         bool& queued)
{
    VYK_ASSERT_ON_THREAD(m_playerThreadRole);
    VYK_ASSERT_HELD(*m_mutex);
    queued = false;
    if (FAILED(m_heldFailure.code)) {
        // A failure read ahead is reported once what was queued before it has played out, unless a member
        // has since moved the source or dropped the device.
        if (m_heldGeneration == m_generation) {
            if (m_device && m_device->GetOutstanding() > 0) return {VYK_E_BUFFERING, {}, {}, 0};
            return std::exchange(m_heldFailure, {});
        }
        m_heldFailure = {};
    }
    ComPtr<IVYKProvideAudio> source = m_source;
    const unsigned generation = m_generation;
    const unsigned moves = m_sourceMoves;
    LONG before = -1;
    source->get_Position(&before);
    VYKAUDIODATA block;
    WAVEFORMATEX* format = nullptr;
    LONG position = 0;
    m_reading = {before, generation};
    unlock();
    HRESULT hr = source->ReadAudio(&block, &format, &position);
    lock();
    m_reading = {};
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
    if (FAILED(hr)) {
        // Bad data ahead: what was read before it plays out first, and the failure is held until then. It is
        // not read again: a source may pass over bad data once it has reported it.
        const WORD id = WORD(std::uint32_t(hr) & 0xFFFF);
        if (id != VYK_BUFFERING && id != VYK_END_OF_RANGE && m_device && m_device->GetOutstanding() > 0) {
            if (before >= 0) source->Seek(before);
            m_heldFailure = SourceFailure(hr, source.get());
            m_heldGeneration = m_generation;
            return {VYK_E_BUFFERING, {}, {}, 0};
        }
        return SourceFailure(hr, source.get());
    }
    if (!format || block.dwCount == 0 || block.dwBytes == 0) return {VYK_E_BUFFERING, {}, {}, 0};
    // A block read but not queued was not heard: the source goes back to it, so the next play starts there.
    const auto unheard = [&](StepResult failure) {
        if (before >= 0) source->Seek(before);
        return failure;
    };
    const int channels = int(format->nChannels) * int(block.dwCount);
    if (hr == VYK_S_FORMAT_CHANGED && m_device) {
        m_device->Start(); // a device waiting for its start-after count would never play out
        m_device.reset();  // waits for the queued buffers to play out
    }
    if (m_processor && (hr == VYK_S_FORMAT_CHANGED || m_processor->GetInputChannels() != channels))
        m_processor.reset();
    StepResult failure;
    if (!m_processor && !MakeProcessor(*format, block.dwCount, channels, failure)) return unheard(failure);
    if (const HRESULT p = m_processor->Process(&block); p != 0) {
        const HRESULT code = playerCode(p);
        return unheard({code,
                        WavePlayerText(IDS_PLAYER_PROCESS_FAILED) + QLatin1Char('\n') + GetErrorText(code),
                        {},
                        0});
    }
    if (!m_device && !OpenDevice(done, failure)) return unheard(failure);
    if (block.dwCount == 0 || block.pBuffers[0].dwSize == 0) return {};
    auto record = std::make_unique<BufferRecord>();
    record->device = m_device.get();
    record->position = position;
    record->channels = SHORT(channels);
    if (m_statistics) m_processor->GetStatistics(&record->statistics);
    const MMRESULT w = m_device->Write(&block.pBuffers[0], record.get(), position, before);
    if (w != MMSYSERR_NOERROR)
        return unheard({deviceCode(w), WavePlayerText(IDS_PLAYER_WRITE_FAILED), {}, 0});
    record.release();
    queued = true;
    return {};
}

bool PlayerEngineImpl::MakeProcessor(const WAVEFORMATEX& format, DWORD count, int channels,
                                     StepResult& failure)
{
    VYK_ASSERT_HELD(*m_mutex);
    m_processor = CSoundProcessor::Create(&format, int(count));
    if (!m_processor) {
        if (format.wFormatTag == WAVE_FORMAT_PCM)
            failure = {VYK_E_PLAYER_OUT_OF_MEMORY, GetErrorText(VYK_E_PLAYER_OUT_OF_MEMORY), {}, 0};
        else
            failure = {VYK_E_PLAYER_INVALID_PARAMETER, WavePlayerText(IDS_PLAYER_INCORRECT_DATA), {}, 0};
        return false;
    }
    for (int c = 0; c < 4; ++c)
        m_processor->SetGain(c, m_gains[std::size_t(c)]);
    m_processor->SetOutputChannels(std::min(channels, int(m_outputChannels)));
    m_processor->SetStatisticsStep(m_statistics ? 2 : 0);
    m_processor->SetAlgorithm(m_algorithm);
    float speed = m_speed;
    m_deviceRate = AdjustSpeedForDevice(format, speed);
    if (const HRESULT s = m_processor->SetSpeed(speed); s != 0) {
        m_speed = 1.0f;
        m_deviceRate = 0;
        m_speedFellBack = true; // fired by the player thread without the mutex
        const HRESULT code = playerCode(s);
        failure = {code, GetErrorText(code), {}, 0};
        return false;
    }
    return true;
}

bool PlayerEngineImpl::OpenDevice(const CWaveOutDevice::DoneFunction& done, StepResult& failure)
{
    VYK_ASSERT_HELD(*m_mutex);
    WAVEFORMATEX output = m_processor->GetOutputFormat();
    if (m_deviceRate) {
        output.nSamplesPerSec = m_deviceRate;
        output.nAvgBytesPerSec = output.nBlockAlign * m_deviceRate;
    }
    // Above 2.0 the device starts once the buffer count is queued, or at the end or while buffering.
    m_device = CWaveOutDevice::Open(done, output, m_speed > 2.0f ? m_bufferCount : 0);
    if (!m_device) {
        const MMRESULT e = CWaveOutDevice::GetLastOpenError();
        // Opening, "no driver" is a device that is not there (no sound card, a name no device has).
        const UINT text = e == MMSYSERR_ALLOCATED  ? IDS_PLAYER_DEVICE_ALLOCATED
                          : e == MMSYSERR_NODRIVER ? IDS_PLAYER_NO_DEVICE
                                                   : IDS_PLAYER_OPEN_FAILED;
        failure = {deviceCode(e), WavePlayerText(text), {}, 0};
        return false;
    }
    m_device->SetVolume(int(m_volume));
    return true;
}
