// CVykFrameDlg, the program's only top-level window: a frameless window with a task-bar entry, laid out from
// template 102 in dialog units, hosting the player panel ("VYK.PlayerPanel.1", id 1002) and, with the
// recorder product, the outside recorder panel (id 1003) in its panel area, one shown at a time, and a hidden
// outside Quorrel client (id 1005). It takes the commands of its buttons and of accelerator table 128, the
// program's global hot keys, the end of the session and, with a recorder, the coming suspend.
//
// The settings, the chrome and views stand in here at their smallest: the frame values Products, Disable
// Hotkeys and PanelVisible; a layout around the panel's extent.
//
// Sources: frame_window.cpp (creation, hosting, teardown), frame_window_commands.cpp (commands, keys, hot
// keys, closing, session and power), frame_window_settings.cpp (settings and views), frame_requests.cpp
// (command lines and links), frame_shortcut.cpp (shortcut files), quorrel_exchange.cpp (the Quorrel
// client's content) and event_relay.cpp (the panels' and the client's events).
//
// Threads: the UI thread only, which is a single-threaded apartment (asserted where the window is made).
#pragma once

#include "frame/frame_event_sink.h"
#include "frame/links/argument_parser.h"
#include "frame/quorrel_state.h"
#include "interfaces/vyk_bag.h"
#include "platform/com/persistence.h"
#include "platform/desktop/hot_key_service.h"
#include "platform/ui/dialog_form.h"

#include <QPointer>

#include <cstdint>

class CDispatchDriver;
class CFrame;
class CHyperlinkRequest;
class QKeyEvent;

namespace platform::ui {
class ControlContainer;
}

// The template's ids of the main window's items and its commands.
enum FrameItem : int {
    IDC_CAPTION_STRIP = 1002,
    IDC_SWITCH_PANELS = 1003,
    IDC_COMPACT_VIEW = 1004,
    IDC_PROPERTIES = 1005,
    IDC_HELP = 1006,
    IDC_MINIMIZE = 1007,
    IDC_CLOSE = 1008,
    IDC_LOGO = 1010,
    IDC_ALWAYS_ON_TOP = 1024,
    IDC_PANEL_AREA = 1033,
    IDC_PLAYER_PANEL = 1002,
    IDC_RECORDER_PANEL = 1003,
    IDC_QUORREL_CLIENT = 1005,
    ID_MONO = 32844,
    ID_STEREO = 32845,
};

// Bits of the Products value.
inline constexpr std::uint32_t ProductPlayer = 0x1;
inline constexpr std::uint32_t ProductRecorder = 0x2;

// Main window template 102.
platform::ui::DialogTemplate FrameWindowTemplate();

class CVykFrameDlg final : public platform::ui::DialogForm {
public:
    explicit CVykFrameDlg(CFrame* frame);
    ~CVykFrameDlg() override;

    // Builds the window: the steps of its creation in order, the start-up request last. False when a step
    // failed: its box was shown and the window torn down.
    bool OnInitDialog(const QString& commandLine);
    // The teardown (hot keys, the Quorrel client, then the recorder's and the player's sinks and windows);
    // once.
    void OnDestroy();

    // Shows the window (entering the running object table) or hides it (leaving it).
    void ShowFrameWindow();
    void HideFrameWindow();

    // ---- operations of the main window
    // Registers (on) or unregisters ids 1-14; the last service status as a failure code (S_OK when all went).
    HRESULT SetHotKeys(bool on);
    // The recorder panel, then the player panel, may close now; a panel without IVYKQueryShutdown agrees.
    bool QueryPanelsShutdown();
    // When the panels agree: saves the settings, hides the window and lets the Quorrel client go.
    void CloseFrame();
    void ReleaseQuorrelClient();
    void OnCommand(int id);
    void OnHotKey(const platform::HotKeyMessage& message);
    // The session manager asks whether the session may end; the session ends (save, disconnect, end).
    bool OnQueryEndSession();
    void OnEndSession();
    // The computer is about to suspend (only heard with a recorder panel).
    void OnSuspend();

    // ---- requests (frame_requests.cpp)
    // A settings-wizard request ("?runwizard") with the recorder product: the flag by which the recorder
    // runs its wizard at its next start is written (VYK_E_FRAME_WIZARD_NEXT_START); S_OK when nothing was
    // asked or could be done; else the failure of the write.
    HRESULT RunWizard(const QString& text);
    // Carries out a request: a shortcut path, a "vyk://" link (loaded into the player panel; *loaded set),
    // "-embedding" or nothing; anything else is VYK_E_FRAME_LINK_INCOMPLETE. With checkWizard, RunWizard
    // first (its failure, the wizard code included, is returned at once).
    HRESULT ProcessCommandLine(const QString& text, bool checkWizard, bool* loaded);
    // Opens a shortcut file into the player panel.
    HRESULT OpenShortcutFile(const QString& path);

    // ---- the Quorrel exchange (quorrel_exchange.cpp) and the event relay (event_relay.cpp)
    // Tells the client what the player panel (player) or the recorder panel holds.
    void AnnounceVisiblePanel(bool player);
    // The player panel loaded this audio (its AudioLoaded event, or called directly).
    void OnAudioLoaded(const QString& path, const QString& location, DATE date);
    // True when the player panel holds the location (any case) on the date's day, and the path (exactly)
    // unless it is empty.
    bool IsAudioLoadedInPanel(const QString& location, DATE date, const QString& path) const;
    const CQuorrelState& QuorrelState() const { return m_quorrelState; }

    // ---- views (the stand-in of the chrome and views)
    // Shows the other panel; with announce, the client then hears what the shown panel holds.
    HRESULT SwitchPanels(bool announce = true);
    HRESULT SetCompactView(bool compact);
    void SetAlwaysOnTop(bool onTop);
    bool CompactView() const { return m_compactView; }
    bool AlwaysOnTop() const { return m_alwaysOnTop; }
    // -1 none, 0 the player panel, 1 the recorder panel.
    short VisiblePanel() const;

    // ---- what the Frame object and tests read
    IUnknown* PlayerPanelControl() const;
    IUnknown* RecorderPanelControl() const;
    bool HasQuorrelClient() const;
    QString QuorrelLastError() const { return m_quorrelState.lastError; }
    std::uint32_t Products() const { return m_products; }
    bool HotKeysRegistered() const { return m_hotKeysRegistered; }
    bool HasSwitchButton() const { return !m_switchRemoved; }
    std::uint64_t NativeWindowId();
    void ForgetFrame() { m_frame = nullptr; }

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // A hosted control with its sinks.
    struct HostedControl {
        QPointer<platform::ui::ControlContainer> container;
        SinkConnection panelEvents; // _DVYKPanelEvents (sinks 1 and 2), or the Quorrel client's (sink 4)
        SinkConnection ownEvents;   // the panel's own events (sinks 3 and 5)
        DISPID enabledDispid = 0;   // "Enabled": 0 not looked up, -1 none
        IUnknown* control() const;
        ComPtr<IDispatch> dispatch() const;
    };

    // ---- creation (frame_window.cpp)
    HRESULT CreatePanel(HostedControl& panel, const char* progId, int id, const QRect& rect);
    void ConnectPanelSinks(HostedControl& panel, REFIID ownEvents);
    void CreateQuorrelClient();
    bool CreatePanels();
    void ShowFirstPanel();
    void DestroyPanel(HostedControl& panel);
    void EnablePanel(HostedControl& panel, bool enable);
    void OnPanelEvent(HostedControl& panel, DISPID dispid, const std::vector<Variant>& args);
    bool Fail(); // tears down after a failed creation step; false
    HostedControl* ShownPanel();

    // ---- commands (frame_window_commands.cpp)
    bool TranslateFrameKey(QKeyEvent* key);
    void ConnectDesktopServices();
    void DisconnectDesktopServices();
    void ShowHelp();
    void SetStereoMode(bool stereo);

    // ---- requests, the Quorrel exchange and the relay
    HRESULT UseParserFor(const QString& text);
    HRESULT LoadLink(const CHyperlinkRequest& link, bool* loaded);
    CDispatchDriver GetPlayerDriver() const;
    CDispatchDriver GetRecorderDriver() const;
    CDispatchDriver QuorrelDriver() const;
    void SetQuorrelError(UINT messageId, HRESULT code, const QString& failureText);
    void StartQuorrelExchange(bool linkLoaded);
    void TakeClientContent(CDispatchDriver& client, const QString& path, const QString& location, DATE date);
    void GiveContentToClient(CDispatchDriver& client, const QString& path, const QString& location,
                             DATE date);
    void OnQuorrelLoadContent(const QString& location, DATE date, const QString& path);
    void OnQuorrelUnloadContent(const QString& location, DATE date);
    void OnPlayerPanelEvent(DISPID dispid, const std::vector<Variant>& args);
    void OnQuorrelEvent(DISPID dispid, const std::vector<Variant>& args);
    void OnRecorderEvent(DISPID dispid, const std::vector<Variant>& args);
    void RelayRange(CDispatchDriver& client, DATE start, DATE end);
    void RelayPlayState(CDispatchDriver& client, LONG playState);
    void RelayPosition(CDispatchDriver& client, DATE time);
    void RelaySpeed(CDispatchDriver& client, float speed);

    // ---- settings and views (frame_window_settings.cpp)
    HRESULT LoadFrameValues(DWORD baseKey);
    HRESULT LoadPanels(DWORD baseKey);
    HRESULT LoadPanel(HostedControl& panel);
    HRESULT SaveSettings();
    HRESULT SavePanels(DWORD baseKey, ULONG flags);
    HRESULT PointBag(DWORD baseKey, ULONG flags);
    void ApplyView(bool compact);
    void ShowPanel(HostedControl& panel);

    CFrame* m_frame;
    HostedControl m_player;
    HostedControl m_recorder;
    HostedControl m_quorrel;
    HostedControl* m_shownPanel = nullptr;
    CQuorrelState m_quorrelState;
    std::unique_ptr<CArgumentParser> m_parser; // of the last request text
    ComPtr<IVYKRegistryBag> m_registryBag;
    ComPtr<IPropertyBag> m_propertyBag;
    QWidget* m_panelArea = nullptr;
    QPoint m_panelOffset;
    std::uint32_t m_products = 0;
    short m_panelVisibleSetting = 1;
    bool m_hotKeysWanted = true;
    bool m_hotKeysRegistered = false;
    bool m_compactView = false;
    bool m_alwaysOnTop = false;
    bool m_switchRemoved = false;
    bool m_created = false;
    bool m_destroyed = false;
    bool m_desktopConnected = false;
};
