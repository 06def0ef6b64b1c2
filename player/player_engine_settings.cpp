// CPlayerEngine: the settings (speed, volumes, output channels, statistics, loop delay, algorithm) and the
// getters.
#include "player/player_engine.h"

#include "player/player_engine_codes.h"
#include "player/player_engine_internal.h"
#include "player/wave_player_strings.h"
#include "shared/errors/error_text.h"

#include <algorithm>

using namespace player_engine;

// Accepts speeds above 0 and up to 20; NaN fails the first test too. Moving across 2.0 either way
// (1.5 to 3.0, or 3.0 to 1.5) closes the device and drops the processor and device rate, so
// PlayBlock builds both anew for the next block. Within 2.0 the device is flushed and the current
// processor retuned; if it refuses, the speed falls back to 1.0 and its code is reported.
HRESULT PlayerEngineImpl::SetSpeed(float speed)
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
                // The fallback event fires only when the speed was not already 1.0; the requested
                // speed's own event never fires on this path.
                const bool fellBack = m_speed != 1.0f;
                m_speed = 1.0f;
                {
                    // unlockInOrder gives up the mutex here, and the lock it returns stays held
                    // while the event fires.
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

// Channel is 0 to 3 and value 0 to 4096; the processor divides by 256, so 256 is unity gain. Only
// a change flushes the device and fires the event. The value stays in m_gains even for a channel
// the current processor lacks, since MakeProcessor hands all four gains to each new processor.
HRESULT PlayerEngineImpl::SetChannelVolume(int channel, long value)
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

// Range 0 to 255. With no device the value is only stored, for OpenDevice to apply; when the
// device refuses it, m_volume keeps its old value and no event fires.
HRESULT PlayerEngineImpl::SetMasterVolume(long value)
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

// Only 1 or 2. The processor gets the smaller of the request and its input channels, so for a mono
// source a request for 2 leaves it at 1 and the device open. The device closes only when the
// processor's output count really changes.
HRESULT PlayerEngineImpl::SetOutputChannels(SHORT channels)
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

// Read by MakeProcessor, which sets a statistics step of 2 or 0, and by PlayBlock for each queued
// block.
void PlayerEngineImpl::SetComputeStatistics(bool on)
{
    lock();
    m_statistics = on;
    unlock();
}

// FinishStep spaces blocks by this many milliseconds after a played block below speed 2.0; 0 turns
// the spacing off.
void PlayerEngineImpl::SetPlayLoopDelay(DWORD ms)
{
    lock();
    m_playLoopDelay = ms;
    unlock();
}

// No range check here: the value reaches a processor only through MakeProcessor, whose
// SetAlgorithm refuses values outside 0 to 3.
void PlayerEngineImpl::SetAlgorithm(long algorithm)
{
    lock();
    m_algorithm = algorithm;
    unlock();
}

#define VYK_LOCKED_GET(type, name, expr)                                                                     \
    type PlayerEngineImpl::name const                                                                        \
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

HRESULT PlayerEngineImpl::GetPlayTime(LONG* ms) const
{
    s_failures.clear();
    if (!ms) return finish(E_POINTER);
    *ms = -1;
    lock();
    HRESULT hr = S_OK;
    // The place comes from the first of these that has one: the wind position while winding, the
    // device's heard position, its start position, the start of a block being read in the current
    // generation, then the source. Without a source it stays -1 and VYK_E_NO_AUDIO is returned.
    if (!m_source) {
        hr = VYK_E_NO_AUDIO;
    } else if (IsWinding(m_state) && IsWinding(m_lastState)) {
        *ms = m_position;
    } else if (m_device && m_device->GetCurrentPosition() != -1) {
        *ms = m_device->GetCurrentPosition();
    } else if (m_device && m_device->GetStartPosition() != -1) {
        // Nothing heard yet since the device was opened or reset: play stands where its first buffer begins,
        // while the source has read on by up to the buffer count's blocks (past a damaged file at once).
        *ms = m_device->GetStartPosition();
    } else if (m_reading.from != -1 && m_reading.generation == m_generation) {
        // Nothing written since the device was opened or reset, and a block is being read: play stands where
        // the read began.
        *ms = m_reading.from;
    } else {
        hr = m_source->get_Position(ms);
        if (FAILED(hr)) sourceFailed(hr);
    }
    unlock();
    return finish(hr);
}

// Without a source the output is left untouched and noAudio answers. With a processor its input
// count is given (channels per buffer times buffers); otherwise the source is asked.
HRESULT PlayerEngineImpl::GetInputChannels(SHORT* channels) const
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
