// PanelHost: what the parts of the player panel (transport, range, mixer, pedals, audio, settings) ask of the
// control that holds them: its face, the wave player it made, its view, its asynchronous events and its
// failure records. A part reaches nothing else of the control, so a test can hold one without the component
// layer.
//
// Threads: the UI thread only, as the control.
#pragma once

#include "interfaces/vyk_audio.h"
#include "interfaces/vyk_player.h"
#include "platform/com/variant.h"

#include <QCoreApplication>
#include <QString>
#include <QThread>

#include <utility>
#include <vector>

class QWidget;

// Asserts the calling thread is the UI thread, the only one the panel and its parts run on.
inline void AssertPanelThread([[maybe_unused]] const char* who)
{
    Q_ASSERT_X(QThread::currentThread() == QCoreApplication::instance()->thread(), who,
               "used on the UI thread only");
}

class PanelHost {
public:
    // The face (null without one): the parent of the boxes a part shows.
    virtual QWidget* Face() const = 0;
    // The wave player the face made (null without one).
    virtual IVYKPlayer* Player() const = 0;
    // The current audio (null without one) and its range as positions.
    virtual IVYKAudioInfo* Audio() const = 0;
    virtual LONG RangeStartPosition() const = 0;
    virtual LONG RangeEndPosition() const = 0;
    virtual bool IsCompact() const = 0;
    // Switches the layout and tells the container and the sinks of _DVYKPanelEvents.
    virtual void SetCompactView(bool compact) = 0;
    // Tells the container the settings changed.
    virtual void MarkModified() = 0;
    // Fires an event of _DVykPlayerPanelEvents, its arguments in natural order.
    virtual void FirePanelEvent(DISPID dispid, std::vector<Variant> args) = 0;
    // Records a failure and raises it: the panel's own text for its codes (else the code's), the record
    // `object` keeps for it, or `text`.
    virtual HRESULT Fail(HRESULT code) = 0;
    virtual HRESULT FailFrom(HRESULT code, IUnknown* object) = 0;
    virtual HRESULT FailWith(HRESULT code, const QString& text) = 0;
    // Shows the failure recorded for `code` in the error box.
    virtual void ShowFailure(HRESULT code) = 0;

    template <class... Args> void Fire(DISPID dispid, Args&&... args)
    {
        FirePanelEvent(dispid, std::vector<Variant>{Variant(std::forward<Args>(args))...});
    }

protected:
    ~PanelHost() = default;
};
