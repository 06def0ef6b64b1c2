// CVykFrameDlg, the program's only top-level window: a frameless window with a task-bar entry, laid out from
// template 102 in dialog units, hosting the player panel ("VYK.PlayerPanel.1", IDC_PLAYER_PANEL) and, with
// the recorder product, the outside recorder panel (IDC_RECORDER_PANEL) in its panel area, one shown at a
// time, and a hidden outside Quorrel client (IDC_QUORREL_CLIENT). It takes the commands of its buttons and of
// accelerator table 128 (one table of commands and their handlers), the program's global hot keys, the end
// of the session and, with a recorder, the coming suspend.
//
// The window is the face of its parts, each a class with its own header: the hosted controls
// (frame_panels.h), the skin (frame_skin.h), the placement (frame_placement.h), the views and the switch
// (frame_views.h), the hot keys (frame_hot_keys.h), the settings (frame_settings.h), the requests
// (frame_requests.h) and the Quorrel exchange with the event relay (quorrel_exchange.h). The Frame object
// sees it as IMainWindow (main_window_face.h) and is seen through IFrameOwner (frame_owner.h).
//
// Sources: main_window.cpp (creation, hosting, teardown, drawing and the mouse) and main_window_commands.cpp
// (commands, keys, hot keys, closing, session and power).
//
// Threads: the UI thread only, which is a single-threaded apartment (asserted where the window is made).
#pragma once

#include "frame/object/main_window_face.h"
#include "frame/parts/frame_chrome.h"
#include "frame/parts/frame_hot_keys.h"
#include "frame/parts/frame_panels.h"
#include "frame/parts/frame_placement.h"
#include "frame/parts/frame_settings.h"
#include "frame/parts/frame_skin.h"
#include "frame/parts/frame_views.h"
#include "frame/parts/help_starting.h"
#include "frame/quorrel/quorrel_exchange.h"
#include "frame/requests/frame_requests.h"
#include "platform/desktop/hot_key_service.h"
#include "platform/ui/dialog_form.h"

#include <QTimer>

#include <functional>
#include <memory>
#include <span>

class QKeyEvent;

// Main window template 102.
platform::ui::DialogTemplate FrameWindowTemplate();

class CVykFrameDlg final : public platform::ui::DialogForm, public IMainWindow {
public:
    explicit CVykFrameDlg(IFrameOwner* frame);
    ~CVykFrameDlg() override;

    // ---- IMainWindow
    bool OnInitDialog(const QString& commandLine) override;
    void ServeStartUpRequest(std::function<void()> served) override;
    void OnDestroy() override;
    void ForgetFrame() override { m_frame.Forget(); }
    void ShowFrameWindow() override;
    bool IsShown() const override { return isVisible(); }
    QWidget* Widget() override { return this; }
    std::uint64_t NativeWindowId() override { return std::uint64_t(winId()); }
    IUnknown* PlayerPanelControl() const override { return m_panels.Player().control(); }
    IUnknown* RecorderPanelControl() const override { return m_panels.Recorder().control(); }
    bool HasQuorrelClient() const override { return m_panels.Quorrel().control() != nullptr; }
    short VisiblePanel() const override { return m_panels.VisiblePanel(); }
    HRESULT SwitchPanels() override { return m_views.SwitchPanels(true); }
    bool CompactView() const override { return m_views.CompactView(); }
    HRESULT SetCompactView(bool compact) override { return m_views.SetCompactView(compact); }
    bool AlwaysOnTop() const override { return m_views.AlwaysOnTop(); }
    void SetAlwaysOnTop(bool onTop) override { m_views.SetAlwaysOnTop(onTop); }
    HRESULT SubmitRequest(const QString& text) override { return m_requests.SubmitRequest(text); }
    HRESULT SubmitBag(IPropertyBag* bag) override { return m_requests.SubmitBag(bag); }
    HRESULT SaveToBag(IPropertyBag* bag, bool clearDirty) override
    {
        return m_settings.SaveToBag(bag, clearDirty);
    }

    // Hides the window (the Frame object leaves the running object table).
    void HideFrameWindow();

    // ---- commands (main_window_commands.cpp)
    // One entry of the window's table of commands: the chrome buttons and accelerator table 128 give the ids.
    struct Command {
        int id;
        void (CVykFrameDlg::*handler)();
    };
    static std::span<const Command> Commands();
    // Carries out command `id` by its handler in the table; an id not in it does nothing.
    void OnCommand(int id);
    void OnHotKey(const platform::HotKeyMessage& message);
    // The recorder panel, then the player panel, may close now; a panel without IVYKQueryShutdown agrees.
    bool QueryPanelsShutdown();
    // When the panels agree: saves the settings, hides the window and lets the Quorrel client go.
    void CloseFrame();
    // The session manager asks whether the session may end; the session ends (save, disconnect, end).
    bool OnQueryEndSession();
    void OnEndSession();
    // The computer is about to suspend (only heard with a recorder panel).
    void OnSuspend();
    // The About box (the logo's command) and the system information report it shows.
    void ShowAboutBox();
    HRESULT CollectSystemInfo(Variant* result);

    // ---- the parts
    CFrameViews& Views() { return m_views; }
    CFrameSettings& Settings() { return m_settings; }
    CFrameRequests& Requests() { return m_requests; }
    CQuorrelExchange& Exchange() { return m_exchange; }
    const CFramePlacement& Placement() const { return m_placement; }
    const CFrameHotKeys& HotKeys() const { return m_hotKeys; }
    bool HasSwitchButton() const { return !m_views.SwitchRemoved(); }

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    // ---- creation (main_window.cpp)
    bool CreatePanels();
    void ConnectPanelSinks(HostedControl& panel, REFIID ownEvents);
    void ShowFirstPanel();
    void ServePendingStartUp();
    void OnPanelEvent(HostedControl& panel, DISPID dispid, const std::vector<Variant>& args);
    bool Fail(); // tears down after a failed creation step; false

    // ---- commands (main_window_commands.cpp)
    bool TranslateFrameKey(QKeyEvent* key);
    void ConnectDesktopServices();
    void DisconnectDesktopServices();
    // The commands' handlers.
    void SwitchPanelsCommand();
    void ToggleCompactView();
    void ToggleAlwaysOnTop();
    void ShowProperties();
    void ShowHelp();
    void SetMono() { SetStereoMode(false); }
    void SetStereo() { SetStereoMode(true); }
    HRESULT ShowPropertiesDialog();
    void SetStereoMode(bool stereo);

    CFrameLink m_frame;
    CFramePanels m_panels;
    CFrameSkin m_skin;
    CFramePlacement m_placement;
    CFrameViews m_views;
    CFrameHotKeys m_hotKeys;
    CFrameSettings m_settings;
    CFrameRequests m_requests;
    CQuorrelExchange m_exchange;
    QString m_startUpRequest;              // the program's command line, until it is served
    std::function<void()> m_startUpServed; // set while the start-up request waits
    QTimer m_startUpTimer;
    std::unique_ptr<HelpStarting> m_helpStarting; // while help is on its way
    bool m_created = false;
    bool m_destroyed = false;
    bool m_desktopConnected = false;
};
