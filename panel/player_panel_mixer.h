// PanelMixer: volumes, speed, channels and level meters of the player panel. The scales of the master volume,
// speed and channel sliders, the player's values they put and follow, switching and soloing channels, the
// channel count, and the level meters of the channel buttons.
//
// Threads: the UI thread only.
#pragma once

#include "interfaces/vyk_player.h"
#include "panel/widgets/led_ctrl.h"
#include "panel/widgets/level_slider.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <array>
#include <vector>

class PanelHost;
class PanelTransport;

inline constexpr int kMixerChannels = 4;

// The widgets the mixer drives; any may be missing.
struct MixerWidgets {
    QPointer<CVelmSliderCtrl> master, speed;
    std::array<QPointer<CLedCtrl>, kMixerChannels> channelButtons;
    std::array<QPointer<CVelmSliderCtrl>, kMixerChannels> channelSliders;
    QPointer<QWidget> stop; // enabled while the player runs: the levels count only then
};

class PanelMixer {
public:
    PanelMixer(PanelHost& host, PanelTransport& transport);

    // Takes the face's sliders and buttons and follows their moves and clicks.
    void SetWidgets(const MixerWidgets& widgets);

    // A channel slider's gain (0..4096, unity 256): logarithmic above unity (one octave per 64 positions),
    // linear below; and the slider position that shows a gain.
    static LONG GainFromPos(int position);
    static int PosFromGain(LONG gain);

    // The volume, speed and channel commands (ID_PANEL_VOLUME_UP .. ID_PANEL_SPEED_DOWN,
    // ID_PANEL_CHANNEL_SOLO_FIRST .. ID_PANEL_ALL_CHANNELS).
    void OnVolumeCommand(UINT id);
    // Widgets and checks that follow the player's events PLAYSTOPPED, PLAYPAUSED, PLAYPOSITION,
    // VOLUMECHANGED, PLAYBACKSPEEDCHANGED, NUMBEROFCHANNELSCHANGED and AUDIOSTATISTICSCHANGED.
    void OnPlayerEvent(DISPID dispid, const Variant* args, UINT count);
    // Moves an on channel's slider to the gain, and fires ChannelVolumeChanged in any case.
    void ShowChannelVolume(SHORT channel, LONG gain);

    // Every channel switched on or off.
    void SwitchChannels(bool on);
    // Audio opened: the channels of its count, all on.
    void OnAudioOpened();
    // No audio: four channels shown, all off.
    void Reset();
    // Runs SetChannelCount when the player's InputChannels differs from the count.
    void CheckChannelCount();
    SHORT ChannelCount() const { return m_channelCount; }

    // What the system information reports: the master slider's position and the channel sliders'.
    int MasterPosition() const;
    int ChannelPosition(int channel) const;

private:
    void OnMasterVolumeScroll(int position);
    void OnSpeedScroll(int code, int position);
    void OnChannelScroll(int channel, int code, int position);
    void ShowMasterVolume(LONG volume);
    void ShowPlaySpeed(float speed);
    // The button's state := on, and the player's gain := the slider's gain, or 0 when off.
    void SetChannel(int channel, bool on);
    bool IsChannelOn(int channel) const;
    void SetChannelCount(SHORT count);
    void ShowLevels(const Variant& statistics);
    void ClearLevels();

    PanelHost& m_host;
    PanelTransport& m_transport;
    MixerWidgets m_widgets;
    SHORT m_channelCount = kMixerChannels;
    QObject m_receiver; // the widgets' connections die with the mixer
};
