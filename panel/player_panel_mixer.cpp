// Volumes, speed, channels and level meters (player_panel_mixer.h).
#include "panel/player_panel_mixer.h"

#include "interfaces/vyk_panel.h"
#include "panel/player_panel_host.h"
#include "panel/player_panel_keys.h"
#include "panel/player_panel_transport.h"
#include "platform/com/variant.h"
#include "shared/errors/error_box.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int kMasterVolumeMax = 255;    // master slider position = 255 - volume
constexpr int kSpeedPositionSum = 20;    // speed = (20 - position) / 10
constexpr int kChannelSliderMax = 512;   // position 512 is gain 0
constexpr int kUnityPosition = 256;      // gain 256, unity
constexpr int kPositionsPerOctave = 64;  // above unity
constexpr int kMasterVolumeKeyStep = 12; // slider positions per volume key
constexpr UINT kLevelChannels = 4;       // meters on the channel buttons

float SpeedFromPosition(int position)
{
    return float(kSpeedPositionSum - position) * 0.1f;
}

int PositionFromSpeed(float speed)
{
    // Speed times ten is rounded half up before it is subtracted, so float error does not shift a
    // step. Speed 1.5 gives 20 - int(15.5) = 5, the position SpeedFromPosition turns back into
    // 1.5.
    return kSpeedPositionSum - int(speed * 10.0f + 0.5f);
}

} // namespace

PanelMixer::PanelMixer(PanelHost& host, PanelTransport& transport) : m_host(host), m_transport(transport) {}

// Positions below 256 take the exponential branch: position 192 gives 2^(1+8) = 512, and position
// 0 gives 4096. From 256 to 512 the gain falls linearly as 512 - position, so position 256 is
// unity, 300 gives 212 and 512 gives 0.
LONG PanelMixer::GainFromPos(int position)
{
    if (kChannelSliderMax - position > kUnityPosition) {
        // Real arithmetic: one octave per 64 positions, not four steps of 64.
        const double octaves = double(kUnityPosition - position) / kPositionsPerOctave;
        return LONG(std::pow(2.0, octaves + 8.0) + 0.5);
    }
    return kChannelSliderMax - position;
}

// Inverts GainFromPos. Gains up to 256 map linearly, and larger ones go through log2, rounded half
// up. Gain 512 gives (9-8)*64 + 256 = 320, which is position 192; gain 4096 gives position 0.
int PanelMixer::PosFromGain(LONG gain)
{
    const int above = gain < kUnityPosition + 1
                          ? int(gain)
                          : int((std::log2(double(gain)) - 8.0) * kPositionsPerOctave + kUnityPosition + 0.5);
    return kChannelSliderMax - above;
}

// The master slider reacts to every scroll code, but the speed and channel sliders act only on
// TB_THUMBPOSITION, which their handlers check.
void PanelMixer::SetWidgets(const MixerWidgets& widgets)
{
    m_widgets = widgets;
    // Lying sliders put the louder and faster end on the right, under the "+" mark.
    for (CVelmSliderCtrl* slider : {m_widgets.master.data(), m_widgets.speed.data()}) {
        if (slider) slider->SetInverted(slider->orientation() == Qt::Horizontal);
    }
    if (m_widgets.master)
        QObject::connect(m_widgets.master, &CVelmSliderCtrl::scrolled, &m_receiver,
                         [this](int, int position) { OnMasterVolumeScroll(position); });
    if (m_widgets.speed)
        QObject::connect(m_widgets.speed, &CVelmSliderCtrl::scrolled, &m_receiver,
                         [this](int code, int position) { OnSpeedScroll(code, position); });
    for (int channel = 0; channel < kMixerChannels; ++channel) {
        if (CVelmSliderCtrl* slider = m_widgets.channelSliders[channel])
            QObject::connect(
                slider, &CVelmSliderCtrl::scrolled, &m_receiver,
                [this, channel](int code, int position) { OnChannelScroll(channel, code, position); });
        if (CLedCtrl* button = m_widgets.channelButtons[channel])
            QObject::connect(button, &QAbstractButton::clicked, &m_receiver, [this, channel] {
                // A click with no audio changes nothing. Otherwise it flips the button and puts
                // either the slider's gain or 0.
                if (m_host.Audio()) SetChannel(channel, !IsChannelOn(channel));
            });
    }
}

// ---- the sliders

void PanelMixer::OnMasterVolumeScroll(int position)
{
    IVYKPlayer* player = m_host.Player();
    if (!player) return;
    // Position 0 puts volume 255. On success the slider stays where the user left it.
    const HRESULT hr = player->put_MasterVolume(kMasterVolumeMax - position);
    if (SUCCEEDED(hr)) return;
    // On refusal the slider goes back to the player's actual volume, and MasterVolumeChanged is
    // fired before the error is shown. If that read fails too, only the error is shown.
    LONG volume = 0;
    if (SUCCEEDED(player->get_MasterVolume(&volume))) {
        ShowMasterVolume(volume);
        m_host.Fire(DISPID_PANELEVENTS_MASTERVOLUMECHANGED, std::int32_t(volume));
    }
    ShowObjectErrorMessage(hr, player, m_host.Face());
}

void PanelMixer::OnSpeedScroll(int code, int position)
{
    IVYKPlayer* player = m_host.Player();
    // Only the TB_THUMBPOSITION code puts a speed, so other scroll codes send the player nothing.
    if (code != TB_THUMBPOSITION || !player) return;
    const HRESULT hr = player->put_PlaySpeed(SpeedFromPosition(position));
    if (SUCCEEDED(hr)) return;
    float speed = 0;
    if (SUCCEEDED(player->get_PlaySpeed(&speed))) {
        ShowPlaySpeed(speed);
        m_host.Fire(DISPID_PANELEVENTS_PLAYBACKSPEEDCHANGED, speed);
    }
    ShowObjectErrorMessage(hr, player, m_host.Face());
}

void PanelMixer::OnChannelScroll(int channel, int code, int position)
{
    // An off channel's slider moves freely; its position becomes the gain when it is switched on.
    IVYKPlayer* player = m_host.Player();
    if (code != TB_THUMBPOSITION || !player || !IsChannelOn(channel)) return;
    const HRESULT hr = player->put_ChannelVolume(SHORT(channel), GainFromPos(position));
    if (SUCCEEDED(hr)) return;
    LONG gain = 0;
    // ShowChannelVolume moves the slider back and also fires ChannelVolumeChanged.
    if (SUCCEEDED(player->get_ChannelVolume(SHORT(channel), &gain))) ShowChannelVolume(SHORT(channel), gain);
    ShowObjectErrorMessage(hr, player, m_host.Face());
}

void PanelMixer::ShowMasterVolume(LONG volume)
{
    if (m_widgets.master) m_widgets.master->SetPos(kMasterVolumeMax - volume);
}

void PanelMixer::ShowPlaySpeed(float speed)
{
    if (m_widgets.speed) m_widgets.speed->SetPos(PositionFromSpeed(speed));
}

int PanelMixer::MasterPosition() const
{
    // Without a master slider, the fixed position 127 is reported.
    return m_widgets.master ? m_widgets.master->GetPos() : 127;
}

int PanelMixer::ChannelPosition(int channel) const
{
    // An out-of-range channel or a missing slider reports unity, 256.
    const CVelmSliderCtrl* slider = channel >= 0 && channel < kMixerChannels
                                        ? m_widgets.channelSliders[std::size_t(channel)].data()
                                        : nullptr;
    return slider ? slider->GetPos() : kUnityPosition;
}

// ---- channels

bool PanelMixer::IsChannelOn(int channel) const
{
    // There is no bounds check here, so the channel must lie in 0..kMixerChannels-1. A missing
    // button counts as off.
    const CLedCtrl* button = m_widgets.channelButtons[std::size_t(channel)];
    return button && button->GetCheck();
}

void PanelMixer::SetChannel(int channel, bool on)
{
    CLedCtrl* button = m_widgets.channelButtons[std::size_t(channel)];
    CVelmSliderCtrl* slider = m_widgets.channelSliders[std::size_t(channel)];
    // Without both widgets the channel is left untouched, including the player's gain.
    if (!button || !slider) return;
    // Switching off puts gain 0 but keeps the slider's position, so switching on again puts that
    // slider's gain back.
    button->SetCheck(on);
    // The player's refusal is not shown: the button says what the user asked for.
    if (IVYKPlayer* player = m_host.Player())
        player->put_ChannelVolume(SHORT(channel), on ? GainFromPos(slider->GetPos()) : 0);
}

void PanelMixer::SwitchChannels(bool on)
{
    // Covers all four channels, whatever the channel count is.
    for (int channel = 0; channel < kMixerChannels; ++channel)
        SetChannel(channel, on);
}

void PanelMixer::OnAudioOpened()
{
    // The channel count is brought up to date before all four channels are switched on.
    CheckChannelCount();
    SwitchChannels(true);
}

void PanelMixer::Reset()
{
    // Without a face nothing changes, not even the channel count.
    if (!m_host.Face()) return;
    for (int channel = 0; channel < kMixerChannels; ++channel) {
        if (CLedCtrl* button = m_widgets.channelButtons[channel]) button->setVisible(true);
        if (CVelmSliderCtrl* slider = m_widgets.channelSliders[channel])
            slider->setVisible(!m_host.IsCompact());
    }
    SwitchChannels(false);
    // Set after SwitchChannels, which does not look at the count.
    m_channelCount = kMixerChannels;
}

void PanelMixer::ShowChannelVolume(SHORT channel, LONG gain)
{
    // An off channel's slider keeps its position as the gain to restore, so only an on channel's
    // slider moves. The event is fired even for an out-of-range channel.
    if (channel >= 0 && channel < kMixerChannels && IsChannelOn(channel)) {
        if (CVelmSliderCtrl* slider = m_widgets.channelSliders[std::size_t(channel)])
            slider->SetPos(PosFromGain(gain));
    }
    m_host.Fire(DISPID_PANELEVENTS_CHANNELVOLUMECHANGED, channel, std::int32_t(gain));
}

void PanelMixer::SetChannelCount(SHORT count)
{
    // The count is stored before the face check, so it holds even with no face. Channels at or
    // beyond the count are hidden, and sliders stay hidden in the compact view.
    m_channelCount = count;
    if (!m_host.Face()) return;
    for (int channel = 0; channel < kMixerChannels; ++channel) {
        const bool shown = channel < count;
        if (CLedCtrl* button = m_widgets.channelButtons[channel]) {
            button->setVisible(shown);
            button->update();
        }
        if (CVelmSliderCtrl* slider = m_widgets.channelSliders[channel]) {
            slider->setVisible(shown && !m_host.IsCompact());
            slider->update();
        }
    }
    if (m_host.IsCompact()) m_host.SetCompactView(true);
}

void PanelMixer::CheckChannelCount()
{
    SHORT channels = 0;
    IVYKPlayer* player = m_host.Player();
    // A failed read or an unchanged count leaves everything as it is.
    if (player && SUCCEEDED(player->get_InputChannels(&channels)) && channels != m_channelCount)
        SetChannelCount(channels);
}

void PanelMixer::OnVolumeCommand(UINT command)
{
    CVelmSliderCtrl* master = m_widgets.master;
    CVelmSliderCtrl* speed = m_widgets.speed;
    // Every command needs both sliders, the channel commands included.
    if (!master || !speed) return;
    switch (command) {
    case ID_PANEL_VOLUME_UP:
    case ID_PANEL_VOLUME_DOWN: // also in the compact view
        // Volume up lowers the position, since position = 255 - volume: position 100 (volume 155)
        // becomes 88 (volume 167). The handler then reads the position back from the slider
        // instead of using the computed one.
        master->SetPos(master->GetPos() +
                       (command == ID_PANEL_VOLUME_UP ? -kMasterVolumeKeyStep : kMasterVolumeKeyStep));
        OnMasterVolumeScroll(master->GetPos());
        return;
    case ID_PANEL_SPEED_UP:
    case ID_PANEL_SPEED_DOWN:
        // Position and speed times ten always add up to 20: position 10 gives speed 1.0, position
        // 5 gives 1.5, and position 15 gives 0.5.
        if (m_host.IsCompact()) return;
        // One position is 0.1 of speed, so speed up moves position 10 to 9 and speed 1.0 to 1.1.
        speed->SetPos(speed->GetPos() + (command == ID_PANEL_SPEED_UP ? -1 : 1));
        OnSpeedScroll(TB_THUMBPOSITION, speed->GetPos());
        return;
    case ID_PANEL_ALL_CHANNELS:
        if (!m_host.Audio()) return;
        // Only channels within the current count are switched on; the rest stay as they are.
        for (int channel = 0; channel < std::min<int>(m_channelCount, kMixerChannels); ++channel)
            SetChannel(channel, true);
        return;
    default:
        break;
    }
    // The solo commands are kMixerChannels consecutive ids starting at
    // ID_PANEL_CHANNEL_SOLO_FIRST; any other id ends here.
    if (command < ID_PANEL_CHANNEL_SOLO_FIRST ||
        command >= ID_PANEL_CHANNEL_SOLO_FIRST + UINT(kMixerChannels))
        return;
    const int solo = int(command - ID_PANEL_CHANNEL_SOLO_FIRST);
    if (!m_host.Audio() || solo >= m_channelCount) return;
    // Soloing an off channel only switches it on; soloing an on channel also switches off the
    // others within the count. For example, with 0 and 1 on, solo 2 turns 2 on; a second solo 2
    // turns 0 and 1 off.
    if (IsChannelOn(solo)) {
        for (int channel = 0; channel < std::min<int>(m_channelCount, kMixerChannels); ++channel) {
            if (channel != solo) SetChannel(channel, false);
        }
    }
    SetChannel(solo, true);
}

// ---- the player's events

void PanelMixer::OnPlayerEvent(DISPID dispid, const Variant* args, UINT count)
{
    // Only the first argument is read. A failed conversion below leaves the widgets as they are.
    Variant value = count > 0 ? args[0] : Variant();
    switch (dispid) {
    case DISPID_PLAYEREVENTS_PLAYSTOPPED:
    case DISPID_PLAYEREVENTS_PLAYPAUSED:
        // Stopping or pausing zeroes every meter.
        ClearLevels();
        break;
    case DISPID_PLAYEREVENTS_PLAYPOSITION:
        // While not playing the audio's channel count may have changed.
        if (m_host.Audio() && !m_transport.IsPlaying()) CheckChannelCount();
        break;
    case DISPID_PLAYEREVENTS_VOLUMECHANGED:
        if (SUCCEEDED(value.changeType(VT_I4))) ShowMasterVolume(value.lVal());
        break;
    case DISPID_PLAYEREVENTS_PLAYBACKSPEEDCHANGED:
        if (SUCCEEDED(value.changeType(VT_R4))) ShowPlaySpeed(value.fltVal());
        break;
    case DISPID_PLAYEREVENTS_NUMBEROFCHANNELSCHANGED:
        if (SUCCEEDED(value.changeType(VT_I2))) SetChannelCount(value.iVal());
        break;
    case DISPID_PLAYEREVENTS_AUDIOSTATISTICSCHANGED:
        ShowLevels(value);
        break;
    default: // ChannelVolumeChanged moves no slider
        break;
    }
}

void PanelMixer::ShowLevels(const Variant& statistics)
{
    // Ignored while paused (the Stop button disabled).
    if (!m_widgets.stop || !m_widgets.stop->isEnabled()) return;
    // Only arrays of I4 or UI4 are read; anything else leaves the meters unchanged.
    if (statistics.vt() != (VT_ARRAY | VT_I4) && statistics.vt() != (VT_ARRAY | VT_UI4)) return;
    const platform::SafeArray* levels = statistics.parray();
    if (!levels) return;
    // At most four meters are set, counting from the array's lower bound. With a shorter array the
    // remaining meters keep their last level, and an element that fails to read is skipped.
    const UINT shown = std::min<UINT>(levels->count(), kLevelChannels);
    for (UINT i = 0; i < shown; ++i) {
        Variant level;
        if (FAILED(levels->getElement(levels->lowerBound() + LONG(i), &level))) continue;
        // An I4 element is cast to unsigned.
        const UINT value = level.vt() == VT_UI4 ? level.ulVal() : UINT(level.lVal());
        if (CLedCtrl* button = m_widgets.channelButtons[i]) button->SetLevel(value);
    }
}

void PanelMixer::ClearLevels()
{
    // Clears all four buttons, shown or hidden.
    for (CLedCtrl* button : m_widgets.channelButtons) {
        if (button) button->SetLevel(0);
    }
}
