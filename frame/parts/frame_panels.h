// CFramePanels: the controls the main window hosts: the player panel (IDC_PLAYER_PANEL), the recorder panel
// (IDC_RECORDER_PANEL) in the window's panel area, one of them shown, and the hidden Quorrel client
// (IDC_QUORREL_CLIENT), each in its container with its event subscriptions. It makes, enables, shows and
// destroys them; what the panels' events mean is the window's, the views' and the exchange's business.
//
// Threads: the UI thread only.
#pragma once

#include "frame/base/dispatch_driver.h"
#include "frame/parts/frame_event_sink.h"

#include <QPointer>
#include <QRect>

class QWidget;

namespace platform::ui {
class ControlContainer;
}

// A hosted control with its sinks.
struct HostedControl {
    QPointer<platform::ui::ControlContainer> container;
    SinkConnection panelEvents; // _DVYKPanelEvents, or the Quorrel client's events
    SinkConnection ownEvents;   // the panel's own events
    DISPID enabledDispid = 0;   // "Enabled": 0 not looked up, -1 none
    IUnknown* control() const;
    ComPtr<IDispatch> dispatch() const;
};

class CFramePanels {
public:
    // `area` is the window's panel area, the parent of the panels' containers.
    explicit CFramePanels(QWidget* area) : m_area(area) {}

    // Hosts the control of `progId` in a hidden container (child of `parent`) at `rect`, named by `id` (0: no
    // name). A ProgID that names no class is REGDB_E_CLASSNOTREG.
    static HRESULT Host(HostedControl& panel, QWidget* parent, const char* progId, int id, const QRect& rect);
    // Destroys its control and container (its sinks are disconnected first by the caller).
    static void Destroy(HostedControl& panel);
    // Puts the control's "Enabled" property, when it has one.
    static void Enable(HostedControl& panel, bool enable);

    // Shows `panel` (enabled) in place of the shown one (hidden, disabled).
    void Show(HostedControl& panel);
    // Takes `panel` as the shown one, as a switch has shown it.
    void SetShown(HostedControl* panel) { m_shown = panel; }
    HostedControl* Shown() const { return m_shown; }
    bool PlayerShown() const { return m_shown == &m_player; }
    bool RecorderShown() const { return m_shown == &m_recorder; }
    // -1 none, 0 the player panel, 1 the recorder panel.
    short VisiblePanel() const;

    HostedControl& Player() { return m_player; }
    HostedControl& Recorder() { return m_recorder; }
    HostedControl& Quorrel() { return m_quorrel; }
    const HostedControl& Player() const { return m_player; }
    const HostedControl& Recorder() const { return m_recorder; }
    const HostedControl& Quorrel() const { return m_quorrel; }
    CDispatchDriver PlayerDriver() const { return CDispatchDriver(m_player.dispatch()); }
    CDispatchDriver RecorderDriver() const { return CDispatchDriver(m_recorder.dispatch()); }
    CDispatchDriver QuorrelDriver() const { return CDispatchDriver(m_quorrel.dispatch()); }
    QWidget* Area() const { return m_area; }

private:
    QWidget* m_area;
    HostedControl m_player;
    HostedControl m_recorder;
    HostedControl m_quorrel;
    HostedControl* m_shown = nullptr;
};
