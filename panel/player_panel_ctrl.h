// CVykPlayerPanelCtrl ("VYK.PlayerPanel.1"): the player panel control. Its face is template IDD_PLAYER_PANEL
// on the CFormControl base; it holds at most one wave player (made with the face, by ProgID "VYK.WavePlayer")
// and at most one current audio object, and reaches the audio manager ("VYK.AudioManager") and the audio
// saver ("VYK.AudioSaver") by ProgID on first use. Containers drive it through DVykPlayerPanel (served also
// as the IDispatch of IVYKPanel and IVYKSpecifyAudio), hear _DVykPlayerPanelEvents (asynchronous, a delivery
// thread per sink) and _DVYKPanelEvents (synchronous, on the UI thread), and read its failures through
// IVYKError.
//
// Threads: an apartment object of the UI thread; every member runs there (asserted). The player's and the
// audio object's events reach the panel through sinks that those objects marshal when the panel subscribes,
// so a delivery thread calls them on the UI thread and waits for the handler. A sink reaches the panel
// through a pointer the panel clears before it unsubscribes, so an event that arrives while Unadvise pumps
// (up to 5000 ms) or later does nothing. Handlers also run inside the loops of modal boxes and of the browse
// frame: code re-reads its state after any box. The pedal readers (a USB polling thread, a joystick thread)
// never touch the panel: their codes are queued to the face and handled on the UI thread; they are stopped
// before the face goes.
//
// Sources: player_panel_ctrl.cpp (life, face, layout, events of the player), player_panel_dispatch.cpp (the
// dispatch members), player_panel_audio.cpp (opening, following and saving audio), player_panel_transport.cpp
// (the transport commands, the buttons' states, drags), player_panel_keys.cpp (accelerators, hot keys and
// the commands of the face), player_panel_range.cpp (range, position, breaks, the range texts and the time
// fields), player_panel_volumes.cpp (master volume, speed, channels and level meters),
// player_panel_settings.cpp (the settings bags), player_panel_pedal.cpp (the foot pedals),
// player_panel_services.cpp (shutdown, system information, search paths, property pages).
#pragma once

#include "interfaces/vyk_audio.h"
#include "interfaces/vyk_bag.h"
#include "interfaces/vyk_dialogs.h"
#include "interfaces/vyk_panel.h"
#include "interfaces/vyk_player.h"
#include "interfaces/vyk_services.h"
#include "panel/player_panel_sinks.h"
#include "panel/widgets/dib.h"
#include "panel/widgets/form_control.h"
#include "platform/com/error_info.h"
#include "platform/com/persistence.h"
#include "platform/hid/pedal_status.h"
#include "shared/errors/vyk_error_impl.h"
#include "shared/events/async_events.h"

#include <QObject>
#include <QPointer>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class CAudioRangeCtl;
class CUSBDevice;
namespace platform::hid {
class JoystickReader;
}
class CButtonCtrl;
class CLedCtrl;
class CMultiLineTextCtrl;
class CStaticCtrl;
class CVelmSliderCtrl;
class CVYKEditTimeCtl;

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

// Where panels made from now on look for their pedals: the folder of PedalScan.so (empty: the program's
// folder) and the folder of the joystick nodes (empty: /dev/input).
void SetPanelPedalFolders(QString pedalScanFolder, QString joystickFolder);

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
          ISpecifyPropertyPages> {
public:
    static constexpr CLSID clsid = CLSID_VykPlayerPanel;
    static constexpr UINT errorHelpFile = 111;

    CVykPlayerPanelCtrl();
    ~CVykPlayerPanelCtrl() override;
    void finalRelease();

    static const platform::DispatchTable& dispatchTable() { return PlayerPanelDispatchTable(); }

    // ---- DVykPlayerPanel (player_panel_dispatch.cpp)
    HRESULT get_Path(QString* pVal);
    HRESULT get_Location(QString* pVal);
    HRESULT get_Date(DATE* pVal);
    HRESULT get_RangeStart(DATE* pVal);
    HRESULT put_RangeStart(DATE newVal);
    HRESULT get_RangeEnd(DATE* pVal);
    HRESULT put_RangeEnd(DATE newVal);
    HRESULT get_PlayTime(DATE* pVal);
    HRESULT put_PlayTime(DATE newVal);
    HRESULT get_MasterVolume(LONG* pVal);
    HRESULT put_MasterVolume(LONG newVal);
    HRESULT get_ChannelVolume(SHORT channel, LONG* pVal);
    HRESULT put_ChannelVolume(SHORT channel, LONG newVal);
    HRESULT get_PlaySpeed(float* pVal);
    HRESULT put_PlaySpeed(float newVal);
    HRESULT GetStereoMode(bool* pVal);
    HRESULT PutStereoMode(bool newVal);
    HRESULT get_BrowseIfAudioNotFound(bool* pVal);
    HRESULT put_BrowseIfAudioNotFound(bool newVal);
    HRESULT get_PlayOnAudioLoad(bool* pVal);
    HRESULT put_PlayOnAudioLoad(bool newVal);
    HRESULT get_PlayState(SHORT* pVal);
    HRESULT put_PlayState(SHORT newVal);
    HRESULT get_AudioSource(IDispatch** pVal);
    HRESULT put_AudioSource(IDispatch* newVal);
    HRESULT get_FootPedalBackSpace(LONG* pVal);
    HRESULT put_FootPedalBackSpace(LONG newVal);
    HRESULT SetRange(DATE start, DATE end);
    HRESULT LoadAudio(const QString& path, const QString& location, DATE date);
    HRESULT UnloadAudio();
    HRESULT Play();
    HRESULT Rewind();
    HRESULT FastForward();
    HRESULT Pause();
    HRESULT get_Enabled(LONG* pVal);
    HRESULT put_Enabled(LONG newVal);

    // ---- IVYKPanel
    HRESULT get_CompactMode(LONG* pVal) override;
    HRESULT put_CompactMode(LONG newVal) override;
    HRESULT get_StereoMode(LONG* pVal) override;
    HRESULT put_StereoMode(LONG newVal) override;

    // ---- IVYKSpecifyAudio: the AudioSource property
    HRESULT put_Audio(IDispatch* newVal) override { return put_AudioSource(newVal); }
    HRESULT get_Audio(IDispatch** pVal) override { return get_AudioSource(pVal); }

    // ---- events of the player (sink id 1), player_panel_ctrl.cpp
    void OnPlayerEvent(DISPID dispid, const Variant* args, UINT count);
    // ---- events of the current audio (sink id 2), player_panel_audio.cpp
    void OnAudioOpened(const QString& path, const QString& location, DATE date, const QString& displayName);
    void OnAudioLengthChanged(DATE audioStart, DATE audioEnd, LONG length);
    void OnAudioRangeChanged(LONG startPosition, LONG endPosition, DATE rangeStart, DATE rangeEnd);
    void OnDataAvailable(LONG startPosition, LONG endPosition);
    void OnStatusMessage(SHORT kind, const QString& text, const QString& helpFile, LONG helpContext);
    void OnAudioClosed();

    // Commands of the face (buttons IDC_PANEL_OPEN and IDC_PANEL_SAVE, and their keys).
    void OnOpenCommand();
    void OnSaveAudio();
    // Switches the layout and tells the container and the sinks of _DVYKPanelEvents.
    void SetCompactView(bool compact);

    // ---- IPersist, IPersistPropertyBag: the settings (player_panel_settings.cpp)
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

    // ---- the pedals (player_panel_pedal.cpp): a pedal code of the USB foot control or the joystick, on the
    // UI thread; only its two low bits count.
    void OnPedal(unsigned code);
    // ---- transport (player_panel_transport.cpp): what the buttons, the keys and the foot controls run.
    // None raises: a failure shows its box and leaves the panel as it was.
    // Play (IDC_PANEL_PLAY): the player's Play; nothing without audio or during a drag. Not gated by Enabled.
    void OnPlayCommand();
    // Stop (IDC_PANEL_STOP): follow off, the player pauses; also without audio and during a drag.
    void OnStopCommand();
    // Rewind (IDC_PANEL_REWIND) and Fast Forward (IDC_PANEL_FAST_FORWARD): nothing without audio, during a
    // drag or, unless from a foot control, in the compact view; follow off.
    void OnRewindCommand(bool fromPedal = false);
    void OnFastForwardCommand(bool fromPedal = false);
    // The foot control's stop: unless the player is paused, the Stop command; when it was playing and
    // `backSpaceSeconds` is above 0, the player seeks that far back, not before the range start.
    void OnPedalStopCommand(LONG backSpaceSeconds);
    // Alt+End: seek to a second before the end and play, then keep playing as audio arrives.
    void OnFollowEndCommand();
    // Alt+F5: the current audio's RefreshAudio.
    void OnRefreshCommand();
    // Alt+F1: the help of the message on the message line, when it has one.
    void OnHelpCommand();
    // Whether the player is playing, as the Play button shows it (disabled while playing).
    bool IsPlaying() const;

    // ---- keys (player_panel_keys.cpp)
    // Accelerator table IDR_PANEL_ACCELERATORS and the panel's own Ctrl+`; a consumed key abandons edits in
    // the time fields.
    HRESULT TranslateAccelerator(QKeyEvent* key) override;
    // The program's hot keys: exactly Ctrl with Up, Down, 1-5 (either block) or `.
    HRESULT OnHotKey(Qt::KeyboardModifiers modifiers, Qt::Key key) override;
    // Runs command `id` of the face; false when the panel has no such command.
    bool OnCommand(UINT id);

    // ---- range, position and time editing (player_panel_range.cpp)
    void OnAudioBreaksChanged(const Variant& breaks);
    void OnPlayPosition(LONG ms);
    // A time accepted by time field `fieldId` (IDC_PANEL_PLAY_TIME, IDC_PANEL_RANGE_END,
    // IDC_PANEL_RANGE_START) with its scroll code; the result is the field's answer: 0 or 1 when nothing was
    // applied, else the applying call's HRESULT.
    int OnEditTimeChanged(int fieldId, DATE time, int code);
    void OnEditTimeDoubleClick(int fieldId);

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
    // ---- failures
    // Records an own failure (the panel's text for facility-4 codes, else the code's) and raises it.
    HRESULT Fail(HRESULT code);
    // Takes over the record `object` keeps for the failure and raises it.
    HRESULT FailFrom(HRESULT code, IUnknown* object);
    HRESULT NeedAudio();
    HRESULT NeedPlayer();
    HRESULT NeedNoDrag();

    // ---- face (player_panel_ctrl.cpp)
    bool LoadSkins();
    void SetUpFace();
    void CreatePlayer();
    void ReleasePlayer();
    void SwitchChannels(bool on);
    void MarkModified();
    void FireViewChanged();

    // ---- audio (player_panel_audio.cpp)
    HRESULT GetAudioManager();
    HRESULT GetAudioSaver();
    HRESULT BrowseForAudio();
    HRESULT SetCurrentAudio(IDispatch* audio);
    void DropCurrentAudio();
    HRESULT TakeAudio(IVYKAudioInfo* audio);
    bool IsCurrentAudio(const QString& path, const QString& location, DATE date);
    HRESULT RefreshAudioDisplays();
    void ResetAudioDisplays();
    void DetachTimeFields();
    HRESULT CloneAudio(IVYKAudioInfo* audio, ComPtr<IDispatch>& copy);
    bool AskToBrowse(const QString& location, DATE date);
    void SetMonitoring(bool on);
    void PlayWhenLoaded();

    // ---- transport (player_panel_transport.cpp)
    // Asserts the calling thread is the UI thread, the only one the panel runs on.
    static void AssertUiThread();
    void SetUpTransport();
    void OnPlayerStateEvent(DISPID dispid);
    void OnPlayerError(HRESULT code, const QString& description, const QString& helpFile, LONG helpContext);
    // Begins a drag (nothing when one is in progress); saving pauses the player and keeps its state.
    void BeginDrag(bool savePlayState);
    // Ends a drag and resumes the kept state when the transport is enabled.
    void EndDrag();
    // Shows the player's failure of `code` in its error box.
    void ShowPlayerError(HRESULT code);

    // ---- keys (player_panel_keys.cpp)
    void CancelTimeFieldEdits();
    // The volume, speed and channel commands (ID_PANEL_VOLUME_UP .. ID_PANEL_SPEED_DOWN,
    // ID_PANEL_CHANNEL_SOLO_FIRST .. ID_PANEL_ALL_CHANNELS).
    void OnVolumeCommand(UINT id);

    // ---- range (player_panel_range.cpp)
    void SetUpRangeEditing();
    void ResetRangeEditing();
    void OnRangeCommand(UINT id);
    void OnPositionChanging(int pos);
    void OnPositionSet(int pos);
    void OnSelectionChanging(int start, int end);
    void OnSelectionSet(int start, int end);
    // Puts the range to the audio: start or end -1 leaves that end.
    void SetAudioRange(int start, int end);
    void ShowBreakText(int pos);
    QString BreakText(int pos);
    void UpdateRangeDuration();
    void UpdateRangeSize();
    void PostRangeSizeUpdate();
    void SetRangeMessage(int& handle, const QString& text);
    // Rewind or fast forward (`wind`), as the buttons and the pedal ask (the compact view only by pedal).
    void Wind(bool fromPedal, HRESULT (IVYKPlayer::*wind)());

    // ---- state: flags, objects, times, widgets
    bool m_browseIfNotFound = false;
    bool m_playOnLoad = true;
    LONG m_enabled = 0;
    bool m_transportEnabled = false;
    LONG m_footPedalBackSpace = 1;
    bool m_compact = false;
    bool m_drag = false;
    bool m_follow = false;
    SHORT m_channelCount = kChannels;

    ComPtr<IVYKPlayer> m_player;
    ComPtr<CPanelPlayerSink> m_playerSink;
    DWORD m_playerCookie = 0;
    ComPtr<IVYKAudioInfo> m_audio;
    ComPtr<CPanelAudioSink> m_audioSink;
    DWORD m_audioCookie = 0;
    ComPtr<IVYKBrowseAudio> m_manager;
    ComPtr<IVYKAudioSaver> m_saver;

    QString m_location;
    DATE m_dayStart = 0, m_dayEnd = 0, m_rangeStart = 0, m_rangeEnd = 0;
    LONG m_length = 0, m_rangeStartPosition = 0, m_rangeEndPosition = 0;

    static constexpr int kChannels = 4;
    PanelSkins m_skins;
    bool m_skinsLoaded = false;
    QSize m_compactExtent;
    std::array<QRect, kChannels> m_channelButtonRects;
    QRect m_playTimeRect;

    AsyncEventPoint m_panelEvents;          // _DVykPlayerPanelEvents
    platform::ConnectionPoint m_syncEvents; // _DVYKPanelEvents

    template <class W> W* item(int id) const;
    CVYKEditTimeCtl* timeField(int index) const; // play time, range start, range end

    // ---- settings (player_panel_settings.cpp)
    HRESULT ExchangeSettings(IPropertyBag* bag, IErrorLog* log, bool saving, BOOL saveAll);
    HRESULT SavePanelValues(IPropertyBag* bag, ULONG flags);
    void LoadPanelValues(IPropertyBag* bag, IErrorLog* log);
    void LoadPedalCodes(IPropertyBag* bag, IErrorLog* log);
    void LoadLevelDisplay(IPropertyBag* bag, IErrorLog* log);
    void LoadOemColours(IPropertyBag* bag, IVYKBag* place);
    HRESULT SaveChildren(IPropertyBag* bag, BOOL saveAll);
    HRESULT LoadChildren(IPropertyBag* bag, IErrorLog* log);
    void RememberRegistryBag(IVYKRegistryBag* bag);
    // Loads the remembered bags into a manager or saver just made; empties the list once both exist.
    void HandRememberedBags(IUnknown* child);
    void LoadAudioFromBag();
    void ApplyRange(std::optional<DATE> start, std::optional<DATE> end);

    // ---- services (player_panel_services.cpp): a call on the manager's search paths, its failure taken over
    HRESULT OnSearchPaths(const std::function<HRESULT(IVYKSearchPaths*)>& call);

    // ---- the pedals (player_panel_pedal.cpp)
    void StartPedals();
    void StopPedals();

    // ---- settings and pedal state
    // Pedal codes of the actions (two bits each, never two equal).
    struct PedalCodes {
        ULONG stop = 0, play = 3, rewind = 2, fastForward = 1;
    };
    PedalCodes m_pedalCodes;
    std::vector<ComPtr<IPropertyBag>>
        m_rememberedBags;              // copies of registry bags for a later manager or saver
    std::shared_ptr<int> m_pedalToken; // held while the pedal readers may call the handler
    std::unique_ptr<CUSBDevice> m_usbDevice;
    std::unique_ptr<platform::hid::JoystickReader> m_joystick;
    platform::hid::PedalStatus m_usbStatus = platform::hid::PEDAL_STATUS_NOT_TRIED;
    platform::hid::PedalStatus m_joystickStatus = platform::hid::PEDAL_STATUS_NOT_TRIED;
    // ---- transport, keys and range
    SHORT m_savedPlayState = 0; // the player's state when a position drag began
    // Measured gaps, by the position just before a break (break - 1).
    struct Gap {
        DATE before = 0;
        DATE after = 0;
        LONGLONG ms = 0;
    };
    std::map<LONG, Gap> m_gaps;
    int m_durationMessage = -1; // the message line's handles of the range texts (-1: not added yet)
    int m_sizeMessage = -1;
    LONG m_selectedField = 1; // "Selected Field": the permanent message selected when the line has none
    QObject m_postTarget;     // posted updates die with the panel

public:
    // ---- volumes, speed, channels and level meters (player_panel_volumes.cpp)
    // A channel slider's gain (0..4096, unity 256): logarithmic above unity (one octave per 64 positions),
    // linear below; and the slider position that shows a gain.
    static LONG GainFromPos(int position);
    static int PosFromGain(LONG gain);
    // The wave player the face made (null without one), for in-process tools that listen to it too.
    IVYKPlayer* Player() const { return m_player.get(); }

private:
    void ConnectVolumeControls();
    // Widgets and checks that follow the player's events PLAYSTOPPED, PLAYPAUSED, PLAYPOSITION,
    // VOLUMECHANGED, PLAYBACKSPEEDCHANGED, NUMBEROFCHANNELSCHANGED and AUDIOSTATISTICSCHANGED (the events
    // themselves are fired by OnPlayerEvent).
    void OnVolumeEvent(DISPID dispid, const Variant* args, UINT count);
    void OnMasterVolumeScroll(int position);
    void OnSpeedScroll(int code, int position);
    void OnChannelScroll(int channel, int code, int position);
    void ShowMasterVolume(LONG volume);
    void ShowPlaySpeed(float speed);
    // The button's state := on, and the player's gain := the slider's gain, or 0 when off.
    void SetChannel(int channel, bool on);
    bool IsChannelOn(int channel) const;
    // Moves an on channel's slider to the gain, and fires ChannelVolumeChanged in any case.
    void ShowChannelVolume(SHORT channel, LONG gain);
    void SetChannelCount(SHORT count);
    // Runs SetChannelCount when the player's InputChannels differs from the count.
    void CheckChannelCount();
    void ShowLevels(const Variant& statistics);
    void ClearLevels();
};

// Defined here, as every source of the control uses it: a definition in one source is inlined there and
// leaves the others' uses undefined in an optimised build.
template <class W> W* CVykPlayerPanelCtrl::item(int id) const
{
    return Window() ? Window()->itemAs<W>(id) : nullptr;
}
