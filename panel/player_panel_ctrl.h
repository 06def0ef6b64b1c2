// CVykPlayerPanelCtrl ("VYK.PlayerPanel.1"): the player panel control, the face that containers and the
// dispatch table see. Its face is template IDD_PLAYER_PANEL on the CFormControl base; it holds at most one
// wave player (made with the face, by ProgID "VYK.WavePlayer"). Containers drive it through DVykPlayerPanel
// (served also as the IDispatch of IVYKPanel and IVYKSpecifyAudio), hear _DVykPlayerPanelEvents
// (asynchronous, a delivery thread per sink) and _DVYKPanelEvents (synchronous, on the UI thread), and read
// its failures through IVYKError.
//
// The control keeps the face, its layout and the player; each member passes the call on to the part that
// does the work, each a class with its own state (PanelHost is what they ask of the control):
// PanelTransport (player_panel_transport.h: play, stop, wind, drags, follow), PanelRange
// (player_panel_range.h: range, position, gaps, range texts, time fields), PanelMixer (player_panel_mixer.h:
// master volume, speed, channels, level meters), PanelPedals (player_panel_pedals.h: the USB and joystick
// readers and the pedal codes), PanelAudio (player_panel_audio.h: the current audio), PanelLoader
// (player_panel_loader.h: LoadAudio, AudioSource, Open, Save, the manager and the saver) and PanelSettings
// (player_panel_settings.h: the settings bags).
//
// Threads: an apartment object of the UI thread; every member runs there (asserted). The player's and the
// audio object's events reach the panel through sinks that those objects marshal when the panel subscribes,
// so a delivery thread calls them on the UI thread and waits for the handler. A sink reaches the panel
// through a handler the panel clears before it unsubscribes, so an event that arrives while Unadvise pumps
// (up to 5000 ms) or later does nothing. Handlers also run inside the loops of modal boxes and of the browse
// frame: code re-reads its state after any box. The pedal readers (a USB polling thread, a joystick thread)
// never touch the panel: their codes are queued to the face and handled on the UI thread; they are stopped
// before the face goes.
//
// Sources: player_panel_ctrl.cpp (life, face, layout, keys, the player's events, what the parts ask),
// player_panel_dispatch.cpp (the dispatch members), player_panel_services.cpp (settings, shutdown, system
// information, search paths, property pages).
#pragma once

#include "interfaces/vyk_audio.h"
#include "interfaces/vyk_bag.h"
#include "interfaces/vyk_dialogs.h"
#include "interfaces/vyk_panel.h"
#include "interfaces/vyk_player.h"
#include "interfaces/vyk_services.h"
#include "panel/player_panel_host.h"
#include "panel/player_panel_sinks.h"
#include "panel/widgets/dib.h"
#include "panel/widgets/form_control.h"
#include "platform/com/error_info.h"
#include "platform/com/persistence.h"
#include "shared/errors/vyk_error_impl.h"
#include "shared/events/async_events.h"

#include <QObject>

#include <array>
#include <functional>
#include <memory>
#include <optional>

class PanelAudio;
class PanelLoader;
class PanelMixer;
class PanelPedals;
class PanelRange;
class PanelTransport;
struct PanelParts;

// The pictures the face is painted with.
struct PanelSkins {
    Palette palette;
    DibHandle rising;  // buttons, channel buttons, spins, time fields, the face itself
    DibHandle falling; // location line, message line, range overview, sliders
};
// Loads the skins; false when any is missing.
using PanelSkinLoader = std::function<bool(PanelSkins*)>;
// The loader panels made from now on use (null: the module's own pictures).
void SetPanelSkinLoader(PanelSkinLoader loader);

// DVykPlayerPanel's member table.
const platform::DispatchTable& PlayerPanelDispatchTable();

class CVykPlayerPanelCtrl final
    : public platform::ComObject<
          CVykPlayerPanelCtrl, platform::DispatchImpl<CVykPlayerPanelCtrl, DVykPlayerPanel>, CFormControl,
          platform::SecondaryDispatch<CVykPlayerPanelCtrl, IVYKPanel, &PlayerPanelDispatchTable>,
          platform::SecondaryDispatch<CVykPlayerPanelCtrl, IVYKSpecifyAudio, &PlayerPanelDispatchTable>,
          platform::SupportErrorInfo<DVykPlayerPanel, IVYKPanel, IVYKSpecifyAudio>,
          AsyncConnectionPointContainer, IVYKErrorImpl<CVykPlayerPanelCtrl>, IPersistPropertyBag,
          platform::SecondaryDispatch<CVykPlayerPanelCtrl, IVYKQueryShutdown, &PlayerPanelDispatchTable>,
          platform::SecondaryDispatch<CVykPlayerPanelCtrl, IVYKSystemInfo, &PlayerPanelDispatchTable>,
          platform::SecondaryDispatch<CVykPlayerPanelCtrl, IVYKSearchPaths, &PlayerPanelDispatchTable>,
          ISpecifyPropertyPages>,
      private PanelHost {
public:
    static constexpr CLSID clsid = CLSID_VykPlayerPanel;
    static constexpr UINT errorHelpFile = 111;

    CVykPlayerPanelCtrl();
    ~CVykPlayerPanelCtrl() override;
    void finalRelease();

    static const platform::DispatchTable& dispatchTable() { return PlayerPanelDispatchTable(); }

    // ---- DVykPlayerPanel (player_panel_dispatch.cpp): each passes the call on
    VYK_DISPINTERFACE_MEMBERS(DVykPlayerPanel)

    // ---- IVYKPanel
    HRESULT get_CompactMode(LONG* pVal) override;
    HRESULT put_CompactMode(LONG newVal) override;
    HRESULT get_StereoMode(LONG* pVal) override;
    HRESULT put_StereoMode(LONG newVal) override;

    // ---- IVYKSpecifyAudio: the AudioSource property
    HRESULT put_Audio(IDispatch* newVal) override { return put_AudioSource(newVal); }
    HRESULT get_Audio(IDispatch** pVal) override { return get_AudioSource(pVal); }

    // ---- IPersist, IPersistPropertyBag: the settings (player_panel_services.cpp)
    HRESULT GetClassID(CLSID* pClassID) override;
    HRESULT InitNew() override;
    HRESULT Load(IPropertyBag* pPropBag, IErrorLog* pErrorLog) override;
    HRESULT Save(IPropertyBag* pPropBag, BOOL fClearDirty, BOOL fSaveAllProperties) override;

    // ---- IVYKQueryShutdown, IVYKSystemInfo, IVYKSearchPaths, ISpecifyPropertyPages
    // (player_panel_services.cpp)
    HRESULT QueryShutdown(LONG* pReserved) override;
    HRESULT get_SystemInfo(Variant* pVal) override;
    HRESULT get__NewEnum(IUnknown** ppUnk) override;
    HRESULT get_Item(const Variant& Index, QString* Path) override;
    HRESULT get_Count(LONG* pVal) override;
    HRESULT Append(const QString& Path) override;
    HRESULT Insert(SHORT Index, const QString& Path) override;
    HRESULT Remove(const QString& Path) override;
    HRESULT Clear() override;
    HRESULT Load() override;
    HRESULT Save() override;
    HRESULT GetPages(CAUUID* pPages) override;

    // ---- keys
    // Accelerator table IDR_PANEL_ACCELERATORS and the panel's own Ctrl+`; a consumed key abandons edits in
    // the time fields.
    HRESULT TranslateAccelerator(QKeyEvent* key) override;
    // The program's hot keys: exactly Ctrl with Up, Down, 1-5 (either block) or `.
    HRESULT OnHotKey(Qt::KeyboardModifiers modifiers, Qt::Key key) override;
    // Runs command `id` of the face; false when the panel has no such command.
    bool OnCommand(UINT id);

    // ---- the player's events (sink id 1): the parts follow them, and the panel relays them to its sinks.
    void OnPlayerEvent(DISPID dispid, const Variant* args, UINT count);
    // Switches the layout and tells the container and the sinks of _DVYKPanelEvents.
    void SetCompactView(bool compact) override;

    // The wave player the face made (null without one), for in-process tools that listen to it too.
    IVYKPlayer* Player() const override { return m_player.get(); }

    // The parts (in-process tools and tests reach them directly).
    PanelTransport& Transport() const;
    PanelRange& Range() const;
    PanelMixer& Mixer() const;
    PanelPedals& Pedals() const;
    PanelAudio& CurrentAudio() const;
    PanelLoader& Loader() const;

protected:
    // CFormControl
    platform::ui::DialogForm::ItemFactory ItemFactory() override;
    void OnInitialUpdate() override;
    void OnDestroyWindow() override;
    void OnLeftButtonDown() override;
    void OnPaint(QPainter& painter) override;
    QSize ControlExtent(const QSize& proposed) const override;
    QString ControlSource() const override;

private:
    // ---- PanelHost
    QWidget* Face() const override;
    IVYKAudioInfo* Audio() const override;
    LONG RangeStartPosition() const override;
    LONG RangeEndPosition() const override;
    bool IsCompact() const override { return m_compact; }
    void MarkModified() override;
    void FirePanelEvent(DISPID dispid, std::vector<Variant> args) override;
    HRESULT Fail(HRESULT code) override;
    HRESULT FailFrom(HRESULT code, IUnknown* object) override;
    HRESULT FailWith(HRESULT code, const QString& text) override;
    void ShowFailure(HRESULT code) override;

    // ---- failures of the members
    HRESULT NeedAudio();
    HRESULT NeedPlayer();
    HRESULT NeedNoDrag();

    // ---- face
    bool LoadSkins();
    void SetUpFace();
    void GiveWidgets();
    void CreatePlayer();
    void ReleasePlayer();
    void FireViewChanged();
    // Settings loaded or saved; a failure becomes E_FAIL with its description.
    HRESULT ExchangeSettings(IPropertyBag* bag, IErrorLog* log, bool saving, BOOL saveAll);
    // A call on the manager's search paths, its failure taken over.
    HRESULT OnSearchPaths(const std::function<HRESULT(IVYKSearchPaths*)>& call);

    template <class W> W* item(int id) const;

    static constexpr int kChannels = 4;
    // Where the items of the normal view are, for the way back from the compact one.
    struct NormalLayout {
        std::array<QRect, kChannels> channelButtonRects;
        QRect playTimeRect;
    };

    ComPtr<IVYKPlayer> m_player;
    ComPtr<CPanelPlayerSink> m_playerSink;
    DWORD m_playerCookie = 0;
    std::optional<PanelSkins> m_skins; // loaded with the face
    bool m_compact = false;
    QSize m_compactExtent;
    NormalLayout m_normalLayout;
    AsyncEventPoint m_panelEvents;          // _DVykPlayerPanelEvents
    platform::ConnectionPoint m_syncEvents; // _DVYKPanelEvents
    std::unique_ptr<PanelParts> m_parts;
};

// Defined here, as every source of the control uses it: a definition in one source is inlined there and
// leaves the others' uses undefined in an optimised build.
template <class W> W* CVykPlayerPanelCtrl::item(int id) const
{
    return Window() ? Window()->itemAs<W>(id) : nullptr;
}
