// The transport (player_panel_transport.h).
#include "panel/player_panel_transport.h"

#include "interfaces/vyk_panel.h"
#include "panel/player_panel_codes.h"
#include "panel/player_panel_host.h"
#include "shared/errors/error_box.h"

#include <algorithm>
#include <utility>

namespace {

// Follow-the-end starts this far before the end of the audio.
constexpr LONG kFollowLeadMs = 1000;

} // namespace

PanelTransport::PanelTransport(PanelHost& host) : m_host(host) {}

void PanelTransport::SetWidgets(const TransportWidgets& widgets)
{
    m_widgets = widgets;
    // Wires a button's clicked signal to a command and skips buttons that are gone. m_receiver is
    // the context object, so the connections are dropped when the transport is destroyed.
    auto onClick = [this](CButtonCtrl* button, auto command) {
        if (button) QObject::connect(button, &QAbstractButton::clicked, &m_receiver, command);
    };
    onClick(m_widgets.play, [this] { OnPlayCommand(); });
    onClick(m_widgets.stop, [this] { OnStopCommand(); });
    onClick(m_widgets.rewind, [this] { OnRewindCommand(); });
    onClick(m_widgets.fastForward, [this] { OnFastForwardCommand(); });
}

void PanelTransport::ShowPlayerError(HRESULT code) const
{
    ShowObjectErrorMessage(code, m_host.Player(), m_host.Face());
}

IVYKPlayer* PanelTransport::NeedPlayer() const
{
    IVYKPlayer* player = m_host.Player();
    if (!player) ShowErrorCodeMessage(VYK_E_PANEL_NO_PLAYER, m_host.Face());
    return player;
}

bool PanelTransport::IsPlaying() const
{
    // Reads the state from the buttons: OnPlayerStateEvent disables the Play button only after
    // PLAYSTARTED. Without a Play button this is false.
    return m_widgets.play && !m_widgets.play->isEnabled();
}

// ---- the commands

void PanelTransport::OnPlayCommand()
{
    AssertPanelThread("PanelTransport");
    IVYKPlayer* player = NeedPlayer();
    if (!player || !m_host.Audio() || m_drag) return;
    // At (or past) the range end the player would stop at once: play the range again from its start.
    const LONG start = m_host.RangeStartPosition(), end = m_host.RangeEndPosition();
    LONG time = 0;
    HRESULT hr = S_OK;
    // Example: with a range of 10000..60000 ms and a play time of 60000, the player seeks to 10000
    // before Play. With no real range (end not above start) or an unreadable play time, Play runs
    // from where the player is. A failed Seek skips Play and shows its box.
    if (end > start && SUCCEEDED(player->get_PlayTime(&time)) && time >= end) hr = player->Seek(start);
    if (SUCCEEDED(hr)) hr = player->Play();
    if (FAILED(hr)) ShowPlayerError(hr);
}

void PanelTransport::OnStopCommand()
{
    AssertPanelThread("PanelTransport");
    IVYKPlayer* player = NeedPlayer();
    if (!player) return;
    // Follow is cleared even when Pause then fails.
    m_follow = false;
    if (const HRESULT hr = player->Pause(); FAILED(hr)) ShowPlayerError(hr);
}

void PanelTransport::OnRewindCommand(bool fromPedal)
{
    Wind(fromPedal, &IVYKPlayer::Rewind);
}

void PanelTransport::OnFastForwardCommand(bool fromPedal)
{
    Wind(fromPedal, &IVYKPlayer::FastForward);
}

void PanelTransport::Wind(bool fromPedal, HRESULT (IVYKPlayer::*wind)())
{
    AssertPanelThread("PanelTransport");
    IVYKPlayer* player = NeedPlayer();
    // The compact view blocks the buttons but not the foot controls.
    if (!player || !m_host.Audio() || m_drag || (m_host.IsCompact() && !fromPedal)) return;
    m_follow = false;
    if (const HRESULT hr = (player->*wind)(); FAILED(hr)) ShowPlayerError(hr);
}

void PanelTransport::OnPedalStopCommand(LONG backSpaceSeconds)
{
    AssertPanelThread("PanelTransport");
    // The state is read before OnStopCommand changes it. A paused player gets nothing.
    SHORT state = Paused;
    IVYKPlayer* player = m_host.Player();
    if (!player || FAILED(player->get_PlayState(&state)) || state == Paused) return;
    OnStopCommand();
    // Only a player that was Playing backs up; a rewind or fast forward just stops.
    if (state != Playing || backSpaceSeconds <= 0 || !(player = m_host.Player())) return;
    LONG time = 0;
    if (FAILED(player->get_PlayTime(&time))) return;
    // Example: a play time of 45000 ms and 5 seconds back gives 40000, but with the range starting
    // at 42000 the seek goes to 42000. A negative result, such as 3000 - 5000, is raised to 0
    // before the range-start check. Seek's result is not checked.
    const LONG back = time - backSpaceSeconds * 1000;
    player->Seek(std::max(back > 0 ? back : 0, m_host.RangeStartPosition()));
}

void PanelTransport::OnFollowEndCommand()
{
    AssertPanelThread("PanelTransport");
    IVYKPlayer* player = m_host.Player();
    IVYKAudioInfo* audio = m_host.Audio();
    // Unlike Play, this needs the transport enabled.
    if (!player || !audio || !m_transportEnabled || m_drag) return;
    LONG length = 0;
    audio->get_AudioLength(&length);
    // Example: 1500 ms of audio seeks to 500. Audio of 1000 ms or less seeks to 0, and so does
    // audio whose length could not be read, because length stays 0.
    HRESULT hr = player->Seek(length > kFollowLeadMs ? length - kFollowLeadMs : 0);
    if (SUCCEEDED(hr)) hr = player->Play();
    if (FAILED(hr)) {
        ShowPlayerError(hr);
        return;
    }
    // Follow is set only after both Seek and Play have succeeded.
    m_follow = true;
}

void PanelTransport::OnRefreshCommand()
{
    if (IVYKAudioInfo* audio = m_host.Audio()) audio->RefreshAudio();
}

void PanelTransport::OnHelpCommand()
{
    if (m_widgets.messageLine) m_widgets.messageLine->OpenHelp();
}

void PanelTransport::OnDataArrived()
{
    IVYKPlayer* player = m_host.Player();
    // Each arrival restarts play while following, so playback keeps going. The result of Play is
    // ignored.
    if (m_follow && player && !m_drag && m_transportEnabled) player->Play();
}

void PanelTransport::SetEnabled(LONG enabled)
{
    m_enabled = enabled;
    // Any nonzero value enables, and Enabled() returns the value as it was set. Disabling pauses
    // the player directly, so no error box appears if the pause fails.
    m_transportEnabled = enabled != 0;
    if (m_transportEnabled) return;
    m_follow = false;
    if (IVYKPlayer* player = m_host.Player()) player->Pause();
}

// ---- drags

void PanelTransport::BeginDrag(bool savePlayState)
{
    if (m_drag) return;
    m_drag = true;
    // Reset first so that a drag without saving resumes nothing. A play state that cannot be read
    // counts as Paused.
    m_savedPlayState = Paused;
    if (!savePlayState) return;
    IVYKPlayer* player = m_host.Player();
    if (player && FAILED(player->get_PlayState(&m_savedPlayState))) m_savedPlayState = Paused;
    OnStopCommand();
}

void PanelTransport::EndDrag()
{
    if (!m_drag) return;
    // Cleared before resuming, because Play and the winds do nothing while m_drag is set. The
    // exchange resets the kept state so it cannot be resumed twice. A resumed wind counts as
    // coming from the buttons, so in the compact view it stays stopped.
    m_drag = false;
    const SHORT saved = std::exchange(m_savedPlayState, SHORT(Paused));
    if (!m_transportEnabled) return;
    switch (saved) {
    case Playing:
        OnPlayCommand();
        break;
    case FastForwarding:
        OnFastForwardCommand();
        break;
    case Rewinding:
        OnRewindCommand();
        break;
    default:
        break;
    }
}

// ---- the player's events

void PanelTransport::OnPlayerStateEvent(DISPID dispid)
{
    // The button of the running mode is disabled, which draws it held down.
    CButtonCtrl* running = m_widgets.stop;
    // Any dispid other than the three starts, including PLAYSTOPPED, holds down Stop and fires
    // PLAYPAUSED.
    DISPID fired = DISPID_PANELEVENTS_PLAYPAUSED;
    switch (dispid) {
    case DISPID_PLAYEREVENTS_PLAYSTARTED:
        running = m_widgets.play;
        fired = DISPID_PANELEVENTS_PLAYSTARTED;
        break;
    case DISPID_PLAYEREVENTS_REWINDSTARTED:
        running = m_widgets.rewind;
        fired = DISPID_PANELEVENTS_REWINDSTARTED;
        break;
    case DISPID_PLAYEREVENTS_FASTFORWARDSTARTED:
        running = m_widgets.fastForward;
        fired = DISPID_PANELEVENTS_FASTFORWARDSTARTED;
        break;
    default: // stopped or paused
        break;
    }
    for (CButtonCtrl* button : {m_widgets.play.data(), m_widgets.stop.data(), m_widgets.rewind.data(),
                                m_widgets.fastForward.data()}) {
        // Every other button is enabled again. When the running button is missing, all four are
        // enabled.
        if (button) button->EnableButton(button != running);
    }
    m_host.Fire(fired);
}

void PanelTransport::OnPlayerError(HRESULT code, const QString& description, const QString& helpFile,
                                   LONG helpContext)
{
    m_follow = false;
    m_host.Fire(DISPID_PANELEVENTS_PLAYERROR, std::int32_t(code), description, helpFile,
                std::int32_t(helpContext));
    ShowErrorTextMessage(description, code, m_host.Face());
}
