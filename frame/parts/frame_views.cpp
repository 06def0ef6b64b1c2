/*
 * Switches the main window between full and compact view and between the player and recorder
 * panels. ApplyView lays out the panel area, window size, chrome visibility and topmost state for
 * the shown panel. It runs when the shown panel reports a mode change through OnPanelViewChanged,
 * while SetPanelCompactView only asks the panel to change. SwitchPanels swaps the panels directly
 * in compact view, or by a stepped scroll of the panel area and caption strip in full view. A view
 * change reported during a switch is held until the switch ends. ScrollPanels keeps the current
 * offsets that each scroll step starts from.
 */
#include "frame/parts/frame_views.h"

#include "frame/links/frame_codes.h"
#include "frame/parts/frame_chrome.h"
#include "frame/parts/frame_geometry.h"
#include "frame/parts/frame_panels.h"
#include "frame/parts/frame_placement.h"
#include "frame/parts/frame_skin.h"
#include "interfaces/vyk_panel.h"
#include "panel/widgets/static_ctrl.h"
#include "platform/desktop/desktop_services.h"
#include "platform/ui/control_container.h"
#include "platform/ui/control_hosting.h"
#include "platform/ui/dialog_form.h"

#include <QApplication>
#include <QScreen>
#include <QThread>
#include <QWindow>

namespace {

// Hidden in compact view; the switch button also stays hidden once it is removed.
constexpr int kChromeItems[] = {IDC_LOGO,         IDC_ALWAYS_ON_TOP, IDC_HELP,
                                IDC_CLOSE,        IDC_MINIMIZE,      IDC_PROPERTIES,
                                IDC_COMPACT_VIEW, IDC_CAPTION_STRIP, IDC_SWITCH_PANELS};

HRESULT putCompactMode(IUnknown* control, bool compact)
{
    ComPtr<IVYKPanel> panel;
    // A null control, or one without IVYKPanel, gives E_NOINTERFACE.
    if (!control || FAILED(control->QueryInterface(IVYKPanel::iid, panel.putVoid()))) return E_NOINTERFACE;
    return panel->put_CompactMode(compact ? 1 : 0);
}

} // namespace

bool IsOwnDialogOpen(const QWidget* owner)
{
    // The panels' Open Audio and Save Audio windows are modal dialogs owned by this window (whatever their
    // titles say in a translation).
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window != owner && window->isVisible() && window->isModal() && window->parentWidget() &&
            window->parentWidget()->window() == owner)
            return true;
    return false;
}

CFrameViews::CFrameViews(platform::ui::DialogForm& window, CFramePanels& panels, CFrameSkin& skin,
                         CFramePlacement& placement, const CFrameLink& frame)
    : m_window(window), m_panels(panels), m_skin(skin), m_placement(placement), m_frame(frame)
{
}

void CFrameViews::ScrollPanels(int areaOffset, int stripOffset)
{
    // The player sits at -areaOffset and the recorder one area height below it. For example, with
    // height 300 and offset 120, the player is at -120 and the recorder at 180; offset 300 shows
    // the recorder.
    m_areaScroll = areaOffset;
    m_stripScroll = stripOffset;
    const int height = m_panels.Area()->height();
    if (m_panels.Player().container) m_panels.Player().container->move(0, -areaOffset);
    if (m_panels.Recorder().container) m_panels.Recorder().container->move(0, height - areaOffset);
    m_skin.MoveLabels(stripOffset);
}

void CFrameViews::ApplyView(bool compact)
{
    HostedControl* shown = m_panels.Shown();
    // Without a shown panel that has a container, nothing changes, not even the topmost state or
    // the notification.
    if (!shown || !shown->container) return;
    for (int id : kChromeItems)
        if (QWidget* chrome = m_window.item(id))
            chrome->setVisible(!compact && !(id == IDC_SWITCH_PANELS && m_switchRemoved));
    QSize extent;
    IVykControl* control = shown->container->control();
    QWidget* area = m_panels.Area();
    // The layout changes only when the panel reports its extent. The view flag, the topmost state
    // and the notification follow either way.
    if (control && SUCCEEDED(control->GetExtent(&extent))) {
        // Unlocked so that MoveToView can place the window; compact view locks it again
        // afterwards.
        m_placement.SetLocked(false);
        const bool recorderShown = m_panels.RecorderShown();
        if (compact) {
            area->setGeometry(QRect(QPoint(5, 5), extent));
            shown->container->resize(extent);
            m_window.setFixedSize(frame_geometry::CompactWindowSize(extent));
            m_placement.MoveToView(true);
            m_placement.SetLocked(true);
        } else {
            area->setGeometry(QRect(m_panelOffset, extent));
            for (HostedControl* panel : {&m_panels.Player(), &m_panels.Recorder()})
                if (panel->container) panel->container->resize(extent);
            m_window.setFixedSize(
                frame_geometry::FullWindowSize(extent, m_window.metrics().pixelSize().height()));
            m_placement.MoveToView(false);
        }
        // Scrolls again for the new extent, so the shown panel and its label stay in view.
        ScrollPanels(recorderShown ? extent.height() : 0, recorderShown ? m_skin.StripTravel() : 0);
    }
    // The owner is told only when the view actually changes.
    if (IFrameOwner* frame = m_frame.get(); frame && compact != m_compactView)
        frame->FireViewModeChanged(compact ? 1 : 0);
    m_compactView = compact;
    if (compact) {
        // Compact view is always topmost. Full view follows the stored setting, and when that is
        // off a visible window is restored and brought forward.
        ApplyTopmost(true);
    } else {
        ApplyTopmost(m_alwaysOnTop);
        if (!m_alwaysOnTop && m_window.isVisible()) {
            if (m_window.isMinimized()) m_window.showNormal();
            m_window.raise();
            m_window.activateWindow();
        }
    }
    m_placement.KeepOnScreen();
    m_window.update();
}

void CFrameViews::OnPanelViewChanged(HostedControl& panel, bool compact)
{
    // Reports from the hidden panel are ignored. During a switch only the last report is kept, and
    // it is applied when the switch ends.
    if (&panel != m_panels.Shown()) return;
    if (m_switch.running) {
        m_switch.viewPending = true;
        m_switch.pendingCompact = compact;
        return;
    }
    ApplyView(compact);
}

HRESULT CFrameViews::SetPanelCompactView(HostedControl* panel, bool compact)
{
    if (!panel || !panel->control()) return E_UNEXPECTED;
    // Refused while a modal dialog of this window is open. The window is restored and moved before
    // the panel is asked.
    if (IsOwnDialogOpen(&m_window)) return VYK_E_FRAME_DIALOG_OPEN;
    if (m_window.isMinimized()) m_window.showNormal();
    m_placement.MoveToView(compact);
    return putCompactMode(panel->control(), compact);
}

HRESULT CFrameViews::SetCompactView(bool compact)
{
    return SetPanelCompactView(m_panels.Shown(), compact);
}

void CFrameViews::SetAlwaysOnTop(bool onTop, bool apply)
{
    // Always stored, but applied only on request and outside compact view, where the window stays
    // topmost anyway.
    m_alwaysOnTop = onTop;
    if (apply && !m_compactView) ApplyTopmost(onTop);
}

void CFrameViews::ApplyTopmost(bool on)
{
    // Only a real change touches the window flags; the button is updated either way.
    if (on != m_topmost) {
        m_topmost = on;
        Qt::WindowFlags flags = m_window.windowFlags();
        flags.setFlag(Qt::WindowStaysOnTopHint, on);
        if (!m_window.testAttribute(Qt::WA_WState_Created)) {
            m_window.setWindowFlags(flags); // no native window yet: it is made with the flag
        } else {
            // The native window stays (a new one would lose its place and its id): its state changes, the
            // hint for the next mapping and the window manager's state of the mapped window alike.
            m_window.overrideWindowFlags(flags);
            if (QWindow* handle = m_window.windowHandle()) handle->setFlags(flags);
            if (m_window.isVisible())
                platform::windowActivator().setKeepAbove(std::uintptr_t(m_window.winId()), on);
        }
    }
    m_skin.UpdateAlwaysOnTopButton(m_topmost);
}

HRESULT CFrameViews::SwitchPanels(bool notify)
{
    HostedControl& player = m_panels.Player();
    HostedControl& recorder = m_panels.Recorder();
    // Refusals in order: no shown panel or no player, no recorder, a modal dialog open, or a
    // switch already running.
    if (!m_panels.Shown() || !player.control()) return E_UNEXPECTED;
    if (!recorder.control()) return VYK_E_FRAME_NO_RECORDER;
    if (IsOwnDialogOpen(&m_window)) return VYK_E_FRAME_DIALOG_OPEN;
    if (m_switch.running) return E_UNEXPECTED;
    HostedControl& old = *m_panels.Shown();
    HostedControl& target = &old == &player ? recorder : player;
    m_switch.running = true;
    m_switch.viewPending = false;
    HRESULT hr = S_OK;
    // Only the compact swap can fail. In full view the direction is -1 towards the recorder and 1
    // towards the player.
    if (m_compactView)
        hr = SwitchCompact(old, target);
    else
        SwitchAnimated(old, target, &target == &recorder ? -1 : 1);
    m_switch.running = false;
    // A view change held during the switch is applied after `running` is cleared, even when the
    // switch failed.
    if (std::exchange(m_switch.viewPending, false)) ApplyView(m_switch.pendingCompact);
    if (FAILED(hr)) return hr;
    if (IFrameOwner* frame = m_frame.get()) frame->FirePanelSwitched(m_panels.VisiblePanel());
    // Called only after a successful switch, and only on request, with whether the player is now
    // shown.
    if (notify && m_announce) m_announce(m_panels.PlayerShown());
    return S_OK;
}

HRESULT CFrameViews::SwitchCompact(HostedControl& old, HostedControl& target)
{
    auto swap = [this](HostedControl& from, HostedControl& to) {
        CFramePanels::Enable(from, false);
        from.container->hide();
        to.container->show();
        CFramePanels::Enable(to, true);
        m_panels.SetShown(&to);
    };
    swap(old, target);
    // The modes change after the swap. If either fails, both the swap and the modes are put back
    // and the failure is returned.
    HRESULT hr = putCompactMode(old.control(), false);
    if (SUCCEEDED(hr)) hr = putCompactMode(target.control(), true);
    if (FAILED(hr)) {
        swap(target, old);
        putCompactMode(target.control(), false);
        putCompactMode(old.control(), true);
        return hr;
    }
    // The area offset stays; only the strip moves to the new panel's label.
    ScrollPanels(m_areaScroll, &target == &m_panels.Recorder() ? m_skin.StripTravel() : 0);
    return S_OK;
}

void CFrameViews::SwitchAnimated(HostedControl& old, HostedControl& target, int direction)
{
    CFramePanels::Enable(old, false);
    target.container->show();
    CFramePanels::Enable(target, true);
    CStaticCtrl* strip = m_skin.Strip();
    const int stripWidth = m_skin.StripTravel();
    const QScreen* screen = QGuiApplication::primaryScreen();
    // The step count depends on whether the primary screen has at most 8 bits of colour depth.
    const int count = frame_geometry::SwitchStepCount(screen && screen->depth() <= 8 ? 256 : -1);
    // Each distance moves by .step `count` times, then once by .leftover when it is not zero.
    const auto vertical = frame_geometry::SwitchStepsFor(m_panels.Area()->height(), count, direction);
    const auto sideways = frame_geometry::SwitchStepsFor(stripWidth, count, direction);
    // Each step moves from the current offsets. repaint() paints at once because the loop holds
    // the event loop between steps.
    auto step = [&](int dy, int dx) {
        ScrollPanels(m_areaScroll - dy, m_stripScroll - dx);
        m_panels.Area()->repaint();
        if (strip) strip->repaint();
    };
    for (int i = 0; i < count; ++i) {
        step(vertical.step, sideways.step);
        // The sleep blocks the UI thread for each step.
        if (m_switch.stepMs > 0) QThread::msleep(m_switch.stepMs);
    }
    if (vertical.leftover || sideways.leftover) step(vertical.leftover, sideways.leftover);
    // The strip gets one extra update, after the first switch only.
    if (std::exchange(m_switch.first, false) && strip) strip->update();
    // Shown() changes only after the animation, so during it Shown() is still the old panel.
    m_panels.SetShown(&target);
}
