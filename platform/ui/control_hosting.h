// Control hosting: a component that shows its face as a widget inside a container's widget.
//
// IVykControl is the control's side: the container gives it a site, has it create its window inside a
// parent at a rectangle (pixels), asks for or proposes its extent, offers it keys before anyone else (its
// accelerators) and passes it the program's hot keys. IVykControlSite is the container's side: ambient
// properties through IDispatch (DisplayName is the one read), and the notifications view changed, modified
// and focus taken. There is no in-place activation protocol: a control's window is a plain child widget.
//
// Thread rules: control windows exist only on the GUI thread, and only when that thread is a
// single-threaded apartment; CreateControlWindow elsewhere fails with RPC_E_WRONG_THREAD (see
// checkControlWindowThread). Every method is called on that thread.
//
// A control library's widgets run its code until they are deleted, also when deleted later: each counts as
// a live object of the library (derive from ModuleLiveObject first), so DllCanUnloadNow answers S_FALSE
// while one exists. A control library registers no metatypes and installs nothing into Qt that outlives its
// widgets, so no unload leaves Qt holding its code.
#pragma once

#include "platform/com/com_object.h"
#include "platform/com/dispatch.h"
#include "platform/com/face.h"
#include "platform/com/unknown.h"

#include <QRect>
#include <QSize>

class QKeyEvent;
class QWidget;

struct IVykControlSite;

inline constexpr DISPID DISPID_AMBIENT_DISPLAYNAME = -702;

// The container's ambient properties, which the IDispatch of GetAmbientDispatch serves (a description: no
// interface of its own).
#define VYK_MEMBERS_DVykAmbientProperties(X)                                                                 \
    X(GET, DisplayName, DISPID_AMBIENT_DISPLAYNAME, VT_BSTR, HRESULT(QString* name))
struct DVykAmbientProperties {
    using BaseInterface = IDispatch;
    VYK_DISPINTERFACE(DVykAmbientProperties)
};

struct IVykControl : IUnknown {
    VYK_DECLARE_IID("C0725EB9-C898-4712-8735-551C1F5745EE")

    // The container's site (null: the container lets go). The control holds a reference until told null.
    virtual HRESULT SetSite(IVykControlSite* site) = 0;
    // Creates the control's window as a child of `parent` at `rect` and gives it back (owned by the
    // control); when it exists already it is moved there. RPC_E_WRONG_THREAD off the GUI thread's STA.
    virtual HRESULT CreateControlWindow(QWidget* parent, const QRect* rect, QWidget** window) = 0;
    // Destroys the window (later, when it is in the middle of an event); S_FALSE when there was none.
    virtual HRESULT DestroyControlWindow() = 0;
    // The container proposes an extent in pixels; `granted` is what the control takes (it may keep its own).
    virtual HRESULT SetExtent(const QSize* proposed, QSize* granted) = 0;
    virtual HRESULT GetExtent(QSize* extent) = 0;
    // A key for the control's accelerators: S_OK when it was handled, S_FALSE when not.
    virtual HRESULT TranslateAccelerator(QKeyEvent* key) = 0;
    // A hot key of the program (modifiers and key as Qt gives them): S_OK when handled, S_FALSE when not.
    virtual HRESULT OnHotKey(Qt::KeyboardModifiers modifiers, Qt::Key key) = 0;
};

struct IVykControlSite : IUnknown {
    VYK_DECLARE_IID("A97BCD84-12F8-4170-BE62-7955BAF77D1B")

    // The container's ambient properties (DISPID_AMBIENT_DISPLAYNAME "DisplayName").
    virtual HRESULT GetAmbientDispatch(IDispatch** ambient) = 0;
    // The control's look or extent changed (the container lays it out again).
    virtual HRESULT OnViewChanged() = 0;
    // The control's persistent state changed.
    virtual HRESULT OnModified() = 0;
    // A widget of the control took the focus.
    virtual HRESULT OnFocusTaken() = 0;
};

namespace platform::ui {

// S_OK on the GUI thread when it is a single-threaded apartment; else RPC_E_WRONG_THREAD with error info
// that says why (source `source`).
HRESULT checkControlWindowThread(const QString& source);

// The ambient DisplayName of a site: empty when there is no site or it has none.
QString ambientDisplayName(IVykControlSite* site);

// Counts an object of the library it is compiled into as live from construction to destruction. Make it the
// first base of a widget class, so the count drops only after the widget's Qt part is gone too.
class ModuleLiveObject {
public:
    ModuleLiveObject() noexcept { thisModule().objectCreated(); }
    ModuleLiveObject(const ModuleLiveObject&) noexcept { thisModule().objectCreated(); }
    ModuleLiveObject& operator=(const ModuleLiveObject&) noexcept = default;
    ~ModuleLiveObject() { thisModule().objectDestroyed(); }
};

} // namespace platform::ui
