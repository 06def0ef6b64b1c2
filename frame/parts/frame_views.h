// CFrameViews: the main window's views: the full view with its chrome around the panel area and the compact
// view of the panel alone, always on top; the always-on-top setting; the panel switch, which scrolls the
// panel area and the caption strip from one panel to the other (the compact view swaps them at once).
//
// A view change comes from the shown panel (its ViewChanged event and the hosting's view notification).
// While a switch runs, both are held and the view of the panel shown at its end is laid out once: the old
// panel's step back to the full view never shows.
//
// Threads: the UI thread only.
#pragma once

#include "frame/object/frame_owner.h"

#include <QPoint>

#include <functional>

class CFramePanels;
class CFramePlacement;
class CFrameSkin;
class QWidget;
struct HostedControl;

namespace platform::ui {
class DialogForm;
}

// A modal dialog (the panels' Open Audio and Save Audio) owned by `window` is open.
bool IsOwnDialogOpen(const QWidget* window);

class CFrameViews {
public:
    CFrameViews(platform::ui::DialogForm& window, CFramePanels& panels, CFrameSkin& skin,
                CFramePlacement& placement, const CFrameLink& frame);

    // Told after a switch that went, with `notify`: whether the player panel is shown now.
    void SetAnnouncer(std::function<void(bool player)> announce) { m_announce = std::move(announce); }
    // Where the panel area lies in the full view.
    void SetPanelOffset(const QPoint& offset) { m_panelOffset = offset; }
    // Without both panels the switch button stays hidden.
    void SetSwitchRemoved(bool removed) { m_switchRemoved = removed; }
    bool SwitchRemoved() const { return m_switchRemoved; }

    // Shows the other panel (scrolling to it in the full view); with `notify`, the Quorrel client then hears
    // what the shown panel holds.
    HRESULT SwitchPanels(bool notify = true);
    // Asks the shown panel (or `panel`) for a view; its ViewChanged lays the window out.
    HRESULT SetCompactView(bool compact);
    HRESULT SetPanelCompactView(HostedControl* panel, bool compact);
    // The always-on-top setting: stored, and (with `apply`) applied unless the compact view is on.
    void SetAlwaysOnTop(bool onTop, bool apply = true);
    // The compact view as a setting, before the window shows a panel.
    void SetCompactSetting(bool compact) { m_compactView = compact; }
    bool CompactView() const { return m_compactView; }
    bool AlwaysOnTop() const { return m_alwaysOnTop; }
    // Whether the window stays on top now (the compact view always does).
    bool IsTopmost() const { return m_topmost; }
    // The pause between two steps of the switch (20 ms).
    void SetSwitchStepDelay(int ms) { m_switch.stepMs = ms; }

    // Lays the window out for the view of the shown panel.
    void ApplyView(bool compact);
    // Makes the window stay on top or not.
    void ApplyTopmost(bool on);
    // A panel's view changed: laid out when it is the shown panel, held while a switch runs.
    void OnPanelViewChanged(HostedControl& panel, bool compact);

private:
    void ScrollPanels(int areaOffset, int stripOffset);
    HRESULT SwitchCompact(HostedControl& old, HostedControl& target);
    void SwitchAnimated(HostedControl& old, HostedControl& target, int direction);

    // A switch in progress and the view change it holds.
    struct SwitchState {
        int stepMs = 20;
        bool running = false;
        bool first = true;
        bool viewPending = false;
        bool pendingCompact = false;
    };

    platform::ui::DialogForm& m_window;
    CFramePanels& m_panels;
    CFrameSkin& m_skin;
    CFramePlacement& m_placement;
    const CFrameLink& m_frame;
    std::function<void(bool player)> m_announce;
    QPoint m_panelOffset;
    int m_areaScroll = 0;
    int m_stripScroll = 0;
    SwitchState m_switch;
    bool m_compactView = false;
    bool m_alwaysOnTop = false;
    bool m_topmost = false;
    bool m_switchRemoved = false;
};
