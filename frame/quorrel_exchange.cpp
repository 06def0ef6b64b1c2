// The main window's side of the Quorrel exchange: the start-up, announcing what the shown panel holds,
// loading the content of the panel into the client and the client's content into the panel, and unloading.
// A missing client skips every step that needs it; failures leave their text in the state's last error.
#include "frame/dispatch_driver.h"
#include "frame/frame_object.h"
#include "frame/frame_strings.h"
#include "frame/main_window.h"
#include "frame/outside_controls.h"
#include "frame/quorrel_state.h"
#include "interfaces/vyk_panel.h"
#include "shared/errors/error_box.h"
#include "shared/errors/error_text.h"

namespace {

// The speeds the player panel takes.
bool PanelTakesSpeed(float speed)
{
    // The slack lets a float that only nearly equals a bound pass: 1.50005 is taken, 1.6 is not.
    return speed >= 0.5f - 1e-4f && speed <= 1.5f + 1e-4f;
}

} // namespace

CDispatchDriver CVykFrameDlg::GetPlayerDriver() const
{
    return CDispatchDriver(m_player.dispatch());
}

CDispatchDriver CVykFrameDlg::GetRecorderDriver() const
{
    return CDispatchDriver(m_recorder.dispatch());
}

// Like the two drivers above, this wraps the control's dispatch; callers test the driver before
// they use it.
CDispatchDriver CVykFrameDlg::QuorrelDriver() const
{
    return CDispatchDriver(m_quorrel.dispatch());
}

void CVykFrameDlg::SetQuorrelError(UINT messageId, HRESULT code, const QString& failureText)
{
    // The message's text and the failing call's text are joined first, then FormatErrorLine adds
    // the code.
    m_quorrelState.lastError = FormatErrorLine(FrameText(messageId) + failureText, code);
}

void CVykFrameDlg::StartQuorrelExchange(bool linkLoaded)
{
    CDispatchDriver client = QuorrelDriver();
    // Without a client nothing is announced or loaded, and no error is left.
    if (!client) return;
    ComPtr<IDispatch> frameDispatch;
    // Without a Frame, or without IDispatch on its identity, the announcement is skipped but the
    // content steps below still run.
    if (m_frame) m_frame->identity()->QueryInterface(IID_IDispatch, frameDispatch.putVoid());
    if (frameDispatch) {
        m_quorrelState.frameDispatch = frameDispatch;
        const HRESULT hr = client.Call(DISPID_QUORREL_ANNOUNCE, {Variant(QStringLiteral("VYK Velm - Frame")),
                                                                 Variant(frameDispatch.get())});
        // A refused announcement ends the start-up: the client's content is not read.
        if (FAILED(hr)) {
            SetQuorrelError(IDS_QUORREL_NO_ACTIVATE, hr, client.LastErrorText());
            return;
        }
    }
    // A link loaded at start-up keeps the panel's content, so the client's content is not pulled
    // into it.
    if (linkLoaded) return;
    QString location, path;
    DATE date = 0;
    // The three reads chain: the first failure skips the rest, and its code is tested below.
    HRESULT hr = client.GetString(DISPID_QUORREL_LOCATION, &location);
    if (SUCCEEDED(hr)) hr = client.GetString(DISPID_QUORREL_PATH, &path);
    if (SUCCEEDED(hr)) hr = client.GetDate(DISPID_QUORREL_DATE, &date);
    if (SUCCEEDED(hr)) {
        m_quorrelState.location = location;
        m_quorrelState.path = path;
        m_quorrelState.date = date;
        // The client's content goes to the player panel, so that panel is brought up before the
        // load.
        if (m_shownPanel != &m_player) SwitchPanels(false);
        OnQuorrelLoadContent(location, date, path);
        return;
    }
    // The client holding nothing is no failure; any other failed read is kept as the last error.
    if (hr != VYK_E_QUORREL_NO_CONTENT)
        SetQuorrelError(IDS_QUORREL_NO_PROPERTIES, hr, client.LastErrorText());
    // With the recorder panel shown, its content is offered to the client instead.
    if (m_recorder.control() && m_shownPanel == &m_recorder) AnnounceVisiblePanel(false);
}

void CVykFrameDlg::AnnounceVisiblePanel(bool player)
{
    if (player) {
        CDispatchDriver panel = GetPlayerDriver();
        QString location, path;
        DATE date = 0;
        // Any failed read sets the date to 0, so the test below treats the panel as empty even
        // when a location was read.
        if (!panel || FAILED(panel.GetString(DISPID_PANEL_LOCATION, &location)) ||
            FAILED(panel.GetString(DISPID_PANEL_PATH, &path)) ||
            FAILED(panel.GetDate(DISPID_PANEL_DATE, &date)))
            date = 0;
        if (!location.isEmpty() && date > 0) {
            // A panel with content takes the same path as its AudioLoaded event.
            OnAudioLoaded(path, location, date);
        } else if (CDispatchDriver client = QuorrelDriver()) {
            // An empty player panel tells the client to clear what it holds.
            client.Call(DISPID_QUORREL_CLEAR);
        }
        return;
    }
    CDispatchDriver recorder = GetRecorderDriver();
    QString location, path;
    DATE date = 0;
    LONG recording = 0;
    if (!recorder || FAILED(recorder.GetString(DISPID_RECORDER_LOCATION, &location)) ||
        FAILED(recorder.GetString(DISPID_RECORDER_PATH, &path)) ||
        FAILED(recorder.GetDate(DISPID_RECORDER_DAY, &date)) ||
        FAILED(recorder.GetLong(DISPID_RECORDER_RECORDING, &recording)))
        date = 0;
    CDispatchDriver client = QuorrelDriver();
    // A recorder with no location or day, or a missing client, sends nothing.
    if (location.isEmpty() || date <= 0 || !client) return;
    HRESULT hr =
        client.Call(DISPID_QUORREL_LOAD, {Variant(location), Variant::fromDate(date), Variant(path)});
    if (SUCCEEDED(hr))
        hr = client.Put(DISPID_QUORREL_PLAYSTATE,
                        Variant(std::int32_t(recording ? kQuorrelRecorderRecording : kQuorrelRecorderIdle)));
    if (SUCCEEDED(hr)) hr = client.Put(DISPID_QUORREL_SPEED, Variant(1.0f));
    // The client now holds the recorder's content, not the player panel's, so the kept content is
    // dropped and inStep cleared.
    if (SUCCEEDED(hr)) m_quorrelState.Reset();
}

bool CVykFrameDlg::IsAudioLoadedInPanel(const QString& location, DATE date, const QString& path) const
{
    CDispatchDriver panel = GetPlayerDriver();
    QString panelLocation, panelPath;
    DATE panelDate = 0;
    // Any failed read answers false.
    if (!panel || FAILED(panel.GetString(DISPID_PANEL_LOCATION, &panelLocation)) ||
        FAILED(panel.GetDate(DISPID_PANEL_DATE, &panelDate)) ||
        FAILED(panel.GetString(DISPID_PANEL_PATH, &panelPath)))
        return false;
    // Example: the panel's "Hall" at 45000.9 matches "hall" at 45000.25 when no path is given; a
    // given path must match exactly.
    return !panelLocation.isEmpty() && panelLocation.compare(location, Qt::CaseInsensitive) == 0 &&
           WholeDay(panelDate) == WholeDay(date) && (path.isEmpty() || path == panelPath);
}

void CVykFrameDlg::OnAudioLoaded(const QString& path, const QString& location, DATE date)
{
    CDispatchDriver client = QuorrelDriver();
    if (!client) return;
    CQuorrelState& state = m_quorrelState;
    // The same location (any case) and day as the client's kept content means the panel loaded
    // what the client holds; anything else is new content for the client.
    if (location.compare(state.location, Qt::CaseInsensitive) == 0 && WholeDay(date) == WholeDay(state.date))
        TakeClientContent(client, path, location, date);
    else
        GiveContentToClient(client, path, location, date);
}

// The client holds what the panel loaded: the client's range, position, state and speed go to the panel.
void CVykFrameDlg::TakeClientContent(CDispatchDriver& client, const QString& path, const QString& location,
                                     DATE date)
{
    CQuorrelState& state = m_quorrelState;
    DATE start = 0, end = 0, position = 0;
    LONG playState = 0;
    float speed = 0;
    // The reads chain; a failure leaves the state and the panel untouched, but the Frame's event
    // below still fires.
    HRESULT hr = client.GetDate(DISPID_QUORREL_RANGESTART, &start);
    if (SUCCEEDED(hr)) hr = client.GetDate(DISPID_QUORREL_RANGEEND, &end);
    if (SUCCEEDED(hr)) hr = client.GetDate(DISPID_QUORREL_POSITION, &position);
    if (SUCCEEDED(hr)) hr = client.GetLong(DISPID_QUORREL_PLAYSTATE, &playState);
    if (SUCCEEDED(hr)) hr = client.GetFloat(DISPID_QUORREL_SPEED, &speed);
    if (SUCCEEDED(hr)) {
        state.rangeStart = start;
        state.rangeEnd = end;
        state.clientPosition = position;
        state.playState = playState;
        state.speed = speed;
        CDispatchDriver panel = GetPlayerDriver();
        // Each on its own: one refused value does not keep the others from the panel.
        panel.Put(DISPID_PANEL_RANGESTART, Variant::fromDate(start));
        panel.Put(DISPID_PANEL_RANGEEND, Variant::fromDate(end));
        panel.Put(DISPID_PANEL_PLAYTIME, Variant::fromDate(position));
        // The recorder's states (4 and 5) mean nothing to the player panel.
        if (playState >= kQuorrelPaused && playState <= kQuorrelRewind)
            panel.Put(DISPID_PANEL_PLAYSTATE, Variant(std::int16_t(playState)));
        panel.Put(DISPID_PANEL_PLAYSPEED, Variant(speed));
        // The relay starts only after every value was read and sent.
        state.inStep = true;
    }
    if (m_frame) m_frame->FirePlayAudioLoaded(location, date, ToQuorrelPath(path));
}

// The panel loaded other content: it goes to the client with the panel's range, position, state and speed.
void CVykFrameDlg::GiveContentToClient(CDispatchDriver& client, const QString& path, const QString& location,
                                       DATE date)
{
    CQuorrelState& state = m_quorrelState;
    // Without a player panel, the last position exchanged with it is used.
    DATE start = 0, end = 0, position = state.panelPosition;
    LONG playState = 0;
    float speed = 1.0f;
    if (CDispatchDriver panel = GetPlayerDriver()) {
        HRESULT hr = panel.GetDate(DISPID_PANEL_RANGESTART, &start);
        if (SUCCEEDED(hr)) hr = panel.GetDate(DISPID_PANEL_RANGEEND, &end);
        if (SUCCEEDED(hr)) hr = panel.GetDate(DISPID_PANEL_PLAYTIME, &position);
        if (SUCCEEDED(hr)) hr = panel.GetLong(DISPID_PANEL_PLAYSTATE, &playState);
        if (SUCCEEDED(hr)) hr = panel.GetFloat(DISPID_PANEL_PLAYSPEED, &speed);
        // After a failed read everything is zeroed; a speed of 0 keeps the speed from the client.
        if (FAILED(hr)) {
            start = end = position = 0;
            playState = 0;
            speed = 0;
        }
    }
    // Kept so the position sent below is the one just read from the panel.
    state.panelPosition = position;
    HRESULT hr = client.Call(DISPID_QUORREL_LOAD,
                             {Variant(location), Variant::fromDate(date), Variant(ToQuorrelPath(path))});
    // Location and date are read back from the client, so the next AudioLoaded compares against
    // the client's own form.
    if (SUCCEEDED(hr)) hr = client.GetString(DISPID_QUORREL_LOCATION, &state.location);
    if (SUCCEEDED(hr)) hr = client.GetDate(DISPID_QUORREL_DATE, &state.date);
    // A bound or position of 0 is not sent, and a refused one does not end the exchange.
    const auto putAndRead = [&](DISPID dispid, DATE value, DATE* stored) {
        // The read after the put stores what the client kept, whether or not it took the value.
        if (value != 0) client.Put(dispid, Variant::fromDate(value));
        return client.GetDate(dispid, stored);
    };
    if (SUCCEEDED(hr)) hr = putAndRead(DISPID_QUORREL_RANGESTART, start, &state.rangeStart);
    if (SUCCEEDED(hr)) hr = putAndRead(DISPID_QUORREL_RANGEEND, end, &state.rangeEnd);
    if (SUCCEEDED(hr)) hr = putAndRead(DISPID_QUORREL_POSITION, state.panelPosition, &state.clientPosition);
    if (SUCCEEDED(hr)) hr = client.Put(DISPID_QUORREL_PLAYSTATE, Variant(std::int32_t(playState)));
    if (SUCCEEDED(hr)) hr = client.GetLong(DISPID_QUORREL_PLAYSTATE, &state.playState);
    // A speed of 0 from failed panel reads is not sent; the client's own speed is read back either
    // way.
    if (SUCCEEDED(hr) && speed > 0) hr = client.Put(DISPID_QUORREL_SPEED, Variant(speed));
    if (SUCCEEDED(hr)) hr = client.GetFloat(DISPID_QUORREL_SPEED, &state.speed);
    // Any failure forgets the content, so inStep stays false and the relay does not run for this
    // load.
    if (FAILED(hr)) {
        SetQuorrelError(IDS_QUORREL_NO_LOAD, hr, client.LastErrorText());
        state.Reset();
        return;
    }
    state.inStep = true;
}

void CVykFrameDlg::OnQuorrelLoadContent(const QString& location, DATE date, const QString& path)
{
    CQuorrelState& state = m_quorrelState;
    // Other content drops the kept range, positions and state; the same location and day keeps
    // them.
    if (location.compare(state.location, Qt::CaseInsensitive) != 0 || WholeDay(date) != WholeDay(state.date))
        state.Reset();
    state.location = location;
    state.date = date;
    state.path = path;
    if (m_shownPanel != &m_player || !m_player.control()) SwitchPanels(false);
    CDispatchDriver panel = GetPlayerDriver();
    // With no player panel even after the switch, nothing is loaded.
    if (!panel) return;
    const QString panelPath = ToPanelPath(path);
    // Content the panel already holds is not loaded again; it goes straight to matching as if the
    // panel had reported it.
    if (IsAudioLoadedInPanel(location, date, panelPath)) {
        OnAudioLoaded(panelPath, location, date);
        return;
    }
    // Both options are turned off before the load; a refusal of either skips the load.
    HRESULT hr = panel.Put(DISPID_PANEL_PLAYONAUDIOLOAD, Variant::fromBool(VARIANT_FALSE));
    if (SUCCEEDED(hr)) hr = panel.Put(DISPID_PANEL_BROWSEIFAUDIONOTFOUND, Variant::fromBool(VARIANT_FALSE));
    if (SUCCEEDED(hr))
        hr = panel.Call(DISPID_PANEL_LOADAUDIO,
                        {Variant(panelPath), Variant(location), Variant::fromDate(date)});
    // The text of the panel's last call; it is replaced whenever a later call's result takes over
    // hr.
    QString failureText = panel.LastErrorText();
    if (SUCCEEDED(hr)) {
        if (CDispatchDriver client = QuorrelDriver()) {
            float speed = 0;
            hr = client.GetFloat(DISPID_QUORREL_SPEED, &speed);
            // A speed the panel refuses stays out of it: the load itself went.
            if (SUCCEEDED(hr) && PanelTakesSpeed(speed)) {
                hr = panel.Put(DISPID_PANEL_PLAYSPEED, Variant(speed));
                failureText = panel.LastErrorText();
            } else {
                // Also taken when the speed was read but lies outside the panel's range; hr then
                // stays a success, and no box is shown.
                failureText = client.LastErrorText();
            }
        }
    }
    // Nothing is returned here, so a failure is shown to the user over the window.
    if (FAILED(hr)) ShowErrorTextMessage(failureText, hr, this);
}

void CVykFrameDlg::OnQuorrelUnloadContent(const QString& location, DATE date)
{
    // The panel is unloaded only when it is shown and holds the client's location and day; the
    // path is not compared.
    if (m_player.control() && m_shownPanel == &m_player && IsAudioLoadedInPanel(location, date, QString()))
        GetPlayerDriver().Call(DISPID_PANEL_UNLOADAUDIO);
    // The kept content is forgotten even when the panel was left as it was.
    m_quorrelState.Reset();
}
