// CAsyncProxy_DVYKAudioEvents: the connection point of an audio object for _DVYKAudioEvents, with one Fire_
// method per event. Events are delivered asynchronously (shared/async_events.h): each sink gets them on a
// delivery thread of its own, in the order fired, except that DataAvailable is posted with low priority so
// that the other events of one change reach a sink before it.
//
// Threads: the Fire_ methods may be called on any thread, also while other threads fire, advise or
// unadvise; they never wait for a sink and never call one on the firing thread, so an object may fire while
// it holds its own locks.
#pragma once

#include "interfaces/vyk_audio.h"
#include "platform/com/marshal.h"
#include "shared/events/async_events.h"

// T is the owning audio object (an AsyncConnectionPointContainer).
template <class T> class CAsyncProxy_DVYKAudioEvents : public CAsyncEvents<T, &DIID__DVYKAudioEvents> {
public:
    explicit CAsyncProxy_DVYKAudioEvents(T& owner) : CAsyncEvents<T, &DIID__DVYKAudioEvents>(owner)
    {
        // A sink of another apartment may be advised as a proxy, which answers the events interface as its
        // IDispatch.
        static const bool declared = (platform::declareDispatchInterface(DIID__DVYKAudioEvents), true);
        (void)declared;
    }

    // Each gives S_OK when every sink got the event, CO_S_NOTALLINTERFACES when one did not.
    HRESULT Fire_Opened(const QString& path, const QString& location, DATE date, const QString& displayName)
    {
        return this->FireEvent(DISPID_AUDIOEVENTS_OPENED, true, path, location, Variant::fromDate(date),
                               displayName);
    }
    HRESULT Fire_LengthChanged(DATE audioStart, DATE audioEnd, LONG audioLength)
    {
        return this->FireEvent(DISPID_AUDIOEVENTS_LENGTHCHANGED, true, Variant::fromDate(audioStart),
                               Variant::fromDate(audioEnd), audioLength);
    }
    HRESULT Fire_RangeChanged(LONG startPosition, LONG endPosition, DATE rangeStart, DATE rangeEnd)
    {
        return this->FireEvent(DISPID_AUDIOEVENTS_RANGECHANGED, true, startPosition, endPosition,
                               Variant::fromDate(rangeStart), Variant::fromDate(rangeEnd));
    }
    // `breaks` as IVYKAudioInfo::Breaks gives them (copied for each sink).
    HRESULT Fire_BreaksChanged(const Variant& breaks)
    {
        return this->FireEvent(DISPID_AUDIOEVENTS_BREAKSCHANGED, true, breaks);
    }
    HRESULT Fire_DataAvailable(LONG startPosition, LONG endPosition)
    {
        return this->FireEvent(DISPID_AUDIOEVENTS_DATAAVAILABLE, false, startPosition, endPosition);
    }
    HRESULT Fire_StatusMessage(SHORT kind, const QString& text, const QString& helpFile, LONG helpContext)
    {
        return this->FireEvent(DISPID_AUDIOEVENTS_STATUSMESSAGE, true, kind, text, helpFile, helpContext);
    }
    HRESULT Fire_Closed() { return this->FireEvent(DISPID_AUDIOEVENTS_CLOSED, true); }
};
