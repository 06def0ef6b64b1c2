// IMainWindow: the main window as the Frame object sees it (main_window.h implements it): its creation and
// teardown, showing it, the panels it hosts, its views and the requests and bags it takes. The Frame object
// includes only this header, so the window and the object include each other nowhere.
//
// Threads: the UI thread only.
#pragma once

#include "frame/object/frame_owner.h"
#include "platform/com/persistence.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class QWidget;

class IMainWindow {
public:
    virtual ~IMainWindow() = default;

    // Builds the window: the steps of its creation in order; the start-up request is kept for
    // ServeStartUpRequest. False when a step failed: its box was shown and the window torn down.
    virtual bool OnInitDialog(const QString& commandLine) = 0;
    // Serves the start-up request (then the start-up exchange with the Quorrel client) once the shown window
    // has painted, so that it is on screen first (soon after the show when it is not painted), then calls
    // `served`. Nothing after OnDestroy.
    virtual void ServeStartUpRequest(std::function<void()> served) = 0;
    // The teardown (hot keys, the Quorrel client, then the recorder's and the player's sinks and windows);
    // once.
    virtual void OnDestroy() = 0;
    // The Frame object goes: the window tells it nothing more.
    virtual void ForgetFrame() = 0;
    // Shows the window (the Frame object enters the running object table); the first showing of the built
    // window then registers its hot keys and connects the desktop's events.
    virtual void ShowFrameWindow() = 0;
    virtual bool IsShown() const = 0;
    // The window as a widget (the parent of boxes, the context of posted calls).
    virtual QWidget* Widget() = 0;
    virtual std::uint64_t NativeWindowId() = 0;

    virtual IUnknown* PlayerPanelControl() const = 0;
    virtual IUnknown* RecorderPanelControl() const = 0;
    virtual bool HasQuorrelClient() const = 0;
    // -1 none, 0 the player panel, 1 the recorder panel.
    virtual short VisiblePanel() const = 0;
    // Shows the other panel; the Quorrel client then hears what the shown panel holds.
    virtual HRESULT SwitchPanels() = 0;
    virtual bool CompactView() const = 0;
    // Asks the shown panel for a view; its ViewChanged lays the window out.
    virtual HRESULT SetCompactView(bool compact) = 0;
    virtual bool AlwaysOnTop() const = 0;
    // The always-on-top setting: stored, and applied unless the compact view is on.
    virtual void SetAlwaysOnTop(bool onTop) = 0;

    // A request from outside (a second start, a client): refused at once when it cannot be served, else
    // served now or after the request being served, the window's own dialog or the start-up request.
    virtual HRESULT SubmitRequest(const QString& text) = 0;
    // A shortcut's or a client's bag: copied now and loaded in its turn, after the call (frame_requests.h).
    virtual HRESULT SubmitBag(IPropertyBag* bag) = 0;
    virtual HRESULT SaveToBag(IPropertyBag* bag, bool clearDirty) = 0;
};

// The main window of `frame` (main_window.cpp), not yet built: OnInitDialog builds it.
std::unique_ptr<IMainWindow> MakeMainWindow(IFrameOwner* frame);
