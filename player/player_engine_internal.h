// Shared by the sources of CPlayerEngine: its implementation, the last member failure of each calling thread
// and the helpers that record a member's failure or success.
#pragma once

#include "interfaces/vyk_audio.h"
#include "interfaces/vyk_player.h"
#include "platform/com/com_ptr.h"
#include "platform/kernel/event.h"
#include "platform/kernel/lock_assert.h"
#include "platform/kernel/mutex.h"
#include "platform/kernel/semaphore.h"
#include "platform/kernel/thread.h"
#include "player/player_codes.h"
#include "player/player_engine_events.h"
#include "player/sound_processor.h"
#include "player/wave_out_device.h"
#include "shared/errors/error_text.h"

#include <array>
#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>

// The engine behind CPlayerEngine (see player_engine.h for its threads and locks): the members callers use,
// the player thread's steps and the buffer-done work, and the state the mutex guards. The threads hold
// references to it.
class PlayerEngineImpl : public std::enable_shared_from_this<PlayerEngineImpl> {
public:
    explicit PlayerEngineImpl(std::shared_ptr<IPlayerEngineEvents> events);
    ~PlayerEngineImpl();
    PlayerEngineImpl(const PlayerEngineImpl&) = delete;
    PlayerEngineImpl& operator=(const PlayerEngineImpl&) = delete;

    // The members CPlayerEngine passes on, as player_engine.h describes them.
    HRESULT SetSource(IVYKProvideAudio* source);
    void Shutdown();

    HRESULT Play();
    HRESULT Pause();
    HRESULT Stop();
    HRESULT Seek(LONG ms);
    HRESULT Rewind();
    HRESULT FastForward();
    HRESULT SetPlayState(SHORT state);
    HRESULT SetSpeed(float speed);
    HRESULT SetChannelVolume(int channel, long value);
    HRESULT SetMasterVolume(long value);
    HRESULT SetOutputChannels(SHORT channels);
    void SetComputeStatistics(bool on);
    void SetPlayLoopDelay(DWORD ms);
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
    ComPtr<IVYKProvideAudio> GetSource() const;
    HRESULT GetInputChannels(SHORT* channels) const;
    HRESULT GetPlayTime(LONG* ms) const;

private:
    struct BufferRecord {
        CWaveOutDevice* device = nullptr;
        LONG position = 0;
        SHORT channels = 0;
        std::unique_ptr<platform::SafeArray> statistics;
    };
    struct StepResult {
        HRESULT code = S_OK;
        QString description, helpFile;
        DWORD helpContext = 0;
    };

    // One turn of the player thread: what it did, for the events and the rest that follow.
    struct StepOutcome {
        StepResult step;
        bool queued = false; // a block went to the device (it keeps the buffer slot)
        bool wound = false;
        LONG from = 0, distance = 0; // where a wind step began and how far it went
    };

    HRESULT StartPlayerThread();
    HRESULT StopPlayerThread();
    void PlayerThread();
    // The player thread's steps. None of its buffers may stay on the device once the thread ends: a play
    // asked after a hand-over's pause can queue some before the stop (on a device waiting for its start-after
    // count they are never heard). Drops them and waits for their return.
    void EmptyDevice();
    // Takes a buffer slot (a wait the stop event ends), then the mutex and the run event together (in slices
    // that look at the stop event); false (nothing held) when the thread is to end.
    bool WaitForStep(platform::Semaphore& buffers);
    // Holds the mutex. Follows a change between playing and winding, then plays a block or winds a step.
    StepOutcome TakeStep(IVYKProvideAudio* source, IVYKAudioInfo* info,
                         const CWaveOutDevice::DoneFunction& done);
    StepResult FollowStateChange(IVYKProvideAudio* source);
    // Holds the mutex on entry and releases it: fires the step's events in order, gives back an unused
    // buffer slot and rests, retries or pauses as the step's code asks.
    void FinishStep(StepOutcome& outcome, platform::Semaphore& buffers);
    void ReportStep(StepOutcome& outcome, bool fellBack);
    void AfterFailedStep(WORD id);
    // Below speed 2.0 a block follows the last one queued no sooner than the play loop delay: what is left
    // of that rest, 0 when the next block may start. The rest is taken only when the next step could start
    // sooner, so a thread waiting for a buffer slot anyway does not wake for it.
    DWORD PlayLoopRestLeft() const;
    // Rests up to ms, cut short by the objects.
    void Rest(std::initializer_list<platform::Waitable*> objects, DWORD ms);
    // Player thread, mutex held: the buffers the device has heard come back here (the done function runs on
    // this thread), and the thread notes when the next will be heard.
    void HandBack();
    // Player thread: how long until the device hears its next buffer (INFINITE: no device, none queued).
    DWORD HandBackWaitMs() const;
    // The buffer-done work, in the device's done function: reports the buffer's position, channels and
    // levels, frees it and gives its slot back. Never takes the state mutex.
    void BufferReturned(WAVEHDR* header, platform::Semaphore& buffers, IVYKAudioInfo* info,
                        platform::Event& drained);
    StepResult PlayBlock(const CWaveOutDevice::DoneFunction& done, bool& queued);
    // Mutex held. A processor for the block's format and channels, or the failure of making it.
    bool MakeProcessor(const WAVEFORMATEX& format, DWORD count, int channels, StepResult& failure);
    // Mutex held. The device for the processor's output, or the failure of opening it.
    bool OpenDevice(const CWaveOutDevice::DoneFunction& done, StepResult& failure);
    StepResult WindStep(IVYKAudioInfo* info, LONG& from, LONG& distance);
    // Above speed 2.0: the processor's speed and the device rate that let the device play at its best rate;
    // 0 (and the play speed) when nothing is adjusted. Mutex held.
    DWORD AdjustSpeedForDevice(const WAVEFORMATEX& format, float& speed) const;
    // Where the source stands after the device's queue is dropped: at the position the device played to, or
    // where it is (at the range end, where reading ended; the device played everything out).
    enum class SourcePlace { Heard, Kept };
    // Mutex held: drop the queued buffers (the source goes to the played position), or the device too.
    // A device whose reset fails is dropped (play goes on with a new one) and its failure is fired as
    // PlayerError when the member releases the mutex: the member itself succeeds.
    HRESULT FlushDevice(SourcePlace place = SourcePlace::Heard);
    HRESULT CloseDevice(SourcePlace place = SourcePlace::Heard);
    HRESULT PauseOrStop(bool stop, SourcePlace place = SourcePlace::Heard);
    HRESULT Wind(PlayState to);
    // Clamps ms into the range of the source (while winding); the failure is recorded.
    HRESULT ClampIntoRange(IVYKAudioInfo* info, LONG& ms) const;
    // Mutex held.
    void SourceMoved(LONG position);
    // Mutex held: drops a device whose reset failed and keeps its failure for unlockInOrder to fire.
    void DropFailedDevice(MMRESULT code);
    StepResult SourceFailure(HRESULT code, IUnknown* source) const;
    static bool IsWinding(PlayState state) { return state == Rewinding || state == FastForwarding; }
    void lock() const;
    void unlock() const;
    // Takes the fire-order lock, then releases the state mutex; the events fired while the returned lock is
    // held come after those of every earlier change and before those of later ones. Fires first the
    // failure of a device dropped meanwhile.
    std::unique_lock<std::mutex> unlockInOrder();

    const std::shared_ptr<IPlayerEngineEvents> m_events;
    const std::shared_ptr<platform::Mutex> m_mutex = platform::Mutex::create();
    const std::shared_ptr<platform::Event> m_stop = platform::Event::create(false, false);
    const std::shared_ptr<platform::Event> m_idle = platform::Event::create(true, true);
    const std::shared_ptr<platform::Event> m_run = platform::Event::create(true, false);
    const std::shared_ptr<platform::Event> m_end = platform::Event::create(true, false);
    const std::shared_ptr<platform::Event> m_drained = platform::Event::create(false, false);

    // The engine's own thread, for its functions' assertions.
    platform::ThreadRole m_playerThreadRole;

    // The player thread's own: when the play loop delay after the last block queued ends, and when the
    // device hears its next buffer.
    std::optional<std::chrono::steady_clock::time_point> m_nextBlockAt;
    std::optional<std::chrono::steady_clock::time_point> m_handBackAt;

    // Serialises the hand-overs of sources (held outside the state mutex).
    std::mutex m_sourceChange;
    // Held while events are fired (see the lock order above).
    std::mutex m_fireOrder;
    // The channel count last reported by the buffer-done work; guarded by m_fireOrder.
    SHORT m_lastChannels = 0;

    // Guarded by m_mutex.
    ComPtr<IVYKProvideAudio> m_source;
    ComPtr<IVYKAudioInfo> m_info; // the source's, when it has one
    std::unique_ptr<CWaveOutDevice> m_device;
    std::unique_ptr<CSoundProcessor> m_processor;
    std::shared_ptr<platform::Thread> m_playerThread;
    std::shared_ptr<platform::Semaphore> m_buffers;
    bool m_statistics = false;
    SHORT m_outputChannels = 2;
    float m_speed = 1.0f;
    std::array<long, 4> m_gains{256, 256, 256, 256};
    long m_volume = 128;
    long m_algorithm = 1;
    DWORD m_playLoopDelay = 5;
    SHORT m_bufferCount = -1;
    PlayState m_state = Paused;
    // The state of the player thread's last step: while it is a winding state the position field holds the
    // place, else the source does.
    PlayState m_lastState = Playing;
    LONG m_position = 0;
    // The device rate the processor was made for (above speed 2.0), 0 for the block's own rate.
    DWORD m_deviceRate = 0;
    // Bumped by every member that moves the source or drops the device.
    unsigned m_generation = 0;
    bool m_speedFellBack = false;
    // The failure of a device dropped since the last unlockInOrder, not yet fired.
    StepResult m_deviceFailure;
    // A source failure read while buffers were still queued, reported once they have played out; only
    // within the generation it was read in.
    StepResult m_heldFailure;
    unsigned m_heldGeneration = 0;
    // Bumped by every member that moves the source, with the position it moved it to.
    unsigned m_sourceMoves = 0;
    LONG m_sourceTarget = 0;
    // While the player thread reads a block (the mutex released): where the source stood as it began, in the
    // generation it began in. The source moves on as it reads, past a damaged file at once.
    struct ReadUnderWay {
        LONG from = -1;
        unsigned generation = 0;
    } m_reading;
};

namespace player_engine {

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
inline MemberFailures s_failures;

inline void failWith(HRESULT code, const QString& description)
{
    s_failures.set({code, description, false});
}

inline void sourceFailed(HRESULT code)
{
    s_failures.set({code, QString(), true});
}

// Ends a member: success clears the record, a failure nothing recorded yet records the bare code.
inline HRESULT finish(HRESULT hr)
{
    if (SUCCEEDED(hr))
        s_failures.clear();
    else if (s_failures.current().code != hr)
        s_failures.set({hr, QString(), false});
    return hr;
}

inline HRESULT noAudio()
{
    failWith(VYK_E_NO_AUDIO, GetErrorText(VYK_E_NO_AUDIO));
    return VYK_E_NO_AUDIO;
}

} // namespace player_engine
