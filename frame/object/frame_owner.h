// IFrameOwner: what the main window and its parts tell the Frame object and ask of it: the window shown or
// hidden, the Frame's events, the end of the session and the Frame's records of failures. The window reaches
// the object only through it (and the object the window through IMainWindow, main_window_face.h), so neither
// includes the other's header.
//
// CFrameLink: the window's hold of its Frame object, empty once the object has let the window go (its
// Destroy); every call then does nothing, and a failure is only given back.
//
// Threads: the UI thread only.
#pragma once

#include "platform/base/types.h"
#include "platform/com/unknown.h"
#include "platform/com/variant.h"
#include "shared/errors/error_text.h"

#include <QString>

class IFrameOwner {
public:
    virtual ~IFrameOwner() = default;

    // The Frame object's identity (its records, the dispatch handed to the Quorrel client).
    virtual IUnknown* FrameIdentity() = 0;
    // The window was shown (the object enters the running object table) or hidden (it leaves it).
    virtual void OnWindowShown() = 0;
    virtual void OnWindowHidden() = 0;
    // _DVykFrameEvents and _DVykFramePlayEvents.
    virtual void FirePanelSwitched(short visiblePanel) = 0;
    virtual void FireViewModeChanged(LONG compact) = 0;
    virtual void FireAlwaysOnTopChanged(LONG onTop) = 0;
    virtual void FirePlayTime(DATE time) = 0;
    virtual void FirePlayState(LONG state) = 0;
    virtual void FirePlayAudioLoaded(const QString& location, DATE date, const QString& path) = 0;
    // The session ended: every client is cut off, the program ends.
    virtual void OnSessionEnded() = 0;
    // The Frame's records of a failure: with a text, with string `messageId`, or taken from `source`'s
    // records. Each gives the code back.
    virtual HRESULT RecordError(HRESULT code, const QString& text) = 0;
    virtual HRESULT RecordErrorId(HRESULT code, UINT messageId) = 0;
    virtual HRESULT ImportErrorFrom(HRESULT code, IUnknown* source) = 0;
};

class CFrameLink {
public:
    explicit CFrameLink(IFrameOwner* frame) : m_frame(frame) {}

    IFrameOwner* get() const { return m_frame; }
    void Forget() { m_frame = nullptr; }
    IUnknown* Identity() const { return m_frame ? m_frame->FrameIdentity() : nullptr; }

    // Recorded in the Frame's records when there is a Frame; the code in any case.
    HRESULT Error(HRESULT code) const { return Error(code, GetErrorText(code)); }
    HRESULT Error(HRESULT code, const QString& text) const
    {
        return m_frame ? m_frame->RecordError(code, text) : code;
    }
    HRESULT Error(HRESULT code, UINT messageId) const
    {
        return m_frame ? m_frame->RecordErrorId(code, messageId) : code;
    }
    HRESULT Import(HRESULT code, IUnknown* source) const
    {
        return m_frame ? m_frame->ImportErrorFrom(code, source) : code;
    }

private:
    IFrameOwner* m_frame;
};
