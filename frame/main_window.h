// CVykFrameDlg, the program's only top-level window: a frameless window with a task-bar entry, laid out from
// template 102 in dialog units, hosting the player panel ("VYK.PlayerPanel.1", IDC_PLAYER_PANEL) and, with
// the recorder product, the outside recorder panel (IDC_RECORDER_PANEL) in its panel area, one shown at a
// time, and a hidden outside Quorrel client (IDC_QUORREL_CLIENT). It takes the commands of its buttons and of
// accelerator table 128, the program's global hot keys, the end of the session and, with a recorder, the
// coming suspend.
//
// It keeps its own settings (frame_settings.cpp), draws its own skin with the chrome buttons and the caption
// strip (frame_skin.cpp), has a full and a compact view and scrolls from one panel to the other
// (frame_views.cpp), and is dragged by its own surface, locked in place in the compact view and kept on the
// screen (frame_placement.cpp). It carries out the requests of the start and of a second start
// (frame_requests.cpp), exchanges the player panel's content with the Quorrel client (quorrel_exchange.cpp)
// and relays the panels' and the client's events (event_relay.cpp).
//
// Sources: main_window.cpp (creation, hosting, teardown), main_window_commands.cpp (commands, keys, hot
// keys, closing, session and power), main_window_settings.cpp (showing and hiding) and the seven above.
//
// Threads: the UI thread only, which is a single-threaded apartment (asserted where the window is made).
#pragma once

#include "frame/frame_event_sink.h"
#include "frame/links/argument_parser.h"
#include "frame/quorrel_state.h"
#include "interfaces/vyk_bag.h"
#include "panel/widgets/dib.h"
#include "platform/com/persistence.h"
#include "platform/desktop/hot_key_service.h"
#include "platform/ui/dialog_form.h"

#include <QPointer>

class CRequestQueue;

#include <cstdint>

class CDispatchDriver;
class CFrame;
class CHyperlinkRequest;
class CStaticCtrl;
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

// The folder of the program, where "Configuration.ini" may lie; a test may name another.
QString FrameProgramFolder();
void SetFrameProgramFolder(const QString& folder);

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
    // The About box (the logo's command) and the system information report it shows.
    void ShowAboutBox();
    HRESULT CollectSystemInfo(Variant* result);

    // ---- requests (frame_requests.cpp)
    // A settings-wizard request ("?runwizard") with the recorder product: the flag by which the recorder
    // runs its wizard at its next start is written (VYK_E_FRAME_WIZARD_NEXT_START); S_OK when nothing was
    // asked or could be done; else the failure of the write.
    HRESULT RunWizard(const QString& text);
    // Carries out a request: a shortcut path, a "vyk://" link (loaded into the player panel; *loaded set),
    // "-embedding" or nothing; anything else is VYK_E_FRAME_LINK_INCOMPLETE. With checkWizard, RunWizard
    // first (its failure, the wizard code included, is returned at once).
    HRESULT ProcessCommandLine(const QString& text, bool checkWizard, bool* loaded);
    // A request from outside (a second start, a client): served now, or after the request being served or
    // the window's own dialog (request_queue.h).
    HRESULT SubmitRequest(const QString& text);
    const CRequestQueue& Requests() const { return *m_requests; }

    // ---- the Quorrel exchange (quorrel_exchange.cpp) and the event relay (event_relay.cpp)
    // Tells the client what the player panel (player) or the recorder panel holds.
    void AnnounceVisiblePanel(bool player);
    // The player panel loaded this audio (its AudioLoaded event, or called directly).
    void OnAudioLoaded(const QString& path, const QString& location, DATE date);
    // True when the player panel holds the location (any case) on the date's day, and the path (exactly)
    // unless it is empty.
    bool IsAudioLoadedInPanel(const QString& location, DATE date, const QString& path) const;
    const CQuorrelState& QuorrelState() const { return m_quorrelState; }

    // ---- settings (frame_settings.cpp)
    // Reads the frame's values from `bag` and applies them to the window as it stands; "Products" and
    // "Disable Hotkeys" only in the creation passes. E_INVALIDARG without a bag, else S_OK.
    HRESULT LoadFrameValues(IPropertyBag* bag, bool creationPass = false);
    // A shortcut's or a client's bag: a file bag switches to the player panel first; then the frame's
    // values, the recorder panel's and the player panel's. The first failure.
    HRESULT LoadFromBag(IPropertyBag* bag);
    // The frame's own values (user settings only), then the player's and the recorder's. The first failure.
    HRESULT SaveToBag(IPropertyBag* bag, bool clearDirty);
    // The machine pass, then the user pass, each with its box on failure.
    HRESULT SaveSettings();
    // Loads a shortcut file (through LoadFromBag, so into the player panel); its failure is recorded and
    // returned.
    HRESULT OpenShortcutFile(const QString& path);
    static bool LooksLikeSettingsFile(const QString& path);
    QPoint FullViewPosition() const { return m_fullPosition; }
    QPoint CompactViewPosition() const { return m_compactPosition; }

    // ---- views (frame_views.cpp)
    // Shows the other panel (scrolling to it in the full view); with `notify`, the Quorrel client then hears
    // what the shown panel holds.
    HRESULT SwitchPanels(bool notify = true);
    // Asks the shown panel for a view; its ViewChanged lays the window out.
    HRESULT SetCompactView(bool compact);
    // The always-on-top setting: stored, and applied unless the compact view is on.
    void SetAlwaysOnTop(bool onTop);
    bool CompactView() const { return m_compactView; }
    bool AlwaysOnTop() const { return m_alwaysOnTop; }
    // Whether the window stays on top now (the compact view always does).
    bool IsTopmost() const { return m_topmost; }
    // A modal dialog of the panels (Open Audio, Save Audio) owned by this window is open.
    bool IsOwnDialogOpen() const;
    // -1 none, 0 the player panel, 1 the recorder panel.
    short VisiblePanel() const;
    // The pause between two steps of the switch (20 ms).
    void SetSwitchStepDelay(int ms) { m_switchStepMs = ms; }

    // ---- placement (frame_placement.cpp)
    // Pulls the window back into the work area and stores its position.
    void KeepOnScreen();
    bool PositionLocked() const { return m_positionLock; }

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
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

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

    // ---- creation (main_window.cpp)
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

    // ---- commands (main_window_commands.cpp)
    bool TranslateFrameKey(QKeyEvent* key);
    void ConnectDesktopServices();
    void DisconnectDesktopServices();
    void ShowHelp();
    HRESULT ShowPropertiesDialog();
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

    // ---- settings (frame_settings.cpp)
    HRESULT ReadCreationSettings(); // machine, user, then Configuration.ini; the registry chain's result
    void ReadConfigurationFile();   // Configuration.ini, when it lies beside the program
    HRESULT LoadCreationPanels(bool* iniFailed); // the panels in the same passes
    HRESULT LoadPanel(HostedControl& panel, IPropertyBag* bag);
    HRESULT SaveFrameValues(IPropertyBag* bag);
    HRESULT SavePanel(HostedControl& panel, IPropertyBag* bag, bool clearDirty);
    HRESULT PointBag(DWORD baseKey, ULONG flags);
    void ApplyDefaultPositions();

    // ---- skin (frame_skin.cpp)
    bool LoadPictures();
    void SetupChrome();
    void PaintBands(QPainter& painter, const QRect& rect);
    void UpdateAlwaysOnTopButton();

    // ---- views (frame_views.cpp)
    void ApplyView(bool compact);
    void OnPanelViewChanged(HostedControl& panel, bool compact);
    HRESULT SetPanelCompactView(HostedControl* panel, bool compact);
    void ApplyTopmost(bool on);
    void ShowPanel(HostedControl& panel);
    QRect WorkArea() const;
    void ScrollPanels(int areaOffset, int stripOffset);
    int StripTravel() const; // how far the caption strip scrolls from one label to the other
    HRESULT SwitchCompact(HostedControl& old, HostedControl& target);
    void SwitchAnimated(HostedControl& old, HostedControl& target, int direction);

    // ---- placement (frame_placement.cpp)
    void BeginDrag(const QPoint& globalPress);
    void DragTo(const QPoint& global);
    void MoveWindow(const QPoint& topLeft);
    void StorePosition();
    void WatchScreens();

    CFrame* m_frame;
    HostedControl m_player;
    HostedControl m_recorder;
    HostedControl m_quorrel;
    HostedControl* m_shownPanel = nullptr;
    CQuorrelState m_quorrelState;
    std::unique_ptr<CArgumentParser> m_parser; // of the last request text
    CRequestQueue* m_requests = nullptr;       // a child of the window
    ComPtr<IVYKRegistryBag> m_registryBag;
    ComPtr<IPropertyBag> m_propertyBag;
    ComPtr<IPropertyBag> m_iniBag; // Configuration.ini, through the creation only
    QWidget* m_panelArea = nullptr;
    QPoint m_panelOffset;
    // The skin: textures 131 and 130, logo IDB_FRAME_LOGO, palette IDB_PANEL_PALETTE; the caption strip's two
    // labels.
    DibHandle m_background;
    DibHandle m_frameTexture;
    DibHandle m_logo;
    Palette m_palette;
    CStaticCtrl* m_playbackLabel = nullptr;
    CStaticCtrl* m_recordingLabel = nullptr;
    // Placement: the positions of the two views (kUnplaced until known), the drag, the compact view's lock.
    QPoint m_fullPosition{-1, -1};
    QPoint m_compactPosition{-1, -1};
    QPoint m_dragPressGlobal;
    QPoint m_dragStartPos;
    bool m_dragging = false;
    bool m_positionLock = false;
    int m_ownMoves = 0;
    // Views: the scroll of the panel area and the caption strip, the switch in progress.
    int m_areaScroll = 0;
    int m_stripScroll = 0;
    int m_switchStepMs = 20;
    bool m_switching = false;
    bool m_firstSwitch = true;
    bool m_viewPending = false;
    bool m_pendingCompact = false;
    bool m_topmost = false;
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
