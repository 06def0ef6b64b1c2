// The main window's views: the full view with its chrome around the panel area and the compact view of the
// panel alone, always on top; the panel switch, which scrolls the panel area and the caption strip from one
// panel to the other (the compact view swaps them at once).
//
// A view change comes from the shown panel (its ViewChanged event and the hosting's view notification).
// While a switch runs, both are held and the view of the panel shown at its end is laid out once: the old
// panel's step back to the full view never shows.
#include "frame/frame_geometry.h"
#include "frame/frame_object.h"
#include "frame/main_window.h"
#include "interfaces/vyk_panel.h"
#include "panel/widgets/static_ctrl.h"
#include "platform/desktop/desktop_services.h"
#include "platform/ui/control_container.h"
#include "platform/ui/control_hosting.h"

#include <QApplication>
#include <QScreen>
#include <QThread>
#include <QWindow>

namespace {

constexpr int kChromeItems[] = {IDC_LOGO,         IDC_ALWAYS_ON_TOP, IDC_HELP,
                                IDC_CLOSE,        IDC_MINIMIZE,      IDC_PROPERTIES,
                                IDC_COMPACT_VIEW, IDC_CAPTION_STRIP, IDC_SWITCH_PANELS};

HRESULT putCompactMode(IUnknown* control, bool compact)
{
    ComPtr<IVYKPanel> panel;
    if (!control || FAILED(control->QueryInterface(IVYKPanel::iid, panel.putVoid()))) return E_NOINTERFACE;
    return panel->put_CompactMode(compact ? 1 : 0);
}

} // namespace

short CVykFrameDlg::VisiblePanel() const
{
    if (m_shownPanel == &m_player) return 0;
    if (m_shownPanel == &m_recorder) return 1;
    return -1;
}

bool CVykFrameDlg::IsOwnDialogOpen() const
{
    // The panels' Open Audio and Save Audio windows are modal dialogs owned by this window (whatever their
    // titles say in a translation).
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window != this && window->isVisible() && window->isModal() && window->parentWidget() &&
            window->parentWidget()->window() == this)
            return true;
    return false;
}

void CVykFrameDlg::ShowPanel(HostedControl& panel)
{
    if (m_shownPanel == &panel) return;
    if (m_shownPanel && m_shownPanel->container) {
        m_shownPanel->container->hide();
        EnablePanel(*m_shownPanel, false);
    }
    m_shownPanel = &panel;
    if (panel.container) {
        panel.container->show();
        EnablePanel(panel, true);
    }
}

void CVykFrameDlg::ScrollPanels(int areaOffset, int stripOffset)
{
    m_areaScroll = areaOffset;
    m_stripScroll = stripOffset;
    const int height = m_panelArea->height();
    if (m_player.container) m_player.container->move(0, -areaOffset);
    if (m_recorder.container) m_recorder.container->move(0, height - areaOffset);
    auto* strip = itemAs<CStaticCtrl>(IDC_CAPTION_STRIP);
    if (!strip || !m_playbackLabel) return;
    const int margin = strip->GetMargin();
    m_playbackLabel->move(margin - stripOffset, margin);
    m_recordingLabel->move(margin + StripTravel() - stripOffset, margin);
}

int CVykFrameDlg::StripTravel() const
{
    const auto* strip = itemAs<CStaticCtrl>(IDC_CAPTION_STRIP);
    return strip ? strip->width() - 2 * strip->GetMargin() : 0;
}

void CVykFrameDlg::ApplyView(bool compact)
{
    if (!m_shownPanel || !m_shownPanel->container) return;
    for (int id : kChromeItems)
        if (QWidget* chrome = item(id))
            chrome->setVisible(!compact && !(id == IDC_SWITCH_PANELS && m_switchRemoved));
    QSize extent;
    IVykControl* control = m_shownPanel->container->control();
    if (control && SUCCEEDED(control->GetExtent(&extent))) {
        m_positionLock = false;
        const bool recorderShown = m_shownPanel == &m_recorder;
        if (compact) {
            m_panelArea->setGeometry(QRect(QPoint(5, 5), extent));
            m_shownPanel->container->resize(extent);
            setFixedSize(frame_geometry::CompactWindowSize(extent));
            MoveWindow(m_compactPosition);
            m_positionLock = true;
        } else {
            m_panelArea->setGeometry(QRect(m_panelOffset, extent));
            for (HostedControl* panel : {&m_player, &m_recorder})
                if (panel->container) panel->container->resize(extent);
            setFixedSize(frame_geometry::FullWindowSize(extent, metrics().pixelSize().height()));
            MoveWindow(m_fullPosition);
        }
        ScrollPanels(recorderShown ? extent.height() : 0, recorderShown ? StripTravel() : 0);
    }
    if (m_frame && compact != m_compactView) m_frame->FireViewModeChanged(compact ? 1 : 0);
    m_compactView = compact;
    if (compact) {
        ApplyTopmost(true);
    } else {
        ApplyTopmost(m_alwaysOnTop);
        if (!m_alwaysOnTop && isVisible()) {
            if (isMinimized()) showNormal();
            raise();
            activateWindow();
        }
    }
    KeepOnScreen();
    update();
}

void CVykFrameDlg::OnPanelViewChanged(HostedControl& panel, bool compact)
{
    if (&panel != m_shownPanel) return;
    if (m_switching) {
        m_viewPending = true;
        m_pendingCompact = compact;
        return;
    }
    ApplyView(compact);
}

HRESULT CVykFrameDlg::SetPanelCompactView(HostedControl* panel, bool compact)
{
    if (!panel || !panel->control()) return E_UNEXPECTED;
    if (IsOwnDialogOpen()) return VYK_E_FRAME_DIALOG_OPEN;
    if (isMinimized()) showNormal();
    MoveWindow(compact ? m_compactPosition : m_fullPosition);
    return putCompactMode(panel->control(), compact);
}

HRESULT CVykFrameDlg::SetCompactView(bool compact)
{
    return SetPanelCompactView(m_shownPanel, compact);
}

void CVykFrameDlg::SetAlwaysOnTop(bool onTop)
{
    m_alwaysOnTop = onTop;
    if (!m_compactView) ApplyTopmost(onTop);
}

void CVykFrameDlg::ApplyTopmost(bool on)
{
    if (on != m_topmost) {
        m_topmost = on;
        Qt::WindowFlags flags = windowFlags();
        flags.setFlag(Qt::WindowStaysOnTopHint, on);
        if (!testAttribute(Qt::WA_WState_Created)) {
            setWindowFlags(flags); // no native window yet: it is made with the flag
        } else {
            // The native window stays (a new one would lose its place and its id): its state changes, the
            // hint for the next mapping and the window manager's state of the mapped window alike.
            overrideWindowFlags(flags);
            if (QWindow* handle = windowHandle()) handle->setFlags(flags);
            if (isVisible()) platform::windowActivator().setKeepAbove(std::uintptr_t(winId()), on);
        }
    }
    UpdateAlwaysOnTopButton();
}

HRESULT CVykFrameDlg::SwitchPanels(bool notify)
{
    if (!m_shownPanel || !m_player.control()) return E_UNEXPECTED;
    if (!m_recorder.control()) return VYK_E_FRAME_NO_RECORDER;
    if (IsOwnDialogOpen()) return VYK_E_FRAME_DIALOG_OPEN;
    if (m_switching) return E_UNEXPECTED;
    HostedControl& old = *m_shownPanel;
    HostedControl& target = &old == &m_player ? m_recorder : m_player;
    m_switching = true;
    m_viewPending = false;
    HRESULT hr = S_OK;
    if (m_compactView)
        hr = SwitchCompact(old, target);
    else
        SwitchAnimated(old, target, &target == &m_recorder ? -1 : 1);
    m_switching = false;
    if (std::exchange(m_viewPending, false)) ApplyView(m_pendingCompact);
    if (FAILED(hr)) return hr;
    if (m_frame) m_frame->FirePanelSwitched(VisiblePanel());
    if (notify) AnnounceVisiblePanel(m_shownPanel == &m_player);
    return S_OK;
}

HRESULT CVykFrameDlg::SwitchCompact(HostedControl& old, HostedControl& target)
{
    auto swap = [this](HostedControl& from, HostedControl& to) {
        EnablePanel(from, false);
        from.container->hide();
        to.container->show();
        EnablePanel(to, true);
        m_shownPanel = &to;
    };
    swap(old, target);
    HRESULT hr = putCompactMode(old.control(), false);
    if (SUCCEEDED(hr)) hr = putCompactMode(target.control(), true);
    if (FAILED(hr)) {
        swap(target, old);
        putCompactMode(target.control(), false);
        putCompactMode(old.control(), true);
        return hr;
    }
    ScrollPanels(m_areaScroll, &target == &m_recorder ? StripTravel() : 0);
    return S_OK;
}

void CVykFrameDlg::SwitchAnimated(HostedControl& old, HostedControl& target, int direction)
{
    EnablePanel(old, false);
    target.container->show();
    EnablePanel(target, true);
    auto* strip = itemAs<CStaticCtrl>(IDC_CAPTION_STRIP);
    const int stripWidth = StripTravel();
    const QScreen* screen = QGuiApplication::primaryScreen();
    const int count = frame_geometry::SwitchStepCount(screen && screen->depth() <= 8 ? 256 : -1);
    const auto vertical = frame_geometry::SwitchStepsFor(m_panelArea->height(), count, direction);
    const auto sideways = frame_geometry::SwitchStepsFor(stripWidth, count, direction);
    auto step = [&](int dy, int dx) {
        ScrollPanels(m_areaScroll - dy, m_stripScroll - dx);
        m_panelArea->repaint();
        if (strip) strip->repaint();
    };
    for (int i = 0; i < count; ++i) {
        step(vertical.step, sideways.step);
        if (m_switchStepMs > 0) QThread::msleep(m_switchStepMs);
    }
    if (vertical.leftover || sideways.leftover) step(vertical.leftover, sideways.leftover);
    if (std::exchange(m_firstSwitch, false) && strip) strip->update();
    m_shownPanel = &target;
}
