// DVykPlayerPanel's members (their table follows from the interface's description), each passing the call on
// to the audio, the player or a part. Each member checks, in this order, the audio object (where it reads
// it), the player, the drag and the transport switch; a failure is recorded and raised, so Invoke answers
// DISP_E_EXCEPTION with the code. Members clear the follow flag before they call the player.
#include "panel/player_panel_ctrl.h"

#include "panel/player_panel_codes.h"
#include "panel/player_panel_parts.h"
#include "panel/player_panel_strings.h"

#include <initializer_list>

namespace {

// The text with each "%d" in turn replaced by the next value.
QString formatIntegers(QString text, std::initializer_list<LONG> values)
{
    // `from` moves just past each inserted number, so placeholders are filled left to right. For
    // example, "from %d to %d" with {1, 30}: the first "%d" at 5 becomes "1" and `from` is set to
    // 6, then the second at 10 becomes "30", giving "from 1 to 30".
    qsizetype from = 0;
    for (LONG value : values) {
        const qsizetype at = text.indexOf(QLatin1String("%d"), from);
        // Once no "%d" is left, the remaining values are dropped. If there are fewer values than
        // placeholders, the extra "%d" stay in the text as written.
        if (at < 0) break;
        const QString number = QString::number(value);
        text.replace(at, 2, number);
        from = at + number.size();
    }
    return text;
}

} // namespace

const platform::DispatchTable& PlayerPanelDispatchTable()
{
    // The dispatch table is the one platform::faceTable gives for DVykPlayerPanel served by
    // CVykPlayerPanelCtrl.
    return platform::faceTable<DVykPlayerPanel, CVykPlayerPanelCtrl>();
}

// ---- the current audio's description

HRESULT CVykPlayerPanelCtrl::get_Path(QString* pVal)
{
    // NeedAudio raises its own failure when there is no audio, so Audio() is read only after it
    // passes. A failing audio call is raised with the record the audio object keeps. Success codes
    // pass through unchanged.
    RETURN_IF_FAILED(NeedAudio());
    const HRESULT hr = Audio()->get_Path(pVal);
    return FAILED(hr) ? FailFrom(hr, Audio()) : hr;
}

HRESULT CVykPlayerPanelCtrl::get_Location(QString* pVal)
{
    RETURN_IF_FAILED(NeedAudio());
    const HRESULT hr = Audio()->get_Location(pVal);
    return FAILED(hr) ? FailFrom(hr, Audio()) : hr;
}

HRESULT CVykPlayerPanelCtrl::get_Date(DATE* pVal)
{
    RETURN_IF_FAILED(NeedAudio());
    const HRESULT hr = Audio()->get_Date(pVal);
    return FAILED(hr) ? FailFrom(hr, Audio()) : hr;
}

HRESULT CVykPlayerPanelCtrl::get_RangeStart(DATE* pVal)
{
    RETURN_IF_FAILED(NeedAudio());
    const HRESULT hr = Audio()->get_RangeStart(pVal);
    return FAILED(hr) ? FailFrom(hr, Audio()) : hr;
}

HRESULT CVykPlayerPanelCtrl::put_RangeStart(DATE newVal)
{
    RETURN_IF_FAILED(NeedAudio());
    // Unlike put_RangeEnd and SetRange, moving only the start leaves the follow flag set.
    // ApplyRange in the loader does the same.
    RETURN_IF_FAILED(NeedNoDrag());
    const HRESULT hr = Audio()->put_RangeStart(newVal);
    return FAILED(hr) ? FailFrom(hr, Audio()) : hr;
}

HRESULT CVykPlayerPanelCtrl::get_RangeEnd(DATE* pVal)
{
    RETURN_IF_FAILED(NeedAudio());
    const HRESULT hr = Audio()->get_RangeEnd(pVal);
    return FAILED(hr) ? FailFrom(hr, Audio()) : hr;
}

HRESULT CVykPlayerPanelCtrl::put_RangeEnd(DATE newVal)
{
    RETURN_IF_FAILED(NeedAudio());
    RETURN_IF_FAILED(NeedNoDrag());
    // The follow flag is cleared before the audio is asked. A new end that the audio then rejects
    // still ends following.
    m_parts->transport.StopFollowing();
    const HRESULT hr = Audio()->put_RangeEnd(newVal);
    return FAILED(hr) ? FailFrom(hr, Audio()) : hr;
}

HRESULT CVykPlayerPanelCtrl::SetRange(DATE start, DATE end)
{
    RETURN_IF_FAILED(NeedAudio());
    RETURN_IF_FAILED(NeedNoDrag());
    m_parts->transport.StopFollowing();
    const HRESULT hr = Audio()->SetRange(start, end);
    return FAILED(hr) ? FailFrom(hr, Audio()) : hr;
}

// ---- the player

HRESULT CVykPlayerPanelCtrl::get_PlayTime(DATE* pVal)
{
    // A null pointer returns E_POINTER without recording or raising anything. Here the player is
    // checked before the audio.
    if (!pVal) return E_POINTER;
    RETURN_IF_FAILED(NeedPlayer());
    RETURN_IF_FAILED(NeedAudio());
    LONG ms = 0;
    // This takes two steps: the player reports the play time as a position, and the audio turns
    // that into a DATE. Each step's failure is raised with the record of the object that failed.
    HRESULT hr = m_player->get_PlayTime(&ms);
    if (FAILED(hr)) return FailFrom(hr, m_player.get());
    hr = Audio()->PositionToTime(ms, pVal);
    return FAILED(hr) ? FailFrom(hr, Audio()) : hr;
}

HRESULT CVykPlayerPanelCtrl::put_PlayTime(DATE newVal)
{
    // The flag is cleared before any check. Even a call refused for lack of a player or during a
    // drag ends following.
    m_parts->transport.StopFollowing();
    RETURN_IF_FAILED(NeedPlayer());
    RETURN_IF_FAILED(NeedAudio());
    RETURN_IF_FAILED(NeedNoDrag());
    LONG position = 0;
    // This is the reverse of get_PlayTime: the audio turns the DATE into a position, and the
    // player takes that position.
    HRESULT hr = Audio()->TimeToPosition(newVal, &position);
    if (FAILED(hr)) return FailFrom(hr, Audio());
    hr = m_player->put_PlayTime(position);
    return FAILED(hr) ? FailFrom(hr, m_player.get()) : hr;
}

HRESULT CVykPlayerPanelCtrl::get_MasterVolume(LONG* pVal)
{
    RETURN_IF_FAILED(NeedPlayer());
    const HRESULT hr = m_player->get_MasterVolume(pVal);
    return FAILED(hr) ? FailFrom(hr, m_player.get()) : hr;
}

HRESULT CVykPlayerPanelCtrl::put_MasterVolume(LONG newVal)
{
    RETURN_IF_FAILED(NeedPlayer());
    const HRESULT hr = m_player->put_MasterVolume(newVal);
    return FAILED(hr) ? FailFrom(hr, m_player.get()) : hr;
}

HRESULT CVykPlayerPanelCtrl::get_ChannelVolume(SHORT channel, LONG* pVal)
{
    RETURN_IF_FAILED(NeedPlayer());
    const HRESULT hr = m_player->get_ChannelVolume(channel, pVal);
    return FAILED(hr) ? FailFrom(hr, m_player.get()) : hr;
}

HRESULT CVykPlayerPanelCtrl::put_ChannelVolume(SHORT channel, LONG newVal)
{
    RETURN_IF_FAILED(NeedPlayer());
    const HRESULT hr = m_player->put_ChannelVolume(channel, newVal);
    if (FAILED(hr)) return FailFrom(hr, m_player.get());
    // The player's own ChannelVolumeChanged fires the event again.
    m_parts->mixer.ShowChannelVolume(channel, newVal);
    return hr;
}

HRESULT CVykPlayerPanelCtrl::get_PlaySpeed(float* pVal)
{
    RETURN_IF_FAILED(NeedPlayer());
    const HRESULT hr = m_player->get_PlaySpeed(pVal);
    return FAILED(hr) ? FailFrom(hr, m_player.get()) : hr;
}

HRESULT CVykPlayerPanelCtrl::put_PlaySpeed(float newVal)
{
    RETURN_IF_FAILED(NeedPlayer());
    // The range is inclusive, so 0.5 and 1.5 are accepted, while 1.6 or 0.4 are raised as
    // E_INVALIDARG before the player sees them.
    if (!(newVal >= 0.5f && newVal <= 1.5f)) return Fail(E_INVALIDARG); // NaN too
    const HRESULT hr = m_player->put_PlaySpeed(newVal);
    return FAILED(hr) ? FailFrom(hr, m_player.get()) : hr;
}

HRESULT CVykPlayerPanelCtrl::get_StereoMode(bool* pVal)
{
    if (!pVal) return E_POINTER;
    // This overload checks the player with Fail directly instead of NeedPlayer.
    if (!m_player) return Fail(VYK_E_PANEL_NO_PLAYER);
    SHORT channels = 0;
    const HRESULT hr = m_player->get_OutputChannels(&channels);
    if (FAILED(hr)) return hr; // the player's code, its record left with it
    *pVal = channels == 2;
    return S_OK;
}

HRESULT CVykPlayerPanelCtrl::put_StereoMode(bool newVal)
{
    if (!m_player) return Fail(VYK_E_PANEL_NO_PLAYER);
    // MarkModified runs only after the player accepts the change. A refused switch leaves the
    // container's modified state alone.
    const HRESULT hr = m_player->put_OutputChannels(newVal ? 2 : 1);
    if (FAILED(hr)) return hr;
    MarkModified();
    return S_OK;
}

HRESULT CVykPlayerPanelCtrl::get_PlayState(SHORT* pVal)
{
    RETURN_IF_FAILED(NeedPlayer());
    const HRESULT hr = m_player->get_PlayState(pVal);
    return FAILED(hr) ? FailFrom(hr, m_player.get()) : hr;
}

HRESULT CVykPlayerPanelCtrl::put_PlayState(SHORT newVal)
{
    RETURN_IF_FAILED(NeedPlayer());
    RETURN_IF_FAILED(NeedNoDrag());
    // Any requested state other than Playing ends following before the player is asked. Asking to
    // play keeps it.
    if (newVal != Playing) m_parts->transport.StopFollowing();
    const HRESULT hr = m_player->put_PlayState(newVal);
    return FAILED(hr) ? FailFrom(hr, m_player.get()) : hr;
}

HRESULT CVykPlayerPanelCtrl::Play()
{
    RETURN_IF_FAILED(NeedPlayer());
    RETURN_IF_FAILED(NeedNoDrag());
    // The transport switch is checked after the player and the drag. Play leaves the follow flag
    // as it is.
    if (!m_parts->transport.TransportEnabled()) return Fail(VYK_E_PANEL_NOT_ACTIVE);
    const HRESULT hr = m_player->Play();
    return FAILED(hr) ? FailFrom(hr, m_player.get()) : hr;
}

HRESULT CVykPlayerPanelCtrl::Rewind()
{
    RETURN_IF_FAILED(NeedPlayer());
    RETURN_IF_FAILED(NeedNoDrag());
    if (!m_parts->transport.TransportEnabled()) return Fail(VYK_E_PANEL_NOT_ACTIVE);
    // The flag is cleared only after the switch check passes. A call refused with
    // VYK_E_PANEL_NOT_ACTIVE keeps following.
    m_parts->transport.StopFollowing();
    const HRESULT hr = m_player->Rewind();
    return FAILED(hr) ? FailFrom(hr, m_player.get()) : hr;
}

HRESULT CVykPlayerPanelCtrl::FastForward()
{
    RETURN_IF_FAILED(NeedPlayer());
    RETURN_IF_FAILED(NeedNoDrag());
    if (!m_parts->transport.TransportEnabled()) return Fail(VYK_E_PANEL_NOT_ACTIVE);
    m_parts->transport.StopFollowing();
    const HRESULT hr = m_player->FastForward();
    return FAILED(hr) ? FailFrom(hr, m_player.get()) : hr;
}

HRESULT CVykPlayerPanelCtrl::Pause()
{
    // The flag is cleared before the player check, so a pause without a player still ends
    // following.
    m_parts->transport.StopFollowing();
    RETURN_IF_FAILED(NeedPlayer());
    const HRESULT hr = m_player->Pause();
    return FAILED(hr) ? FailFrom(hr, m_player.get()) : hr;
}

// ---- the panel's own settings

HRESULT CVykPlayerPanelCtrl::get_BrowseIfAudioNotFound(bool* pVal)
{
    // The loader part holds these settings. Their setters store the value without calling
    // MarkModified.
    if (!pVal) return E_POINTER;
    *pVal = m_parts->loader.BrowseIfNotFound();
    return S_OK;
}

HRESULT CVykPlayerPanelCtrl::put_BrowseIfAudioNotFound(bool newVal)
{
    m_parts->loader.SetBrowseIfNotFound(newVal);
    return S_OK;
}

HRESULT CVykPlayerPanelCtrl::get_PlayOnAudioLoad(bool* pVal)
{
    if (!pVal) return E_POINTER;
    *pVal = m_parts->loader.PlayOnLoad();
    return S_OK;
}

HRESULT CVykPlayerPanelCtrl::put_PlayOnAudioLoad(bool newVal)
{
    m_parts->loader.SetPlayOnLoad(newVal);
    return S_OK;
}

HRESULT CVykPlayerPanelCtrl::get_FootPedalBackSpace(LONG* pVal)
{
    if (!pVal) return E_POINTER;
    *pVal = m_parts->pedals.BackSpace();
    return S_OK;
}

HRESULT CVykPlayerPanelCtrl::put_FootPedalBackSpace(LONG newVal)
{
    // The limits are inclusive. The refusal text fills its two "%d" in order, first with the
    // lowest and then with the highest value.
    constexpr LONG lowest = PanelPedals::kLowestBackSpace, highest = PanelPedals::kHighestBackSpace;
    if (newVal < lowest || newVal > highest) {
        const QString text = formatIntegers(PlayerPanelText(IDS_BACKSPACE_INVALID), {lowest, highest});
        return Error(E_INVALIDARG, text);
    }
    // The container is told of the change only after the value has passed the range check.
    m_parts->pedals.SetBackSpace(newVal);
    MarkModified();
    return S_OK;
}

HRESULT CVykPlayerPanelCtrl::get_Enabled(LONG* pVal)
{
    if (!pVal) return E_POINTER;
    *pVal = m_parts->transport.Enabled();
    return S_OK;
}

HRESULT CVykPlayerPanelCtrl::put_Enabled(LONG newVal)
{
    m_parts->transport.SetEnabled(newVal);
    return S_OK;
}

// ---- the audio

HRESULT CVykPlayerPanelCtrl::LoadAudio(const QString& path, const QString& location, DATE date)
{
    // The loader does all checks and queueing here, including the refusal of a negative date or a
    // bad location.
    return m_parts->loader.LoadAudio(path, location, date);
}

HRESULT CVykPlayerPanelCtrl::UnloadAudio()
{
    RETURN_IF_FAILED(NeedNoDrag());
    // This is the same call PutAudioSource makes for a null source, after the same drag check.
    return m_parts->audio.SetCurrentAudio(nullptr);
}

HRESULT CVykPlayerPanelCtrl::get_AudioSource(IDispatch** pVal)
{
    return m_parts->loader.GetAudioSource(pVal);
}

HRESULT CVykPlayerPanelCtrl::put_AudioSource(IDispatch* newVal)
{
    return m_parts->loader.PutAudioSource(newVal);
}

// ---- the view

HRESULT CVykPlayerPanelCtrl::get_CompactMode(LONG* pVal)
{
    if (!pVal) return E_POINTER;
    *pVal = m_compact ? 1 : 0;
    return S_OK;
}

HRESULT CVykPlayerPanelCtrl::put_CompactMode(LONG newVal)
{
    // Any nonzero value selects the compact layout. The container is told every time, even when
    // the layout is already the one asked for.
    SetCompactView(newVal != 0);
    MarkModified();
    return S_OK;
}

HRESULT CVykPlayerPanelCtrl::get_StereoMode(LONG* pVal)
{
    if (!pVal) return E_POINTER;
    // This overload starts at 2 and falls back to 2 when the query fails. Without a player, or on
    // a failed query, it reports 1 and raises nothing.
    SHORT channels = 2;
    if (m_player && FAILED(m_player->get_OutputChannels(&channels))) channels = 2;
    *pVal = channels == 2 ? 1 : 0;
    return S_OK;
}

HRESULT CVykPlayerPanelCtrl::put_StereoMode(LONG newVal)
{
    // Any nonzero value asks for 2 channels. The answer is always S_OK, whatever the player
    // returns.
    if (m_player) m_player->put_OutputChannels(newVal ? 2 : 1);
    return S_OK;
}
