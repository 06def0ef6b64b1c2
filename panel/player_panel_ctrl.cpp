// The panel's life: construction, the face made from template IDD_PLAYER_PANEL, the wave player, the normal
// and compact layouts, painting, the player's events, and the failure helpers of every member.
#include "panel/player_panel_ctrl.h"

#include "panel/foot_control/usb_device.h"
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
#include "platform/hid/joystick_reader.h"
#include "shared/errors/error_box.h"
#include "shared/errors/error_text.h"

#include <QApplication>
#include <QPainter>
#include <QThread>

namespace {

// The play time field's digit sizes (tenths of a point), reduced where the field is lower than they need.
constexpr int kPlayTimeDigits = 240;
constexpr int kCompactPlayTimeDigits = 148;

PanelSkinLoader& skinLoader()
{
    static PanelSkinLoader loader;
    return loader;
}

bool loadModuleSkins(PanelSkins* skins)
{
    if (!LoadPaletteResource(IDB_PANEL_PALETTE, &skins->palette)) return false;
    skins->rising = LoadDibResource(IDB_TEXTURE_RISING);
    skins->falling = LoadDibResource(IDB_TEXTURE_FALLING);
    return skins->rising && skins->falling;
}

void assertUiThread()
{
    Q_ASSERT_X(QThread::currentThread() == qApp->thread(), "CVykPlayerPanelCtrl",
               "used on the UI thread only");
}

constexpr UINT kButtonIcons[][2] = {
    {IDC_PANEL_OPEN, 2004},        {IDC_PANEL_SAVE, 2005}, {IDC_PANEL_STOP, 2006},
    {IDC_PANEL_REWIND, 2007},      {IDC_PANEL_PLAY, 2008}, {IDC_PANEL_FAST_FORWARD, 2009},
    {IDC_PANEL_NORMAL_VIEW, 2010},
};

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

void SetPanelSkinLoader(PanelSkinLoader loader)
{
    skinLoader() = std::move(loader);
}

CVykPlayerPanelCtrl::CVykPlayerPanelCtrl()
    : m_panelEvents(static_cast<IConnectionPointContainer&>(*this), DIID__DVykPlayerPanelEvents),
      m_syncEvents(static_cast<IConnectionPointContainer&>(*this), DIID__DVYKPanelEvents)
{
    InitPlayerPanelStrings();
    InitFormControl(PlayerPanelTemplate(), true);
    static const bool declared = (platform::declareDispatchInterface(DIID__DVykPlayerPanelEvents),
                                  platform::declareDispatchInterface(DIID__DVYKPanelEvents), true);
    (void)declared;
    AddEventPoint(m_panelEvents);
    addMemberConnectionPoint(m_syncEvents);
}

CVykPlayerPanelCtrl::~CVykPlayerPanelCtrl() = default;

void CVykPlayerPanelCtrl::finalRelease()
{
    DestroyControlWindow();
    SetSite(nullptr);
    m_syncEvents.unadviseAll();
    m_panelEvents.StopDeliveryThreads();
}

QString CVykPlayerPanelCtrl::ControlSource() const
{
    return QString::fromLatin1(VykPlayerPanelProgId);
}

// ---- failures

HRESULT CVykPlayerPanelCtrl::Fail(HRESULT code)
{
    const bool own = ((std::uint32_t(code) >> 16) & 0x1FFF) == FACILITY_VYK_PLAYER_PANEL;
    return Error(code, own ? PlayerPanelText(UINT(code) & 0xFFFF) : GetErrorText(code));
}

HRESULT CVykPlayerPanelCtrl::FailFrom(HRESULT code, IUnknown* object)
{
    return ImportError(code, object, true);
}

HRESULT CVykPlayerPanelCtrl::NeedAudio()
{
    return m_audio ? S_OK : Fail(VYK_E_PANEL_NO_AUDIO);
}

HRESULT CVykPlayerPanelCtrl::NeedPlayer()
{
    return m_player ? S_OK : Fail(VYK_E_PANEL_NO_PLAYER);
}

HRESULT CVykPlayerPanelCtrl::NeedNoDrag()
{
    return m_drag ? Fail(VYK_E_PANEL_DRAGGING) : S_OK;
}

// ---- the face

CVYKEditTimeCtl* CVykPlayerPanelCtrl::timeField(int index) const
{
    static constexpr int ids[] = {IDC_PANEL_PLAY_TIME, IDC_PANEL_RANGE_START, IDC_PANEL_RANGE_END};
    return item<CVYKEditTimeCtl>(ids[index]);
}

platform::ui::DialogForm::ItemFactory CVykPlayerPanelCtrl::ItemFactory()
{
    return [](const platform::ui::DialogItem& entry, QWidget* parent) -> QWidget* {
        const QString& kind = entry.className;
        if (kind == QLatin1String(kPanelButtonClass)) return new CButtonCtrl(parent);
        if (kind == QLatin1String(kPanelLedClass)) return new CLedCtrl(parent);
        if (kind == QLatin1String(kPanelLabelClass)) return new CLabelCtrl(entry.text, parent);
        if (kind == QLatin1String(kPanelSpinClass)) return new CSpinCtrl(parent);
        if (kind == QLatin1String(kPanelRangeClass)) return new CAudioRangeCtl(parent);
        if (kind == QLatin1String(kPanelMessageLineClass)) return new CMultiLineTextCtrl(parent);
        if (kind == QLatin1String(kPanelStaticClass)) return new CStaticCtrl(parent);
        if (kind == QLatin1String(kPanelEditTimeClass)) return new CVYKEditTimeCtl(parent);
        if (kind == QLatin1String(kPanelSliderClass)) {
            const bool vertical = entry.rect.height() > entry.rect.width();
            return new CVelmSliderCtrl(vertical ? Qt::Vertical : Qt::Horizontal, parent);
        }
        return nullptr;
    };
}

bool CVykPlayerPanelCtrl::LoadSkins()
{
    if (m_skinsLoaded) return true;
    PanelSkins skins;
    const bool loaded = skinLoader() ? skinLoader()(&skins) : loadModuleSkins(&skins);
    if (!loaded || !skins.rising || !skins.falling) return false;
    m_skins = std::move(skins);
    m_skinsLoaded = true;
    return true;
}

void CVykPlayerPanelCtrl::OnInitialUpdate()
{
    assertUiThread();
    if (!LoadSkins()) {
        ShowErrorCodeMessage(VYK_E_PANEL_NO_SKINS, Window());
        DestroyControlWindow();
        return;
    }
    SetUpFace();
    CreatePlayer();
    StartPedals();
}

void CVykPlayerPanelCtrl::SetUpFace()
{
    const Palette* palette = &m_skins.palette;
    // Time fields joined to their spins, disabled until audio is opened.
    static constexpr int spins[] = {IDC_PANEL_PLAY_TIME_SPIN, IDC_PANEL_RANGE_START_SPIN,
                                    IDC_PANEL_RANGE_END_SPIN};
    for (int i = 0; i < 3; ++i) {
        CVYKEditTimeCtl* field = timeField(i);
        field->SetBackground(m_skins.rising, palette);
        field->SetMargins(QMargins(3, 3, 3, 3));
        auto* spin = item<CSpinCtrl>(spins[i]);
        spin->SetBackground(m_skins.rising, palette);
        field->SetSpinBuddy(spin);
        field->setEnabled(false);
    }
    timeField(0)->SetTitle(PlayerPanelText(IDS_CURRENT_PLAY_TIME));
    timeField(0)->FitFontSize(kPlayTimeDigits, timeField(0)->digitAreaHeight());
    auto* range = item<CAudioRangeCtl>(IDC_PANEL_RANGE);
    range->SetBackground(m_skins.falling, palette);
    range->SetRange(0, 0);
    auto* line = item<CStaticCtrl>(IDC_PANEL_LOCATION_LINE);
    line->SetBackground(m_skins.falling, palette, false, false);
    line->SetText(PlayerPanelText(IDS_AUDIO_NOT_LOADED));
    item<CMultiLineTextCtrl>(IDC_PANEL_MESSAGE_LINE)->SetBackground(m_skins.falling, palette);
    for (const auto& [id, icon] : kButtonIcons) {
        auto* button = item<CButtonCtrl>(int(id));
        button->SetBackground(m_skins.rising, palette, false);
        button->SetIcon(icon);
    }
    for (const auto& [id, tip] : kButtonTips)
        item<QWidget>(int(id))->setToolTip(PlayerPanelText(tip));
    auto* master = item<CVelmSliderCtrl>(IDC_PANEL_MASTER_VOLUME);
    master->SetBackground(m_skins.falling, palette);
    master->SetRange(0, 255);
    master->SetPos(127);
    auto* speed = item<CVelmSliderCtrl>(IDC_PANEL_SPEED);
    speed->SetBackground(m_skins.falling, palette);
    speed->SetRange(5, 15);
    speed->SetPos(10);
    // Channel buttons abut, each from the right edge of the one before; sliders centred at 256.
    int x = item<QWidget>(IDC_PANEL_CHANNEL_BUTTON_FIRST)->geometry().left();
    for (int channel = 0; channel < kChannels; ++channel) {
        auto* button = item<CLedCtrl>(IDC_PANEL_CHANNEL_BUTTON_FIRST + channel);
        button->SetBackground(m_skins.rising, palette, channel == 0);
        button->setToolTip(PlayerPanelText(IDS_TIP_CHANNEL));
        button->move(x, button->y());
        x = button->geometry().right() + 1;
        m_channelButtonRects[channel] = button->geometry();
        auto* slider = item<CVelmSliderCtrl>(IDC_PANEL_CHANNEL_SLIDER_FIRST + channel);
        slider->SetBackground(m_skins.falling, palette);
        slider->SetRange(0, 512);
        slider->SetPos(256);
        slider->SetTic(256);
        slider->SetTicSnap(10);
    }
    SwitchChannels(false);
    item<CButtonCtrl>(IDC_PANEL_STOP)->EnableButton(false);
    m_playTimeRect = timeField(0)->geometry();
    QObject::connect(item<CButtonCtrl>(IDC_PANEL_OPEN), &QAbstractButton::clicked,
                     [this] { OnOpenCommand(); });
    QObject::connect(item<CButtonCtrl>(IDC_PANEL_SAVE), &QAbstractButton::clicked, [this] { OnSaveAudio(); });
    QObject::connect(item<CButtonCtrl>(IDC_PANEL_NORMAL_VIEW), &QAbstractButton::clicked,
                     [this] { SetCompactView(false); });
    SetUpTransport();
    SetUpRangeEditing();
    ConnectVolumeControls();
}

void CVykPlayerPanelCtrl::SwitchChannels(bool on)
{
    for (int channel = 0; channel < kChannels; ++channel)
        SetChannel(channel, on);
}

void CVykPlayerPanelCtrl::CreatePlayer()
{
    const HRESULT hr = platform::createInstance(QStringLiteral("VYK.WavePlayer"), m_player);
    if (FAILED(hr)) {
        m_player.reset();
        ShowErrorMessage(IDS_PANEL_NO_PLAYER, hr, Window());
        return;
    }
    m_player->put_ComputeAudioStatistics(SHORT(VARIANT_TRUE));
    ComPtr<IConnectionPointContainer> container;
    ComPtr<IConnectionPoint> point;
    if (FAILED(m_player->QueryInterface(IConnectionPointContainer::iid, container.putVoid())) ||
        FAILED(container->FindConnectionPoint(DIID__DVYKPlayerEvents, point.put())))
        return;
    CPanelPlayerSink::create(m_playerSink);
    m_playerSink->SetHandler([this](DISPID dispid, std::span<const Variant> args) {
        OnPlayerEvent(dispid, args.data(), UINT(args.size()));
    });
    if (FAILED(point->Advise(static_cast<_DVYKPlayerEvents*>(m_playerSink.get()), &m_playerCookie))) {
        m_playerSink->SetHandler({});
        m_playerSink.reset();
    }
}

void CVykPlayerPanelCtrl::ReleasePlayer()
{
    if (m_playerSink) m_playerSink->SetHandler({});
    if (m_player && m_playerCookie) {
        ComPtr<IConnectionPointContainer> container;
        ComPtr<IConnectionPoint> point;
        if (SUCCEEDED(m_player->QueryInterface(IConnectionPointContainer::iid, container.putVoid())) &&
            SUCCEEDED(container->FindConnectionPoint(DIID__DVYKPlayerEvents, point.put())))
            point->Unadvise(m_playerCookie);
    }
    m_playerCookie = 0;
    m_playerSink.reset();
    m_player.reset();
}

void CVykPlayerPanelCtrl::OnDestroyWindow()
{
    assertUiThread();
    StopPedals();
    SetCurrentAudio(nullptr);
    ReleasePlayer();
    m_audio.reset();
    m_manager.reset();
    m_saver.reset();
    m_skins = PanelSkins();
    m_skinsLoaded = false;
}

void CVykPlayerPanelCtrl::OnPaint(QPainter& painter)
{
    if (!Window()) return;
    PaintDib(painter, Window()->rect(), m_skins.rising, QRect(QPoint(0, 0), TemplateSize()),
             &m_skins.palette);
}

void CVykPlayerPanelCtrl::OnLeftButtonDown()
{
    m_syncEvents.fireEvent(DISPID_VYKPANELEVENTS_LBUTTONDOWN);
}

// ---- layout

QSize CVykPlayerPanelCtrl::ControlExtent(const QSize&) const
{
    return m_compact ? m_compactExtent : TemplateSize();
}

void CVykPlayerPanelCtrl::MarkModified()
{
    if (IVykControlSite* site = Site()) site->OnModified();
}

void CVykPlayerPanelCtrl::FireViewChanged()
{
    if (IVykControlSite* site = Site()) site->OnViewChanged();
    m_syncEvents.fireEvent(DISPID_VYKPANELEVENTS_VIEWCHANGED, LONG(m_compact ? 1 : 0));
}

void CVykPlayerPanelCtrl::SetCompactView(bool compact)
{
    assertUiThread();
    m_compact = compact;
    CFormWindow* face = Window();
    if (face) {
        for (int id : kNormalOnlyItems)
            item<QWidget>(id)->setVisible(!compact);
        CVYKEditTimeCtl* playTime = timeField(0);
        auto* normalView = item<CButtonCtrl>(IDC_PANEL_NORMAL_VIEW);
        const QRect firstButton = m_channelButtonRects[0];
        if (compact) {
            playTime->SetTitle(QString());
            const QMargins frame = playTime->margins() + playTime->inset();
            playTime->FitFontSize(kCompactPlayTimeDigits,
                                  firstButton.height() - frame.top() - frame.bottom());
            playTime->setGeometry(0, 0, m_playTimeRect.width(), firstButton.height() + 6);
            playTime->setVisible(true);
            playTime->setEnabled(false);
            int x = m_playTimeRect.width() + 2;
            for (int channel = 0; channel < kChannels; ++channel) {
                auto* button = item<QWidget>(IDC_PANEL_CHANNEL_BUTTON_FIRST + channel);
                item<QWidget>(IDC_PANEL_CHANNEL_SLIDER_FIRST + channel)->setVisible(false);
                button->setVisible(channel < m_channelCount);
                if (channel >= m_channelCount) continue;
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
            playTime->setGeometry(m_playTimeRect);
            playTime->FitFontSize(kPlayTimeDigits, playTime->digitAreaHeight());
            playTime->setEnabled(m_audio && !m_location.isEmpty());
            normalView->setVisible(false);
            for (int channel = 0; channel < kChannels; ++channel) {
                auto* button = item<QWidget>(IDC_PANEL_CHANNEL_BUTTON_FIRST + channel);
                button->setGeometry(m_channelButtonRects[channel]);
                button->setVisible(channel < m_channelCount);
                item<QWidget>(IDC_PANEL_CHANNEL_SLIDER_FIRST + channel)->setVisible(channel < m_channelCount);
            }
        }
    }
    FireViewChanged();
}

HRESULT CVykPlayerPanelCtrl::get_CompactMode(LONG* pVal)
{
    if (!pVal) return E_POINTER;
    *pVal = m_compact ? 1 : 0;
    return S_OK;
}

HRESULT CVykPlayerPanelCtrl::put_CompactMode(LONG newVal)
{
    SetCompactView(newVal != 0);
    MarkModified();
    return S_OK;
}

HRESULT CVykPlayerPanelCtrl::get_StereoMode(LONG* pVal)
{
    if (!pVal) return E_POINTER;
    SHORT channels = 2;
    if (m_player && FAILED(m_player->get_OutputChannels(&channels))) channels = 2;
    *pVal = channels == 2 ? 1 : 0;
    return S_OK;
}

HRESULT CVykPlayerPanelCtrl::put_StereoMode(LONG newVal)
{
    if (m_player) m_player->put_OutputChannels(newVal ? 2 : 1);
    return S_OK;
}

// ---- the player's events

void CVykPlayerPanelCtrl::OnPlayerEvent(DISPID dispid, const Variant* args, UINT count)
{
    auto arg = [&](UINT i) { return i < count ? args[i] : Variant(); };
    auto asLong = [&](UINT i) {
        Variant v = arg(i);
        return SUCCEEDED(v.changeType(VT_I4)) ? v.lVal() : 0;
    };
    OnVolumeEvent(dispid, args, count);
    switch (dispid) {
    case DISPID_PLAYEREVENTS_PLAYSTARTED:
    case DISPID_PLAYEREVENTS_REWINDSTARTED:
    case DISPID_PLAYEREVENTS_FASTFORWARDSTARTED:
    case DISPID_PLAYEREVENTS_PLAYSTOPPED:
    case DISPID_PLAYEREVENTS_PLAYPAUSED:
        OnPlayerStateEvent(dispid);
        break;
    case DISPID_PLAYEREVENTS_PLAYPOSITION:
        OnPlayPosition(asLong(0));
        break;
    case DISPID_PLAYEREVENTS_PLAYERERROR: {
        Variant description = arg(1), helpFile = arg(2);
        description.changeType(VT_BSTR);
        helpFile.changeType(VT_BSTR);
        OnPlayerError(HRESULT(asLong(0)), description.bstrVal(), helpFile.bstrVal(), asLong(3));
        break;
    }
    case DISPID_PLAYEREVENTS_VOLUMECHANGED:
        m_panelEvents.FireEvent(DISPID_PANELEVENTS_MASTERVOLUMECHANGED, true, std::int32_t(asLong(0)));
        break;
    case DISPID_PLAYEREVENTS_CHANNELVOLUMECHANGED:
        m_panelEvents.FireEvent(DISPID_PANELEVENTS_CHANNELVOLUMECHANGED, true, std::int16_t(asLong(0)),
                                std::int32_t(asLong(1)));
        break;
    case DISPID_PLAYEREVENTS_PLAYBACKSPEEDCHANGED: {
        Variant speed = arg(0);
        speed.changeType(VT_R4);
        m_panelEvents.FireEvent(DISPID_PANELEVENTS_PLAYBACKSPEEDCHANGED, true, speed.fltVal());
        break;
    }
    case DISPID_PLAYEREVENTS_PLAYBACKMODECHANGED:
        m_panelEvents.FireEvent(DISPID_PANELEVENTS_PLAYBACKMODECHANGED, true,
                                std::int32_t(asLong(0) != 1 ? 1 : 0));
        break;
    default: // the channel count and the levels belong to the volume display
        break;
    }
}
