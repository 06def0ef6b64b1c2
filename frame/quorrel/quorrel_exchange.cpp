/*
 * Keeps the player panel and a hosted client in step on the loaded audio and its range, position,
 * play state and speed. CreateClient hosts the client and routes its events to OnQuorrelEvent;
 * Start announces the frame's dispatch to it and can pull the client's content into the panel;
 * ReleaseClient undoes both. When the panel loads audio, OnAudioLoaded either takes the client's
 * values, when the content matches the state's, or hands the panel's values to the client.
 * CQuorrelState holds the last agreed values, and inStep gates the relays. Failures are recorded
 * in lastError or shown in a box, never returned.
 */
#include "frame/quorrel/quorrel_exchange.h"

#include "frame/parts/frame_panels.h"
#include "frame/parts/frame_views.h"
#include "frame/resources/frame_strings.h"
#include "interfaces/outside_controls.h"
#include "interfaces/vyk_panel.h"
#include "platform/ui/control_container.h"
#include "shared/errors/error_box.h"
#include "shared/errors/error_text.h"

namespace {

// The speeds the player panel takes.
bool PanelTakesSpeed(float speed)
{
    // Accepts 0.5 through 1.5 with a 1e-4 margin, so a rounded bound such as 1.50005 still counts.
    return speed >= 0.5f - 1e-4f && speed <= 1.5f + 1e-4f;
}

} // namespace

CQuorrelExchange::CQuorrelExchange(QWidget& window, CFramePanels& panels, CFrameViews& views,
                                   const CFrameLink& frame)
    : m_window(window), m_panels(panels), m_views(views), m_frame(frame)
{
}

void CQuorrelExchange::CreateClient(QWidget* parent, const QPoint& at)
{
    HostedControl& quorrel = m_panels.Quorrel();
    // Hosted as a 10 by 10 rectangle at `at` inside parent.
    HRESULT hr = CFramePanels::Host(quorrel, parent, QuorrelClientProgId, 0, QRect(at, QSize(10, 10)));
    if (FAILED(hr)) {
        m_state.lastError = FormatStringError(IDS_FRAME_QUORREL_UNREACHABLE, hr);
        return;
    }
    // Marked as hosted before the events are connected, so a failed connection leaves the client
    // hosted with only the error recorded.
    m_clientHosted->store(true);
    hr = quorrel.panelEvents.Connect(
        quorrel.control(), DIID_QuorrelClientEvents,
        [this](DISPID dispid, const std::vector<Variant>& args) { OnQuorrelEvent(dispid, args); });
    if (FAILED(hr)) m_state.lastError = FormatStringError(IDS_FRAME_QUORREL_NO_EVENTS, hr);
}

void CQuorrelExchange::ReleaseClient()
{
    HostedControl& quorrel = m_panels.Quorrel();
    // With no container nothing is hosted, but the flag and the frame dispatch are still cleared
    // below.
    if (quorrel.container) {
        // Events are disconnected before the release call, so nothing the client fires while
        // releasing reaches OnQuorrelEvent.
        quorrel.panelEvents.Disconnect();
        if (const ComPtr<IDispatch> client = quorrel.dispatch())
            platform::dispatchInvoke(client.get(), DISPID_QUORREL_RELEASE, DISPATCH_METHOD, {});
        CFramePanels::Destroy(quorrel);
    }
    m_clientHosted->store(false);
    // Cleared here, so that the second call (close, then destroy) releases nothing again.
    m_state.frameDispatch.reset();
}

void CQuorrelExchange::SetQuorrelError(UINT messageId, HRESULT code, const QString& failureText)
{
    // The message text is followed by the client's failure text, then formatted together with the
    // code.
    m_state.lastError = FormatErrorLine(FrameText(messageId) + failureText, code);
}

void CQuorrelExchange::Start(bool linkLoaded)
{
    CDispatchDriver client = m_panels.QuorrelDriver();
    if (!client) return;
    ComPtr<IDispatch> frameDispatch;
    // Without an identity or IDispatch the announce is skipped and Start goes straight on.
    if (IUnknown* frame = m_frame.Identity()) frame->QueryInterface(IID_IDispatch, frameDispatch.putVoid());
    if (frameDispatch) {
        m_state.frameDispatch = frameDispatch;
        const HRESULT hr = client.Call(DISPID_QUORREL_ANNOUNCE, {Variant(QStringLiteral("VYK Velm - Frame")),
                                                                 Variant(frameDispatch.get())});
        if (FAILED(hr)) {
            SetQuorrelError(IDS_QUORREL_NO_ACTIVATE, hr, client.LastErrorText());
            return;
        }
    }
    // A link that already loaded content keeps it; the client's current content is not pulled.
    if (linkLoaded) return;
    QString location, path;
    DATE date = 0;
    HRESULT hr = client.GetString(DISPID_QUORREL_LOCATION, &location);
    if (SUCCEEDED(hr)) hr = client.GetString(DISPID_QUORREL_PATH, &path);
    if (SUCCEEDED(hr)) hr = client.GetDate(DISPID_QUORREL_DATE, &date);
    // The three properties are stored only when all reads succeeded; the first failure skips the
    // rest.
    if (SUCCEEDED(hr)) {
        m_state.location = location;
        m_state.path = path;
        m_state.date = date;
        if (!m_panels.PlayerShown()) m_views.SwitchPanels(false);
        OnQuorrelLoadContent(location, date, path);
        return;
    }
    // VYK_E_QUORREL_NO_CONTENT means the client holds nothing: no error is recorded, and a shown
    // recorder's content is offered instead.
    if (hr != VYK_E_QUORREL_NO_CONTENT)
        SetQuorrelError(IDS_QUORREL_NO_PROPERTIES, hr, client.LastErrorText());
    if (m_panels.Recorder().control() && m_panels.RecorderShown()) AnnounceVisiblePanel(false);
}

void CQuorrelExchange::AnnounceVisiblePanel(bool player)
{
    if (player) {
        CDispatchDriver panel = m_panels.PlayerDriver();
        QString location, path;
        DATE date = 0;
        // Any failed read sets the date to 0, which the test below takes as no content. For
        // example, a successful location read followed by a failed path read still ends in a
        // clear.
        if (!panel || FAILED(panel.GetString(DISPID_PANEL_LOCATION, &location)) ||
            FAILED(panel.GetString(DISPID_PANEL_PATH, &path)) ||
            FAILED(panel.GetDate(DISPID_PANEL_DATE, &date)))
            date = 0;
        // The player's content is handled as if the panel had just loaded it; without any content,
        // the client is cleared.
        if (!location.isEmpty() && date > 0) {
            OnAudioLoaded(path, location, date);
        } else if (CDispatchDriver client = m_panels.QuorrelDriver()) {
            client.Call(DISPID_QUORREL_CLEAR);
        }
        return;
    }
    CDispatchDriver recorder = m_panels.RecorderDriver();
    QString location, path;
    DATE date = 0;
    LONG recording = 0;
    if (!recorder || FAILED(recorder.GetString(DISPID_RECORDER_LOCATION, &location)) ||
        FAILED(recorder.GetString(DISPID_RECORDER_PATH, &path)) ||
        FAILED(recorder.GetDate(DISPID_RECORDER_DAY, &date)) ||
        FAILED(recorder.GetLong(DISPID_RECORDER_RECORDING, &recording)))
        date = 0;
    CDispatchDriver client = m_panels.QuorrelDriver();
    // Nothing is sent without a location, a positive date and a client.
    if (location.isEmpty() || date <= 0 || !client) return;
    HRESULT hr =
        client.Call(DISPID_QUORREL_LOAD, {Variant(location), Variant::fromDate(date), Variant(path)});
    if (SUCCEEDED(hr))
        hr = client.Put(DISPID_QUORREL_PLAYSTATE,
                        Variant(std::int32_t(recording ? kQuorrelRecorderRecording : kQuorrelRecorderIdle)));
    if (SUCCEEDED(hr)) hr = client.Put(DISPID_QUORREL_SPEED, Variant(1.0f));
    // Only a complete announce resets the state for the recorder's content; on failure the state
    // stays as it was.
    if (SUCCEEDED(hr)) m_state.Reset();
}

bool CQuorrelExchange::IsAudioLoadedInPanel(const QString& location, DATE date, const QString& path) const
{
    CDispatchDriver panel = m_panels.PlayerDriver();
    QString panelLocation, panelPath;
    DATE panelDate = 0;
    if (!panel || FAILED(panel.GetString(DISPID_PANEL_LOCATION, &panelLocation)) ||
        FAILED(panel.GetDate(DISPID_PANEL_DATE, &panelDate)) ||
        FAILED(panel.GetString(DISPID_PANEL_PATH, &panelPath)))
        return false;
    // Matches on the same location ignoring case and the same whole day, where an empty path
    // matches any path and otherwise the paths must be equal exactly. For example, "Studio" and
    // "studio" on one day with no path asked match.
    return !panelLocation.isEmpty() && panelLocation.compare(location, Qt::CaseInsensitive) == 0 &&
           WholeDay(panelDate) == WholeDay(date) && (path.isEmpty() || path == panelPath);
}

void CQuorrelExchange::OnAudioLoaded(const QString& path, const QString& location, DATE date)
{
    CDispatchDriver client = m_panels.QuorrelDriver();
    if (!client) return;
    CQuorrelState& state = m_state;
    // Audio naming the state's content, by location ignoring case and whole day, is already the
    // client's, so the client leads; any other content is led by the panel.
    if (location.compare(state.location, Qt::CaseInsensitive) == 0 && WholeDay(date) == WholeDay(state.date))
        TakeClientContent(client, path, location, date);
    else
        GiveContentToClient(client, path, location, date);
}

// The client holds what the panel loaded: the client's range, position, state and speed go to the panel.
void CQuorrelExchange::TakeClientContent(CDispatchDriver& client, const QString& path,
                                         const QString& location, DATE date)
{
    CQuorrelState& state = m_state;
    DATE start = 0, end = 0, position = 0;
    LONG playState = 0;
    float speed = 0;
    // The reads are chained: the first failure skips the rest, and nothing is stored or sent to
    // the panel. The owner is still told of the load below.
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
        CDispatchDriver panel = m_panels.PlayerDriver();
        // Each on its own: one refused value does not keep the others from the panel.
        panel.Put(DISPID_PANEL_RANGESTART, Variant::fromDate(start));
        panel.Put(DISPID_PANEL_RANGEEND, Variant::fromDate(end));
        panel.Put(DISPID_PANEL_PLAYTIME, Variant::fromDate(position));
        // The recorder's states (4 and 5) mean nothing to the player panel.
        if (playState >= kQuorrelPaused && playState <= kQuorrelRewind)
            panel.Put(DISPID_PANEL_PLAYSTATE, Variant(std::int16_t(playState)));
        panel.Put(DISPID_PANEL_PLAYSPEED, Variant(speed));
        // inStep is set only after all five values were read.
        state.inStep = true;
    }
    // The owner hears of the load whether or not the client's values could be read.
    if (IFrameOwner* frame = m_frame.get()) frame->FirePlayAudioLoaded(location, date, ToQuorrelPath(path));
}

// The panel loaded other content: it goes to the client with the panel's range, position, state and speed.
void CQuorrelExchange::GiveContentToClient(CDispatchDriver& client, const QString& path,
                                           const QString& location, DATE date)
{
    CQuorrelState& state = m_state;
    // Defaults apply when there is no panel: the last exchanged position and speed 1. A failed
    // read zeroes everything, including speed, and the check below keeps a speed of 0 from being
    // sent.
    DATE start = 0, end = 0, position = state.panelPosition;
    LONG playState = 0;
    float speed = 1.0f;
    if (CDispatchDriver panel = m_panels.PlayerDriver()) {
        HRESULT hr = panel.GetDate(DISPID_PANEL_RANGESTART, &start);
        if (SUCCEEDED(hr)) hr = panel.GetDate(DISPID_PANEL_RANGEEND, &end);
        if (SUCCEEDED(hr)) hr = panel.GetDate(DISPID_PANEL_PLAYTIME, &position);
        if (SUCCEEDED(hr)) hr = panel.GetLong(DISPID_PANEL_PLAYSTATE, &playState);
        if (SUCCEEDED(hr)) hr = panel.GetFloat(DISPID_PANEL_PLAYSPEED, &speed);
        if (FAILED(hr)) {
            start = end = position = 0;
            playState = 0;
            speed = 0;
        }
    }
    // panelPosition is stored before the load, so RelayPosition compares later ticks against it.
    state.panelPosition = position;
    HRESULT hr = client.Call(DISPID_QUORREL_LOAD,
                             {Variant(location), Variant::fromDate(date), Variant(ToQuorrelPath(path))});
    // Location and date are stored as the client reports them, so later case-insensitive
    // comparisons use the client's form.
    if (SUCCEEDED(hr)) hr = client.GetString(DISPID_QUORREL_LOCATION, &state.location);
    if (SUCCEEDED(hr)) hr = client.GetDate(DISPID_QUORREL_DATE, &state.date);
    // A bound or position of 0 is not sent, and a refused one does not end the exchange.
    const auto putAndRead = [&](DISPID dispid, DATE value, DATE* stored) {
        if (value != 0) client.Put(dispid, Variant::fromDate(value));
        // The state takes the value read back, which after an unsent or refused bound is the
        // client's own.
        return client.GetDate(dispid, stored);
    };
    if (SUCCEEDED(hr)) hr = putAndRead(DISPID_QUORREL_RANGESTART, start, &state.rangeStart);
    if (SUCCEEDED(hr)) hr = putAndRead(DISPID_QUORREL_RANGEEND, end, &state.rangeEnd);
    if (SUCCEEDED(hr)) hr = putAndRead(DISPID_QUORREL_POSITION, state.panelPosition, &state.clientPosition);
    if (SUCCEEDED(hr)) hr = client.Put(DISPID_QUORREL_PLAYSTATE, Variant(std::int32_t(playState)));
    if (SUCCEEDED(hr)) hr = client.GetLong(DISPID_QUORREL_PLAYSTATE, &state.playState);
    if (SUCCEEDED(hr) && speed > 0) hr = client.Put(DISPID_QUORREL_SPEED, Variant(speed));
    if (SUCCEEDED(hr)) hr = client.GetFloat(DISPID_QUORREL_SPEED, &state.speed);
    // Any failure after the load resets the state and returns before inStep is set.
    if (FAILED(hr)) {
        SetQuorrelError(IDS_QUORREL_NO_LOAD, hr, client.LastErrorText());
        state.Reset();
        return;
    }
    state.inStep = true;
}

void CQuorrelExchange::OnQuorrelLoadContent(const QString& location, DATE date, const QString& path)
{
    CQuorrelState& state = m_state;
    // Other content resets the state. The same location, in any case, on the same day keeps the
    // range, position, play state and speed.
    if (location.compare(state.location, Qt::CaseInsensitive) != 0 || WholeDay(date) != WholeDay(state.date))
        state.Reset();
    state.location = location;
    state.date = date;
    state.path = path;
    // The player panel must be present for the load, so the views switch when it is not shown or
    // not hosted.
    if (!m_panels.PlayerShown() || !m_panels.Player().control()) m_views.SwitchPanels(false);
    CDispatchDriver panel = m_panels.PlayerDriver();
    if (!panel) return;
    const QString panelPath = ToPanelPath(path);
    // Content the panel already holds is not reloaded; it is handled as a fresh load event.
    if (IsAudioLoadedInPanel(location, date, panelPath)) {
        OnAudioLoaded(panelPath, location, date);
        return;
    }
    // Autoplay and the browse on a missing file are both turned off before the load.
    HRESULT hr = panel.Put(DISPID_PANEL_PLAYONAUDIOLOAD, Variant::fromBool(VARIANT_FALSE));
    if (SUCCEEDED(hr)) hr = panel.Put(DISPID_PANEL_BROWSEIFAUDIONOTFOUND, Variant::fromBool(VARIANT_FALSE));
    if (SUCCEEDED(hr))
        hr = panel.Call(DISPID_PANEL_LOADAUDIO,
                        {Variant(panelPath), Variant(location), Variant::fromDate(date)});
    // The panel's error text is taken right after the load, so a box shows the text of the call
    // that failed.
    QString failureText = panel.LastErrorText();
    if (SUCCEEDED(hr)) {
        if (CDispatchDriver client = m_panels.QuorrelDriver()) {
            float speed = 0;
            hr = client.GetFloat(DISPID_QUORREL_SPEED, &speed);
            // A speed the panel refuses stays out of it: the load itself went.
            if (SUCCEEDED(hr) && PanelTakesSpeed(speed)) {
                hr = panel.Put(DISPID_PANEL_PLAYSPEED, Variant(speed));
                failureText = panel.LastErrorText();
            } else {
                // This text is shown only when the speed read failed; an out-of-range speed leaves
                // hr successful, so no box appears.
                failureText = client.LastErrorText();
            }
        }
    }
    // The box is owned by the main window.
    if (FAILED(hr)) ShowErrorTextMessage(failureText, hr, &m_window);
}

void CQuorrelExchange::OnQuorrelUnloadContent(const QString& location, DATE date)
{
    // The panel unloads only when it holds that content, where an empty path matches any path; the
    // state is reset in any case.
    if (m_panels.Player().control() && m_panels.PlayerShown() &&
        IsAudioLoadedInPanel(location, date, QString()))
        m_panels.PlayerDriver().Call(DISPID_PANEL_UNLOADAUDIO);
    m_state.Reset();
}
