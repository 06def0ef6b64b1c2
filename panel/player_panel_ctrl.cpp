// The panel's life: construction, the face made from template IDD_PLAYER_PANEL and its widgets handed to the
// parts, the wave player, the normal and compact layouts, painting, keys, the player's events, and what the
// parts ask of the control (PanelHost).
#include "panel/player_panel_ctrl.h"

#include "panel/player_panel_codes.h"
#include "panel/player_panel_keys.h"
#include "panel/player_panel_parts.h"
#include "panel/player_panel_strings.h"
#include "panel/player_panel_template.h"
#include "panel/widgets/button_ctrl.h"
#include "panel/widgets/edit_time_ctrl.h"
#include "panel/widgets/led_ctrl.h"
#include "panel/widgets/level_slider.h"
#include "panel/widgets/message_line.h"
#include "panel/widgets/range_slider.h"
#include "panel/widgets/spin_ctrl.h"
#include "panel/widgets/static_ctrl.h"
#include "platform/com/activation.h"
#include "platform/com/marshal.h"
#include "shared/errors/error_box.h"
#include "shared/errors/error_text.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QThread>

namespace {

// The play time field's digit sizes (tenths of a point), reduced where the field is lower than they need.
constexpr int kPlayTimeDigits = 240;
constexpr int kCompactPlayTimeDigits = 148;

// A function-local static, built on first use and holding an empty loader until SetPanelSkinLoader
// stores one; while it is empty, LoadSkins falls back to loadModuleSkins.
PanelSkinLoader& skinLoader()
{
    static PanelSkinLoader loader;
    return loader;
}

// Stops at a failed palette and loads neither picture in that case. Otherwise it loads both
// pictures and succeeds only when both handles are non-null, so a half-loaded set is reported as a
// failure.
bool loadModuleSkins(PanelSkins* skins)
{
    if (!LoadPaletteResource(IDB_PANEL_PALETTE, &skins->palette)) return false;
    skins->rising = LoadDibResource(IDB_TEXTURE_RISING);
    skins->falling = LoadDibResource(IDB_TEXTURE_FALLING);
    return skins->rising && skins->falling;
}

// Pairs each face button's id with the icon number that SetUpFace passes to SetIcon.
constexpr UINT kButtonIcons[][2] = {
    {IDC_PANEL_OPEN, 2004},        {IDC_PANEL_SAVE, 2005}, {IDC_PANEL_STOP, 2006},
    {IDC_PANEL_REWIND, 2007},      {IDC_PANEL_PLAY, 2008}, {IDC_PANEL_FAST_FORWARD, 2009},
    {IDC_PANEL_NORMAL_VIEW, 2010},
};

// Pairs each face button's id with the string id of its tooltip, read through PlayerPanelText.
constexpr UINT kButtonTips[][2] = {
    {IDC_PANEL_OPEN, IDS_TIP_OPEN},
    {IDC_PANEL_SAVE, IDS_TIP_SAVE},
    {IDC_PANEL_PLAY, IDS_TIP_PLAY},
    {IDC_PANEL_STOP, IDS_TIP_STOP},
    {IDC_PANEL_REWIND, IDS_TIP_REWIND},
    {IDC_PANEL_FAST_FORWARD, IDS_TIP_FAST_FORWARD},
    {IDC_PANEL_NORMAL_VIEW, IDS_TIP_NORMAL_VIEW},
};

// Items hidden in the compact view.
constexpr int kNormalOnlyItems[] = {
    IDC_PANEL_LOCATION_LINE,  IDC_PANEL_RANGE_START,    IDC_PANEL_RANGE_END,
    IDC_PANEL_STOP,           IDC_PANEL_REWIND,         IDC_PANEL_PLAY,
    IDC_PANEL_FAST_FORWARD,   IDC_PANEL_MASTER_VOLUME,  IDC_PANEL_SPEED,
    IDC_PANEL_RANGE,          IDC_PANEL_SAVE,           IDC_PANEL_OPEN,
    IDC_PANEL_MESSAGE_LINE,   IDC_PANEL_RANGE_END_SPIN, IDC_PANEL_RANGE_START_SPIN,
    IDC_PANEL_PLAY_TIME_SPIN, IDC_PANEL_PLAY_TIME,
};

} // namespace

// Only affects LoadSkins calls made from now on. A panel whose m_skins is already loaded keeps its
// pictures until OnDestroyWindow resets them and a new face loads them again.
void SetPanelSkinLoader(PanelSkinLoader loader)
{
    skinLoader() = std::move(loader);
}

// The parts are built last and hold this control as their PanelHost, so they can call back into it
// for the face, errors and events.
CVykPlayerPanelCtrl::CVykPlayerPanelCtrl()
    : m_panelEvents(static_cast<IConnectionPointContainer&>(*this), DIID__DVykPlayerPanelEvents),
      m_syncEvents(static_cast<IConnectionPointContainer&>(*this), DIID__DVYKPanelEvents),
      m_parts(std::make_unique<PanelParts>(static_cast<PanelHost&>(*this)))
{
    InitPlayerPanelStrings();
    InitFormControl(PlayerPanelTemplate(), true);
    // The static's initialiser runs once per process, on the first construction, so both event
    // interfaces are declared exactly once however many panels are made.
    static const bool declared = (platform::declareDispatchInterface(DIID__DVykPlayerPanelEvents),
                                  platform::declareDispatchInterface(DIID__DVYKPanelEvents), true);
    (void)declared;
    // The asynchronous point goes through AddEventPoint and the synchronous one through
    // addMemberConnectionPoint, so each kind of sink is served by its own point.
    AddEventPoint(m_panelEvents);
    addMemberConnectionPoint(m_syncEvents);
}

CVykPlayerPanelCtrl::~CVykPlayerPanelCtrl() = default;

void CVykPlayerPanelCtrl::finalRelease()
{
    // The face is destroyed before the site is cleared, the synchronous sinks are dropped and the
    // delivery threads are stopped.
    DestroyControlWindow();
    SetSite(nullptr);
    m_syncEvents.unadviseAll();
    m_panelEvents.StopDeliveryThreads();
}

QString CVykPlayerPanelCtrl::ControlSource() const
{
    return QString::fromLatin1(VykPlayerPanelProgId);
}

// m_parts is set in the constructor and never reset in this file, so these references stay valid
// for the control's whole life.
PanelTransport& CVykPlayerPanelCtrl::Transport() const
{
    return m_parts->transport;
}

PanelRange& CVykPlayerPanelCtrl::Range() const
{
    return m_parts->range;
}

PanelMixer& CVykPlayerPanelCtrl::Mixer() const
{
    return m_parts->mixer;
}

PanelPedals& CVykPlayerPanelCtrl::Pedals() const
{
    return m_parts->pedals;
}

PanelAudio& CVykPlayerPanelCtrl::CurrentAudio() const
{
    return m_parts->audio;
}

PanelLoader& CVykPlayerPanelCtrl::Loader() const
{
    return m_parts->loader;
}

// ---- what the parts ask (PanelHost)

QWidget* CVykPlayerPanelCtrl::Face() const
{
    // This is null while there is no face; item() relies on that to hand out null widgets.
    return Window();
}

IVYKAudioInfo* CVykPlayerPanelCtrl::Audio() const
{
    return m_parts->audio.Audio();
}

LONG CVykPlayerPanelCtrl::RangeStartPosition() const
{
    return m_parts->range.RangeStartPosition();
}

LONG CVykPlayerPanelCtrl::RangeEndPosition() const
{
    return m_parts->range.RangeEndPosition();
}

void CVykPlayerPanelCtrl::MarkModified()
{
    // Does nothing without a site.
    if (IVykControlSite* site = Site()) site->OnModified();
}

void CVykPlayerPanelCtrl::FirePanelEvent(DISPID dispid, std::vector<Variant> args)
{
    // Arguments arrive first-to-last, and IDispatch DISPPARAMS lists them last-to-first, so {a, b}
    // is posted as {b, a}. The vector is taken by value, so the caller's copy is not reordered.
    std::reverse(args.begin(), args.end());
    m_panelEvents.PostEvent(dispid, USHORT(args.size()), args.data(), TRUE);
}

HRESULT CVykPlayerPanelCtrl::Fail(HRESULT code)
{
    // HRESULT facility bits are 16 to 28. A code in the panel's own facility takes its text from
    // PlayerPanelText, keyed by its low 16 bits; any other code uses GetErrorText. For example, a
    // panel code with low word 0x0203 reads PlayerPanelText(0x0203).
    const bool own = ((std::uint32_t(code) >> 16) & 0x1FFF) == FACILITY_VYK_PLAYER_PANEL;
    return Error(code, own ? PlayerPanelText(UINT(code) & 0xFFFF) : GetErrorText(code));
}

HRESULT CVykPlayerPanelCtrl::FailFrom(HRESULT code, IUnknown* object)
{
    // Takes the failure's error information from `object` rather than building new text.
    return ImportError(code, object, true);
}

HRESULT CVykPlayerPanelCtrl::FailWith(HRESULT code, const QString& text)
{
    return Error(code, text);
}

void CVykPlayerPanelCtrl::ShowFailure(HRESULT code)
{
    // Shows a modal box over the face. Per the header, handlers can run inside its loop, so
    // callers re-read their state afterwards.
    ShowErrorTextMessage(ErrorMap().GetDescriptionText(code), code, Window());
}

HRESULT CVykPlayerPanelCtrl::NeedAudio()
{
    // Each check returns S_OK or goes through Fail, so the caller gets both the code and the error
    // text in one step.
    return Audio() ? S_OK : Fail(VYK_E_PANEL_NO_AUDIO);
}

HRESULT CVykPlayerPanelCtrl::NeedPlayer()
{
    return m_player ? S_OK : Fail(VYK_E_PANEL_NO_PLAYER);
}

HRESULT CVykPlayerPanelCtrl::NeedNoDrag()
{
    return m_parts->transport.Dragging() ? Fail(VYK_E_PANEL_DRAGGING) : S_OK;
}

// ---- the face

platform::ui::DialogForm::ItemFactory CVykPlayerPanelCtrl::ItemFactory()
{
    return PlayerPanelItemFactory();
}

bool CVykPlayerPanelCtrl::LoadSkins()
{
    // Loads once per face. OnDestroyWindow clears m_skins, so the next face loads again.
    if (m_skins) return true;
    PanelSkins skins;
    const bool loaded = skinLoader() ? skinLoader()(&skins) : loadModuleSkins(&skins);
    // Both pictures are checked even when an injected loader reports success. m_skins is set only
    // on full success, so a partial set is discarded.
    if (!loaded || !skins.rising || !skins.falling) return false;
    m_skins = std::move(skins);
    return true;
}

void CVykPlayerPanelCtrl::OnInitialUpdate()
{
    // SetUpFace dereferences m_skins, so the skins must load first. On failure the face is
    // destroyed before any widget is set up or any player is made.
    AssertPanelThread("CVykPlayerPanelCtrl");
    if (!LoadSkins()) {
        ShowErrorCodeMessage(VYK_E_PANEL_NO_SKINS, Window());
        DestroyControlWindow();
        return;
    }
    SetUpFace();
    // The player is made after the face exists, so a failure box can be parented on it. The pedals
    // start last, once the widgets have been handed to the parts.
    CreatePlayer();
    m_parts->pedals.StartSoon(Window());
}

void CVykPlayerPanelCtrl::SetUpFace()
{
    const Palette* palette = &m_skins->palette;
    const DibHandle& rising = m_skins->rising;
    const DibHandle& falling = m_skins->falling;
    // Time fields joined to their spins, disabled until audio is opened.
    static constexpr int fields[] = {IDC_PANEL_PLAY_TIME, IDC_PANEL_RANGE_START, IDC_PANEL_RANGE_END};
    static constexpr int spins[] = {IDC_PANEL_PLAY_TIME_SPIN, IDC_PANEL_RANGE_START_SPIN,
                                    IDC_PANEL_RANGE_END_SPIN};
    // The two arrays are paired by index: play time with its spin, range start with its spin, and
    // range end with its spin.
    for (int i = 0; i < 3; ++i) {
        auto* field = item<CVYKEditTimeCtl>(fields[i]);
        field->SetBackground(rising, palette);
        field->SetMargins(QMargins(3, 3, 3, 3));
        auto* spin = item<CSpinCtrl>(spins[i]);
        spin->SetBackground(rising, palette);
        field->SetSpinBuddy(spin);
        field->setEnabled(false);
    }
    auto* playTime = item<CVYKEditTimeCtl>(IDC_PANEL_PLAY_TIME);
    playTime->SetTitle(PlayerPanelText(IDS_CURRENT_PLAY_TIME));
    // Shrinks the 240 size to fit only when the field's digit area is lower than that size needs.
    playTime->FitFontSize(kPlayTimeDigits, playTime->digitAreaHeight());
    auto* range = item<CAudioRangeCtl>(IDC_PANEL_RANGE);
    range->SetBackground(falling, palette);
    // Starts with an empty range, because nothing is loaded yet.
    range->SetRange(0, 0);
    auto* line = item<CStaticCtrl>(IDC_PANEL_LOCATION_LINE);
    line->SetBackground(falling, palette, false, false);
    line->SetText(PlayerPanelText(IDS_AUDIO_NOT_LOADED));
    item<CMultiLineTextCtrl>(IDC_PANEL_MESSAGE_LINE)->SetBackground(falling, palette);
    // Each row is a UINT[2], so the structured binding splits it into id and icon.
    for (const auto& [id, icon] : kButtonIcons) {
        auto* button = item<CButtonCtrl>(int(id));
        button->SetBackground(rising, palette, false);
        button->SetIcon(icon);
    }
    for (const auto& [id, tip] : kButtonTips)
        item<QWidget>(int(id))->setToolTip(PlayerPanelText(tip));
    auto* master = item<CVelmSliderCtrl>(IDC_PANEL_MASTER_VOLUME);
    master->SetBackground(falling, palette);
    // Master volume spans 0 to 255 and starts at 127; speed spans 5 to 15 and starts at its
    // middle, 10.
    master->SetRange(0, 255);
    master->SetPos(127);
    auto* speed = item<CVelmSliderCtrl>(IDC_PANEL_SPEED);
    speed->SetBackground(falling, palette);
    speed->SetRange(5, 15);
    speed->SetPos(10);
    // Channel buttons abut, each from the right edge of the one before; sliders centred at 256.
    int x = item<QWidget>(IDC_PANEL_CHANNEL_BUTTON_FIRST)->geometry().left();
    for (int channel = 0; channel < kChannels; ++channel) {
        auto* button = item<CLedCtrl>(IDC_PANEL_CHANNEL_BUTTON_FIRST + channel);
        button->SetBackground(rising, palette, channel == 0);
        button->setToolTip(PlayerPanelText(IDS_TIP_CHANNEL));
        button->move(x, button->y());
        x = button->geometry().right() + 1;
        // These rects, along with playTimeRect below, are what SetCompactView restores on the way
        // back to the normal view.
        m_normalLayout.channelButtonRects[channel] = button->geometry();
        auto* slider = item<CVelmSliderCtrl>(IDC_PANEL_CHANNEL_SLIDER_FIRST + channel);
        slider->SetBackground(falling, palette);
        slider->SetRange(0, 512);
        slider->SetPos(256);
        slider->SetTic(256);
        slider->SetTicSnap(10);
    }
    // Stop starts disabled, since nothing is playing yet.
    item<CButtonCtrl>(IDC_PANEL_STOP)->EnableButton(false);
    // Recorded after the font is fitted and before any compact switch, so it holds the normal
    // geometry.
    m_normalLayout.playTimeRect = playTime->geometry();
    // The lambdas capture this without a context object; each connection lasts as long as its
    // button, which is destroyed with the face.
    QObject::connect(item<CButtonCtrl>(IDC_PANEL_OPEN), &QAbstractButton::clicked,
                     [this] { m_parts->loader.OnOpenCommand(); });
    QObject::connect(item<CButtonCtrl>(IDC_PANEL_SAVE), &QAbstractButton::clicked,
                     [this] { m_parts->loader.OnSaveAudio(); });
    QObject::connect(item<CButtonCtrl>(IDC_PANEL_NORMAL_VIEW), &QAbstractButton::clicked,
                     [this] { SetCompactView(false); });
    // The widgets are handed over only after they are fully set up. SwitchChannels then runs once
    // the mixer holds them.
    GiveWidgets();
    m_parts->mixer.SwitchChannels(false);
}

void CVykPlayerPanelCtrl::GiveWidgets()
{
    // Empty without a face: the parts let go of the widgets that went with it.
    m_parts->transport.SetWidgets({item<CButtonCtrl>(IDC_PANEL_PLAY), item<CButtonCtrl>(IDC_PANEL_STOP),
                                   item<CButtonCtrl>(IDC_PANEL_REWIND),
                                   item<CButtonCtrl>(IDC_PANEL_FAST_FORWARD),
                                   item<CMultiLineTextCtrl>(IDC_PANEL_MESSAGE_LINE)});
    // The message line is given to both the transport and the range parts.
    m_parts->range.SetWidgets(
        {item<CAudioRangeCtl>(IDC_PANEL_RANGE),
         {item<CVYKEditTimeCtl>(IDC_PANEL_PLAY_TIME), item<CVYKEditTimeCtl>(IDC_PANEL_RANGE_START),
          item<CVYKEditTimeCtl>(IDC_PANEL_RANGE_END)},
         item<CMultiLineTextCtrl>(IDC_PANEL_MESSAGE_LINE)});
    // The channel arrays start empty and are filled in the loop below. The stop button goes to the
    // mixer as a plain QWidget.
    MixerWidgets mixer{item<CVelmSliderCtrl>(IDC_PANEL_MASTER_VOLUME),
                       item<CVelmSliderCtrl>(IDC_PANEL_SPEED),
                       {},
                       {},
                       item<QWidget>(IDC_PANEL_STOP)};
    SettingsWidgets settings;
    for (int id : {IDC_PANEL_OPEN, IDC_PANEL_SAVE, IDC_PANEL_PLAY, IDC_PANEL_STOP, IDC_PANEL_FAST_FORWARD,
                   IDC_PANEL_REWIND, IDC_PANEL_NORMAL_VIEW})
        settings.buttons.emplace_back(item<CButtonCtrl>(id));
    for (int channel = 0; channel < kChannels; ++channel) {
        mixer.channelButtons[channel] = item<CLedCtrl>(IDC_PANEL_CHANNEL_BUTTON_FIRST + channel);
        mixer.channelSliders[channel] = item<CVelmSliderCtrl>(IDC_PANEL_CHANNEL_SLIDER_FIRST + channel);
        settings.channelButtons.emplace_back(mixer.channelButtons[channel]);
    }
    for (int id : {IDC_PANEL_PLAY_TIME_SPIN, IDC_PANEL_RANGE_START_SPIN, IDC_PANEL_RANGE_END_SPIN})
        settings.spins.emplace_back(item<CSpinCtrl>(id));
    m_parts->mixer.SetWidgets(mixer);
    m_parts->settings.SetWidgets(std::move(settings));
    m_parts->audio.SetLocationLine(item<CStaticCtrl>(IDC_PANEL_LOCATION_LINE));
}

void CVykPlayerPanelCtrl::CreatePlayer()
{
    // On failure m_player is left null, so NeedPlayer fails from then on.
    const HRESULT hr = platform::createInstance(QStringLiteral("VYK.WavePlayer"), m_player);
    if (FAILED(hr)) {
        m_player.reset();
        ShowErrorMessage(IDS_PANEL_NO_PLAYER, hr, Window());
        return;
    }
    m_player->put_ComputeAudioStatistics(SHORT(VARIANT_TRUE));
    ComPtr<IConnectionPointContainer> container;
    ComPtr<IConnectionPoint> point;
    // A player without an events point is kept, but without a sink: no player events reach the
    // panel.
    if (FAILED(m_player->QueryInterface(IConnectionPointContainer::iid, container.putVoid())) ||
        FAILED(container->FindConnectionPoint(DIID__DVYKPlayerEvents, point.put())))
        return;
    CPanelPlayerSink::create(m_playerSink);
    m_playerSink->SetHandler([this](DISPID dispid, std::span<const Variant> args) {
        OnPlayerEvent(dispid, args.data(), UINT(args.size()));
    });
    // If Advise fails, the handler is cleared and the sink dropped, leaving m_playerCookie at 0 so
    // ReleasePlayer skips Unadvise.
    if (FAILED(point->Advise(static_cast<_DVYKPlayerEvents*>(m_playerSink.get()), &m_playerCookie))) {
        m_playerSink->SetHandler({});
        m_playerSink.reset();
    }
}

void CVykPlayerPanelCtrl::ReleasePlayer()
{
    // The handler is cleared first, so an event delivered while Unadvise pumps does nothing.
    if (m_playerSink) m_playerSink->SetHandler({});
    if (m_player && m_playerCookie) {
        ComPtr<IConnectionPointContainer> container;
        ComPtr<IConnectionPoint> point;
        if (SUCCEEDED(m_player->QueryInterface(IConnectionPointContainer::iid, container.putVoid())) &&
            SUCCEEDED(container->FindConnectionPoint(DIID__DVYKPlayerEvents, point.put())))
            point->Unadvise(m_playerCookie);
    }
    // Zeroing the cookie and dropping both pointers lets a second call skip Unadvise entirely.
    m_playerCookie = 0;
    m_playerSink.reset();
    m_player.reset();
}

void CVykPlayerPanelCtrl::OnDestroyWindow()
{
    AssertPanelThread("CVykPlayerPanelCtrl");
    // The pedal readers are stopped before anything else, as the header requires before the face
    // goes. The current audio is dropped before the player is released.
    m_parts->pedals.Stop();
    m_parts->audio.SetCurrentAudio(nullptr);
    ReleasePlayer();
    m_parts->loader.Release();
    // The widgets go with the face.
    m_parts->transport.SetWidgets({});
    m_parts->range.SetWidgets({});
    m_parts->mixer.SetWidgets({});
    m_parts->settings.SetWidgets({});
    m_parts->audio.SetLocationLine(nullptr);
    // With m_skins reset, the next face's LoadSkins uses whatever loader is set at that time.
    m_skins.reset();
}

void CVykPlayerPanelCtrl::OnPaint(QPainter& painter)
{
    // Paints nothing without a face or skins. The source is the template-sized rect at the origin
    // of the rising picture; the target is the whole face.
    if (!Window() || !m_skins) return;
    PaintDib(painter, Window()->rect(), m_skins->rising, QRect(QPoint(0, 0), TemplateSize()),
             &m_skins->palette);
}

void CVykPlayerPanelCtrl::OnLeftButtonDown()
{
    m_syncEvents.fireEvent(DISPID_VYKPANELEVENTS_LBUTTONDOWN);
}

// ---- layout

QSize CVykPlayerPanelCtrl::ControlExtent(const QSize&) const
{
    // The proposed size is ignored: the extent is either the compact size last computed or the
    // template's size.
    return m_compact ? m_compactExtent : TemplateSize();
}

void CVykPlayerPanelCtrl::FireViewChanged()
{
    if (IVykControlSite* site = Site()) site->OnViewChanged();
    // The site is told first, then the synchronous sinks get 1 for compact or 0 for normal.
    m_syncEvents.fireEvent(DISPID_VYKPANELEVENTS_VIEWCHANGED, LONG(m_compact ? 1 : 0));
}

void CVykPlayerPanelCtrl::SetCompactView(bool compact)
{
    AssertPanelThread("CVykPlayerPanelCtrl");
    // m_compact is stored and the event fired even without a face; the layout is applied only when
    // a face exists.
    m_compact = compact;
    CFormWindow* face = Window();
    const int channelCount = m_parts->mixer.ChannelCount();
    if (face) {
        // This also hides the play time field, which the compact branch then shows again at its
        // compact geometry.
        for (int id : kNormalOnlyItems)
            item<QWidget>(id)->setVisible(!compact);
        auto* playTime = item<CVYKEditTimeCtl>(IDC_PANEL_PLAY_TIME);
        auto* normalView = item<CButtonCtrl>(IDC_PANEL_NORMAL_VIEW);
        const QRect firstButton = m_normalLayout.channelButtonRects[0];
        const QRect playTimeRect = m_normalLayout.playTimeRect;
        if (compact) {
            playTime->SetTitle(QString());
            const QMargins frame = playTime->margins() + playTime->inset();
            // The font is fitted to the channel button's height less the field's frame. For
            // example, a height of 24 with a frame of 4 top and 4 bottom gives 16.
            playTime->FitFontSize(kCompactPlayTimeDigits,
                                  firstButton.height() - frame.top() - frame.bottom());
            playTime->setGeometry(0, 0, playTimeRect.width(), firstButton.height() + 6);
            playTime->setVisible(true);
            playTime->setEnabled(false);
            // Example: a play time width of 100, two channels and buttons 20 wide place the
            // buttons at 102 and 122. That gives x = 142, then 147 for the normal-view button,
            // then 171. The extent becomes (171, 30) when the button height is 24.
            int x = playTimeRect.width() + 2;
            for (int channel = 0; channel < kChannels; ++channel) {
                auto* button = item<QWidget>(IDC_PANEL_CHANNEL_BUTTON_FIRST + channel);
                item<QWidget>(IDC_PANEL_CHANNEL_SLIDER_FIRST + channel)->setVisible(false);
                button->setVisible(channel < channelCount);
                // Hidden channels take no space, so the shown buttons stay packed together.
                if (channel >= channelCount) continue;
                button->move(x, 3);
                x += button->width();
            }
            x += 5;
            normalView->setGeometry(x, 3, firstButton.width(), firstButton.height());
            normalView->setVisible(true);
            x += normalView->width() + 4;
            m_compactExtent = QSize(x, firstButton.height() + 6);
            face->setFixedSize(m_compactExtent);
        } else {
            face->setFixedSize(TemplateSize());
            playTime->SetTitle(PlayerPanelText(IDS_CURRENT_PLAY_TIME));
            playTime->setGeometry(playTimeRect);
            playTime->FitFontSize(kPlayTimeDigits, playTime->digitAreaHeight());
            // In the normal view, play time is enabled only when audio is loaded and has a
            // non-empty location. In the compact view it is always disabled.
            playTime->setEnabled(Audio() && !m_parts->audio.Location().isEmpty());
            normalView->setVisible(false);
            for (int channel = 0; channel < kChannels; ++channel) {
                auto* button = item<QWidget>(IDC_PANEL_CHANNEL_BUTTON_FIRST + channel);
                button->setGeometry(m_normalLayout.channelButtonRects[channel]);
                button->setVisible(channel < channelCount);
                item<QWidget>(IDC_PANEL_CHANNEL_SLIDER_FIRST + channel)->setVisible(channel < channelCount);
            }
        }
    }
    FireViewChanged();
}

// ---- keys

HRESULT CVykPlayerPanelCtrl::TranslateAccelerator(QKeyEvent* key)
{
    AssertPanelThread("CVykPlayerPanelCtrl");
    if (!key || !Window()) return S_FALSE;
    // The panel's own keys are looked up before the accelerator table. S_FALSE leaves an unmatched
    // key to the container.
    std::optional<int> command = PanelOwnKeys().commandFor(*key);
    if (!command) command = PanelAcceleratorTable().commandFor(*key);
    if (!command) return S_FALSE;
    // S_OK is returned for any matched command, whether or not OnCommand ran it.
    OnCommand(UINT(*command));
    m_parts->range.CancelTimeFieldEdits();
    return S_OK;
}

HRESULT CVykPlayerPanelCtrl::OnHotKey(Qt::KeyboardModifiers modifiers, Qt::Key key)
{
    AssertPanelThread("CVykPlayerPanelCtrl");
    // Only the hot key table is consulted. As with accelerators, a consumed key abandons
    // time-field edits.
    const std::optional<int> command = PanelHotKeyTable().commandFor(modifiers, key);
    if (!command) return S_FALSE;
    OnCommand(UINT(*command));
    m_parts->range.CancelTimeFieldEdits();
    return S_OK;
}

bool CVykPlayerPanelCtrl::OnCommand(UINT id)
{
    AssertPanelThread("CVykPlayerPanelCtrl");
    PanelTransport& transport = m_parts->transport;
    PanelLoader& loader = m_parts->loader;
    // The commands of the face, by id.
    static const std::pair<int, void (*)(PanelTransport&, PanelLoader&)> commands[] = {
        {IDC_PANEL_PLAY, [](PanelTransport& t, PanelLoader&) { t.OnPlayCommand(); }},
        {IDC_PANEL_STOP, [](PanelTransport& t, PanelLoader&) { t.OnStopCommand(); }},
        {IDC_PANEL_REWIND, [](PanelTransport& t, PanelLoader&) { t.OnRewindCommand(); }},
        {IDC_PANEL_FAST_FORWARD, [](PanelTransport& t, PanelLoader&) { t.OnFastForwardCommand(); }},
        {IDC_PANEL_OPEN, [](PanelTransport&, PanelLoader& l) { l.OnOpenCommand(); }},
        {IDC_PANEL_SAVE, [](PanelTransport&, PanelLoader& l) { l.OnSaveAudio(); }},
        {ID_PANEL_FOLLOW_END, [](PanelTransport& t, PanelLoader&) { t.OnFollowEndCommand(); }},
        {ID_PANEL_REFRESH_AUDIO, [](PanelTransport& t, PanelLoader&) { t.OnRefreshCommand(); }},
        {ID_PANEL_MESSAGE_HELP, [](PanelTransport& t, PanelLoader&) { t.OnHelpCommand(); }},
    };
    for (const auto& [command, run] : commands) {
        if (UINT(command) != id) continue;
        run(transport, loader);
        return true;
    }
    // Every id between each pair of bounds goes to that part, so the ids in those spans must stay
    // consecutive.
    if (id >= UINT(ID_PANEL_POSITION_FORWARD) && id <= UINT(ID_PANEL_EDIT_RANGE_END)) {
        m_parts->range.OnRangeCommand(id);
        return true;
    }
    if ((id >= UINT(ID_PANEL_VOLUME_UP) && id <= UINT(ID_PANEL_SPEED_DOWN)) ||
        (id >= UINT(ID_PANEL_CHANNEL_SOLO_FIRST) && id <= UINT(ID_PANEL_ALL_CHANNELS))) {
        m_parts->mixer.OnVolumeCommand(id);
        return true;
    }
    return false;
}

// ---- the player's events

void CVykPlayerPanelCtrl::OnPlayerEvent(DISPID dispid, const Variant* args, UINT count)
{
    // A missing argument reads as an empty Variant. asLong gives 0 for a missing argument or one
    // that cannot convert to a 32-bit integer.
    auto arg = [&](UINT i) { return i < count ? args[i] : Variant(); };
    auto asLong = [&](UINT i) {
        Variant v = arg(i);
        return SUCCEEDED(v.changeType(VT_I4)) ? v.lVal() : 0;
    };
    // The mixer sees every event first, including those the switch below ignores.
    m_parts->mixer.OnPlayerEvent(dispid, args, count);
    switch (dispid) {
    case DISPID_PLAYEREVENTS_PLAYSTARTED:
    case DISPID_PLAYEREVENTS_REWINDSTARTED:
    case DISPID_PLAYEREVENTS_FASTFORWARDSTARTED:
    case DISPID_PLAYEREVENTS_PLAYSTOPPED:
    case DISPID_PLAYEREVENTS_PLAYPAUSED:
        m_parts->transport.OnPlayerStateEvent(dispid);
        break;
    case DISPID_PLAYEREVENTS_PLAYPOSITION:
        m_parts->range.OnPlayPosition(asLong(0));
        break;
    case DISPID_PLAYEREVENTS_PLAYERERROR: {
        Variant description = arg(1), helpFile = arg(2);
        description.changeType(VT_BSTR);
        helpFile.changeType(VT_BSTR);
        // The arguments are, in order, the code, the description, the help file and a fourth value
        // passed as a long.
        m_parts->transport.OnPlayerError(HRESULT(asLong(0)), description.bstrVal(), helpFile.bstrVal(),
                                         asLong(3));
        break;
    }
    case DISPID_PLAYEREVENTS_VOLUMECHANGED:
        Fire(DISPID_PANELEVENTS_MASTERVOLUMECHANGED, std::int32_t(asLong(0)));
        break;
    case DISPID_PLAYEREVENTS_CHANNELVOLUMECHANGED:
        // The channel is narrowed to 16 bits, and the volume is passed as 32 bits.
        Fire(DISPID_PANELEVENTS_CHANNELVOLUMECHANGED, std::int16_t(asLong(0)), std::int32_t(asLong(1)));
        break;
    case DISPID_PLAYEREVENTS_PLAYBACKSPEEDCHANGED: {
        Variant speed = arg(0);
        speed.changeType(VT_R4);
        Fire(DISPID_PANELEVENTS_PLAYBACKSPEEDCHANGED, speed.fltVal());
        break;
    }
    case DISPID_PLAYEREVENTS_PLAYBACKMODECHANGED:
        // Mode 1 fires 0 and any other mode fires 1. For example, modes 0 and 2 both fire 1.
        Fire(DISPID_PANELEVENTS_PLAYBACKMODECHANGED, std::int32_t(asLong(0) != 1 ? 1 : 0));
        break;
    default: // the channel count and the levels belong to the mixer
        break;
    }
}
