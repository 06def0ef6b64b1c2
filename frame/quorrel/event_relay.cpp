// The panel event relay of CQuorrelExchange. Positions are compared within a millisecond: a time of day that
// went through the panel's millisecond clock comes back a little off.
#include "frame/parts/frame_panels.h"
#include "frame/quorrel/quorrel_exchange.h"
#include "frame/resources/frame_strings.h"
#include "interfaces/outside_controls.h"
#include "interfaces/vyk_panel.h"

#include <QCoreApplication>
#include <QThread>

// Checks that each relay entry point runs on the application object's thread.
#define VYK_ASSERT_RELAY_THREAD()                                                                            \
    Q_ASSERT_X(QThread::currentThread() == QCoreApplication::instance()->thread(), Q_FUNC_INFO,              \
               "the controls' events reach the main window on the UI thread")

namespace {

// Each reader converts args[i] to the wanted variant type. A missing index or failed conversion
// gives an empty string or zero rather than an error, so a short or malformed event still relays
// defaults.
QString stringArg(const std::vector<Variant>& args, std::size_t i)
{
    Variant value = i < args.size() ? args[i] : Variant();
    return SUCCEEDED(value.changeType(VT_BSTR)) ? value.bstrVal() : QString();
}

DATE dateArg(const std::vector<Variant>& args, std::size_t i)
{
    Variant value = i < args.size() ? args[i] : Variant();
    return SUCCEEDED(value.changeType(VT_DATE)) ? value.date() : 0;
}

LONG longArg(const std::vector<Variant>& args, std::size_t i)
{
    Variant value = i < args.size() ? args[i] : Variant();
    return SUCCEEDED(value.changeType(VT_I4)) ? value.lVal() : 0;
}

float floatArg(const std::vector<Variant>& args, std::size_t i)
{
    Variant value = i < args.size() ? args[i] : Variant();
    return SUCCEEDED(value.changeType(VT_R4)) ? value.fltVal() : 0;
}

} // namespace

void CQuorrelExchange::OnPlayerPanelEvent(DISPID dispid, const std::vector<Variant>& args)
{
    VYK_ASSERT_RELAY_THREAD();
    // Audio-loaded is handled even outside a step, because OnAudioLoaded is what sets inStep.
    // Every other event needs a hosted, shown player panel, a step in progress and a client.
    if (dispid == DISPID_PANELEVENTS_AUDIOLOADED) {
        OnAudioLoaded(stringArg(args, 0), stringArg(args, 1), dateArg(args, 2));
        return;
    }
    CDispatchDriver client = m_panels.QuorrelDriver();
    if (!m_panels.Player().control() || !m_panels.PlayerShown() || !m_state.inStep || !client) return;
    switch (dispid) {
    case DISPID_PANELEVENTS_AUDIORANGECHANGED:
        RelayRange(client, dateArg(args, 0), dateArg(args, 1));
        break;
    case DISPID_PANELEVENTS_PLAYSTARTED:
        RelayPlayState(client, kQuorrelPlaying);
        break;
    case DISPID_PANELEVENTS_REWINDSTARTED:
        RelayPlayState(client, kQuorrelRewind);
        break;
    case DISPID_PANELEVENTS_FASTFORWARDSTARTED:
        RelayPlayState(client, kQuorrelFastForward);
        break;
    case DISPID_PANELEVENTS_PLAYPAUSED:
        RelayPlayState(client, kQuorrelPaused);
        break;
    case DISPID_PANELEVENTS_PLAYTIME:
        RelayPosition(client, dateArg(args, 0));
        break;
    case DISPID_PANELEVENTS_PLAYBACKSPEEDCHANGED:
        RelaySpeed(client, floatArg(args, 0));
        break;
    // Other panel events are ignored.
    default:
        break;
    }
}

void CQuorrelExchange::RelayRange(CDispatchDriver& client, DATE start, DATE end)
{
    CQuorrelState& state = m_state;
    // Each bound is compared by whole day with the content's date. A start on that day is put to
    // the client and stored; an end on the next day is neither sent nor stored.
    const long long day = WholeDay(state.date);
    // Bounds on another day are not the client's; failures change nothing.
    if (WholeDay(start) == day) {
        client.Put(DISPID_QUORREL_RANGESTART, Variant::fromDate(start));
        state.rangeStart = start;
    }
    if (WholeDay(end) == day) {
        client.Put(DISPID_QUORREL_RANGEEND, Variant::fromDate(end));
        state.rangeEnd = end;
    }
}

void CQuorrelExchange::RelayPlayState(CDispatchDriver& client, LONG playState)
{
    CQuorrelState& state = m_state;
    // An unchanged state is not resent. This includes one that OnQuorrelEvent has just stored from
    // the client, so the panel's resulting event is not echoed back.
    if (playState == state.playState) return;
    HRESULT hr = client.Put(DISPID_QUORREL_PLAYSTATE, Variant(std::int32_t(playState)));
    // The stored state is the value read back from the client, not the one sent.
    if (SUCCEEDED(hr)) hr = client.GetLong(DISPID_QUORREL_PLAYSTATE, &state.playState);
    if (FAILED(hr)) SetQuorrelError(IDS_QUORREL_NO_PLAY_STATE, hr, client.LastErrorText());
}

void CQuorrelExchange::RelayPosition(CDispatchDriver& client, DATE time)
{
    CQuorrelState& state = m_state;
    // A time within a millisecond of the client's last known position is dropped, which keeps a
    // position the client itself set from coming back to it.
    if (SameTimeOfDay(time, state.clientPosition)) return;
    // Play running on from the last exchanged position is the client's own business: only the Frame's
    // clients hear of it.
    if (state.playState != kQuorrelPaused && IsSameOrNextSecond(state.panelPosition, time)) {
        if (IFrameOwner* frame = m_frame.get()) frame->FirePlayTime(time);
        return;
    }
    DATE back = 0;
    HRESULT hr = client.Put(DISPID_QUORREL_POSITION, Variant::fromDate(time));
    if (SUCCEEDED(hr)) hr = client.GetDate(DISPID_QUORREL_POSITION, &back);
    if (FAILED(hr)) {
        SetQuorrelError(IDS_QUORREL_NO_PLAY_TIME, hr, client.LastErrorText());
        return;
    }
    // Both positions take the value the client reports back, so later comparisons use the client's
    // rounding.
    state.clientPosition = state.panelPosition = back;
}

void CQuorrelExchange::RelaySpeed(CDispatchDriver& client, float speed)
{
    CQuorrelState& state = m_state;
    // A speed exactly equal to the stored one is not resent.
    if (speed == state.speed) return;
    HRESULT hr = client.Put(DISPID_QUORREL_SPEED, Variant(speed));
    if (SUCCEEDED(hr)) hr = client.GetFloat(DISPID_QUORREL_SPEED, &state.speed);
    if (FAILED(hr)) SetQuorrelError(IDS_QUORREL_NO_SPEED, hr, client.LastErrorText());
}

void CQuorrelExchange::OnQuorrelEvent(DISPID dispid, const std::vector<Variant>& args)
{
    VYK_ASSERT_RELAY_THREAD();
    switch (dispid) {
    // Load and unload requests are acted on whatever panel is shown and whether or not a step is
    // in progress; the other events need a shown player panel in step.
    case DISPID_QUORRELEVENTS_LOADCONTENT:
        OnQuorrelLoadContent(stringArg(args, 0), dateArg(args, 1), stringArg(args, 2));
        return;
    case DISPID_QUORRELEVENTS_UNLOADCONTENT:
        OnQuorrelUnloadContent(stringArg(args, 0), dateArg(args, 1));
        return;
    default:
        break;
    }
    if (!m_panels.Player().control() || !m_panels.PlayerShown() || !m_state.inStep) return;
    CQuorrelState& state = m_state;
    CDispatchDriver panel = m_panels.PlayerDriver();
    // Each put's failure is the panel's to show; the exchange goes on.
    switch (dispid) {
    case DISPID_QUORRELEVENTS_POSITION:
        // The state is updated before the put, so the panel's resulting play-time event matches
        // clientPosition in RelayPosition and stops there.
        state.clientPosition = dateArg(args, 0);
        panel.Put(DISPID_PANEL_PLAYTIME, Variant::fromDate(state.clientPosition));
        break;
    case DISPID_QUORRELEVENTS_PLAYSTATE: {
        // Indexed directly by playState after the range check below, so the entries must follow
        // the order of the play-state values.
        static constexpr DISPID kCommands[] = {DISPID_PANEL_PAUSE, DISPID_PANEL_PLAY,
                                               DISPID_PANEL_FASTFORWARD, DISPID_PANEL_REWIND};
        const LONG playState = longArg(args, 0);
        // Out-of-range states, such as the recorder's, change neither the state nor the panel.
        if (playState < kQuorrelPaused || playState > kQuorrelRewind) break;
        state.playState = playState;
        panel.Call(kCommands[playState]);
        break;
    }
    case DISPID_QUORRELEVENTS_RANGESTART:
        state.rangeStart = dateArg(args, 0);
        panel.Put(DISPID_PANEL_RANGESTART, Variant::fromDate(state.rangeStart));
        break;
    case DISPID_QUORRELEVENTS_RANGEEND:
        state.rangeEnd = dateArg(args, 0);
        panel.Put(DISPID_PANEL_RANGEEND, Variant::fromDate(state.rangeEnd));
        break;
    case DISPID_QUORRELEVENTS_SPEED:
        state.speed = floatArg(args, 0);
        panel.Put(DISPID_PANEL_PLAYSPEED, Variant(state.speed));
        break;
    default: // 6 and the rest: nothing
        break;
    }
}

void CQuorrelExchange::OnRecorderEvent(DISPID dispid, const std::vector<Variant>& args)
{
    VYK_ASSERT_RELAY_THREAD();
    // Recorder events count only while the recorder is hosted and shown.
    if (!m_panels.Recorder().control() || !m_panels.RecorderShown()) return;
    CQuorrelState& state = m_state;
    switch (dispid) {
    case DISPID_RECORDEREVENTS_STARTED:
        if (IFrameOwner* frame = m_frame.get()) frame->FirePlayState(kQuorrelRecorderRecording);
        break;
    case DISPID_RECORDEREVENTS_STOPPED:
        if (IFrameOwner* frame = m_frame.get()) frame->FirePlayState(kQuorrelRecorderIdle);
        break;
    case DISPID_RECORDEREVENTS_TIME: {
        LONG recording = 0;
        // A time tick is relayed only while the recorder reports that it is recording; a failed
        // read counts as not recording.
        if (FAILED(m_panels.RecorderDriver().GetLong(DISPID_RECORDER_RECORDING, &recording)) ||
            recording == 0)
            break;
        const DATE time = dateArg(args, 0);
        // When the recording crosses into another day, the recorder's content is announced to the
        // client again. A stored day of 0 never triggers this.
        if (WholeDay(state.recorderDay) != 0 && WholeDay(time) != WholeDay(state.recorderDay))
            AnnounceVisiblePanel(false);
        // The latest tick is kept for the next day comparison.
        state.recorderDay = time;
        if (IFrameOwner* frame = m_frame.get()) frame->FirePlayTime(time);
        break;
    }
    case DISPID_RECORDEREVENTS_CONTENTCHANGED:
        // Changed recorder content is announced to the client the same way.
        AnnounceVisiblePanel(false);
        break;
    default:
        break;
    }
}
