// CAsyncProxy_DVYKPlayerEvents: the connection point of a player for _DVYKPlayerEvents, with one Fire_ method
// per event. Events are delivered asynchronously (shared/async_events.h): each sink gets them on a delivery
// thread of its own, in the order fired. Arguments go as VT_I4 (long), VT_I2 (short) and VT_R4 (float).
//
// Threads: the Fire_ methods may be called on any thread, also while other threads fire, advise or
// unadvise; they never wait for a sink and never call one on the firing thread.
#pragma once

#include "interfaces/vyk_player.h"
#include "platform/com/marshal.h"
#include "shared/events/async_events.h"

// T is the owning player (an AsyncConnectionPointContainer).
template <class T> class CAsyncProxy_DVYKPlayerEvents : public CAsyncEvents<T, &DIID__DVYKPlayerEvents> {
public:
    explicit CAsyncProxy_DVYKPlayerEvents(T& owner) : CAsyncEvents<T, &DIID__DVYKPlayerEvents>(owner)
    {
        // A sink of another apartment may be advised as a proxy, which answers the events interface as its
        // IDispatch.
        static const bool declared = (platform::declareDispatchInterface(DIID__DVYKPlayerEvents), true);
        (void)declared;
    }

    // Each gives S_OK when every sink got the event, CO_S_NOTALLINTERFACES when one did not.
    HRESULT Fire_PlayStarted() { return fire(DISPID_PLAYEREVENTS_PLAYSTARTED); }
    HRESULT Fire_RewindStarted() { return fire(DISPID_PLAYEREVENTS_REWINDSTARTED); }
    HRESULT Fire_FastForwardStarted() { return fire(DISPID_PLAYEREVENTS_FASTFORWARDSTARTED); }
    HRESULT Fire_PlayStopped() { return fire(DISPID_PLAYEREVENTS_PLAYSTOPPED); }
    HRESULT Fire_PlayPaused() { return fire(DISPID_PLAYEREVENTS_PLAYPAUSED); }
    HRESULT Fire_PlayPosition(LONG dwMillisecs)
    {
        return fire(DISPID_PLAYEREVENTS_PLAYPOSITION, dwMillisecs);
    }
    HRESULT Fire_VolumeChanged(LONG volume) { return fire(DISPID_PLAYEREVENTS_VOLUMECHANGED, volume); }
    HRESULT Fire_ChannelVolumeChanged(SHORT channel, LONG volume)
    {
        return fire(DISPID_PLAYEREVENTS_CHANNELVOLUMECHANGED, channel, volume);
    }
    HRESULT Fire_PlaybackSpeedChanged(float speed)
    {
        return fire(DISPID_PLAYEREVENTS_PLAYBACKSPEEDCHANGED, speed);
    }
    HRESULT Fire_NumberOfChannelsChanged(SHORT channels)
    {
        return fire(DISPID_PLAYEREVENTS_NUMBEROFCHANNELSCHANGED, channels);
    }
    // `stats`: one level per input channel (copied into a VT_ARRAY | VT_I4 for each sink).
    HRESULT Fire_AudioStatisticsChanged(const platform::SafeArray& stats)
    {
        return fire(DISPID_PLAYEREVENTS_AUDIOSTATISTICSCHANGED, Variant(stats));
    }
    HRESULT Fire_PlayerError(HRESULT hRes, const QString& description, const QString& helpFile,
                             LONG helpContext)
    {
        return fire(DISPID_PLAYEREVENTS_PLAYERERROR, LONG(hRes), description, helpFile, helpContext);
    }
    HRESULT Fire_PlayBackModeChanged(SHORT channels)
    {
        return fire(DISPID_PLAYEREVENTS_PLAYBACKMODECHANGED, channels);
    }

private:
    template <class... Args> HRESULT fire(DISPID dispid, Args&&... args)
    {
        return this->FireEvent(dispid, true, std::forward<Args>(args)...);
    }
};
