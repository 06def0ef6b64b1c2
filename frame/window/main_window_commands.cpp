// The main window's commands, accelerators, hot keys, closing, end of session and power.
#include "frame/about/about_dlg.h"
#include "frame/base/frame_trace.h"
#include "frame/resources/frame_strings.h"
#include "frame/sysinfo/system_report.h"
#include "frame/window/frame_accelerators.h"
#include "frame/window/main_window.h"
#include "interfaces/outside_controls.h"
#include "interfaces/vyk_dialogs.h"
#include "interfaces/vyk_frame.h"
#include "interfaces/vyk_panel.h"
#include "interfaces/vyk_services.h"
#include "panel/widgets/button_ctrl.h"
#include "platform/com/activation.h"
#include "platform/com/persistence.h"
#include "platform/com/task_memory.h"
#include "platform/desktop/desktop_services.h"
#include "platform/ui/control_container.h"
#include "platform/ui/ui_services.h"
#include "platform/ui/window_handles.h"
#include "shared/errors/error_box.h"

#include <QApplication>
#include <QCloseEvent>

namespace {

// Looked up from first to last by FrameAcceleratorCommand. Return and Enter both give
// IDC_PROPERTIES, so Alt with the main Return key and Alt with the keypad Enter both open the
// properties.
constexpr FrameAccelerator kTable128[] = {
    {Qt::ControlModifier, Qt::Key_C, IDC_SWITCH_PANELS},
    {Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_V, IDC_COMPACT_VIEW},
    {Qt::AltModifier, Qt::Key_Return, IDC_PROPERTIES},
    {Qt::AltModifier, Qt::Key_Enter, IDC_PROPERTIES},
    {Qt::AltModifier, Qt::Key_F4, IDC_CLOSE},
    {Qt::ControlModifier, Qt::Key_T, IDC_ALWAYS_ON_TOP},
    {Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_M, ID_MONO},
    {Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_S, ID_STEREO},
};

} // namespace

std::span<const FrameAccelerator> FrameAcceleratorTable()
{
    return kTable128;
}

std::optional<int> FrameAcceleratorCommand(const QKeyEvent& key)
{
    // Qt marks a keypad key with KeypadModifier, so it is dropped. Alt+keypad Enter then compares
    // as plain Alt. The rest must match exactly: Ctrl+Shift+C equals no entry, because the Ctrl+C
    // entry wants Ctrl alone.
    const Qt::KeyboardModifiers modifiers = key.modifiers() & ~Qt::KeypadModifier;
    for (const FrameAccelerator& entry : kTable128)
        if (entry.key == key.key() && entry.modifiers == modifiers) return entry.command;
    return std::nullopt;
}

std::span<const CVykFrameDlg::Command> CVykFrameDlg::Commands()
{
    // IDC_HELP, IDC_MINIMIZE and IDC_LOGO have no accelerator and come only from the buttons.
    // IDC_MINIMIZE calls QWidget::showMinimized directly.
    static constexpr Command kCommands[] = {
        {IDC_SWITCH_PANELS, &CVykFrameDlg::SwitchPanelsCommand},
        {IDC_COMPACT_VIEW, &CVykFrameDlg::ToggleCompactView},
        {IDC_PROPERTIES, &CVykFrameDlg::ShowProperties},
        {IDC_HELP, &CVykFrameDlg::ShowHelp},
        {IDC_MINIMIZE, &CVykFrameDlg::showMinimized},
        {IDC_CLOSE, &CVykFrameDlg::CloseFrame},
        {IDC_ALWAYS_ON_TOP, &CVykFrameDlg::ToggleAlwaysOnTop},
        {ID_MONO, &CVykFrameDlg::SetMono},
        {ID_STEREO, &CVykFrameDlg::SetStereo},
        {IDC_LOGO, &CVykFrameDlg::ShowAboutBox},
    };
    return kCommands;
}

void CVykFrameDlg::OnCommand(int id)
{
    // A linear search whose first entry with the id wins. The handler's void result is returned
    // only to leave the loop.
    for (const Command& command : Commands())
        if (command.id == id) return (this->*command.handler)();
}

// The switch and the properties are commands of the full view only.
void CVykFrameDlg::SwitchPanelsCommand()
{
    // In compact view the command is ignored. The switch runs only in the full view.
    if (!m_views.CompactView()) m_views.SwitchPanels();
}

void CVykFrameDlg::ShowProperties()
{
    if (!m_views.CompactView()) ShowPropertiesDialog();
}

void CVykFrameDlg::ToggleCompactView()
{
    // Unlike the switch, the toggle works in both views, so it is the way back out of compact
    // view. The compact-view hot key takes the same path.
    m_views.SetCompactView(!m_views.CompactView());
}

void CVykFrameDlg::ToggleAlwaysOnTop()
{
    if (m_views.CompactView()) return;
    m_views.SetAlwaysOnTop(!m_views.AlwaysOnTop());
    // The frame is told the state read back from the views, as 1 or 0, not the value that was
    // asked for. After the end of the session the link is forgotten and no event fires.
    if (IFrameOwner* frame = m_frame.get()) frame->FireAlwaysOnTopChanged(m_views.AlwaysOnTop() ? 1 : 0);
}

void CVykFrameDlg::ShowAboutBox()
{
    // The report is passed as a callback, so the system information is collected only if the About
    // box asks for it.
    CAboutDlg about(this, [this](Variant* report) { return CollectSystemInfo(report); });
    about.DoModal();
}

HRESULT CVykFrameDlg::CollectSystemInfo(Variant* result)
{
    const LinuxSystemProbe probe;
    SystemInfoContributors contributors;
    // A missing panel or Quorrel client goes in as a null control. The exchange's last error goes
    // in whatever its value.
    contributors.quorrelClient = m_panels.Quorrel().control();
    contributors.quorrelLastError = m_exchange.State().lastError;
    contributors.playerPanel = m_panels.Player().control();
    contributors.recorderPanel = m_panels.Recorder().control();
    return ::CollectSystemInfo(probe, contributors, result);
}

void CVykFrameDlg::SetStereoMode(bool stereo)
{
    for (HostedControl* panel : {&m_panels.Player(), &m_panels.Recorder()}) {
        ComPtr<IVYKPanel> view;
        // A panel that is absent, or that has no IVYKPanel, is skipped. The result of
        // put_StereoMode is not checked.
        if (panel->control() && SUCCEEDED(panel->control()->QueryInterface(IVYKPanel::iid, view.putVoid())))
            view->put_StereoMode(stereo ? 1 : 0);
    }
}

// The pages of the player panel, then of the recorder panel, in one property frame; each panel that named
// its pages is an object of every page.
HRESULT CVykFrameDlg::ShowPropertiesDialog()
{
    std::vector<CLSID> pages;
    std::vector<IUnknown*> objects;
    for (HostedControl* panel : {&m_panels.Player(), &m_panels.Recorder()}) {
        IUnknown* control = panel->control();
        ComPtr<ISpecifyPropertyPages> specify;
        CAUUID named{};
        if (!control || FAILED(control->QueryInterface(ISpecifyPropertyPages::iid, specify.putVoid())) ||
            FAILED(specify->GetPages(&named)))
            continue;
        // Pages are joined in panel order, player first. A panel whose GetPages succeeds with zero
        // pages adds no pages but is still added as an object.
        pages.insert(pages.end(), named.pElems, named.pElems + named.cElems);
        // GetPages hands over an array from task memory, which is freed once its CLSIDs are
        // copied.
        CoTaskMemFree(named.pElems);
        objects.push_back(control);
    }
    ComPtr<IVYKPropertyFrame> frame;
    ComPtr<IVYKDialog> dialog;
    // An empty list is refused by the frame (no pages: nothing to show).
    HRESULT hr = platform::createInstance(QStringLiteral("VYK.PropertyFrame"), frame);
    if (SUCCEEDED(hr))
        hr = frame->AddPages(CAUUID{ULONG(pages.size()), pages.empty() ? nullptr : pages.data()},
                             LONG(objects.size()), objects.data());
    // The help button of the property frame is hidden.
    if (SUCCEEDED(hr)) hr = frame->put_ShowButton(VYK_FRAME_BUTTON_HELP, FALSE);
    if (SUCCEEDED(hr)) hr = frame->QueryInterface(IVYKDialog::iid, dialog.putVoid());
    LONG returnCode = 0;
    if (SUCCEEDED(hr))
        hr = dialog->DoModal(platform::ui::windowHandleOf(this), 0, 0, FrameText(IDS_PROPERTIES_TITLE),
                             &returnCode);
    // The result is traced in hexadecimal as unsigned, e.g. E_FAIL appears as "properties
    // 80004005".
    FrameTrace(QStringLiteral("properties %1").arg(QString::number(std::uint32_t(hr), 16)));
    // Whichever step failed first, one error box shows its result. Later steps are skipped because
    // each one checks hr.
    if (FAILED(hr)) ShowErrorMessage(IDS_NO_PROPERTIES, hr, this);
    return hr;
}

void CVykFrameDlg::ShowHelp()
{
    const QString helpFile = GetClsidHelpDir(CLSID_Frame) + FrameText(IDS_HELP_FILE);
    // Help is asked to quit before a new viewer is opened.
    platform::ui::uiServices().quitHelp();
    // The viewer may say only later (seconds later) whether it found a browser: meanwhile the window shows
    // that help is on its way, and its box follows the sign.
    // A verdict ends the sign of its own press, not a later one's.
    m_helpStarting.reset();
    m_helpStarting = std::make_unique<HelpStarting>(this, itemAs<CButtonCtrl>(IDC_HELP));
    // Both pointers are QPointers. If the sign has been destroyed, nothing is ended. If the window
    // is gone, the message box opens without a parent.
    const auto cannotStart = [window = QPointer<CVykFrameDlg>(this), sign = QPointer(m_helpStarting.get())] {
        FrameTrace(QStringLiteral("help cannot start"));
        if (sign) sign->end();
        platform::ui::showMessage(FrameText(IDS_CANNOT_START_HELP), FrameText(IDS_PRODUCT_CAPTION),
                                  platform::ui::MessageButtons::Ok, platform::ui::MessageIcon::None,
                                  window.data());
    };
    // The verdict keeps the sign of its own press. A later press resets m_helpStarting, which
    // destroys this sign and nulls the pointer, so a late success ends nothing. A late failure
    // still shows the message.
    const auto verdict = [sign = QPointer(m_helpStarting.get()), cannotStart](bool shown) {
        if (!shown)
            cannotStart();
        else if (sign)
            sign->end();
    };
    // If openHelp fails at once, the failure is reported right away through the same path a late
    // verdict would take.
    if (!platform::ui::uiServices().openHelp(helpFile, 0, verdict)) cannotStart();
}

bool CVykFrameDlg::TranslateFrameKey(QKeyEvent* key)
{
    const std::optional<int> command = FrameAcceleratorCommand(*key);
    if (!command) return false;
    // Qt first offers a key as ShortcutOverride, then as KeyPress. The command runs only at
    // KeyPress, so it runs once per press.
    if (key->type() == QEvent::ShortcutOverride) {
        key->accept(); // the key comes as a key press, not as some widget's shortcut
        return true;
    }
    OnCommand(*command);
    return true;
}

bool CVykFrameDlg::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::KeyPress || type == QEvent::ShortcutOverride) {
        auto* widget = qobject_cast<QWidget*>(watched);
        // The filter is installed on the whole application (see ConnectDesktopServices). It acts
        // only for widgets inside this window, so keys typed in other top-level windows, such as
        // the property frame or the About box, pass on.
        if (widget && widget->window() == this && TranslateFrameKey(static_cast<QKeyEvent*>(event)))
            return true;
    }
    return DialogForm::eventFilter(watched, event);
}

void CVykFrameDlg::closeEvent(QCloseEvent* event)
{
    // The window manager's close is the close button's: the window only hides when the panels agree.
    event->ignore();
    CloseFrame();
}

void CVykFrameDlg::OnHotKey(const platform::HotKeyMessage& message)
{
    // The compact-view hot key is handled by the window itself. Every other hot key goes to the
    // panel now shown, and is dropped if no panel is shown or the panel has no container.
    if (message.id == kCompactViewHotKey) {
        ToggleCompactView();
        return;
    }
    HostedControl* shown = m_panels.Shown();
    if (shown && shown->container) shown->container->sendHotKey(message.modifiers, message.key);
}

bool CVykFrameDlg::QueryPanelsShutdown()
{
    // The recorder is asked first. The first refusal stops the loop, so the player is not asked.
    // With no panel that can be asked, the answer is yes.
    for (HostedControl* panel : {&m_panels.Recorder(), &m_panels.Player()}) {
        ComPtr<IVYKQueryShutdown> query;
        if (!panel->control() ||
            FAILED(panel->control()->QueryInterface(IVYKQueryShutdown::iid, query.putVoid())))
            continue;
        LONG unused = 0;
        // Only S_OK counts as consent. S_FALSE or any failure keeps the window open.
        if (query->QueryShutdown(&unused) != S_OK) return false;
    }
    return true;
}

void CVykFrameDlg::CloseFrame()
{
    // On refusal nothing happens at all: no save, and the window stays.
    if (!QueryPanelsShutdown()) return;
    m_settings.SaveSettings();
    HideFrameWindow();
    m_exchange.ReleaseClient();
}

void CVykFrameDlg::ConnectDesktopServices()
{
    // These handlers capture this, so DisconnectDesktopServices must clear them before the window
    // goes away. The suspend handler is set only if a recorder panel exists now.
    platform::hotKeyService().setHandler(
        [this](const platform::HotKeyMessage& message) { OnHotKey(message); });
    platform::SessionEvents& session = platform::sessionEvents();
    session.setQueryEndHandler([this] { return OnQueryEndSession(); });
    session.setEndHandler([this] { OnEndSession(); });
    if (m_panels.Recorder().control()) platform::powerEvents().setSuspendHandler([this] { OnSuspend(); });
    qApp->installEventFilter(this);
    m_desktopConnected = true;
}

void CVykFrameDlg::DisconnectDesktopServices()
{
    // The flag makes a second disconnect do nothing. It is cleared before the handlers are
    // removed.
    if (!m_desktopConnected) return;
    m_desktopConnected = false;
    qApp->removeEventFilter(this);
    platform::hotKeyService().setHandler({});
    platform::sessionEvents().setQueryEndHandler({});
    platform::sessionEvents().setEndHandler({});
    if (m_panels.Recorder().control()) platform::powerEvents().setSuspendHandler({});
}

bool CVykFrameDlg::OnQueryEndSession()
{
    // The session may end only when both panels would let the window close.
    return QueryPanelsShutdown();
}

void CVykFrameDlg::OnEndSession()
{
    m_settings.SaveSettings();
    IFrameOwner* frame = m_frame.get();
    // The link is forgotten before the frame is told, so nothing the window does afterwards
    // reaches the frame. For example, ToggleAlwaysOnTop fires no event.
    m_frame.Forget();
    if (frame) frame->OnSessionEnded();
}

void CVykFrameDlg::OnSuspend()
{
    const ComPtr<IDispatch> recorder = m_panels.Recorder().dispatch();
    if (!recorder) return;
    Variant recording;
    // The warning appears only while recording. If reading the property or converting it to a
    // 32-bit integer fails, or the value is 0, nothing is shown and the recorder is not told.
    if (FAILED(platform::dispatchGetProperty(recorder.get(), DISPID_RECORDER_RECORDING, &recording)) ||
        FAILED(recording.changeType(VT_I4)) || recording.lVal() == 0)
        return;
    ShowErrorMessage(IDS_SUSPEND_WHILE_RECORDING, VYK_E_FRAME_QUORREL_UNREACHABLE, this);
    // The recorder is told by a method call with no arguments. Its result is not checked.
    platform::dispatchInvoke(recorder.get(), DISPID_RECORDER_SUSPENDING, DISPATCH_METHOD, {});
}
