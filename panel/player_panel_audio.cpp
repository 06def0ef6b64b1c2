// The current audio (player_panel_audio.h).
#include "panel/player_panel_audio.h"

#include "interfaces/vyk_panel.h"
#include "panel/player_panel_codes.h"
#include "panel/player_panel_host.h"
#include "panel/player_panel_mixer.h"
#include "panel/player_panel_query.h"
#include "panel/player_panel_range.h"
#include "panel/player_panel_strings.h"
#include "panel/player_panel_transport.h"
#include "platform/com/connection_points.h"
#include "platform/ui/ui_services.h"
#include "shared/ftppath/ftp_path.h"
#include "shared/store/velm_file.h"

#include <cmath>

namespace {

using player_panel::query;

} // namespace

PanelAudio::PanelAudio(PanelHost& host, PanelTransport& transport, PanelRange& range, PanelMixer& mixer)
    : m_host(host), m_transport(transport), m_range(range), m_mixer(mixer)
{
}

PanelAudio::~PanelAudio()
{
    // The sink's handler captures this, so it is cleared before the panel goes.
    if (m_audioSink) m_audioSink->SetHandler({});
}

void PanelAudio::SetMonitoring(bool on)
{
    // VARIANT_TRUE passed as a SHORT turns monitoring on and 0 turns it off.
    if (m_audio) m_audio->put_Monitoring(on ? SHORT(VARIANT_TRUE) : SHORT(0));
}

void PanelAudio::ShowWaiting(const QString& text)
{
    m_range.ShowWaiting(text);
}

bool PanelAudio::IsCurrentAudio(const QString& path, const QString& location, DATE date) const
{
    // No audio or an empty location never matches, any failed getter counts as no match, and dates
    // compare by whole day, e.g. 10.25 and 10.9 both floor to 10.
    if (!m_audio || location.isEmpty()) return false;
    QString currentPath, currentLocation;
    DATE currentDate = 0;
    if (FAILED(m_audio->get_Path(&currentPath)) || FAILED(m_audio->get_Location(&currentLocation)) ||
        FAILED(m_audio->get_Date(&currentDate)))
        return false;
    // A web source shows its path without the password that a link's path may carry.
    return AudioFileUrlToPath(FtpPathAsShown(currentPath)) == AudioFileUrlToPath(FtpPathAsShown(path)) &&
           currentLocation.compare(location, Qt::CaseInsensitive) == 0 &&
           std::floor(currentDate) == std::floor(date);
}

void PanelAudio::DropCurrentAudio()
{
    if (!m_audio) return;
    m_range.AttachTimeFields(nullptr); // they convert through the object, which is released below
    if (m_audioSink) m_audioSink->SetHandler({});
    // Unsubscribes only with a cookie from a successful Advise; the cookie and the sink are
    // cleared either way.
    if (auto container = query<IConnectionPointContainer>(m_audio.get())) {
        ComPtr<IConnectionPoint> point;
        if (m_audioCookie && SUCCEEDED(container->FindConnectionPoint(DIID__DVYKAudioEvents, point.put())))
            point->Unadvise(m_audioCookie);
    }
    m_audioCookie = 0;
    m_audioSink.reset();
    // Listeners hear of the unload while the object is still current.
    m_host.Fire(DISPID_PANELEVENTS_AUDIOUNLOADED);
    // Moving the object out first leaves Audio() null and Location() empty while UnloadAudio runs,
    // and the local keeps it alive for that call.
    const ComPtr<IVYKAudioInfo> dropped = std::move(m_audio);
    m_location.clear();
    dropped->UnloadAudio();
}

void PanelAudio::OnAudioEvent(DISPID dispid, std::span<const Variant> args)
{
    // An index past the arguments yields an empty Variant, and every value is converted to the
    // type the handler needs.
    auto value = [&](std::size_t i, VARTYPE vt) {
        Variant v = i < args.size() ? args[i] : Variant();
        v.changeType(vt);
        return v;
    };
    switch (dispid) {
    case DISPID_AUDIOEVENTS_OPENED:
        // Argument 0 of the opened event is not used; location, date and display name come from 1
        // to 3.
        OnAudioOpened(value(1, VT_BSTR).bstrVal(), value(2, VT_R8).dblVal(), value(3, VT_BSTR).bstrVal());
        break;
    case DISPID_AUDIOEVENTS_LENGTHCHANGED:
        m_range.OnAudioLengthChanged(value(0, VT_R8).dblVal(), value(1, VT_R8).dblVal(),
                                     value(2, VT_I4).lVal());
        break;
    case DISPID_AUDIOEVENTS_RANGECHANGED:
        m_range.OnAudioRangeChanged(value(0, VT_I4).lVal(), value(1, VT_I4).lVal(), value(2, VT_R8).dblVal(),
                                    value(3, VT_R8).dblVal());
        break;
    case DISPID_AUDIOEVENTS_DATAAVAILABLE:
        m_range.OnDataAvailable(value(0, VT_I4).lVal(), value(1, VT_I4).lVal());
        break;
    case DISPID_AUDIOEVENTS_STATUSMESSAGE:
        m_range.OnStatusMessage(value(0, VT_I2).iVal(), value(1, VT_BSTR).bstrVal(),
                                value(2, VT_BSTR).bstrVal(), value(3, VT_I4).lVal());
        break;
    case DISPID_AUDIOEVENTS_BREAKSCHANGED:
        m_range.OnAudioBreaksChanged(args.empty() ? Variant() : args[0]);
        break;
    case DISPID_AUDIOEVENTS_CLOSED:
        OnAudioClosed();
        break;
    default:
        break;
    }
}

HRESULT PanelAudio::TakeAudio(IVYKAudioInfo* audio)
{
    // The audio becomes current even when its events cannot be followed: without a connection
    // point or after a failed Advise it stays without a sink.
    m_audio = audio;
    if (auto container = query<IConnectionPointContainer>(audio)) {
        ComPtr<IConnectionPoint> point;
        if (SUCCEEDED(container->FindConnectionPoint(DIID__DVYKAudioEvents, point.put()))) {
            CPanelAudioSink::create(m_audioSink);
            m_audioSink->SetHandler(
                [this](DISPID dispid, std::span<const Variant> args) { OnAudioEvent(dispid, args); });
            // On a failed Advise the handler is cleared before the sink is released, as in
            // DropCurrentAudio.
            if (FAILED(point->Advise(static_cast<_DVYKAudioEvents*>(m_audioSink.get()), &m_audioCookie))) {
                m_audioSink->SetHandler({});
                m_audioSink.reset();
            }
        }
    }
    SetMonitoring(true);
    // A failed refresh is returned with the audio still current, and SetCurrentAudio then drops
    // it.
    RETURN_IF_FAILED(RefreshAudioDisplays());
    QString path, location;
    SHORT store = 0;
    DATE date = 0;
    // A failed getter here skips the loaded event but still counts as success.
    if (FAILED(audio->get_Path(&path)) || FAILED(audio->get_IsStoreAudio(&store))) return S_OK;
    if (store && (FAILED(audio->get_Location(&location)) || FAILED(audio->get_Date(&date)))) return S_OK;
    // Only store audio reports its location and date; other audio fires an empty location and date
    // 0.
    m_host.Fire(DISPID_PANELEVENTS_AUDIOLOADED, path, store ? location : QString(),
                Variant::fromDate(store ? date : 0));
    return S_OK;
}

HRESULT PanelAudio::SetCurrentAudio(IDispatch* audio)
{
    // No change is made while a range bound or the position is being dragged.
    if (m_transport.Dragging()) return m_host.Fail(VYK_E_PANEL_DRAGGING);
    platform::ui::WaitCursor wait;
    m_transport.StopFollowing();
    if (IVYKPlayer* player = m_host.Player()) player->Pause();
    ComPtr<IVYKAudioInfo> info;
    HRESULT hr = S_OK;
    if (audio) {
        info = query<IVYKAudioInfo>(audio);
        if (!info)
            hr = m_host.Fail(VYK_E_PANEL_INVALID_SOURCE);
        else if (FAILED(hr = info->OpenAudio()))
            hr = m_host.FailFrom(hr, info.get());
    }
    // Giving the current object again skips the drop and the handover, and so does null when no
    // audio is current.
    if (SUCCEEDED(hr) && info.get() != m_audio.get()) {
        DropCurrentAudio();
        if (IVYKPlayer* player = m_host.Player()) {
            const auto consumer = query<IVYKSpecifyAudio>(player);
            if (!consumer)
                hr = m_host.Fail(E_NOINTERFACE);
            else if (FAILED(hr = consumer->put_Audio(info ? static_cast<IDispatch*>(info.get()) : nullptr)))
                hr = m_host.FailFrom(hr, player);
        }
        if (SUCCEEDED(hr) && info) hr = TakeAudio(info.get());
        // A null audio, on success, leaves the displays reset and no time field converting through
        // any object.
        if (SUCCEEDED(hr) && !info) {
            ResetAudioDisplays();
            m_range.AttachTimeFields(nullptr);
        }
    }
    if (FAILED(hr)) {
        // Without audio, whatever step failed: no displays of the dropped object, no field converting
        // through it, and the player told to let go of it too.
        DropCurrentAudio();
        ResetAudioDisplays();
        m_range.AttachTimeFields(nullptr);
        // The player is only told to let go when a non-null audio was given.
        if (IVYKPlayer* player = m_host.Player(); audio && player) {
            if (const auto consumer = query<IVYKSpecifyAudio>(player)) consumer->put_Audio(nullptr);
        }
    }
    return hr;
}

HRESULT PanelAudio::RefreshAudioDisplays()
{
    if (!m_audio) return m_host.Fail(VYK_E_PANEL_NO_AUDIO);
    // The time fields are attached first, so they convert through this object as the range is
    // filled below.
    m_range.AttachTimeFields(m_audio.get());
    QString path, displayName, location;
    LONG startPosition = 0, endPosition = 0, length = 0;
    HRESULT hr = m_audio->get_Path(&path);
    if (SUCCEEDED(hr)) hr = m_audio->get_DisplayName(&displayName);
    if (SUCCEEDED(hr)) hr = m_audio->get_RangeStartPosition(&startPosition);
    if (SUCCEEDED(hr)) hr = m_audio->get_RangeEndPosition(&endPosition);
    if (SUCCEEDED(hr)) hr = m_audio->get_AudioLength(&length);
    // Path, display name, range and length must all be read; location, the range's times and the
    // audio's start are best effort, their failures ignored.
    if (FAILED(hr)) return m_host.FailFrom(hr, m_audio.get());
    DATE rangeStart = 0, rangeEnd = 0, audioStart = 0, audioEnd = 0;
    m_audio->get_Location(&location);
    m_audio->PositionToTime(startPosition, &rangeStart);
    m_audio->PositionToTime(endPosition, &rangeEnd);
    m_audio->get_AudioStart(&audioStart);
    // A failed AudioEnd is kept and reported only after every display has been filled.
    const HRESULT endFailure = m_audio->get_AudioEnd(&audioEnd);
    OnAudioOpened(location, audioStart, displayName);
    m_range.OnAudioLengthChanged(audioStart, audioEnd, length);
    m_range.OnAudioRangeChanged(startPosition, endPosition, rangeStart, rangeEnd);
    // Segments are read by index from 0 until GetSegment fails, and an empty one is skipped, e.g.
    // 5 to 5 posts nothing; the loop, the breaks and the final failure all stop if m_audio has
    // become null.
    for (LONG index = 0; m_audio; ++index) {
        LONG start = 0, end = 0;
        if (FAILED(m_audio->GetSegment(index, &start, &end))) break;
        if (end != start) m_range.OnDataAvailable(start, end);
    }
    // The audio fired its own BreaksChanged when it opened, before the panel listened.
    if (Variant breaks; m_audio && SUCCEEDED(m_audio->get_Breaks(&breaks)))
        m_range.OnAudioBreaksChanged(breaks);
    if (FAILED(endFailure) && m_audio) return m_host.FailFrom(endFailure, m_audio.get());
    return S_OK;
}

void PanelAudio::ResetAudioDisplays()
{
    m_range.Reset();
    // Without a face only the range is reset; the location line and the mixer are left alone.
    if (!m_host.Face()) return;
    if (m_locationLine) m_locationLine->SetText(PlayerPanelText(IDS_AUDIO_NOT_LOADED));
    m_mixer.Reset();
}

// ---- the audio's events

void PanelAudio::OnAudioOpened(const QString& location, DATE date, const QString& displayName)
{
    // The displays are cleared and following stopped before the new location is stored and shown.
    ResetAudioDisplays();
    m_transport.StopFollowing();
    m_location = location;
    m_range.OnAudioOpened(location, date);
    if (!m_host.Face()) return;
    if (m_locationLine) m_locationLine->SetText(displayName);
    m_mixer.OnAudioOpened();
}

void PanelAudio::OnAudioClosed()
{
    // Closing resets the displays but keeps the object current.
    ResetAudioDisplays();
}
