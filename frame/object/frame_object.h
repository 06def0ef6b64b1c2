// CFrame, the one object of coclass Frame ("VYK.Frame.1"/"VYK.Frame") that the frame program serves: other
// programs find the running frame through it, hand it command lines, switch its panels and views and hear
// about them (_DVykFrameEvents, _DVykFramePlayEvents, asynchronous delivery).
//
// Its AddRef and Release are the program's module lock (IFrameServerModule), not a count of the object: the
// object lives from its creation by the program's class factory to the end of the program (Destroy). It
// owns the main window, created and shown with it, and stands in the running object table (a strong entry,
// one module lock) while that window is shown.
//
// It claims no IObjectSafety option: it opens any shortcut and hands out the panels, so it is no object for
// untrusted scripts.
//
// Threads: an object of the UI thread's apartment; every member runs there (asserted). Events leave through
// the delivery threads.
#pragma once

#include "frame/links/frame_codes.h"
#include "frame/object/frame_owner.h"
#include "frame/object/main_window_face.h"
#include "frame/object/object_safety.h"
#include "interfaces/vyk_frame.h"
#include "platform/com/persistence.h"
#include "shared/errors/vyk_error_impl.h"
#include "shared/events/async_events.h"

#include <memory>

// The program's server module as the Frame object sees it.
class IFrameServerModule {
public:
    virtual ~IFrameServerModule() = default;
    // The module lock: a count of the references to Frame; when Unlock gives 0 the program ends.
    virtual ULONG Lock() = 0;
    virtual ULONG Unlock() = 0;
    // The object is being destroyed (the program ends): a start from now on must wait again.
    virtual void FrameDestroyed() = 0;
    // The session ended and the object was disconnected: the program ends now.
    virtual void SessionEnded() = 0;
    // The shown window has served the program's start-up request (ServeStartUpRequest).
    virtual void StartUpServed() = 0;
};

class CFrame;
using FrameEvents = CAsyncEvents<CFrame, &_DVykFrameEvents::iid>;
using FramePlayEvents = CAsyncEvents<CFrame, &_DVykFramePlayEvents::iid>;

class CFrame final
    : public platform::ComObject<
          CFrame, platform::DispatchImpl<CFrame, IVykFrameDispatch>,
          platform::SecondaryDispatch<CFrame, IVYKCommandLine, &VYKCommandLineDispatchTable<CFrame>>,
          IVYKErrorImpl<CFrame>, AsyncConnectionPointContainer, platform::SupportErrorInfo<IVykFrameDispatch>,
          IObjectSafety, IPersistPropertyBag>,
      public IFrameOwner {
public:
    static constexpr CLSID clsid = CLSID_Frame;
    static constexpr UINT errorHelpFile = IDS_HELP_FILE;

    // Creates the object and its main window from `commandLine` (the start-up request) and shows the window.
    // The window's own failure (its box shown) ends in that code; E_OUTOFMEMORY without memory. The object
    // given holds no module lock; Destroy ends it.
    static HRESULT Create(IFrameServerModule& module, const QString& commandLine, CFrame** frame);
    // Destroys the main window and the object (the end of the program).
    void Destroy();

    // IUnknown: the module lock.
    ULONG AddRef() override;
    ULONG Release() override;

    // ---- IVykFrameDispatch (its member table follows from its description)
    VYK_FACE_OVERRIDES(IVykFrameDispatch)
    // ---- IVYKCommandLine
    HRESULT put_CommandLine(const QString& commandLine) override;
    // ---- IObjectSafety
    HRESULT GetInterfaceSafetyOptions(REFIID riid, DWORD* supported, DWORD* enabled) override;
    HRESULT SetInterfaceSafetyOptions(REFIID riid, DWORD optionSetMask, DWORD enabledOptions) override;
    // ---- IPersistPropertyBag: Load hands the bag to the window's requests (the window shown first; its
    // load follows the call), Save is the window's SaveToBag
    HRESULT GetClassID(CLSID* clsid) override;
    HRESULT InitNew() override;
    HRESULT Load(IPropertyBag* bag, IErrorLog* log) override;
    HRESULT Save(IPropertyBag* bag, BOOL clearDirty, BOOL saveAll) override;

    // ---- IFrameOwner, for the main window
    IUnknown* FrameIdentity() override { return identity(); }
    // The window was shown: enter the running object table (box IDS_RUNNING_OBJECT_FAILED on failure);
    // hidden: leave it.
    void OnWindowShown() override;
    void OnWindowHidden() override;
    void FirePanelSwitched(short visiblePanel) override;
    void FireViewModeChanged(LONG compact) override;
    void FireAlwaysOnTopChanged(LONG onTop) override;
    // The play events (_DVykFramePlayEvents).
    void FirePlayTime(DATE time) override;
    void FirePlayState(LONG state) override;
    void FirePlayAudioLoaded(const QString& location, DATE date, const QString& path) override;
    // The session ended: every client is cut off, the program ends.
    void OnSessionEnded() override;
    HRESULT RecordError(HRESULT code, const QString& text) override { return Error(code, text); }
    HRESULT RecordErrorId(HRESULT code, UINT messageId) override { return Error(code, messageId); }
    HRESULT ImportErrorFrom(HRESULT code, IUnknown* source) override { return ImportError(code, source); }

    IUnknown* identity() { return static_cast<IVykFrameDispatch*>(this); }
    IMainWindow* window() const { return m_window.get(); }
    bool IsInRunningObjectTable() const { return m_runningObject != 0; }
    FrameEvents& frameEvents() { return m_frameEvents; }
    FramePlayEvents& playEvents() { return m_playEvents; }

private:
    friend class platform::ComObject<
        CFrame, platform::DispatchImpl<CFrame, IVykFrameDispatch>,
        platform::SecondaryDispatch<CFrame, IVYKCommandLine, &VYKCommandLineDispatchTable<CFrame>>,
        IVYKErrorImpl<CFrame>, AsyncConnectionPointContainer, platform::SupportErrorInfo<IVykFrameDispatch>,
        IObjectSafety, IPersistPropertyBag>;
    explicit CFrame(IFrameServerModule& module);
    ~CFrame() override;

    // The window, shown first for the members that show it; null (E_FAIL recorded) without one.
    IMainWindow* WindowFor(bool show);
    // A request refused at once: the window shows why after the call has returned, so the caller (a second
    // start in its shell, the shortcut interpreter) never waits for the box.
    void ShowRefusal(HRESULT hr);
    HRESULT PanelDispatch(IUnknown* control, HRESULT missing, IDispatch** panel);

    IFrameServerModule& m_module;
    FrameEvents m_frameEvents;
    FramePlayEvents m_playEvents;
    std::unique_ptr<IMainWindow> m_window;
    DWORD m_runningObject = 0;
    bool m_registering = false;
};
