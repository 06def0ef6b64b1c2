// The main window's creation, its hosted controls, its teardown, its drawing and the mouse.
#include "frame/window/main_window.h"

#include "frame/parts/frame_geometry.h"
#include "frame/resources/frame_strings.h"
#include "frame/splash/please_wait_dlg.h"
#include "frame/splash/splash_wnd.h"
#include "interfaces/outside_controls.h"
#include "interfaces/vyk_panel.h"
#include "platform/ui/control_container.h"
#include "platform/ui/control_hosting.h"
#include "platform/ui/ui_services.h"
#include "shared/errors/error_box.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QIcon>
#include <QMouseEvent>
#include <QPainter>
#include <QThread>

#include <malloc.h>

using platform::ui::DialogItem;
using platform::ui::DialogItemKind;

namespace {

// The start-up request waits for the window's first paint at most this long.
constexpr int kStartUpPaintWaitMs = 1000;

DialogItem button(int id, int x)
{
    // A push button with no text, 18 by 18, on the top row of the template at x.
    return {id, DialogItemKind::PushButton, QString(), 0, QRect(x, 5, 18, 18), {}};
}

// The item factory given to DialogForm: chrome items come first, the panel area is a plain named
// QWidget, and any other id gets nullptr.
QWidget* makeFrameItem(const DialogItem& item, QWidget* parent)
{
    if (QWidget* chrome = MakeFrameChromeItem(item, parent)) return chrome;
    if (item.id != IDC_PANEL_AREA) return nullptr;
    auto* area = new QWidget(parent);
    area->setObjectName(QStringLiteral("panelArea"));
    return area;
}

} // namespace

std::unique_ptr<IMainWindow> MakeMainWindow(IFrameOwner* frame)
{
    return std::make_unique<CVykFrameDlg>(frame);
}

platform::ui::DialogTemplate FrameWindowTemplate()
{
    platform::ui::DialogTemplate dialog;
    dialog.fontFace = QStringLiteral("MS Sans Serif");
    dialog.pointSize = 8;
    dialog.size = QSize(416, 151);
    // The caption, the row of chrome buttons and the logo sit along the top; the panel area fills
    // the rest below.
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

// m_panels wraps the panel area item that the DialogForm base has already built. m_placement gets
// a callback instead of m_views, and that callback reads the compact view only when it is called.
CVykFrameDlg::CVykFrameDlg(IFrameOwner* frame)
    : DialogForm(FrameWindowTemplate(), nullptr, &makeFrameItem), m_frame(frame),
      m_panels(item(IDC_PANEL_AREA)), m_skin(*this),
      m_placement(*this, [this] { return m_views.CompactView(); }),
      m_views(*this, m_panels, m_skin, m_placement, m_frame),
      m_settings(*this, m_panels, m_views, m_placement, m_hotKeys, m_frame),
      m_requests(*this, m_panels, m_views, m_settings, m_frame), m_exchange(*this, m_panels, m_views, m_frame)
{
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    m_views.SetAnnouncer([this](bool player) { m_exchange.AnnounceVisiblePanel(player); });
    // A missing item, or one that is not a button, is skipped; each button's click becomes
    // OnCommand with its id.
    for (int id : {IDC_SWITCH_PANELS, IDC_COMPACT_VIEW, IDC_ALWAYS_ON_TOP, IDC_PROPERTIES, IDC_HELP,
                   IDC_MINIMIZE, IDC_CLOSE, IDC_LOGO})
        if (auto* chrome = itemAs<QAbstractButton>(id))
            QObject::connect(chrome, &QAbstractButton::clicked, this, [this, id] { OnCommand(id); });
    // Single-shot, so each start serves the start-up request at most once per arming;
    // ServePendingStartUp also guards against a second run.
    m_startUpTimer.setSingleShot(true);
    QObject::connect(&m_startUpTimer, &QTimer::timeout, this, [this] { ServePendingStartUp(); });
}

CVykFrameDlg::~CVykFrameDlg()
{
    // OnDestroy checks m_destroyed, so a window already torn down by Fail is not torn down twice.
    OnDestroy();
}

void CVykFrameDlg::ShowFrameWindow()
{
    // The owner hears of the showing only after show() has run.
    show();
    if (IFrameOwner* frame = m_frame.get()) frame->OnWindowShown();
    // The hot keys and the desktop's events need nothing on screen: their requests to the desktop follow the
    // first showing instead of holding it up.
    if (m_created && !m_destroyed && !m_desktopConnected) {
        if (m_hotKeys.Wanted()) m_hotKeys.Set(true);
        ConnectDesktopServices();
    }
}

void CVykFrameDlg::HideFrameWindow()
{
    hide();
    if (IFrameOwner* frame = m_frame.get()) frame->OnWindowHidden();
}

bool CVykFrameDlg::Fail()
{
    // The splash is closed before teardown so no splash stays over the error box or the exit box;
    // returning false ends OnInitDialog.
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
    // The panels' offset follows the dialog font's pixel height.
    const QPoint panelOffset = frame_geometry::FullViewOffset(metrics().pixelSize().height());
    m_views.SetPanelOffset(panelOffset);
    setWindowIcon(FrameProgramIcon());
    if (!m_skin.LoadPictures()) {
        ShowErrorCodeMessage(VYK_E_FRAME_NO_PICTURES, this);
        return Fail();
    }
    HRESULT hr = m_settings.CreateBags();
    if (FAILED(hr)) {
        ShowErrorMessage(IDS_NO_SETTINGS_BAG, hr, this);
        return Fail();
    }
    // The creation settings' result is kept rather than failing: the product check still runs, and
    // only the configuration file read depends on it.
    const HRESULT settings = m_settings.ReadCreationSettings();
    const std::uint32_t products = m_settings.Products();
    if (products == 0) {
        ShowErrorCodeMessage(VYK_E_FRAME_NO_PRODUCTS, this);
        return Fail();
    }
    if (SUCCEEDED(settings)) m_settings.ReadConfigurationFile();
    // The recorder title is used whenever the recorder product bit is set, otherwise the player
    // title.
    setWindowTitle(
        FrameText(products & ProductRecorder ? IDS_TITLE_RECORDER_PRODUCT : IDS_TITLE_PLAYER_PRODUCT));
    m_placement.ApplyDefaultPositions(metrics().pixelSize());
    m_panels.Area()->move(panelOffset);
    if (!CreatePanels()) return Fail();
    bool iniFailed = false;
    // A failure to load the panels ends creation; a failed configuration file only skips creating
    // the client.
    if (FAILED(hr = m_settings.LoadCreationPanels(&iniFailed))) {
        ShowErrorTextMessage(GetObjectErrorText(hr, m_frame.Identity()), hr, this);
        return Fail();
    }
    if (!iniFailed) m_exchange.CreateClient(this, m_panels.Area()->pos());
    // Without both panels the switch button goes (it stays an item of the form, hidden and disabled).
    const bool switchRemoved = !m_panels.Player().control() || !m_panels.Recorder().control();
    m_views.SetSwitchRemoved(switchRemoved);
    if (switchRemoved) item(IDC_SWITCH_PANELS)->setEnabled(false);
    m_skin.SetupChrome(switchRemoved);
    m_skin.UpdateAlwaysOnTopButton(m_views.IsTopmost());
    ShowFirstPanel();
    m_created = true;
    m_startUpRequest = commandLine;
    // Topmost is applied at creation only in full view with a panel shown.
    if (m_views.AlwaysOnTop() && m_panels.Shown() && !m_views.CompactView()) m_views.ApplyTopmost(true);
    m_settings.EndCreation();
    m_placement.WatchScreens();
    // The splash closes before OnInitDialog returns, so a window that stands never has one left
    // over.
    CloseSplash();
    return true;
}

// The window is on screen before the start-up request opens a day (paintEvent starts the timer at once).
void CVykFrameDlg::ServeStartUpRequest(std::function<void()> served)
{
    Q_ASSERT_X(m_created && !m_startUpServed, Q_FUNC_INFO, "a built window serves its start-up request once");
    if (m_destroyed) return;
    m_startUpServed = std::move(served);
    // A visible window waits at most kStartUpPaintWaitMs for its first paint, which restarts the
    // timer at 0; a hidden one fires on the next event-loop turn because no paint will come.
    m_startUpTimer.start(isVisible() ? kStartUpPaintWaitMs : 0);
}

// The start-up request: the wizard's own code is no failure to show here.
void CVykFrameDlg::ServePendingStartUp()
{
    if (m_destroyed || !m_startUpServed) return;
    // The callback is cleared first so paintEvent stops restarting the timer and the request
    // cannot run twice while the steps below run.
    const std::function<void()> served = std::exchange(m_startUpServed, nullptr);
    const QString commandLine = std::exchange(m_startUpRequest, QString());
    HRESULT hr = m_requests.RunWizard(commandLine);
    // VYK_E_FRAME_WIZARD_NEXT_START is not shown as a failure; any other failure is shown and
    // start-up still goes on.
    if (FAILED(hr) && hr != VYK_E_FRAME_WIZARD_NEXT_START)
        ShowErrorTextMessage(GetObjectErrorText(hr, m_frame.Identity()), hr, this);
    bool linkLoaded = false;
    // The start-up request is served whatever the wizard returned, and linkLoaded tells the
    // exchange how to start.
    if (FAILED(hr = m_requests.ServeStartUp(commandLine, &linkLoaded)))
        ShowErrorTextMessage(GetObjectErrorText(hr, m_frame.Identity()), hr, this);
    m_exchange.Start(linkLoaded);
    m_requests.EndStartUp();
    // The window shows its day: the heap pages the start freed go back to the system.
    malloc_trim(0);
    // The steps above show boxes and call out to the panels, so destruction is checked again
    // before the callback runs.
    if (!m_destroyed) served();
}

void CVykFrameDlg::ConnectPanelSinks(HostedControl& panel, REFIID ownEvents)
{
    // A failed connection leaves the panel without those events.
    panel.panelEvents.Connect(panel.control(), DIID__DVYKPanelEvents,
                              [this, &panel](DISPID dispid, const std::vector<Variant>& args) {
                                  OnPanelEvent(panel, dispid, args);
                              });
    // The panel's own events go to the event relay.
    const bool player = &panel == &m_panels.Player();
    // The player panel's play time (a call per played buffer) is the relay's alone: without a client it
    // ends on the panel's delivery thread instead of waking this one.
    CFilteringEventSink::Filter filter;
    if (player)
        filter = [hosted = m_exchange.ClientHosted()](DISPID dispid) {
            return dispid != DISPID_PANELEVENTS_PLAYTIME || hosted->load();
        };
    panel.ownEvents.Connect(
        panel.control(), ownEvents,
        [this, player](DISPID dispid, const std::vector<Variant>& args) {
            if (player)
                m_exchange.OnPlayerPanelEvent(dispid, args);
            else
                m_exchange.OnRecorderEvent(dispid, args);
        },
        std::move(filter));
    // The hosting's view notification lays the window out as the panel's ViewChanged does.
    QObject::connect(panel.container, &platform::ui::ControlContainer::viewChanged, this, [this, &panel] {
        // When the panel has no IVYKPanel or the compact mode cannot be read, the notification is
        // ignored.
        ComPtr<IVYKPanel> view;
        LONG compact = 0;
        if (panel.control() && SUCCEEDED(panel.control()->QueryInterface(IVYKPanel::iid, view.putVoid())) &&
            SUCCEEDED(view->get_CompactMode(&compact)))
            m_views.OnPanelViewChanged(panel, compact != 0);
    });
}

bool CVykFrameDlg::CreatePanels()
{
    QWidget* area = m_panels.Area();
    // Both panels take the whole area. The recorder starts one area height lower, so the player at
    // the origin is the one in view.
    const QRect rect(QPoint(0, 0), area->size());
    const std::uint32_t products = m_settings.Products();
    if (products & ProductRecorder) {
        HostedControl& recorder = m_panels.Recorder();
        const HRESULT hr = CFramePanels::Host(recorder, area, RecorderPanelProgId, IDC_RECORDER_PANEL,
                                              rect.translated(0, rect.height()));
        if (FAILED(hr)) {
            ShowErrorMessage(IDS_NO_RECORDER_PANEL, hr, this);
            return false;
        }
        // The recorder starts disabled.
        CFramePanels::Enable(recorder, false);
        ConnectPanelSinks(recorder, DIID_RecorderPanelEvents);
    }
    // The player is hosted for either product bit, so the recorder product always brings a player
    // too.
    if (products & (ProductPlayer | ProductRecorder)) {
        HostedControl& player = m_panels.Player();
        const HRESULT hr = CFramePanels::Host(player, area, VykPlayerPanelProgId, IDC_PLAYER_PANEL, rect);
        if (FAILED(hr)) {
            ShowErrorMessage(IDS_NO_PLAYER_PANEL, hr, this);
            return false;
        }
        ConnectPanelSinks(player, DIID__DVykPlayerPanelEvents);
    }
    // Without a player panel creation fails, for example when neither product bit is set.
    if (!m_panels.Player().control()) {
        ShowErrorCodeMessage(VYK_E_FRAME_NO_PLAYER_PRODUCT, this);
        return false;
    }
    return true;
}

void CVykFrameDlg::ShowFirstPanel()
{
    HostedControl& player = m_panels.Player();
    HostedControl& recorder = m_panels.Recorder();
    // The recorder goes first only when it is hosted and either the visible-panel setting is 1 or
    // no player exists.
    const bool recorderFirst =
        recorder.control() && (m_settings.PanelVisibleSetting() == 1 || !player.control());
    m_panels.Show(recorderFirst ? recorder : player);
    ComPtr<IVYKPanel> panel;
    IUnknown* shown = m_panels.Shown()->control();
    // A panel that has IVYKPanel is told the compact mode itself; otherwise the view is applied to
    // the window directly.
    if (shown && SUCCEEDED(shown->QueryInterface(IVYKPanel::iid, panel.putVoid())))
        panel->put_CompactMode(m_views.CompactView() ? 1 : 0);
    else
        m_views.ApplyView(m_views.CompactView());
}

void CVykFrameDlg::OnPanelEvent(HostedControl& panel, DISPID dispid, const std::vector<Variant>& args)
{
    switch (dispid) {
    case DISPID_VYKPANELEVENTS_ERROROCCURRED:
        // args[0] is converted to a 4-byte integer code and args[1] to text; an event with fewer
        // arguments is dropped.
        if (args.size() >= 2) {
            Variant code = args[0], description = args[1];
            code.changeType(VT_I4);
            description.changeType(VT_BSTR);
            ShowErrorTextMessage(description.bstrVal(), HRESULT(code.lVal()), this);
        }
        break;
    case DISPID_VYKPANELEVENTS_VIEWCHANGED:
        if (!args.empty()) {
            Variant compact = args[0];
            compact.changeType(VT_I4);
            m_views.OnPanelViewChanged(panel, compact.lVal() != 0);
        }
        break;
    case DISPID_VYKPANELEVENTS_LBUTTONDOWN: // a press on the panel drags the window
        // A press counts only on the panel in view with the left button still down; grabbing the
        // mouse sends the following moves and the release to the window, which ends the drag.
        if (&panel == m_panels.Shown() && (QGuiApplication::mouseButtons() & Qt::LeftButton)) {
            m_placement.BeginDrag(QCursor::pos());
            grabMouse();
        }
        break;
    default:
        break;
    }
}

void CVykFrameDlg::OnDestroy()
{
    // The flag makes teardown run once, whether from Fail or from the destructor.
    if (m_destroyed) return;
    m_destroyed = true;
    // The box lives for the whole function, so it is up through every step below, including
    // quitHelp.
    CPleaseWaitDlg pleaseWait; // shown while the window tears itself down
    pleaseWait.ShowCentred();
    // The desktop, the bags, the hot keys and the client go first, then the panels.
    DisconnectDesktopServices();
    m_settings.ReleaseBags();
    if (m_hotKeys.Registered()) m_hotKeys.Set(false);
    m_exchange.ReleaseClient();
    HostedControl& recorder = m_panels.Recorder();
    // Each panel's event connections are cut before the panel is destroyed, so no event reaches
    // its handlers afterwards.
    recorder.ownEvents.Disconnect();
    recorder.panelEvents.Disconnect();
    CFramePanels::Destroy(recorder);
    HostedControl& player = m_panels.Player();
    player.panelEvents.Disconnect();
    player.ownEvents.Disconnect();
    CFramePanels::Destroy(player);
    // No panel counts as shown once both are gone.
    m_panels.SetShown(nullptr);
    // Help is quit only for a window whose creation finished.
    if (m_created) platform::ui::uiServices().quitHelp();
}

void CVykFrameDlg::paintEvent(QPaintEvent*)
{
    // While a start-up request waits, the first paint fires the timer at once instead of after the
    // full wait.
    if (m_startUpServed) m_startUpTimer.start(0);
    QPainter painter(this);
    // In compact view an empty panel rectangle is passed, so the skin paints no panel area.
    m_skin.Paint(painter, rect(), m_views.CompactView() ? QRect() : m_panels.Area()->geometry());
}

void CVykFrameDlg::mousePressEvent(QMouseEvent* event)
{
    // Only a press on the window's own surface (no visible child under it) drags.
    if (event->button() == Qt::LeftButton && !childAt(event->position().toPoint())) {
        m_placement.BeginDrag(event->globalPosition().toPoint());
        event->accept();
        return;
    }
    DialogForm::mousePressEvent(event);
}

void CVykFrameDlg::mouseMoveEvent(QMouseEvent* event)
{
    // While a drag is under way the placement takes the move; otherwise it goes to the base.
    if (!m_placement.OnMouseMove(event)) DialogForm::mouseMoveEvent(event);
}

void CVykFrameDlg::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_placement.OnMouseRelease(event)) DialogForm::mouseReleaseEvent(event);
}

void CVykFrameDlg::moveEvent(QMoveEvent* event)
{
    DialogForm::moveEvent(event);
    // Placement learns of the new position only after the base has handled the move.
    m_placement.OnMoved();
}
