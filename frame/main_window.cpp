// The main window's creation, its hosted controls and its teardown.
#include "frame/main_window.h"

#include "frame/request_queue.h"

#include "frame/frame_chrome.h"
#include "frame/frame_geometry.h"
#include "frame/frame_object.h"
#include "frame/frame_strings.h"
#include "frame/outside_controls.h"
#include "frame/splash/please_wait_dlg.h"
#include "frame/splash/splash_wnd.h"
#include "interfaces/vyk_panel.h"
#include "platform/com/activation.h"
#include "platform/registry/registry_key.h"
#include "platform/ui/control_container.h"
#include "platform/ui/control_hosting.h"
#include "platform/ui/ui_services.h"
#include "shared/errors/error_box.h"
#include "shared/errors/vyk_error_impl.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QIcon>
#include <QThread>

using platform::ui::DialogItem;
using platform::ui::DialogItemKind;

namespace {

// Every chrome button is 18 by 18 dialog units on the row at y 5, and only its x varies. For
// example, button(IDC_HELP, 349) covers x 349 to 367.
DialogItem button(int id, int x)
{
    return {id, DialogItemKind::PushButton, QString(), 0, QRect(x, 5, 18, 18), {}};
}

// This is the form's item factory. Chrome items come from MakeFrameChromeItem first, the panel
// area becomes a plain widget named "panelArea", and every other id returns null.
QWidget* makeFrameItem(const DialogItem& item, QWidget* parent)
{
    if (QWidget* chrome = MakeFrameChromeItem(item, parent)) return chrome;
    if (item.id != IDC_PANEL_AREA) return nullptr;
    auto* area = new QWidget(parent);
    area->setObjectName(QStringLiteral("panelArea"));
    return area;
}

// A ProgID that names no class is a class that is not registered.
HRESULT ControlCreationResult(HRESULT hr)
{
    return hr == CO_E_CLASSSTRING ? REGDB_E_CLASSNOTREG : hr;
}

} // namespace

platform::ui::DialogTemplate FrameWindowTemplate()
{
    // All values are in dialog units of the 8-point font. The panel area at (7, 31), 401 by 111,
    // ends at x 408 and y 142, inside the 416 by 151 window.
    platform::ui::DialogTemplate dialog;
    dialog.fontFace = QStringLiteral("MS Sans Serif");
    dialog.pointSize = 8;
    dialog.size = QSize(416, 151);
    dialog.items = {
        {IDC_CAPTION_STRIP, DialogItemKind::Label, QString(), 0, QRect(55, 5, 200, 18), {}},
        button(IDC_SWITCH_PANELS, 256),
        button(IDC_COMPACT_VIEW, 295),
        button(IDC_ALWAYS_ON_TOP, 313),
        button(IDC_PROPERTIES, 331),
        button(IDC_HELP, 349),
        button(IDC_MINIMIZE, 367),
        button(IDC_CLOSE, 387),
        {IDC_LOGO, DialogItemKind::PushButton, QStringLiteral("VykVelm"), 0, QRect(5, 5, 40, 19), {}},
        {IDC_PANEL_AREA, DialogItemKind::Custom, QString(), 0, QRect(7, 31, 401, 111),
         QStringLiteral("PanelArea")},
    };
    return dialog;
}

CVykFrameDlg::CVykFrameDlg(CFrame* frame)
    : DialogForm(FrameWindowTemplate(), nullptr, &makeFrameItem), m_frame(frame)
{
    // Qt::Window keeps the frameless form a top-level window with its own task-bar entry.
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    // This must be set here. OnInitDialog moves the area, and CreatePanels sizes both panels from
    // it.
    m_panelArea = item(IDC_PANEL_AREA);
    // A click on each chrome button goes to OnCommand with that button's id. An id whose item is
    // missing or is not a QAbstractButton gets no connection.
    for (int id : {IDC_SWITCH_PANELS, IDC_COMPACT_VIEW, IDC_ALWAYS_ON_TOP, IDC_PROPERTIES, IDC_HELP,
                   IDC_MINIMIZE, IDC_CLOSE, IDC_LOGO})
        if (auto* chrome = itemAs<QAbstractButton>(id))
            QObject::connect(chrome, &QAbstractButton::clicked, this, [this, id] { OnCommand(id); });
    // The queue gets three callbacks: whether the window's own dialog is open (so a request
    // waits), how to serve a request text (with the wizard check, without the loaded flag), and
    // how to show a failure. It is a child of the window, so Qt deletes it with the window.
    m_requests =
        new CRequestQueue({[this] { return IsOwnDialogOpen(); },
                           [this](const QString& text) { return ProcessCommandLine(text, true, nullptr); },
                           [this](HRESULT hr) {
                               // m_frame can be null after ForgetFrame or OnEndSession, so the
                               // error text is then built without a frame object.
                               IUnknown* frameObject = m_frame ? m_frame->identity() : nullptr;
                               ShowErrorTextMessage(GetObjectErrorText(hr, frameObject), hr, this);
                           }},
                          this);
}

CVykFrameDlg::~CVykFrameDlg()
{
    // OnDestroy returns at once when it already ran, so after Fail or an explicit teardown the
    // destructor does nothing more.
    OnDestroy();
}

IUnknown* CVykFrameDlg::HostedControl::control() const
{
    // This is null both before CreatePanel succeeds and after DestroyPanel deletes the container,
    // because the QPointer clears itself.
    return container ? reinterpret_cast<IUnknown*>(container->control()) : nullptr;
}

ComPtr<IDispatch> CVykFrameDlg::HostedControl::dispatch() const
{
    ComPtr<IDispatch> result;
    // A failed QueryInterface leaves the pointer empty, and callers test for that.
    if (IUnknown* unknown = control()) unknown->QueryInterface(IID_IDispatch, result.putVoid());
    return result;
}

IUnknown* CVykFrameDlg::PlayerPanelControl() const
{
    return m_player.control();
}

IUnknown* CVykFrameDlg::RecorderPanelControl() const
{
    return m_recorder.control();
}

bool CVykFrameDlg::HasQuorrelClient() const
{
    return m_quorrel.control() != nullptr;
}

CVykFrameDlg::HostedControl* CVykFrameDlg::ShownPanel()
{
    return m_shownPanel;
}

std::uint64_t CVykFrameDlg::NativeWindowId()
{
    return std::uint64_t(winId());
}

bool CVykFrameDlg::Fail()
{
    // Every failure path has already shown its box before this. Fail then closes the splash and
    // tears down, and m_destroyed keeps the later destructor from repeating it.
    CloseSplash();
    OnDestroy();
    return false;
}

bool CVykFrameDlg::OnInitDialog(const QString& commandLine)
{
    Q_ASSERT_X(QThread::currentThread() == QCoreApplication::instance()->thread(), Q_FUNC_INFO,
               "the main window lives on the UI thread");
    InitFrameStrings();
    EnableSplash(true);
    ShowSplash(this);
    // The offset of the panel area comes from the pixel height of the form's font metrics.
    m_panelOffset = frame_geometry::FullViewOffset(metrics().pixelSize().height());
    setWindowIcon(FrameProgramIcon());
    if (!LoadPictures()) {
        ShowErrorCodeMessage(VYK_E_FRAME_NO_PICTURES, this);
        return Fail();
    }
    // The registry bag must also answer IPropertyBag. A failure of either step shows the same
    // settings box.
    HRESULT hr = platform::createInstance(QStringLiteral("VYK.RegistryBag"), m_registryBag);
    if (SUCCEEDED(hr)) hr = m_registryBag.as(m_propertyBag);
    if (FAILED(hr)) {
        ShowErrorMessage(IDS_NO_SETTINGS_BAG, hr, this);
        return Fail();
    }
    // The registry chain's result is kept. Products are checked whatever it was, but
    // Configuration.ini is read only after the chain succeeded.
    const HRESULT settings = ReadCreationSettings();
    // A value of 0 means the settings set neither product bit.
    if (m_products == 0) {
        ShowErrorCodeMessage(VYK_E_FRAME_NO_PRODUCTS, this);
        return Fail();
    }
    if (SUCCEEDED(settings)) ReadConfigurationFile();
    // The recorder bit decides the title, so Products 3 (player and recorder) gets the recorder
    // title.
    setWindowTitle(
        FrameText(m_products & ProductRecorder ? IDS_TITLE_RECORDER_PRODUCT : IDS_TITLE_PLAYER_PRODUCT));
    ApplyDefaultPositions();
    // The area is placed before CreatePanels, which lays both panels out inside it.
    m_panelArea->move(m_panelOffset);
    if (!CreatePanels()) return Fail();
    bool iniFailed = false;
    // LoadCreationPanels reports an INI failure through iniFailed. When it is set, the Quorrel
    // client is not created.
    if (FAILED(hr = LoadCreationPanels(&iniFailed))) {
        IUnknown* failed = m_frame ? m_frame->identity() : nullptr;
        ShowErrorTextMessage(GetObjectErrorText(hr, failed), hr, this);
        return Fail();
    }
    if (!iniFailed) CreateQuorrelClient();
    // Without both panels the switch button goes (it stays an item of the form, hidden and disabled).
    m_switchRemoved = !m_player.control() || !m_recorder.control();
    if (m_switchRemoved) item(IDC_SWITCH_PANELS)->setEnabled(false);
    SetupChrome();
    ShowFirstPanel();
    if (m_hotKeysWanted) SetHotKeys(true);
    ConnectDesktopServices();
    // m_created is set before the start-up request runs, so OnDestroy quits help only for a window
    // that got this far.
    m_created = true;
    // The start-up request: the wizard's own code is no failure to show here.
    IUnknown* frameObject = m_frame ? m_frame->identity() : nullptr;
    // VYK_E_FRAME_WIZARD_NEXT_START means the wizard flag was written, so it is not shown as a
    // failure.
    hr = RunWizard(commandLine);
    if (FAILED(hr) && hr != VYK_E_FRAME_WIZARD_NEXT_START)
        ShowErrorTextMessage(GetObjectErrorText(hr, frameObject), hr, this);
    bool linkLoaded = false;
    // RunWizard already ran, so the request is served with checkWizard false. linkLoaded tells
    // StartQuorrelExchange whether a link filled the player panel.
    if (FAILED(hr =
                   m_requests->ServeNow([&] { return ProcessCommandLine(commandLine, false, &linkLoaded); })))
        ShowErrorTextMessage(GetObjectErrorText(hr, frameObject), hr, this);
    StartQuorrelExchange(linkLoaded);
    // Topmost is applied at start only in the full view with a panel shown.
    if (m_alwaysOnTop && m_shownPanel && !m_compactView) ApplyTopmost(true);
    // The INI bag is needed only during creation, so it is released here.
    m_iniBag.reset();
    WatchScreens();
    CloseSplash();
    return true;
}

HRESULT CVykFrameDlg::CreatePanel(HostedControl& panel, const char* progId, int id, const QRect& rect)
{
    // The container is a child of the panel area, so it moves with the area's scroll. On failure
    // it is deleted, so no empty container is left behind.
    auto* container = new platform::ui::ControlContainer(m_panelArea);
    container->setObjectName(QString::number(id));
    container->setGeometry(rect);
    // A ProgID that names no class is reported as REGDB_E_CLASSNOTREG.
    const HRESULT hr = ControlCreationResult(container->createControl(QString::fromLatin1(progId)));
    if (FAILED(hr)) {
        delete container;
        return hr;
    }
    // The container stays hidden until ShowPanel shows it.
    container->hide();
    panel.container = container;
    return S_OK;
}

void CVykFrameDlg::ConnectPanelSinks(HostedControl& panel, REFIID ownEvents)
{
    // A failed connection leaves the panel without those events.
    panel.panelEvents.Connect(panel.control(), DIID__DVYKPanelEvents,
                              [this, &panel](DISPID dispid, const std::vector<Variant>& args) {
                                  // The panel is captured by reference. This works because it is a
                                  // member that lives as long as the window.
                                  OnPanelEvent(panel, dispid, args);
                              });
    // The panel's own events go to the event relay.
    const bool player = &panel == &m_player;
    panel.ownEvents.Connect(panel.control(), ownEvents,
                            [this, player](DISPID dispid, const std::vector<Variant>& args) {
                                if (player)
                                    OnPlayerPanelEvent(dispid, args);
                                else
                                    OnRecorderEvent(dispid, args);
                            });
    // The hosting's view notification lays the window out as the panel's ViewChanged does.
    QObject::connect(panel.container, &platform::ui::ControlContainer::viewChanged, this, [this, &panel] {
        // When the control lacks IVYKPanel or CompactMode cannot be read, the notification changes
        // nothing.
        ComPtr<IVYKPanel> view;
        LONG compact = 0;
        if (panel.control() && SUCCEEDED(panel.control()->QueryInterface(IVYKPanel::iid, view.putVoid())) &&
            SUCCEEDED(view->get_CompactMode(&compact)))
            OnPanelViewChanged(panel, compact != 0);
    });
}

bool CVykFrameDlg::CreatePanels()
{
    const QRect area(QPoint(0, 0), m_panelArea->size());
    if (m_products & ProductRecorder) {
        // The recorder sits one area height below the player. With a 401 by 111 area, the player
        // is at y 0 and the recorder at y 111, and switching scrolls between them.
        const HRESULT hr = CreatePanel(m_recorder, RecorderPanelProgId, IDC_RECORDER_PANEL,
                                       area.translated(0, area.height()));
        if (FAILED(hr)) {
            ShowErrorMessage(IDS_NO_RECORDER_PANEL, hr, this);
            return false;
        }
        // The recorder panel starts disabled.
        EnablePanel(m_recorder, false);
        ConnectPanelSinks(m_recorder, DIID_RecorderPanelEvents);
    }
    // The player panel is made for either product bit, so a recorder-only product still gets one.
    if (m_products & (ProductPlayer | ProductRecorder)) {
        const HRESULT hr = CreatePanel(m_player, VykPlayerPanelProgId, IDC_PLAYER_PANEL, area);
        if (FAILED(hr)) {
            ShowErrorMessage(IDS_NO_PLAYER_PANEL, hr, this);
            return false;
        }
        ConnectPanelSinks(m_player, DIID__DVykPlayerPanelEvents);
    }
    // Creation fails when no player panel exists, which happens when Products carries neither of
    // the two bits.
    if (!m_player.control()) {
        ShowErrorCodeMessage(VYK_E_FRAME_NO_PLAYER_PRODUCT, this);
        return false;
    }
    return true;
}

void CVykFrameDlg::CreateQuorrelClient()
{
    auto* container = new platform::ui::ControlContainer(this);
    // The client is a 10 by 10 hidden child of the window itself, placed at the panel area's
    // position rather than inside the area.
    container->setGeometry(QRect(m_panelArea->pos(), QSize(10, 10)));
    HRESULT hr = ControlCreationResult(container->createControl(QString::fromLatin1(QuorrelClientProgId)));
    if (FAILED(hr)) {
        delete container;
        // A client that cannot be created is only recorded in lastError. Creation goes on without
        // it.
        m_quorrelState.lastError = FormatStringError(IDS_FRAME_QUORREL_UNREACHABLE, hr);
        return;
    }
    container->hide();
    m_quorrel.container = container;
    hr = m_quorrel.panelEvents.Connect(
        m_quorrel.control(), DIID_QuorrelClientEvents,
        [this](DISPID dispid, const std::vector<Variant>& args) { OnQuorrelEvent(dispid, args); });
    // The client stays hosted even when its events cannot be connected, and that failure is
    // recorded as well.
    if (FAILED(hr)) m_quorrelState.lastError = FormatStringError(IDS_FRAME_QUORREL_NO_EVENTS, hr);
}

void CVykFrameDlg::ShowFirstPanel()
{
    // The recorder comes first only when it exists and either the setting is 1 or there is no
    // player. With both panels, setting 0 shows the player and the default 1 shows the recorder.
    const bool recorderFirst = m_recorder.control() && (m_panelVisibleSetting == 1 || !m_player.control());
    ShowPanel(recorderFirst ? m_recorder : m_player);
    ComPtr<IVYKPanel> panel;
    // A panel with IVYKPanel is asked for the view, and its ViewChanged lays the window out.
    // Otherwise the window applies the view itself.
    if (m_shownPanel->control() &&
        SUCCEEDED(m_shownPanel->control()->QueryInterface(IVYKPanel::iid, panel.putVoid())))
        panel->put_CompactMode(m_compactView ? 1 : 0);
    else
        ApplyView(m_compactView);
}

void CVykFrameDlg::EnablePanel(HostedControl& panel, bool enable)
{
    const ComPtr<IDispatch> dispatch = panel.dispatch();
    if (!dispatch) return;
    // The "Enabled" dispid is looked up once and cached, and -1 records a failed lookup so it is
    // not tried again.
    if (panel.enabledDispid == 0) {
        const QString name = QStringLiteral("Enabled");
        DISPID dispid = DISPID_UNKNOWN;
        panel.enabledDispid =
            SUCCEEDED(dispatch->GetIDsOfNames(GUID_NULL, &name, 1, 0, &dispid)) ? dispid : -1;
    }
    if (panel.enabledDispid == -1) return;
    Variant current;
    platform::dispatchGetProperty(dispatch.get(), panel.enabledDispid, &current);
    platform::dispatchPutProperty(dispatch.get(), panel.enabledDispid,
                                  Variant::fromBool(enable ? VARIANT_TRUE : VARIANT_FALSE));
}

void CVykFrameDlg::OnPanelEvent(HostedControl& panel, DISPID dispid, const std::vector<Variant>& args)
{
    switch (dispid) {
    case DISPID_VYKPANELEVENTS_ERROROCCURRED:
        // Events with fewer than two arguments are ignored. The code is coerced to VT_I4 and the
        // text to VT_BSTR before the box is shown.
        if (args.size() >= 2) {
            Variant code = args[0], description = args[1];
            code.changeType(VT_I4);
            description.changeType(VT_BSTR);
            ShowErrorTextMessage(description.bstrVal(), HRESULT(code.lVal()), this);
        }
        break;
    case DISPID_VYKPANELEVENTS_VIEWCHANGED:
        // A non-zero first argument means the compact view.
        if (!args.empty()) {
            Variant compact = args[0];
            compact.changeType(VT_I4);
            OnPanelViewChanged(panel, compact.lVal() != 0);
        }
        break;
    case DISPID_VYKPANELEVENTS_LBUTTONDOWN: // a press on the panel drags the window
        // Only the shown panel starts a drag, and only while the left button is still down.
        // grabMouse sends the following moves and the release to the window.
        if (&panel == m_shownPanel && (QGuiApplication::mouseButtons() & Qt::LeftButton)) {
            BeginDrag(QCursor::pos());
            grabMouse();
        }
        break;
    default:
        break;
    }
}

void CVykFrameDlg::DestroyPanel(HostedControl& panel)
{
    // This is a no-op without a container. The control is destroyed before its container is
    // deleted, after which control() returns null.
    if (!panel.container) return;
    panel.container->destroyControl();
    delete panel.container.data();
}

void CVykFrameDlg::OnDestroy()
{
    // The teardown runs once. Fail, an explicit call and the destructor can all reach it.
    if (m_destroyed) return;
    m_destroyed = true;
    // The please-wait box lives until this function returns.
    CPleaseWaitDlg pleaseWait; // shown while the window tears itself down
    pleaseWait.ShowCentred();
    // Desktop services go first, so no hot key, session event or key filter reaches a
    // half-destroyed window.
    DisconnectDesktopServices();
    m_propertyBag.reset();
    m_registryBag.reset();
    if (m_hotKeysRegistered) SetHotKeys(false);
    // The Quorrel client goes before the panels. Each panel's sinks are disconnected before its
    // control is destroyed: recorder first, then player.
    ReleaseQuorrelClient();
    m_recorder.ownEvents.Disconnect();
    m_recorder.panelEvents.Disconnect();
    DestroyPanel(m_recorder);
    m_player.panelEvents.Disconnect();
    m_player.ownEvents.Disconnect();
    DestroyPanel(m_player);
    m_shownPanel = nullptr;
    if (m_created) platform::ui::uiServices().quitHelp();
}
