// The transport: the commands of the Play, Stop, Rewind and Fast Forward buttons (also run by keys, the
// foot controls and the ends of drags), follow-the-end, refresh and help, the buttons' states as the
// player's events set them, and the player's asynchronous failures.
#include "panel/player_panel_ctrl.h"

#include "panel/player_panel_codes.h"
#include "panel/player_panel_template.h"
#include "panel/widgets/button_ctrl.h"
#include "panel/widgets/message_line.h"
#include "shared/errors/error_box.h"

#include <QThread>

#include <algorithm>

namespace {

// Follow-the-end starts this far before the end of the audio.
constexpr LONG kFollowLeadMs = 1000;

} // namespace

void CVykPlayerPanelCtrl::AssertUiThread()
{
    Q_ASSERT_X(QThread::currentThread() == qApp->thread(), "CVykPlayerPanelCtrl",
               "used on the UI thread only");
}

void CVykPlayerPanelCtrl::SetUpTransport()
{
    auto onClick = [this](int id, auto command) {
        QObject::connect(item<CButtonCtrl>(id), &QAbstractButton::clicked, &m_postTarget, command);
    };
    onClick(IDC_PANEL_PLAY, [this] { OnPlayCommand(); });
    onClick(IDC_PANEL_STOP, [this] { OnStopCommand(); });
    onClick(IDC_PANEL_REWIND, [this] { OnRewindCommand(); });
    onClick(IDC_PANEL_FAST_FORWARD, [this] { OnFastForwardCommand(); });
}

void CVykPlayerPanelCtrl::ShowPlayerError(HRESULT code)
{
    ShowObjectErrorMessage(code, m_player.get(), Window());
}

bool CVykPlayerPanelCtrl::IsPlaying() const
{
    const auto* play = item<CButtonCtrl>(IDC_PANEL_PLAY);
    return play && !play->isEnabled();
}

// ---- the commands

void CVykPlayerPanelCtrl::OnPlayCommand()
{
    AssertUiThread();
    if (!m_player) {
        ShowErrorCodeMessage(VYK_E_PANEL_NO_PLAYER, Window());
        return;
    }
    if (!m_audio || m_drag) return;
    // At (or past) the range end the player would stop at once: play the range again from its start.
    LONG time = 0;
    HRESULT hr = S_OK;
    if (m_rangeEndPosition > m_rangeStartPosition && SUCCEEDED(m_player->get_PlayTime(&time)) &&
        time >= m_rangeEndPosition)
        hr = m_player->Seek(m_rangeStartPosition);
    if (SUCCEEDED(hr)) hr = m_player->Play();
    if (FAILED(hr)) ShowPlayerError(hr);
}

void CVykPlayerPanelCtrl::OnStopCommand()
{
    AssertUiThread();
    if (!m_player) {
        ShowErrorCodeMessage(VYK_E_PANEL_NO_PLAYER, Window());
        return;
    }
    m_follow = false;
    if (const HRESULT hr = m_player->Pause(); FAILED(hr)) ShowPlayerError(hr);
}

void CVykPlayerPanelCtrl::OnRewindCommand(bool fromPedal)
{
    Wind(fromPedal, &IVYKPlayer::Rewind);
}

void CVykPlayerPanelCtrl::OnFastForwardCommand(bool fromPedal)
{
    Wind(fromPedal, &IVYKPlayer::FastForward);
}

void CVykPlayerPanelCtrl::Wind(bool fromPedal, HRESULT (IVYKPlayer::*wind)())
{
    AssertUiThread();
    if (!m_player) {
        ShowErrorCodeMessage(VYK_E_PANEL_NO_PLAYER, Window());
        return;
    }
    if (!m_audio || m_drag || (m_compact && !fromPedal)) return;
    m_follow = false;
    if (const HRESULT hr = (m_player.get()->*wind)(); FAILED(hr)) ShowPlayerError(hr);
}

void CVykPlayerPanelCtrl::OnPedalStopCommand(LONG backSpaceSeconds)
{
    AssertUiThread();
    SHORT state = Paused;
    if (!m_player || FAILED(m_player->get_PlayState(&state)) || state == Paused) return;
    OnStopCommand();
    if (state != Playing || backSpaceSeconds <= 0 || !m_player) return;
    LONG time = 0;
    if (FAILED(m_player->get_PlayTime(&time))) return;
    const LONG back = time - backSpaceSeconds * 1000;
    m_player->Seek(std::max(back > 0 ? back : 0, m_rangeStartPosition));
}

void CVykPlayerPanelCtrl::OnFollowEndCommand()
{
    AssertUiThread();
    if (!m_player || !m_audio || !m_transportEnabled || m_drag) return;
    LONG length = 0;
    m_audio->get_AudioLength(&length);
    HRESULT hr = m_player->Seek(length > kFollowLeadMs ? length - kFollowLeadMs : 0);
    if (SUCCEEDED(hr)) hr = m_player->Play();
    if (FAILED(hr)) {
        ShowPlayerError(hr);
        return;
    }
    m_follow = true;
}

void CVykPlayerPanelCtrl::OnRefreshCommand()
{
    if (m_audio) m_audio->RefreshAudio();
}

void CVykPlayerPanelCtrl::OnHelpCommand()
{
    if (auto* line = item<CMultiLineTextCtrl>(IDC_PANEL_MESSAGE_LINE)) line->OpenHelp();
}

// ---- drags

void CVykPlayerPanelCtrl::BeginDrag(bool savePlayState)
{
    if (m_drag) return;
    m_drag = true;
    m_savedPlayState = Paused;
    if (!savePlayState) return;
    if (m_player && FAILED(m_player->get_PlayState(&m_savedPlayState))) m_savedPlayState = Paused;
    OnStopCommand();
}

void CVykPlayerPanelCtrl::EndDrag()
{
    if (!m_drag) return;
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

void CVykPlayerPanelCtrl::OnPlayerStateEvent(DISPID dispid)
{
    // The button of the running mode is disabled, which draws it held down.
    int running = IDC_PANEL_STOP;
    DISPID fired = DISPID_PANELEVENTS_PLAYPAUSED;
    switch (dispid) {
    case DISPID_PLAYEREVENTS_PLAYSTARTED:
        running = IDC_PANEL_PLAY;
        fired = DISPID_PANELEVENTS_PLAYSTARTED;
        break;
    case DISPID_PLAYEREVENTS_REWINDSTARTED:
        running = IDC_PANEL_REWIND;
        fired = DISPID_PANELEVENTS_REWINDSTARTED;
        break;
    case DISPID_PLAYEREVENTS_FASTFORWARDSTARTED:
        running = IDC_PANEL_FAST_FORWARD;
        fired = DISPID_PANELEVENTS_FASTFORWARDSTARTED;
        break;
    default: // stopped or paused
        break;
    }
    for (int id : {IDC_PANEL_PLAY, IDC_PANEL_STOP, IDC_PANEL_REWIND, IDC_PANEL_FAST_FORWARD}) {
        if (auto* button = item<CButtonCtrl>(id)) button->EnableButton(id != running);
    }
    m_panelEvents.FireEvent(fired, true);
}

void CVykPlayerPanelCtrl::OnPlayerError(HRESULT code, const QString& description, const QString& helpFile,
                                        LONG helpContext)
{
    m_follow = false;
    m_panelEvents.FireEvent(DISPID_PANELEVENTS_PLAYERROR, true, std::int32_t(code), description, helpFile,
                            std::int32_t(helpContext));
    ShowErrorTextMessage(description, code, Window());
}
