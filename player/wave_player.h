// CWavePlayer ("VYK.WavePlayer.1"): the wave player object. It takes an audio object through Audio (as
// DVYKPlayer or IVYKSpecifyAudio), plays its IVYKProvideAudio blocks on the wave output device through a
// CPlayerEngine, answers IVYKPlayer / IVYKVolume, and fires _DVYKPlayerEvents asynchronously.
//
// Threads: free-threaded. The engine guards the player's state and runs the player and buffer-done
// threads; its events reach the event point through CWavePlayerEvents, which holds the object only by a
// pointer that the destructor clears, so an engine thread never keeps the object alive nor fires into a
// destroyed one. Failures of the engine's members are raised through the object's error records.
#pragma once

#include "interfaces/vyk_audio.h"
#include "interfaces/vyk_player.h"
#include "interfaces/vyk_services.h"
#include "platform/com/com_object.h"
#include "platform/com/dispatch.h"
#include "platform/com/error_info.h"
#include "platform/com/persistence.h"
#include "player/player_engine.h"
#include "shared/errors/vyk_error_impl.h"
#include "shared/events/async_events.h"
#include "shared/events/vyk_player_events.h"

#include <memory>
#include <mutex>

inline constexpr CLSID CLSID_VykWavePlayer = makeGuid("D434E8F1-D6C6-11D2-A418-00104B116793");

class CWavePlayer;

// The engine's events, handed to the player's event point while the player lives.
class CWavePlayerEvents : public IPlayerEngineEvents {
public:
    explicit CWavePlayerEvents(CWavePlayer& owner) : m_owner(&owner) {}
    // After this returns no event reaches the owner (an event being fired meanwhile has been posted).
    void Detach();

    void PlayStarted() override;
    void RewindStarted() override;
    void FastForwardStarted() override;
    void PlayStopped() override;
    void PlayPaused() override;
    void PlayPosition(LONG ms) override;
    void NumberOfChannelsChanged(SHORT channels) override;
    void AudioStatisticsChanged(const platform::SafeArray& stats) override;
    void VolumeChanged(LONG volume) override;
    void ChannelVolumeChanged(SHORT channel, LONG volume) override;
    void PlaybackSpeedChanged(float speed) override;
    void PlayBackModeChanged(SHORT channels) override;
    void PlayerError(HRESULT code, const QString& description, const QString& helpFile,
                     DWORD helpContext) override;

private:
    template <class F> void post(F&& fire);

    std::mutex m_mutex;
    CWavePlayer* m_owner; // guarded by m_mutex; null once detached
};

class CWavePlayer
    : public platform::ComObject<
          CWavePlayer, platform::DispatchImpl<CWavePlayer, DVYKPlayer>,
          platform::SecondaryDispatch<CWavePlayer, IVYKSpecifyAudio,
                                      &VYKSpecifyAudioDispatchTable<CWavePlayer>>,
          platform::SupportErrorInfo<IVYKPlayer>, AsyncConnectionPointContainer, IPersistPropertyBag,
          platform::SecondaryDispatch<CWavePlayer, IVYKSystemInfo, &VYKSystemInfoDispatchTable<CWavePlayer>>,
          IVYKErrorImpl<CWavePlayer>> {
public:
    static constexpr CLSID clsid = CLSID_VykWavePlayer;
    static constexpr bool aggregatable = true;
    static constexpr const char* errorHelpFile = "Playback.hlp";

    CWavePlayer();
    // Stops the player thread and lets go of the audio; the event delivery threads end with the event point.
    ~CWavePlayer() override;

    static const platform::DispatchTable& dispatchTable() { return DVYKPlayerDispatchTable<CWavePlayer>(); }

    // IVYKVolume
    HRESULT get_MasterVolume(LONG* pVal) override;
    HRESULT put_MasterVolume(LONG newVal) override;
    HRESULT get_ChannelVolume(SHORT nChannel, LONG* pVal) override;
    HRESULT put_ChannelVolume(SHORT nChannel, LONG newVal) override;

    // IVYKPlayer
    HRESULT get_PlaySpeed(float* pVal) override;
    HRESULT put_PlaySpeed(float newVal) override;
    HRESULT get_ComputeAudioStatistics(SHORT* pVal) override;
    HRESULT put_ComputeAudioStatistics(SHORT newVal) override;
    HRESULT get_OutputChannels(SHORT* pVal) override;
    HRESULT put_OutputChannels(SHORT newVal) override;
    HRESULT get_InputChannels(SHORT* pVal) override;
    HRESULT get_PlayTime(LONG* pVal) override;
    HRESULT put_PlayTime(LONG newVal) override;
    HRESULT get_PlayState(SHORT* pVal) override;
    HRESULT put_PlayState(SHORT newVal) override;
    HRESULT Play() override;
    HRESULT Stop() override;
    HRESULT Pause() override;
    HRESULT Rewind() override;
    HRESULT FastForward() override;
    HRESULT Seek(LONG dwMillisecs) override;

    // DVYKPlayer and IVYKSpecifyAudio
    HRESULT put_Audio(IDispatch* newVal) override;
    HRESULT get_Audio(IDispatch** pVal) override;

    // IPersistPropertyBag: the section "WavePlayer". "OutputChannels" and "Volume" are loaded and saved
    // (saved only for the user's settings); "PlayLoopDelay" (0 to 249 ms) and "ChannelAlgorithm" (0 to 3) are
    // only loaded.
    HRESULT GetClassID(CLSID* pClassID) override;
    HRESULT InitNew() override;
    HRESULT Load(IPropertyBag* pPropBag, IErrorLog* pErrorLog) override;
    HRESULT Save(IPropertyBag* pPropBag, BOOL fClearDirty, BOOL fSaveAllProperties) override;

    // IVYKSystemInfo: the player's version and, with audio loaded, its mode, speed and loop delay.
    HRESULT get_SystemInfo(Variant* pVal) override;

    CAsyncProxy_DVYKPlayerEvents<CWavePlayer> m_events{*this};

private:
    // Raises the failure of the engine member just called: the record of the failed source (`source`, else
    // the source held) when the source failed, else the engine's description, else the text of message
    // `fallbackId`, else the text of the code. E_POINTER and successes are returned as they are.
    HRESULT fail(HRESULT hr, UINT fallbackId = 0, IUnknown* source = nullptr);

    std::shared_ptr<CWavePlayerEvents> m_adaptor;
    std::shared_ptr<CPlayerEngine> m_engine;
};
