// CPlayerEngine: the player thread, the buffer-done work and the transport states of the wave player.
// The player thread pulls blocks from the source's IVYKProvideAudio, runs them through a CSoundProcessor and
// queues them on a CWaveOutDevice, at most `buffer count` (1 to 10) at once; the buffer-done work takes the
// played buffers back and reports their positions, channel counts and levels. "Buffering" (VYK_BUFFERING)
// retries the step after 63 ms; "End of audio range." (VYK_END_OF_RANGE) pauses once the last queued buffer
// is back. While winding, a step moves the position field 1000 ms through the range of the source's
// IVYKAudioInfo every 250 ms without touching the source or the device; play resumes from the position field.
//
// Threads: members are called from any thread; the player thread is the engine's own, and the buffer-done
// work runs in the device's done function (on the device's worker, or on a thread resetting the device).
// The state mutex guards the implementation's state (player_engine_internal.h); members hold it only
// briefly. The player thread holds it for a step except while the source reads a block (ReadAudio may be
// slow): a member that moves the source or drops the device meanwhile bumps the generation, and the block
// read is then dropped and the source set back. The buffer-done work never takes the state mutex: each
// buffer record carries its device, a buffer past the range end makes it reset the device (without
// waiting), and the end-of-range pause is made by the player thread.
// Events are fired without the state mutex but under the fire-order lock, which a member or a step takes
// before it releases the state mutex: sinks get them in the order of the changes they report. The
// buffer-done work takes only the order lock. A thread holding it only fires; it never waits for another
// thread (the buffer-done work, which a device release waits for, may be waiting for the lock).
// Lock order: hand-over mutex, state mutex, fire-order lock, then the device's own locks. Event handlers
// must not call back into the engine (nor wait for a thread that does).
#pragma once

#include "interfaces/vyk_audio.h"
#include "interfaces/vyk_player.h"
#include "platform/com/com_ptr.h"
#include "player/player_codes.h"
#include "player/player_engine_events.h"

#include <memory>

inline constexpr DWORD kBufferingRetryMs = 63;
inline constexpr DWORD kThreadStopTimeoutMs = 10000;

class PlayerEngineImpl;

class CPlayerEngine {
public:
    // Cleared by every member that succeeds, set by every member that fails (this thread only).
    static PlayerMemberFailure LastMemberFailure();

    static std::shared_ptr<CPlayerEngine> create(std::shared_ptr<IPlayerEngineEvents> events);
    ~CPlayerEngine();
    CPlayerEngine(const CPlayerEngine&) = delete;
    CPlayerEngine& operator=(const CPlayerEngine&) = delete;

    // Stops the player thread (pausing first), takes the new source (none unloads) with its buffer count
    // (below 0 or above 10 becomes 10; 0 makes no semaphore and fails with message 106, leaving the player
    // unloaded) and starts a player thread for it. The state is Paused afterwards. One hand-over at a time.
    HRESULT SetSource(IVYKProvideAudio* source);
    // Ends the player thread and drops the source. The owner must call it before dropping the engine: the
    // threads hold references to it.
    void Shutdown();

    HRESULT Play();
    HRESULT Pause();
    HRESULT Stop();
    HRESULT Seek(LONG ms);
    HRESULT Rewind();
    HRESULT FastForward();
    // 0 Pause, 1 Play, 2 FastForward, 3 Rewind; anything else E_INVALIDARG.
    HRESULT SetPlayState(SHORT state);
    // s in (0, 20]; flushes the device and sets the processor's speed (above 2.0 on either side: the device
    // and the processor are rebuilt by the next step).
    HRESULT SetSpeed(float speed);
    // channel 0 to 3, value 0 to 4096 (256 unity); flushes the device so the new gain is heard at once.
    HRESULT SetChannelVolume(int channel, long value);
    // 0 to 255; set on the device when one is open.
    HRESULT SetMasterVolume(long value);
    HRESULT SetOutputChannels(SHORT channels);
    void SetComputeStatistics(bool on);
    void SetPlayLoopDelay(DWORD ms);
    // The statistics algorithm of the next processor, 0 to 3.
    void SetAlgorithm(long algorithm);

    PlayState GetState() const;
    float GetSpeed() const;
    long GetChannelVolume(int channel) const;
    long GetMasterVolume() const;
    SHORT GetOutputChannels() const;
    SHORT GetBufferCount() const;
    bool IsLoaded() const;
    bool GetComputeStatistics() const;
    DWORD GetPlayLoopDelay() const;
    long GetAlgorithm() const;
    // The held source (none unloaded).
    ComPtr<IVYKProvideAudio> GetSource() const;
    // The processor's input channel count, else the source's Channels; VYK_E_NO_AUDIO unloaded.
    HRESULT GetInputChannels(SHORT* channels) const;
    // While winding the position field; else the position of the last buffer played, else (a device with
    // nothing heard yet) where its first buffer begins, else where a block being read began, else the
    // source's position. Never where reading has got to ahead of play. -1 and VYK_E_NO_AUDIO (no
    // description: nothing to raise) unloaded.
    HRESULT GetPlayTime(LONG* ms) const;

private:
    explicit CPlayerEngine(std::shared_ptr<PlayerEngineImpl> impl);

    const std::shared_ptr<PlayerEngineImpl> m_impl;
};
