// Volumes, speed, channels and level meters: the scales of the master volume, speed and channel sliders,
// the player's values they put and follow, switching and soloing channels, the channel count, and the
// level meters of the channel buttons.
#include "panel/player_panel_ctrl.h"

#include "panel/player_panel_keys.h"
#include "panel/player_panel_template.h"
#include "panel/widgets/button_ctrl.h"
#include "panel/widgets/led_ctrl.h"
#include "panel/widgets/level_slider.h"
#include "platform/com/safe_array.h"
#include "shared/errors/error_box.h"

#include <algorithm>
#include <cmath>

namespace {

// The master slider position runs opposite to volume: volume 200 sits at position 55, and volume
// 255 sits at 0.
constexpr int kMasterVolumeMax = 255;    // master slider position = 255 - volume
// Example: position 10 is speed 1.0, position 0 is 2.0, and position 15 is 0.5.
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
    // Rounds to the nearest tenth for positive speeds: 1.46 gives 20 - int(15.1) = 5.
    return kSpeedPositionSum - int(speed * 10.0f + 0.5f);
}

} // namespace

LONG CVykPlayerPanelCtrl::GainFromPos(int position)
{
    // Positions below 256 lie above unity and map logarithmically. From 256 to 512 gain falls
    // linearly, so position 300 gives 212 and 512 gives 0.
    if (kChannelSliderMax - position > kUnityPosition) {
        // Real arithmetic: one octave per 64 positions, not four steps of 64.
        const double octaves = double(kUnityPosition - position) / kPositionsPerOctave;
        // Example: position 192 is one octave up, giving 2^9 = 512. Position 0 is four octaves up,
        // giving 2^12 = 4096.
        return LONG(std::pow(2.0, octaves + 8.0) + 0.5);
    }
    return kChannelSliderMax - position;
}

int CVykPlayerPanelCtrl::PosFromGain(LONG gain)
{
    // The inverse of GainFromPos. Gains up to 256 map linearly. Above that, gain 512 gives (9 - 8)
    // * 64 + 256 + 0.5, truncated to 320, so it returns position 192.
    const int above = gain < kUnityPosition + 1
                          ? int(gain)
                          : int((std::log2(double(gain)) - 8.0) * kPositionsPerOctave + kUnityPosition + 0.5);
    return kChannelSliderMax - above;
}

void CVykPlayerPanelCtrl::ConnectVolumeControls()
{
    // Lying sliders put the louder and faster end on the right, under the "+" mark.
    for (int id : {IDC_PANEL_MASTER_VOLUME, IDC_PANEL_SPEED}) {
        auto* slider = item<CVelmSliderCtrl>(id);
        slider->SetInverted(slider->orientation() == Qt::Horizontal);
    }
    // The master volume acts on every scroll code. The speed and channel sliders act only on the
    // final thumb position.
    QObject::connect(item<CVelmSliderCtrl>(IDC_PANEL_MASTER_VOLUME), &CVelmSliderCtrl::scrolled,
                     [this](int, int position) { OnMasterVolumeScroll(position); });
    QObject::connect(item<CVelmSliderCtrl>(IDC_PANEL_SPEED), &CVelmSliderCtrl::scrolled,
                     [this](int code, int position) { OnSpeedScroll(code, position); });
    for (int channel = 0; channel < kChannels; ++channel) {
        QObject::connect(
            item<CVelmSliderCtrl>(IDC_PANEL_CHANNEL_SLIDER_FIRST + channel), &CVelmSliderCtrl::scrolled,
            [this, channel](int code, int position) { OnChannelScroll(channel, code, position); });
        QObject::connect(item<CLedCtrl>(IDC_PANEL_CHANNEL_BUTTON_FIRST + channel), &QAbstractButton::clicked,
                         [this, channel] {
                             // A click toggles the channel only when audio is loaded.
                             if (m_audio) SetChannel(channel, !IsChannelOn(channel));
                         });
    }
}

// ---- the sliders

void CVykPlayerPanelCtrl::OnMasterVolumeScroll(int position)
{
    if (!m_player) return;
    // On failure, the slider is reset to the player's actual volume, and MASTERVOLUMECHANGED is
    // fired with that volume before the error box.
    const HRESULT hr = m_player->put_MasterVolume(kMasterVolumeMax - position);
    if (SUCCEEDED(hr)) return;
    LONG volume = 0;
    if (SUCCEEDED(m_player->get_MasterVolume(&volume))) {
        ShowMasterVolume(volume);
        m_panelEvents.FireEvent(DISPID_PANELEVENTS_MASTERVOLUMECHANGED, true, std::int32_t(volume));
    }
    ShowObjectErrorMessage(hr, m_player.get(), Window());
}

void CVykPlayerPanelCtrl::OnSpeedScroll(int code, int position)
{
    // Intermediate scroll codes are ignored, so the speed changes once per drag.
    if (code != TB_THUMBPOSITION || !m_player) return;
    const HRESULT hr = m_player->put_PlaySpeed(SpeedFromPosition(position));
    if (SUCCEEDED(hr)) return;
    float speed = 0;
    if (SUCCEEDED(m_player->get_PlaySpeed(&speed))) {
        ShowPlaySpeed(speed);
        m_panelEvents.FireEvent(DISPID_PANELEVENTS_PLAYBACKSPEEDCHANGED, true, speed);
    }
    ShowObjectErrorMessage(hr, m_player.get(), Window());
}

void CVykPlayerPanelCtrl::OnChannelScroll(int channel, int code, int position)
{
    // An off channel's slider moves freely; its position becomes the gain when it is switched on.
    if (code != TB_THUMBPOSITION || !m_player || !IsChannelOn(channel)) return;
    const HRESULT hr = m_player->put_ChannelVolume(SHORT(channel), GainFromPos(position));
    // On failure, ShowChannelVolume resets the slider to the player's gain and fires
    // CHANNELVOLUMECHANGED.
    if (SUCCEEDED(hr)) return;
    LONG gain = 0;
    if (SUCCEEDED(m_player->get_ChannelVolume(SHORT(channel), &gain)))
        ShowChannelVolume(SHORT(channel), gain);
    ShowObjectErrorMessage(hr, m_player.get(), Window());
}

void CVykPlayerPanelCtrl::ShowMasterVolume(LONG volume)
{
    if (auto* slider = item<CVelmSliderCtrl>(IDC_PANEL_MASTER_VOLUME))
        slider->SetPos(kMasterVolumeMax - volume);
}

void CVykPlayerPanelCtrl::ShowPlaySpeed(float speed)
{
    if (auto* slider = item<CVelmSliderCtrl>(IDC_PANEL_SPEED)) slider->SetPos(PositionFromSpeed(speed));
}

// ---- channels

bool CVykPlayerPanelCtrl::IsChannelOn(int channel) const
{
    const auto* button = item<CLedCtrl>(IDC_PANEL_CHANNEL_BUTTON_FIRST + channel);
    // A channel's on state lives only in its button's check state. A missing button counts as off.
    return button && button->GetCheck();
}

void CVykPlayerPanelCtrl::SetChannel(int channel, bool on)
{
    // Switching on puts the gain of the slider's current position; switching off puts gain 0.
    auto* button = item<CLedCtrl>(IDC_PANEL_CHANNEL_BUTTON_FIRST + channel);
    auto* slider = item<CVelmSliderCtrl>(IDC_PANEL_CHANNEL_SLIDER_FIRST + channel);
    if (!button || !slider) return;
    button->SetCheck(on);
    // The player's refusal is not shown: the button says what the user asked for.
    if (m_player) m_player->put_ChannelVolume(SHORT(channel), on ? GainFromPos(slider->GetPos()) : 0);
}

void CVykPlayerPanelCtrl::ShowChannelVolume(SHORT channel, LONG gain)
{
    // The slider follows only while the channel is on, so an off channel keeps the position it
    // will switch on with. The panel event fires in every case, even for a channel out of range.
    if (channel >= 0 && channel < kChannels && IsChannelOn(channel))
        item<CVelmSliderCtrl>(IDC_PANEL_CHANNEL_SLIDER_FIRST + channel)->SetPos(PosFromGain(gain));
    m_panelEvents.FireEvent(DISPID_PANELEVENTS_CHANNELVOLUMECHANGED, true, channel, std::int32_t(gain));
}

void CVykPlayerPanelCtrl::SetChannelCount(SHORT count)
{
    // The count is stored even before the window exists. With a window, channels from count upward
    // are hidden, and the sliders are also hidden in the compact view.
    m_channelCount = count;
    if (!Window()) return;
    for (int channel = 0; channel < kChannels; ++channel) {
        const bool shown = channel < count;
        auto* button = item<QWidget>(IDC_PANEL_CHANNEL_BUTTON_FIRST + channel);
        auto* slider = item<QWidget>(IDC_PANEL_CHANNEL_SLIDER_FIRST + channel);
        button->setVisible(shown);
        slider->setVisible(shown && !m_compact);
        button->update();
        slider->update();
    }
    if (m_compact) SetCompactView(true);
}

void CVykPlayerPanelCtrl::CheckChannelCount()
{
    SHORT channels = 0;
    // SetChannelCount runs only when the player's count differs from the stored one.
    if (m_player && SUCCEEDED(m_player->get_InputChannels(&channels)) && channels != m_channelCount)
        SetChannelCount(channels);
}

void CVykPlayerPanelCtrl::OnVolumeCommand(UINT command)
{
    auto* master = item<CVelmSliderCtrl>(IDC_PANEL_MASTER_VOLUME);
    auto* speed = item<CVelmSliderCtrl>(IDC_PANEL_SPEED);
    if (!master || !speed) return;
    switch (command) {
    case ID_PANEL_VOLUME_UP:
    case ID_PANEL_VOLUME_DOWN: // also in the compact view
        // Up subtracts because the position runs opposite to volume, so 12 positions are 12 volume
        // steps. The position is read back, not computed, so the value the slider kept is the one
        // sent.
        master->SetPos(master->GetPos() +
                       (command == ID_PANEL_VOLUME_UP ? -kMasterVolumeKeyStep : kMasterVolumeKeyStep));
        OnMasterVolumeScroll(master->GetPos());
        return;
    case ID_PANEL_SPEED_UP:
    case ID_PANEL_SPEED_DOWN:
        if (m_compact) return;
        // Speed up likewise moves the position down one step, which is 0.1 faster.
        speed->SetPos(speed->GetPos() + (command == ID_PANEL_SPEED_UP ? -1 : 1));
        OnSpeedScroll(TB_THUMBPOSITION, speed->GetPos());
        return;
    case ID_PANEL_ALL_CHANNELS:
        if (!m_audio) return;
        // The loop is bounded by both the stored count and the four controls.
        for (int channel = 0; channel < std::min<int>(m_channelCount, kChannels); ++channel)
            SetChannel(channel, true);
        return;
    default:
        break;
    }
    // Solo ids are ID_PANEL_CHANNEL_SOLO_FIRST and the next three; any other command ends here.
    if (command < ID_PANEL_CHANNEL_SOLO_FIRST || command >= ID_PANEL_CHANNEL_SOLO_FIRST + UINT(kChannels))
        return;
    const int solo = int(command - ID_PANEL_CHANNEL_SOLO_FIRST);
    if (!m_audio || solo >= m_channelCount) return;
    // Soloing a channel that is on turns every other channel off; soloing a channel that is off
    // only turns it on. Example: with channels 0 and 1 on, solo 1 leaves only 1 on, while solo 2
    // adds channel 2.
    if (IsChannelOn(solo)) {
        for (int channel = 0; channel < std::min<int>(m_channelCount, kChannels); ++channel) {
            if (channel != solo) SetChannel(channel, false);
        }
    }
    SetChannel(solo, true);
}

// ---- the player's events

void CVykPlayerPanelCtrl::OnVolumeEvent(DISPID dispid, const Variant* args, UINT count)
{
    // Only the first argument is used. Without one, value is an empty Variant.
    Variant value = count > 0 ? args[0] : Variant();
    switch (dispid) {
    case DISPID_PLAYEREVENTS_PLAYSTOPPED:
    case DISPID_PLAYEREVENTS_PLAYPAUSED:
        ClearLevels();
        break;
    case DISPID_PLAYEREVENTS_PLAYPOSITION:
        // While not playing the audio's channel count may have changed.
        if (m_audio && !IsPlaying()) CheckChannelCount();
        break;
    case DISPID_PLAYEREVENTS_VOLUMECHANGED:
        // A value that does not convert is ignored.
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

void CVykPlayerPanelCtrl::ShowLevels(const Variant& statistics)
{
    // Ignored while paused (the Stop button disabled).
    const auto* stop = item<QWidget>(IDC_PANEL_STOP);
    if (!stop || !stop->isEnabled()) return;
    // Only arrays of signed or unsigned 32-bit integers are read.
    if (statistics.vt() != (VT_ARRAY | VT_I4) && statistics.vt() != (VT_ARRAY | VT_UI4)) return;
    const platform::SafeArray* levels = statistics.parray();
    if (!levels) return;
    // At most four meters are set, so an array of six levels shows its first four. Index i reads
    // element lowerBound + i, so arrays not based at 0 also work. Elements that cannot be read are
    // skipped.
    const UINT shown = std::min<UINT>(levels->count(), kLevelChannels);
    for (UINT i = 0; i < shown; ++i) {
        Variant level;
        if (FAILED(levels->getElement(levels->lowerBound() + LONG(i), &level))) continue;
        const UINT value = level.vt() == VT_UI4 ? level.ulVal() : UINT(level.lVal());
        item<CLedCtrl>(IDC_PANEL_CHANNEL_BUTTON_FIRST + int(i))->SetLevel(value);
    }
}

void CVykPlayerPanelCtrl::ClearLevels()
{
    for (int channel = 0; channel < kChannels; ++channel) {
        // Zeroes every meter on stop or pause and skips missing buttons.
        if (auto* button = item<CLedCtrl>(IDC_PANEL_CHANNEL_BUTTON_FIRST + channel)) button->SetLevel(0);
    }
}
