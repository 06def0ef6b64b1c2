// The wave player's interfaces: IVYKVolume (master and channel volumes), IVYKPlayer (speed, channels,
// statistics and the transport), DVYKPlayer (IVYKPlayer with the audio object it plays) and the event
// interface _DVYKPlayerEvents; the play states; with their identifiers, dispids and descriptions.
//
// The player is free-threaded. Its events arrive on a delivery thread of the player (or, for a sink of a
// single-threaded apartment, on that sink's thread), never on the caller's thread.
#pragma once

#include "platform/com/face.h"

// The transport state (the PlayState property carries it as a short).
enum PlayState : SHORT { Paused = 0, Playing = 1, FastForwarding = 2, Rewinding = 3 };

inline constexpr GUID LIBID_WAVEPLAYERLib = makeGuid("D434E8E1-D6C6-11D2-A418-00104B116793");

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
inline constexpr DISPID DISPID_PLAYEREVENTS_PLAYPOSITION = 6;
inline constexpr DISPID DISPID_PLAYEREVENTS_VOLUMECHANGED = 7;
inline constexpr DISPID DISPID_PLAYEREVENTS_CHANNELVOLUMECHANGED = 8;
inline constexpr DISPID DISPID_PLAYEREVENTS_PLAYBACKSPEEDCHANGED = 9;
inline constexpr DISPID DISPID_PLAYEREVENTS_NUMBEROFCHANNELSCHANGED = 10;
inline constexpr DISPID DISPID_PLAYEREVENTS_AUDIOSTATISTICSCHANGED = 11;
inline constexpr DISPID DISPID_PLAYEREVENTS_PLAYERERROR = 12;
inline constexpr DISPID DISPID_PLAYEREVENTS_PLAYBACKMODECHANGED = 13;

// The volumes of a player.
#define VYK_MEMBERS_IVYKVolume(X)                                                                            \
    /* 0 to 255 (E_INVALIDARG outside). */                                                                   \
    X(GET, MasterVolume, DISPID_VYKVOLUME_MASTERVOLUME, VT_I4, HRESULT(LONG* pVal))                          \
    X(PUT, MasterVolume, DISPID_VYKVOLUME_MASTERVOLUME, VT_I4, HRESULT(LONG newVal))                         \
    /* The gain of an input channel 0 to 3: 0 to 4096, 256 is unity gain (E_INVALIDARG outside). */          \
    X(GET, ChannelVolume, DISPID_VYKVOLUME_CHANNELVOLUME, VT_I4, HRESULT(SHORT nChannel, LONG* pVal), VT_I2) \
    X(PUT, ChannelVolume, DISPID_VYKVOLUME_CHANNELVOLUME, VT_I4, HRESULT(SHORT nChannel, LONG newVal), VT_I2)
struct IVYKVolume : IDispatch {
    VYK_DECLARE_IID("80B7F9F9-6B0C-11D3-A448-00104B116793")
    using BaseInterface = IDispatch;
    VYK_FACE(IVYKVolume)
};

// A player of an audio object's blocks.
#define VYK_MEMBERS_IVYKPlayer(X)                                                                            \
    /* Above 0 and at most 20; 1.0 is normal speed. */                                                       \
    X(GET, PlaySpeed, DISPID_VYKPLAYER_PLAYSPEED, VT_R4, HRESULT(float* pVal))                               \
    X(PUT, PlaySpeed, DISPID_VYKPLAYER_PLAYSPEED, VT_R4, HRESULT(float newVal))                              \
    /* Non-zero: played buffers carry per-channel levels (AudioStatisticsChanged). */                        \
    X(GET, ComputeAudioStatistics, DISPID_VYKPLAYER_COMPUTEAUDIOSTATISTICS, VT_BOOL, HRESULT(SHORT* pVal))   \
    X(PUT, ComputeAudioStatistics, DISPID_VYKPLAYER_COMPUTEAUDIOSTATISTICS, VT_BOOL, HRESULT(SHORT newVal))  \
    /* 1 (mono) or 2 (stereo). */                                                                            \
    X(GET, OutputChannels, DISPID_VYKPLAYER_OUTPUTCHANNELS, VT_I2, HRESULT(SHORT* pVal))                     \
    X(PUT, OutputChannels, DISPID_VYKPLAYER_OUTPUTCHANNELS, VT_I2, HRESULT(SHORT newVal))                    \
    /* The input channels of the audio played. */                                                            \
    X(GET, InputChannels, DISPID_VYKPLAYER_INPUTCHANNELS, VT_I2, HRESULT(SHORT* pVal))                       \
    /* The position heard, in milliseconds; put seeks. */                                                    \
    X(GET, PlayTime, DISPID_VYKPLAYER_PLAYTIME, VT_I4, HRESULT(LONG* pVal))                                  \
    X(PUT, PlayTime, DISPID_VYKPLAYER_PLAYTIME, VT_I4, HRESULT(LONG newVal))                                 \
    /* A PlayState; put 0 pauses, 1 plays, 2 fast-forwards, 3 rewinds. */                                    \
    X(GET, PlayState, DISPID_VYKPLAYER_PLAYSTATE, VT_I2, HRESULT(SHORT* pVal))                               \
    X(PUT, PlayState, DISPID_VYKPLAYER_PLAYSTATE, VT_I2, HRESULT(SHORT newVal))                              \
    X(METHOD, Play, DISPID_VYKPLAYER_PLAY, VT_EMPTY, HRESULT())                                              \
    X(METHOD, Stop, DISPID_VYKPLAYER_STOP, VT_EMPTY, HRESULT())                                              \
    X(METHOD, Pause, DISPID_VYKPLAYER_PAUSE, VT_EMPTY, HRESULT())                                            \
    X(METHOD, Rewind, DISPID_VYKPLAYER_REWIND, VT_EMPTY, HRESULT())                                          \
    X(METHOD, FastForward, DISPID_VYKPLAYER_FASTFORWARD, VT_EMPTY, HRESULT())                                \
    X(METHOD, Seek, DISPID_VYKPLAYER_SEEK, VT_EMPTY, HRESULT(LONG dwMillisecs), VT_I4)
struct IVYKPlayer : IVYKVolume {
    VYK_DECLARE_IID("D434E8F0-D6C6-11D2-A418-00104B116793")
    using BaseInterface = IVYKVolume;
    VYK_FACE(IVYKPlayer)
};

// IVYKPlayer with the audio object it plays (the same operations as IVYKSpecifyAudio's Audio).
#define VYK_MEMBERS_DVYKPlayer(X)                                                                            \
    /* An audio object's IDispatch (it must answer IVYKProvideAudio); null unloads the player. */            \
    X(PUT, Audio, DISPID_DVYKPLAYER_AUDIO, VT_DISPATCH, HRESULT(IDispatch* newVal))                          \
    /* The audio object held (AddRef'd). */                                                                  \
    X(GET, Audio, DISPID_DVYKPLAYER_AUDIO, VT_DISPATCH, HRESULT(IDispatch** pVal))
struct DVYKPlayer : IVYKPlayer {
    VYK_DECLARE_IID("D6471415-8686-11D3-A454-00104B116793")
    using BaseInterface = IVYKPlayer;
    VYK_FACE(DVYKPlayer)
};

// The events of a player (a dispinterface: sinks receive Invoke calls only); a sink class has the handlers of
// these names.
#define VYK_MEMBERS__DVYKPlayerEvents(X)                                                                     \
    X(METHOD, PlayStarted, DISPID_PLAYEREVENTS_PLAYSTARTED, VT_EMPTY, HRESULT())                             \
    X(METHOD, RewindStarted, DISPID_PLAYEREVENTS_REWINDSTARTED, VT_EMPTY, HRESULT())                         \
    X(METHOD, FastForwardStarted, DISPID_PLAYEREVENTS_FASTFORWARDSTARTED, VT_EMPTY, HRESULT())               \
    X(METHOD, PlayStopped, DISPID_PLAYEREVENTS_PLAYSTOPPED, VT_EMPTY, HRESULT())                             \
    X(METHOD, PlayPaused, DISPID_PLAYEREVENTS_PLAYPAUSED, VT_EMPTY, HRESULT())                               \
    X(METHOD, PlayPosition, DISPID_PLAYEREVENTS_PLAYPOSITION, VT_EMPTY, HRESULT(LONG dwMillisecs), VT_I4)    \
    X(METHOD, VolumeChanged, DISPID_PLAYEREVENTS_VOLUMECHANGED, VT_EMPTY, HRESULT(LONG Volume), VT_I4)       \
    X(METHOD, ChannelVolumeChanged, DISPID_PLAYEREVENTS_CHANNELVOLUMECHANGED, VT_EMPTY,                      \
      HRESULT(SHORT Channel, LONG Volume), VT_I2, VT_I4)                                                     \
    X(METHOD, PlaybackSpeedChanged, DISPID_PLAYEREVENTS_PLAYBACKSPEEDCHANGED, VT_EMPTY,                      \
      HRESULT(float Speed), VT_R4)                                                                           \
    X(METHOD, NumberOfChannelsChanged, DISPID_PLAYEREVENTS_NUMBEROFCHANNELSCHANGED, VT_EMPTY,                \
      HRESULT(SHORT NumChannels), VT_I2)                                                                     \
    /* Stats: VT_ARRAY | VT_I4. */                                                                           \
    X(METHOD, AudioStatisticsChanged, DISPID_PLAYEREVENTS_AUDIOSTATISTICSCHANGED, VT_EMPTY,                  \
      HRESULT(Variant Stats), VT_VARIANT)                                                                    \
    X(METHOD, PlayerError, DISPID_PLAYEREVENTS_PLAYERERROR, VT_EMPTY,                                        \
      HRESULT(LONG hRes, const QString& Description, const QString& HelpFile, LONG HelpContext), VT_I4,      \
      VT_BSTR, VT_BSTR, VT_I4)                                                                               \
    X(METHOD, PlayBackModeChanged, DISPID_PLAYEREVENTS_PLAYBACKMODECHANGED, VT_EMPTY,                        \
      HRESULT(SHORT NumChannels), VT_I2)
struct _DVYKPlayerEvents : IDispatch {
    VYK_DECLARE_IID("D434E8F2-D6C6-11D2-A418-00104B116793")
    using BaseInterface = IDispatch;
    VYK_EVENTS(_DVYKPlayerEvents)
};

inline constexpr IID IID_IVYKVolume = IVYKVolume::iid;
inline constexpr IID IID_IVYKPlayer = IVYKPlayer::iid;
inline constexpr IID IID_DVYKPlayer = DVYKPlayer::iid;
inline constexpr IID DIID__DVYKPlayerEvents = _DVYKPlayerEvents::iid;

// ---- member tables, for the class that implements an interface or handles its events

template <class Owner> const platform::DispatchTable& VYKVolumeDispatchTable()
{
    return platform::faceTable<IVYKVolume, Owner>();
}
template <class Owner> const platform::DispatchTable& VYKPlayerDispatchTable()
{
    return platform::faceTable<IVYKPlayer, Owner>();
}
template <class Owner> const platform::DispatchTable& DVYKPlayerDispatchTable()
{
    return platform::faceTable<DVYKPlayer, Owner>();
}
template <class Owner> const platform::DispatchTable& DVYKPlayerEventsDispatchTable()
{
    return platform::faceTable<_DVYKPlayerEvents, Owner>();
}
