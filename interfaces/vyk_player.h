// The wave player's interfaces: IVYKVolume (master and channel volumes), IVYKPlayer (speed, channels,
// statistics and the transport), DVYKPlayer (IVYKPlayer with the audio object it plays) and the event
// interface _DVYKPlayerEvents; the play states; with their identifiers and dispatch member tables.
//
// The player is free-threaded. Its events arrive on a delivery thread of the player (or, for a sink of a
// single-threaded apartment, on that sink's thread), never on the caller's thread.
#pragma once

#include "platform/com/dispatch.h"

// The transport state (the PlayState property carries it as a short).
enum PlayState : SHORT { Paused = 0, Playing = 1, FastForwarding = 2, Rewinding = 3 };

inline constexpr GUID LIBID_WAVEPLAYERLib = makeGuid("D434E8E1-D6C6-11D2-A418-00104B116793");

// The volumes of a player.
struct IVYKVolume : IDispatch {
    VYK_DECLARE_IID("80B7F9F9-6B0C-11D3-A448-00104B116793")
    using BaseInterface = IDispatch;

    // 0 to 255 (E_INVALIDARG outside).
    virtual HRESULT get_MasterVolume(LONG* pVal) = 0;
    virtual HRESULT put_MasterVolume(LONG newVal) = 0;
    // The gain of an input channel 0 to 3: 0 to 4096, 256 is unity gain (E_INVALIDARG outside).
    virtual HRESULT get_ChannelVolume(SHORT nChannel, LONG* pVal) = 0;
    virtual HRESULT put_ChannelVolume(SHORT nChannel, LONG newVal) = 0;
};

// A player of an audio object's blocks.
struct IVYKPlayer : IVYKVolume {
    VYK_DECLARE_IID("D434E8F0-D6C6-11D2-A418-00104B116793")
    using BaseInterface = IVYKVolume;

    // Above 0 and at most 20; 1.0 is normal speed.
    virtual HRESULT get_PlaySpeed(float* pVal) = 0;
    virtual HRESULT put_PlaySpeed(float newVal) = 0;
    // Non-zero: played buffers carry per-channel levels (AudioStatisticsChanged).
    virtual HRESULT get_ComputeAudioStatistics(SHORT* pVal) = 0;
    virtual HRESULT put_ComputeAudioStatistics(SHORT newVal) = 0;
    // 1 (mono) or 2 (stereo).
    virtual HRESULT get_OutputChannels(SHORT* pVal) = 0;
    virtual HRESULT put_OutputChannels(SHORT newVal) = 0;
    // The input channels of the audio played.
    virtual HRESULT get_InputChannels(SHORT* pVal) = 0;
    // The position heard, in milliseconds; put seeks.
    virtual HRESULT get_PlayTime(LONG* pVal) = 0;
    virtual HRESULT put_PlayTime(LONG newVal) = 0;
    // A PlayState; put 0 pauses, 1 plays, 2 fast-forwards, 3 rewinds.
    virtual HRESULT get_PlayState(SHORT* pVal) = 0;
    virtual HRESULT put_PlayState(SHORT newVal) = 0;
    virtual HRESULT Play() = 0;
    virtual HRESULT Stop() = 0;
    virtual HRESULT Pause() = 0;
    virtual HRESULT Rewind() = 0;
    virtual HRESULT FastForward() = 0;
    virtual HRESULT Seek(LONG dwMillisecs) = 0;
};

// IVYKPlayer with the audio object it plays (the same operations as IVYKSpecifyAudio's Audio).
struct DVYKPlayer : IVYKPlayer {
    VYK_DECLARE_IID("D6471415-8686-11D3-A454-00104B116793")
    using BaseInterface = IVYKPlayer;

    // An audio object's IDispatch (it must answer IVYKProvideAudio); null unloads the player.
    virtual HRESULT put_Audio(IDispatch* newVal) = 0;
    // The audio object held (AddRef'd).
    virtual HRESULT get_Audio(IDispatch** pVal) = 0;
};

// The events of a player (a dispinterface: sinks receive Invoke calls only).
struct _DVYKPlayerEvents : IDispatch {
    VYK_DECLARE_IID("D434E8F2-D6C6-11D2-A418-00104B116793")
    using BaseInterface = IDispatch;
};

inline constexpr IID IID_IVYKVolume = IVYKVolume::iid;
inline constexpr IID IID_IVYKPlayer = IVYKPlayer::iid;
inline constexpr IID IID_DVYKPlayer = DVYKPlayer::iid;
inline constexpr IID DIID__DVYKPlayerEvents = _DVYKPlayerEvents::iid;

inline constexpr DISPID DISPID_VYKVOLUME_MASTERVOLUME = 1;
inline constexpr DISPID DISPID_VYKVOLUME_CHANNELVOLUME = 2;
inline constexpr DISPID DISPID_VYKPLAYER_PLAYSPEED = 10;
inline constexpr DISPID DISPID_VYKPLAYER_COMPUTEAUDIOSTATISTICS = 11;
inline constexpr DISPID DISPID_VYKPLAYER_OUTPUTCHANNELS = 12;
inline constexpr DISPID DISPID_VYKPLAYER_INPUTCHANNELS = 13;
inline constexpr DISPID DISPID_VYKPLAYER_PLAYTIME = 14;
inline constexpr DISPID DISPID_VYKPLAYER_PLAYSTATE = 15;
inline constexpr DISPID DISPID_VYKPLAYER_PLAY = 20;
inline constexpr DISPID DISPID_VYKPLAYER_STOP = 21;
inline constexpr DISPID DISPID_VYKPLAYER_PAUSE = 22;
inline constexpr DISPID DISPID_VYKPLAYER_REWIND = 23;
inline constexpr DISPID DISPID_VYKPLAYER_FASTFORWARD = 24;
inline constexpr DISPID DISPID_VYKPLAYER_SEEK = 25;
inline constexpr DISPID DISPID_DVYKPLAYER_AUDIO = 30;

inline constexpr DISPID DISPID_PLAYEREVENTS_PLAYSTARTED = 1;
inline constexpr DISPID DISPID_PLAYEREVENTS_REWINDSTARTED = 2;
inline constexpr DISPID DISPID_PLAYEREVENTS_FASTFORWARDSTARTED = 3;
inline constexpr DISPID DISPID_PLAYEREVENTS_PLAYSTOPPED = 4;
inline constexpr DISPID DISPID_PLAYEREVENTS_PLAYPAUSED = 5;
inline constexpr DISPID DISPID_PLAYEREVENTS_PLAYPOSITION = 6;             // long dwMillisecs
inline constexpr DISPID DISPID_PLAYEREVENTS_VOLUMECHANGED = 7;            // long Volume
inline constexpr DISPID DISPID_PLAYEREVENTS_CHANNELVOLUMECHANGED = 8;     // short Channel, long Volume
inline constexpr DISPID DISPID_PLAYEREVENTS_PLAYBACKSPEEDCHANGED = 9;     // float Speed
inline constexpr DISPID DISPID_PLAYEREVENTS_NUMBEROFCHANNELSCHANGED = 10; // short NumChannels
inline constexpr DISPID DISPID_PLAYEREVENTS_AUDIOSTATISTICSCHANGED = 11;  // VARIANT Stats (VT_ARRAY | VT_I4)
// long hRes, BSTR Description, BSTR HelpFile, long HelpContext
inline constexpr DISPID DISPID_PLAYEREVENTS_PLAYERERROR = 12;
inline constexpr DISPID DISPID_PLAYEREVENTS_PLAYBACKMODECHANGED = 13; // short NumChannels

// ---- member tables, for an implementation class Impl (the `self` its Invoke passes)

namespace vyk_player_detail {

// A table with the IVYKVolume members first, then `own` (the members of the derived interfaces).
template <class Impl, class... Own> platform::DispatchTable volumeTable(Own... own)
{
    using platform::dispatchGet;
    using platform::DispatchParam;
    using platform::dispatchPut;
    return platform::DispatchTable{
        dispatchGet<&Impl::get_MasterVolume>("MasterVolume", DISPID_VYKVOLUME_MASTERVOLUME, VT_I4),
        dispatchPut<&Impl::put_MasterVolume>("MasterVolume", DISPID_VYKVOLUME_MASTERVOLUME, VT_I4),
        dispatchGet<&Impl::get_ChannelVolume>("ChannelVolume", DISPID_VYKVOLUME_CHANNELVOLUME, VT_I4,
                                              {DispatchParam{VT_I2}}),
        dispatchPut<&Impl::put_ChannelVolume>("ChannelVolume", DISPID_VYKVOLUME_CHANNELVOLUME, VT_I4,
                                              {DispatchParam{VT_I2}}),
        std::move(own)...,
    };
}

// A table with the IVYKVolume and IVYKPlayer members, then `own`.
template <class Impl, class... Own> platform::DispatchTable playerTable(Own... own)
{
    using platform::dispatchGet;
    using platform::dispatchMethod;
    using platform::DispatchParam;
    using platform::dispatchPut;
    return volumeTable<Impl>(
        dispatchGet<&Impl::get_PlaySpeed>("PlaySpeed", DISPID_VYKPLAYER_PLAYSPEED, VT_R4),
        dispatchPut<&Impl::put_PlaySpeed>("PlaySpeed", DISPID_VYKPLAYER_PLAYSPEED, VT_R4),
        dispatchGet<&Impl::get_ComputeAudioStatistics>("ComputeAudioStatistics",
                                                       DISPID_VYKPLAYER_COMPUTEAUDIOSTATISTICS, VT_BOOL),
        dispatchPut<&Impl::put_ComputeAudioStatistics>("ComputeAudioStatistics",
                                                       DISPID_VYKPLAYER_COMPUTEAUDIOSTATISTICS, VT_BOOL),
        dispatchGet<&Impl::get_OutputChannels>("OutputChannels", DISPID_VYKPLAYER_OUTPUTCHANNELS, VT_I2),
        dispatchPut<&Impl::put_OutputChannels>("OutputChannels", DISPID_VYKPLAYER_OUTPUTCHANNELS, VT_I2),
        dispatchGet<&Impl::get_InputChannels>("InputChannels", DISPID_VYKPLAYER_INPUTCHANNELS, VT_I2),
        dispatchGet<&Impl::get_PlayTime>("PlayTime", DISPID_VYKPLAYER_PLAYTIME, VT_I4),
        dispatchPut<&Impl::put_PlayTime>("PlayTime", DISPID_VYKPLAYER_PLAYTIME, VT_I4),
        dispatchGet<&Impl::get_PlayState>("PlayState", DISPID_VYKPLAYER_PLAYSTATE, VT_I2),
        dispatchPut<&Impl::put_PlayState>("PlayState", DISPID_VYKPLAYER_PLAYSTATE, VT_I2),
        dispatchMethod<&Impl::Play>("Play", DISPID_VYKPLAYER_PLAY),
        dispatchMethod<&Impl::Stop>("Stop", DISPID_VYKPLAYER_STOP),
        dispatchMethod<&Impl::Pause>("Pause", DISPID_VYKPLAYER_PAUSE),
        dispatchMethod<&Impl::Rewind>("Rewind", DISPID_VYKPLAYER_REWIND),
        dispatchMethod<&Impl::FastForward>("FastForward", DISPID_VYKPLAYER_FASTFORWARD),
        dispatchMethod<&Impl::Seek>("Seek", DISPID_VYKPLAYER_SEEK, {DispatchParam{VT_I4}}),
        std::move(own)...);
}

} // namespace vyk_player_detail

// The member table of IVYKVolume.
template <class Impl> const platform::DispatchTable& VYKVolumeDispatchTable()
{
    static const platform::DispatchTable table = vyk_player_detail::volumeTable<Impl>();
    return table;
}

// The member table of IVYKPlayer (the IVYKVolume members first).
template <class Impl> const platform::DispatchTable& VYKPlayerDispatchTable()
{
    static const platform::DispatchTable table = vyk_player_detail::playerTable<Impl>();
    return table;
}

// The member table of DVYKPlayer (the IVYKVolume and IVYKPlayer members first).
template <class Impl> const platform::DispatchTable& DVYKPlayerDispatchTable()
{
    using platform::dispatchGet;
    using platform::dispatchPut;
    static const platform::DispatchTable table = vyk_player_detail::playerTable<Impl>(
        dispatchPut<&Impl::put_Audio>("Audio", DISPID_DVYKPLAYER_AUDIO, VT_DISPATCH),
        dispatchGet<&Impl::get_Audio>("Audio", DISPID_DVYKPLAYER_AUDIO, VT_DISPATCH));
    return table;
}

// The member table of _DVYKPlayerEvents for a sink class Impl with the handlers
//     PlayStarted(), RewindStarted(), FastForwardStarted(), PlayStopped(), PlayPaused(), PlayPosition(LONG),
//     VolumeChanged(LONG), ChannelVolumeChanged(SHORT channel, LONG volume), PlaybackSpeedChanged(float),
//     NumberOfChannelsChanged(SHORT), AudioStatisticsChanged(Variant stats),
//     PlayerError(LONG hRes, const QString& description, const QString& helpFile, LONG helpContext),
//     PlayBackModeChanged(SHORT).
template <class Impl> const platform::DispatchTable& DVYKPlayerEventsDispatchTable()
{
    using platform::dispatchMethod;
    using platform::DispatchParam;
    static const platform::DispatchTable table{
        dispatchMethod<&Impl::PlayStarted>("PlayStarted", DISPID_PLAYEREVENTS_PLAYSTARTED),
        dispatchMethod<&Impl::RewindStarted>("RewindStarted", DISPID_PLAYEREVENTS_REWINDSTARTED),
        dispatchMethod<&Impl::FastForwardStarted>("FastForwardStarted",
                                                  DISPID_PLAYEREVENTS_FASTFORWARDSTARTED),
        dispatchMethod<&Impl::PlayStopped>("PlayStopped", DISPID_PLAYEREVENTS_PLAYSTOPPED),
        dispatchMethod<&Impl::PlayPaused>("PlayPaused", DISPID_PLAYEREVENTS_PLAYPAUSED),
        dispatchMethod<&Impl::PlayPosition>("PlayPosition", DISPID_PLAYEREVENTS_PLAYPOSITION,
                                            {DispatchParam{VT_I4}}),
        dispatchMethod<&Impl::VolumeChanged>("VolumeChanged", DISPID_PLAYEREVENTS_VOLUMECHANGED,
                                             {DispatchParam{VT_I4}}),
        dispatchMethod<&Impl::ChannelVolumeChanged>("ChannelVolumeChanged",
                                                    DISPID_PLAYEREVENTS_CHANNELVOLUMECHANGED,
                                                    {DispatchParam{VT_I2}, DispatchParam{VT_I4}}),
        dispatchMethod<&Impl::PlaybackSpeedChanged>(
            "PlaybackSpeedChanged", DISPID_PLAYEREVENTS_PLAYBACKSPEEDCHANGED, {DispatchParam{VT_R4}}),
        dispatchMethod<&Impl::NumberOfChannelsChanged>(
            "NumberOfChannelsChanged", DISPID_PLAYEREVENTS_NUMBEROFCHANNELSCHANGED, {DispatchParam{VT_I2}}),
        dispatchMethod<&Impl::AudioStatisticsChanged>("AudioStatisticsChanged",
                                                      DISPID_PLAYEREVENTS_AUDIOSTATISTICSCHANGED,
                                                      {DispatchParam{VT_VARIANT}}),
        dispatchMethod<&Impl::PlayerError>(
            "PlayerError", DISPID_PLAYEREVENTS_PLAYERERROR,
            {DispatchParam{VT_I4}, DispatchParam{VT_BSTR}, DispatchParam{VT_BSTR}, DispatchParam{VT_I4}}),
        dispatchMethod<&Impl::PlayBackModeChanged>(
            "PlayBackModeChanged", DISPID_PLAYEREVENTS_PLAYBACKMODECHANGED, {DispatchParam{VT_I2}}),
    };
    return table;
}
