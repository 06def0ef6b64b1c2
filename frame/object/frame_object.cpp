/*
 * Implements the Frame object: its creation and end together with its main window, its dispatch
 * properties, its command-line and property-bag requests, and its entry in the running object
 * table. Properties reach the window through WindowFor, which records E_FAIL once the window is
 * gone and can show the window first. The window calls back through IFrameOwner: OnWindowShown and
 * OnWindowHidden keep the table cookie m_runningObject, and the Fire methods hand events to the
 * two event points. Create comes first. Destroy revokes the entry, tears down the window, stops
 * event delivery, cuts off clients and drops the object's own reference, in that order.
 */
#include "frame/object/frame_object.h"

#include "frame/base/dispatch_driver.h"
#include "frame/base/frame_trace.h"
#include "frame/links/hyperlink_request.h"
#include "frame/resources/frame_strings.h"
#include "interfaces/vyk_panel.h"
#include "platform/com/apartment.h"
#include "platform/com/local_server.h"
#include "platform/com/running_objects.h"
#include "shared/errors/error_box.h"
#include "shared/errors/error_text.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>
#include <QWidget>

// Compares the calling thread with the application's thread. Like any Q_ASSERT_X, it checks
// nothing in builds made with QT_NO_DEBUG.
#define VYK_ASSERT_FRAME_THREAD()                                                                            \
    Q_ASSERT_X(QThread::currentThread() == QCoreApplication::instance()->thread(), Q_FUNC_INFO,              \
               "the Frame object lives on the UI thread")

CFrame::CFrame(IFrameServerModule& module) : m_module(module), m_frameEvents(*this), m_playEvents(*this)
{
    // Both event points are registered in the constructor, so a client can connect to either as
    // soon as the object exists.
    AddEventPoint(m_frameEvents);
    AddEventPoint(m_playEvents);
}

CFrame::~CFrame() = default;

HRESULT CFrame::Create(IFrameServerModule& module, const QString& commandLine, CFrame** frame)
{
    InitFrameStrings();
    *frame = nullptr;
    CFrame* created = nullptr;
    try {
        created = new CFrame(module);
        // If new throws, created is still null and the delete below does nothing. If
        // MakeMainWindow throws, the half-made object is deleted.
        created->m_window = MakeMainWindow(created);
    } catch (const std::bad_alloc&) {
        delete created;
        return E_OUTOFMEMORY;
    }
    // The object's own reference: the module lock counts the others.
    created->internalAddRef();
    // A failed build has already shown its own box. The window is dropped before the object's own
    // reference, which ends the object.
    if (!created->m_window->OnInitDialog(commandLine)) {
        created->m_window.reset();
        created->internalRelease();
        return E_FAIL;
    }
    // Showing the window calls back OnWindowShown, which enters the object in the running object
    // table.
    created->m_window->ShowFrameWindow();
    created->m_window->ServeStartUpRequest([&module] { module.StartUpServed(); });
    *frame = created;
    return S_OK;
}

void CFrame::Destroy()
{
    VYK_ASSERT_FRAME_THREAD();
    // Revokes the table entry first; the entry is a strong one that holds a module lock.
    OnWindowHidden();
    m_module.FrameDestroyed();
    if (m_window) {
        m_window->OnDestroy();
        // ForgetFrame stops the window from calling back into an object that is going away.
        m_window->ForgetFrame();
        m_window.reset();
    }
    // Event delivery stops only once the window, which fires the events, is gone.
    m_frameEvents.StopDeliveryThreads();
    m_playEvents.StopDeliveryThreads();
    // Whatever other processes still hold of the Frame (its points included) ends before it goes.
    CoDisconnectObject(identity(), 0);
    internalRelease();
}

ULONG CFrame::AddRef()
{
    return m_module.Lock();
}

ULONG CFrame::Release()
{
    return m_module.Unlock();
}

IMainWindow* CFrame::WindowFor(bool show)
{
    VYK_ASSERT_FRAME_THREAD();
    // Callers return a bare E_FAIL after this, and the code recorded here stays as the error
    // information.
    if (!m_window) {
        Error(E_FAIL);
        return nullptr;
    }
    if (show && !m_window->IsShown()) m_window->ShowFrameWindow();
    return m_window.get();
}

HRESULT CFrame::PanelDispatch(IUnknown* control, HRESULT missing, IDispatch** panel)
{
    // A missing control gives back `missing`, and *panel stays null because callers clear it
    // first.
    if (!control) return missing;
    return control->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(panel));
}

HRESULT CFrame::get_PlayerPanel(IDispatch** panel)
{
    if (!panel) return E_POINTER;
    *panel = nullptr;
    if (!m_window) return E_FAIL;
    return PanelDispatch(m_window->PlayerPanelControl(), E_FAIL, panel);
}

HRESULT CFrame::get_RecorderPanel(IDispatch** panel)
{
    if (!panel) return E_POINTER;
    *panel = nullptr;
    // Without a window the recorder is reported missing, and nothing is recorded.
    if (!m_window) return VYK_E_FRAME_NO_RECORDER;
    return PanelDispatch(m_window->RecorderPanelControl(), VYK_E_FRAME_NO_RECORDER, panel);
}

HRESULT CFrame::get_Hyperlink(short panel, QString* link)
{
    if (!link) return E_POINTER;
    IMainWindow* window = WindowFor(false);
    if (!window) return E_FAIL;
    if (!window->HasQuorrelClient()) return Error(VYK_E_FRAME_QUORREL_REQUIRED);
    // PanelVisible resolves to whichever panel is shown. For example, with VisiblePanel() = -1 it
    // gives E_INVALIDARG, and with 1 the recorder is read.
    if (panel < PanelVisible || panel > PanelRecorder ||
        (panel == PanelVisible && window->VisiblePanel() < 0))
        return Error(E_INVALIDARG);
    const short which = panel == PanelVisible ? window->VisiblePanel() : panel;
    if (which == PanelPlayer && !window->PlayerPanelControl()) return Error(E_FAIL);
    if (which == PanelRecorder && !window->RecorderPanelControl()) return Error(VYK_E_FRAME_NO_RECORDER);
    IUnknown* control = which == PanelPlayer ? window->PlayerPanelControl() : window->RecorderPanelControl();
    ComPtr<IDispatch> dispatch;
    if (FAILED(control->QueryInterface(IID_IDispatch, dispatch.putVoid())))
        return Error(which == PanelPlayer ? E_FAIL : VYK_E_FRAME_NO_RECORDER);
    // What the panel shows, without its path.
    CDispatchDriver shown(dispatch);
    CHyperlinkRequest request;
    QString location;
    DATE date = 0, start = 0, end = 0, position = 0;
    HRESULT hr = shown.GetString(DISPID_PANEL_LOCATION, &location);
    if (SUCCEEDED(hr)) hr = shown.GetDate(DISPID_PANEL_DATE, &date);
    // The player also gives its range and play time. For the recorder, the position is its date.
    if (which == PanelPlayer) {
        if (SUCCEEDED(hr)) hr = shown.GetDate(DISPID_PANEL_RANGESTART, &start);
        if (SUCCEEDED(hr)) hr = shown.GetDate(DISPID_PANEL_RANGEEND, &end);
        if (SUCCEEDED(hr)) hr = shown.GetDate(DISPID_PANEL_PLAYTIME, &position);
    } else {
        position = date;
    }
    // If the control keeps its own IVYKError records, they are imported. Otherwise the driver's
    // text of the failed read is recorded.
    if (FAILED(hr)) {
        ComPtr<IVYKError> records;
        if (SUCCEEDED(control->QueryInterface(IVYKError::iid, records.putVoid())))
            return ImportError(hr, control);
        return Error(hr, shown.LastErrorText());
    }
    request.SetLocation(location);
    request.SetDate(date);
    if (which == PanelPlayer) {
        request.SetStart(start);
        request.SetEnd(end);
    }
    request.SetPosition(position);
    *link = request.BuildHyperlink();
    return S_OK;
}

HRESULT CFrame::get_AlwaysOnTop(LONG* onTop)
{
    if (!onTop) return E_POINTER;
    IMainWindow* window = WindowFor(false);
    if (!window) return E_FAIL;
    *onTop = window->AlwaysOnTop() ? 1 : 0;
    return S_OK;
}

HRESULT CFrame::put_AlwaysOnTop(LONG onTop)
{
    IMainWindow* window = WindowFor(false);
    if (!window) return E_FAIL;
    const bool wanted = onTop != 0;
    // An unchanged setting fires no event. For example, onTop = 5 while already on top returns
    // S_OK at once.
    if (wanted == window->AlwaysOnTop()) return S_OK;
    window->SetAlwaysOnTop(wanted);
    FireAlwaysOnTopChanged(wanted ? 1 : 0);
    return S_OK;
}

HRESULT CFrame::get_CompactView(LONG* compact)
{
    if (!compact) return E_POINTER;
    IMainWindow* window = WindowFor(false);
    if (!window) return E_FAIL;
    *compact = window->CompactView() ? 1 : 0;
    return S_OK;
}

HRESULT CFrame::put_CompactView(LONG compact)
{
    IMainWindow* window = WindowFor(true);
    if (!window) return E_FAIL;
    // Any success code from the window, not only S_OK, is passed back as it is.
    const HRESULT hr = window->SetCompactView(compact != 0);
    return FAILED(hr) ? Error(hr) : hr;
}

HRESULT CFrame::get_VisiblePanel(short* panel)
{
    if (!panel) return E_POINTER;
    IMainWindow* window = WindowFor(false);
    if (!window) return E_FAIL;
    if (window->VisiblePanel() < 0) return Error(E_FAIL);
    *panel = window->VisiblePanel();
    return S_OK;
}

HRESULT CFrame::put_VisiblePanel(short panel)
{
    IMainWindow* window = WindowFor(true);
    if (!window) return E_FAIL;
    if (window->VisiblePanel() < 0) return Error(E_FAIL);
    if (panel != PanelPlayer && panel != PanelRecorder) return Error(E_INVALIDARG);
    // SwitchPanels toggles between the two panels, so it runs only when the wanted panel is not
    // the one shown.
    if (panel == window->VisiblePanel()) return S_OK;
    const HRESULT hr = window->SwitchPanels();
    return FAILED(hr) ? Error(hr) : hr;
}

HRESULT CFrame::get_Window(LONG* window)
{
    if (!window) return E_POINTER;
    IMainWindow* frameWindow = WindowFor(false);
    if (!frameWindow) return E_FAIL;
    *window = LONG(frameWindow->NativeWindowId());
    return S_OK;
}

HRESULT CFrame::put_CommandLine(const QString& commandLine)
{
    FrameTrace(QStringLiteral("request ") + commandLine);
    IMainWindow* window = WindowFor(true);
    if (!window) return E_FAIL;
    // Refused at once (what can be told before serving); a queued request's failure is shown by the queue.
    const HRESULT hr = window->SubmitRequest(commandLine);
    // The caller gets the code at once, and the box follows later through ShowRefusal.
    if (FAILED(hr)) ShowRefusal(hr);
    return hr;
}

void CFrame::ShowRefusal(HRESULT hr)
{
    QString description;
    // Falls back to GetErrorText when the recorded description is missing or empty.
    if (FAILED(ErrorDescription(hr, &description)) || description.isEmpty()) description = GetErrorText(hr);
    QWidget* widget = m_window->Widget();
    // Posted with the widget as context, so Qt drops the call if the widget is destroyed before it
    // runs. The description is captured by value.
    QTimer::singleShot(0, widget,
                       [widget, description, hr] { ShowErrorTextMessage(description, hr, widget); });
}

HRESULT CFrame::GetInterfaceSafetyOptions(REFIID riid, DWORD* supported, DWORD* enabled)
{
    if (!supported || !enabled) return E_POINTER;
    *supported = *enabled = 0;
    ComPtr<IUnknown> asked;
    return SUCCEEDED(internalQueryInterface(riid, asked.putVoid())) ? S_OK : E_NOINTERFACE;
}

HRESULT CFrame::SetInterfaceSafetyOptions(REFIID riid, DWORD optionSetMask, DWORD)
{
    ComPtr<IUnknown> asked;
    if (FAILED(internalQueryInterface(riid, asked.putVoid()))) return E_NOINTERFACE;
    // Only an empty option mask is accepted.
    return optionSetMask == 0 ? S_OK : E_FAIL;
}

void CFrame::OnWindowShown()
{
    VYK_ASSERT_FRAME_THREAD();
    // m_registering keeps a nested call, made while registering, from registering twice. A held
    // cookie means the object is already in the table.
    if (m_runningObject || m_registering) return;
    m_registering = true;
    ComPtr<IUnknown> active;
    GetActiveObject(CLSID_Frame, nullptr, active.put());
    active.reset();
    const HRESULT hr = RegisterActiveObject(identity(), CLSID_Frame, ACTIVEOBJECT_STRONG, &m_runningObject);
    if (FAILED(hr)) {
        // Zeroing the cookie after a failure keeps OnWindowHidden from revoking an entry that was
        // never made.
        m_runningObject = 0;
        ShowErrorMessage(IDS_RUNNING_OBJECT_FAILED, hr, nullptr);
    }
    m_registering = false;
}

void CFrame::OnWindowHidden()
{
    VYK_ASSERT_FRAME_THREAD();
    // The cookie is zeroed before the revoke, so a nested call finds nothing left to revoke.
    if (m_runningObject) RevokeActiveObject(std::exchange(m_runningObject, 0), nullptr);
}

void CFrame::FirePanelSwitched(short visiblePanel)
{
    // Arguments are narrowed to fixed-width integers, so the event's variants carry exact integer
    // types.
    m_frameEvents.FireEvent(DISPID_FRAMEEVENTS_PANELSWITCHED, true, std::int16_t(visiblePanel));
}

void CFrame::FireViewModeChanged(LONG compact)
{
    m_frameEvents.FireEvent(DISPID_FRAMEEVENTS_VIEWMODECHANGED, true, std::int32_t(compact));
}

void CFrame::FireAlwaysOnTopChanged(LONG onTop)
{
    m_frameEvents.FireEvent(DISPID_FRAMEEVENTS_ALWAYSONTOPCHANGED, true, std::int32_t(onTop));
}

void CFrame::FirePlayTime(DATE time)
{
    m_playEvents.FireEvent(DISPID_FRAMEPLAYEVENTS_PLAYTIME, true, Variant::fromDate(time));
}

void CFrame::FirePlayState(LONG state)
{
    m_playEvents.FireEvent(DISPID_FRAMEPLAYEVENTS_PLAYSTATE, true, std::int32_t(state));
}

void CFrame::FirePlayAudioLoaded(const QString& location, DATE date, const QString& path)
{
    m_playEvents.FireEvent(DISPID_FRAMEPLAYEVENTS_AUDIOLOADED, true, location, Variant::fromDate(date), path);
}

void CFrame::OnSessionEnded()
{
    VYK_ASSERT_FRAME_THREAD();
    // Leaves the table and cuts off clients before telling the module, which ends the program.
    OnWindowHidden();
    CoDisconnectObject(identity(), 0);
    m_module.SessionEnded();
}

HRESULT CFrame::GetClassID(CLSID* clsid)
{
    if (!clsid) return E_POINTER;
    *clsid = CLSID_Frame;
    return S_OK;
}

HRESULT CFrame::InitNew()
{
    // No state to initialise. The window's state comes only through Load.
    return S_OK;
}

HRESULT CFrame::Load(IPropertyBag* bag, IErrorLog*)
{
    // The window is shown before the bag is taken, and a refusal is shown as it is for command
    // lines.
    IMainWindow* window = WindowFor(true);
    if (!window) return E_UNEXPECTED;
    const HRESULT hr = window->SubmitBag(bag);
    if (FAILED(hr)) ShowRefusal(hr);
    return hr;
}

HRESULT CFrame::Save(IPropertyBag* bag, BOOL clearDirty, BOOL)
{
    IMainWindow* window = WindowFor(false);
    // Saving reads the window as it is and does not show it.
    return window ? window->SaveToBag(bag, clearDirty != FALSE) : E_UNEXPECTED;
}
