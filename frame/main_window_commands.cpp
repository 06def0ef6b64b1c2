// The main window's commands, accelerators, hot keys, closing, end of session and power.
#include "frame/about/about_dlg.h"
#include "frame/frame_accelerators.h"
#include "frame/frame_app.h"
#include "frame/frame_object.h"
#include "frame/frame_strings.h"
#include "frame/main_window.h"
#include "frame/outside_controls.h"
#include "frame/sysinfo/system_report.h"
#include "interfaces/vyk_dialogs.h"
#include "interfaces/vyk_panel.h"
#include "interfaces/vyk_services.h"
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

// FrameAcceleratorCommand returns the first entry that matches. Alt+Return and Alt+Enter both open
// the properties, so the main Enter key and the keypad Enter do the same thing.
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

// The hot keys of the main window: id, modifiers, virtual key.
struct FrameHotKey {
    // These ids (1 to 14) are what the hot key service registers, unregisters and reports back in
    // HotKeyMessage.
    int id;
    UINT modifiers;
    UINT virtualKey;
};

// Id 6 (Ctrl+Alt+V) is handled by the window itself. Every other hot key goes to the shown panel.
constexpr int kCompactViewHotKey = 6;
constexpr FrameHotKey kHotKeys[] = {
    {1, MOD_CONTROL, VK_OEM_3},    {2, MOD_CONTROL, '1'},        {3, MOD_CONTROL, '2'},
    {4, MOD_CONTROL, '3'},         {5, MOD_CONTROL, '4'},        {6, MOD_CONTROL | MOD_ALT, 'V'},
    {7, MOD_CONTROL, VK_NUMPAD1},  {8, MOD_CONTROL, VK_NUMPAD2}, {9, MOD_CONTROL, VK_NUMPAD3},
    {10, MOD_CONTROL, VK_NUMPAD4}, {11, MOD_CONTROL, '5'},       {12, MOD_CONTROL, VK_NUMPAD5},
    {13, MOD_CONTROL, VK_UP},      {14, MOD_CONTROL, VK_DOWN},
};

// A hot key as the hosted controls take it: Qt's modifiers and key (keypad keys with the keypad flag).
std::pair<Qt::KeyboardModifiers, Qt::Key> qtKeyOf(const platform::HotKeyMessage& message)
{
    Qt::KeyboardModifiers modifiers;
    if (message.modifiers & MOD_CONTROL) modifiers |= Qt::ControlModifier;
    if (message.modifiers & MOD_ALT) modifiers |= Qt::AltModifier;
    if (message.modifiers & MOD_SHIFT) modifiers |= Qt::ShiftModifier;
    if (message.modifiers & MOD_WIN) modifiers |= Qt::MetaModifier;
    const UINT key = message.virtualKey;
    // The keypad digits map onto Qt's digit keys with the keypad flag. VK_NUMPAD3 gives Key_1 + 2
    // = Key_3 with KeypadModifier.
    if (key >= VK_NUMPAD1 && key <= VK_NUMPAD5)
        return {modifiers | Qt::KeypadModifier, Qt::Key(Qt::Key_1 + int(key - VK_NUMPAD1))};
    if (key == VK_OEM_3) return {modifiers, Qt::Key_QuoteLeft};
    if (key == VK_UP) return {modifiers, Qt::Key_Up};
    if (key == VK_DOWN) return {modifiers, Qt::Key_Down};
    return {modifiers, Qt::Key(key)}; // '1'-'5' and 'V' are Qt's keys too
}

} // namespace

std::span<const FrameAccelerator> FrameAcceleratorTable()
{
    return kTable128;
}

std::optional<int> FrameAcceleratorCommand(const QKeyEvent& key)
{
    // The keypad flag is dropped, so Alt with the keypad Enter matches the Alt+Key_Enter entry.
    // The other modifiers must match exactly, so Ctrl+Shift+C is not Ctrl+C.
    const Qt::KeyboardModifiers modifiers = key.modifiers() & ~Qt::KeypadModifier;
    for (const FrameAccelerator& entry : kTable128)
        if (entry.key == key.key() && entry.modifiers == modifiers) return entry.command;
    return std::nullopt;
}

void CVykFrameDlg::OnCommand(int id)
{
    // Switching panels, properties and always-on-top do nothing in the compact view.
    switch (id) {
    case IDC_SWITCH_PANELS:
        if (!m_compactView) SwitchPanels();
        break;
    case IDC_COMPACT_VIEW:
        SetCompactView(!m_compactView);
        break;
    case IDC_PROPERTIES:
        if (!m_compactView) ShowPropertiesDialog();
        break;
    case IDC_HELP:
        ShowHelp();
        break;
    case IDC_MINIMIZE:
        showMinimized();
        break;
    case IDC_CLOSE:
        CloseFrame();
        break;
    case IDC_ALWAYS_ON_TOP:
        if (m_compactView) break;
        SetAlwaysOnTop(!m_alwaysOnTop);
        // The frame object hears the new state only after an actual toggle, and only while m_frame
        // is set.
        if (m_frame) m_frame->FireAlwaysOnTopChanged(m_alwaysOnTop ? 1 : 0);
        break;
    case ID_MONO:
    case ID_STEREO:
        SetStereoMode(id == ID_STEREO);
        break;
    case IDC_LOGO:
        ShowAboutBox();
        break;
    default:
        break;
    }
}

void CVykFrameDlg::ShowAboutBox()
{
    // The system report is built only when the About box calls back for it.
    CAboutDlg about(this, [this](Variant* report) { return CollectSystemInfo(report); });
    about.DoModal();
}

HRESULT CVykFrameDlg::CollectSystemInfo(Variant* result)
{
    const LinuxSystemProbe probe;
    SystemInfoContributors contributors;
    // Controls that were never created pass as null.
    contributors.quorrelClient = m_quorrel.control();
    contributors.quorrelLastError = m_quorrelState.lastError;
    contributors.playerPanel = m_player.control();
    contributors.recorderPanel = m_recorder.control();
    return ::CollectSystemInfo(probe, contributors, result);
}

void CVykFrameDlg::SetStereoMode(bool stereo)
{
    for (HostedControl* panel : {&m_player, &m_recorder}) {
        ComPtr<IVYKPanel> view;
        // Only panels that answer IVYKPanel get the mode. 1 means stereo and 0 means mono.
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
    for (HostedControl* panel : {&m_player, &m_recorder}) {
        IUnknown* control = panel->control();
        ComPtr<ISpecifyPropertyPages> specify;
        CAUUID named{};
        if (!control || FAILED(control->QueryInterface(ISpecifyPropertyPages::iid, specify.putVoid())) ||
            FAILED(specify->GetPages(&named)))
            continue;
        // Each panel's page array is copied and then freed, and the panel becomes an object of
        // every collected page.
        pages.insert(pages.end(), named.pElems, named.pElems + named.cElems);
        CoTaskMemFree(named.pElems);
        objects.push_back(control);
    }
    ComPtr<IVYKPropertyFrame> frame;
    ComPtr<IVYKDialog> dialog;
    // An empty list is refused by the frame (no pages: nothing to show).
    HRESULT hr = platform::createInstance(QStringLiteral("VYK.PropertyFrame"), frame);
    // Each step runs only after the previous one succeeded, so the first failure skips the rest
    // and shows IDS_NO_PROPERTIES.
    if (SUCCEEDED(hr))
        hr = frame->AddPages(CAUUID{ULONG(pages.size()), pages.empty() ? nullptr : pages.data()},
                             LONG(objects.size()), objects.data());
    if (SUCCEEDED(hr)) hr = frame->put_ShowButton(VYK_FRAME_BUTTON_HELP, FALSE);
    if (SUCCEEDED(hr)) hr = frame->QueryInterface(IVYKDialog::iid, dialog.putVoid());
    LONG returnCode = 0;
    if (SUCCEEDED(hr))
        hr = dialog->DoModal(platform::ui::windowHandleOf(this), 0, 0, FrameText(IDS_PROPERTIES_TITLE),
                             &returnCode);
    // The result is traced in hex, whether the dialog succeeded or failed.
    FrameTrace(QStringLiteral("properties %1").arg(QString::number(std::uint32_t(hr), 16)));
    if (FAILED(hr)) ShowErrorMessage(IDS_NO_PROPERTIES, hr, this);
    return hr;
}

void CVykFrameDlg::ShowHelp()
{
    const QString helpFile = GetClsidHelpDir(CLSID_Frame) + FrameText(IDS_HELP_FILE);
    // Any running help is closed before the help file is opened again.
    platform::ui::uiServices().quitHelp();
    if (!platform::ui::uiServices().openHelp(helpFile, 0))
        platform::ui::showMessage(FrameText(IDS_CANNOT_START_HELP), FrameText(IDS_PRODUCT_CAPTION),
                                  platform::ui::MessageButtons::Ok, platform::ui::MessageIcon::None, this);
}

bool CVykFrameDlg::TranslateFrameKey(QKeyEvent* key)
{
    const std::optional<int> command = FrameAcceleratorCommand(*key);
    if (!command) return false;
    // Accepting the ShortcutOverride keeps Qt from treating the key as a shortcut. The command
    // then runs once, on the KeyPress that follows.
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
        // Only keys aimed at widgets inside this window, hosted controls included, are translated.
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

HRESULT CVykFrameDlg::SetHotKeys(bool on)
{
    platform::HotKeyService& service = platform::hotKeyService();
    platform::HotKeyStatus last = platform::HotKeyStatus::Ok;
    // Every key is tried even after one fails, but only the last status decides the result. Both
    // flags follow `on` whatever the outcome.
    for (const FrameHotKey& hotKey : kHotKeys)
        last = on ? service.registerHotKey(hotKey.id, hotKey.modifiers, hotKey.virtualKey)
                  : service.unregisterHotKey(hotKey.id);
    m_hotKeysWanted = on;
    m_hotKeysRegistered = on;
    return last == platform::HotKeyStatus::Ok ? S_OK : E_FAIL;
}

void CVykFrameDlg::OnHotKey(const platform::HotKeyMessage& message)
{
    if (message.id == kCompactViewHotKey) {
        SetCompactView(!m_compactView);
        return;
    }
    // Without a shown panel or its container, the hot key is dropped.
    if (!m_shownPanel || !m_shownPanel->container) return;
    const auto [modifiers, key] = qtKeyOf(message);
    m_shownPanel->container->sendHotKey(modifiers, key);
}

bool CVykFrameDlg::QueryPanelsShutdown()
{
    // The recorder is asked first. Any answer other than S_OK, S_FALSE included, vetoes the close.
    // A panel without the interface is skipped.
    for (HostedControl* panel : {&m_recorder, &m_player}) {
        ComPtr<IVYKQueryShutdown> query;
        if (!panel->control() ||
            FAILED(panel->control()->QueryInterface(IVYKQueryShutdown::iid, query.putVoid())))
            continue;
        LONG unused = 0;
        if (query->QueryShutdown(&unused) != S_OK) return false;
    }
    return true;
}

void CVykFrameDlg::CloseFrame()
{
    // On a veto, nothing is saved or hidden.
    if (!QueryPanelsShutdown()) return;
    SaveSettings();
    HideFrameWindow();
    ReleaseQuorrelClient();
}

void CVykFrameDlg::ReleaseQuorrelClient()
{
    if (m_quorrel.container) {
        // The sink is disconnected before the client is told to release and before its container
        // is destroyed.
        m_quorrel.panelEvents.Disconnect();
        if (const ComPtr<IDispatch> client = m_quorrel.dispatch())
            platform::dispatchInvoke(client.get(), DISPID_QUORREL_RELEASE, DISPATCH_METHOD, {});
        DestroyPanel(m_quorrel);
    }
    // Cleared here, so that the second call (close, then destroy) releases nothing again.
    m_quorrelState.frameDispatch.reset();
}

void CVykFrameDlg::ConnectDesktopServices()
{
    platform::hotKeyService().setHandler(
        [this](const platform::HotKeyMessage& message) { OnHotKey(message); });
    platform::SessionEvents& session = platform::sessionEvents();
    session.setQueryEndHandler([this] { return OnQueryEndSession(); });
    session.setEndHandler([this] { OnEndSession(); });
    // The suspend handler is set only with a recorder, and DisconnectDesktopServices clears it on
    // the same condition.
    if (m_recorder.control()) platform::powerEvents().setSuspendHandler([this] { OnSuspend(); });
    // The filter is application-wide, so keys sent to the hosted controls also reach eventFilter.
    qApp->installEventFilter(this);
    m_desktopConnected = true;
}

void CVykFrameDlg::DisconnectDesktopServices()
{
    // The flag lets OnDestroy call this after a failed creation that never connected anything.
    if (!m_desktopConnected) return;
    m_desktopConnected = false;
    qApp->removeEventFilter(this);
    platform::hotKeyService().setHandler({});
    platform::sessionEvents().setQueryEndHandler({});
    platform::sessionEvents().setEndHandler({});
    if (m_recorder.control()) platform::powerEvents().setSuspendHandler({});
}

bool CVykFrameDlg::OnQueryEndSession()
{
    return QueryPanelsShutdown();
}

void CVykFrameDlg::OnEndSession()
{
    SaveSettings();
    // m_frame is cleared before the call, so a second end of session, or a later command, does not
    // reach the frame object.
    if (CFrame* frame = std::exchange(m_frame, nullptr)) frame->OnSessionEnded();
}

void CVykFrameDlg::OnSuspend()
{
    const ComPtr<IDispatch> recorder = m_recorder.dispatch();
    if (!recorder) return;
    Variant recording;
    // The warning appears only when the Recording property reads non-zero. A failed read or
    // conversion returns quietly.
    if (FAILED(platform::dispatchGetProperty(recorder.get(), DISPID_RECORDER_RECORDING, &recording)) ||
        FAILED(recording.changeType(VT_I4)) || recording.lVal() == 0)
        return;
    ShowErrorMessage(IDS_SUSPEND_WHILE_RECORDING, VYK_E_FRAME_QUORREL_UNREACHABLE, this);
    // The recorder is told it is suspending only after the box has been shown.
    platform::dispatchInvoke(recorder.get(), DISPID_RECORDER_SUSPENDING, DISPATCH_METHOD, {});
}
