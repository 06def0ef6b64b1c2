// The current audio: how it is opened (the Open command through the audio manager, LoadAudio, AudioSource),
// dropped and followed (its events), and how its range is saved through the audio saver.
#include "panel/player_panel_ctrl.h"

#include "panel/player_panel_strings.h"
#include "panel/player_panel_template.h"
#include "panel/widgets/edit_time_ctrl.h"
#include "panel/widgets/led_ctrl.h"
#include "panel/widgets/level_slider.h"
#include "panel/widgets/message_line.h"
#include "panel/widgets/range_slider.h"
#include "panel/widgets/static_ctrl.h"
#include "platform/com/activation.h"
#include "platform/com/class_factory.h"
#include "platform/ui/ui_services.h"
#include "platform/ui/window_handles.h"
#include "shared/errors/error_box.h"
#include "shared/errors/error_text.h"
#include "shared/errors/shared_strings.h"
#include "shared/store/velm_file.h"

#include <QDate>
#include <QLocale>

#include <cmath>

namespace {

constexpr COLORREF kStatusErrorColor = 0x02000000 | 0xFF0000;   // blue, as a palette colour
constexpr COLORREF kStatusPassingColor = 0x02000000 | 0x00FFFF; // yellow
constexpr UINT kStatusPassingMs = 1000;

QString DateOnlyText(DATE date)
{
    const QDate day = QDate(1899, 12, 30).addDays(qint64(std::floor(date)));
    return QLocale::system().toString(day, QLocale::ShortFormat);
}

QString TextArg(const QString& text, const QString& first, const QString& second)
{
    QString out = text;
    const qsizetype at = out.indexOf(QLatin1String("%s"));
    if (at < 0) return out;
    out.replace(at, 2, first);
    const qsizetype next = out.indexOf(QLatin1String("%s"), at + first.size());
    if (next >= 0) out.replace(next, 2, second);
    return out;
}

template <class T> ComPtr<T> query(IUnknown* object)
{
    ComPtr<T> out;
    if (object) object->QueryInterface(T::iid, out.putVoid());
    return out;
}

} // namespace

// ---- the manager and the saver

HRESULT CVykPlayerPanelCtrl::GetAudioManager()
{
    if (m_manager) return S_OK;
    const HRESULT hr = platform::createInstance(QStringLiteral("VYK.AudioManager"), m_manager);
    if (FAILED(hr)) {
        m_manager.reset();
        return Error(hr, PlayerPanelText(IDS_PANEL_NO_MANAGER));
    }
    HandRememberedBags(m_manager.get());
    return S_OK;
}

HRESULT CVykPlayerPanelCtrl::GetAudioSaver()
{
    if (m_saver) return S_OK;
    const HRESULT hr = platform::createInstance(QStringLiteral("VYK.AudioSaver"), m_saver);
    if (FAILED(hr)) {
        m_saver.reset();
        return Error(hr, PlayerPanelText(IDS_PANEL_NO_SAVER));
    }
    HandRememberedBags(m_saver.get());
    return S_OK;
}

void CVykPlayerPanelCtrl::SetMonitoring(bool on)
{
    if (m_audio) m_audio->put_Monitoring(on ? SHORT(VARIANT_TRUE) : SHORT(0));
}

void CVykPlayerPanelCtrl::PlayWhenLoaded()
{
    if (m_playOnLoad && m_player && m_transportEnabled) m_player->Play();
}

bool CVykPlayerPanelCtrl::AskToBrowse(const QString& location, DATE date)
{
    const QString text = location.isNull() ? PlayerPanelText(IDS_SELECTED_NOT_FOUND_BROWSE)
                                           : TextArg(PlayerPanelText(IDS_AUDIO_NOT_FOUND_BROWSE), location,
                                                     DateOnlyText(date));
    return platform::ui::showMessage(text, PlayerPanelText(IDS_AUDIO_BROWSE_CAPTION),
                                     platform::ui::MessageButtons::YesNo, platform::ui::MessageIcon::Question,
                                     Window(), true) == platform::ui::MessageAnswer::Yes;
}

// ---- browsing

HRESULT CVykPlayerPanelCtrl::BrowseForAudio()
{
    if (m_drag) return Fail(VYK_E_PANEL_DRAGGING);
    platform::ui::WaitCursor wait;
    m_follow = false;
    if (m_compact) SetCompactView(false);
    if (m_player) m_player->Pause();
    SetMonitoring(false);
    HRESULT hr = GetAudioManager();
    // The browse frame starts where the day shown came from (else at the search paths).
    QString shownPath;
    SHORT store = 0;
    if (SUCCEEDED(hr) && m_audio && SUCCEEDED(m_audio->get_IsStoreAudio(&store)) && store &&
        SUCCEEDED(m_audio->get_Path(&shownPath)) && !shownPath.isEmpty()) {
        if (const auto description = query<IVYKAudio>(m_manager.get())) description->put_Path(shownPath);
    }
    while (SUCCEEDED(hr)) {
        ComPtr<IDispatch> found;
        hr = m_manager->BrowseAudio(platform::ui::windowHandleOf(Window()), 0, 0,
                                    PlayerPanelText(IDS_OPEN_AUDIO_TITLE), found.put());
        if (SUCCEEDED(hr)) {
            hr = SetCurrentAudio(found.get());
            break;
        }
        if (hr != VYK_E_MANAGER_NOT_FOUND) {
            hr = FailFrom(hr, m_manager.get());
            break;
        }
        QString location;
        DATE date = 0;
        const auto description = query<IVYKAudio>(m_manager.get());
        if (!description || FAILED(description->get_Location(&location)) ||
            FAILED(description->get_Date(&date)))
            location = QString();
        if (!AskToBrowse(location, date)) {
            hr = S_OK;
            break;
        }
        if (!m_manager) break; // the panel lost its face while the box was open
        hr = S_OK;
    }
    SetMonitoring(true); // the new audio, when one was loaded
    return hr;
}

void CVykPlayerPanelCtrl::OnOpenCommand()
{
    if (m_compact) return;
    const HRESULT hr = BrowseForAudio();
    if (FAILED(hr) && hr != VYK_E_MANAGER_CANCELLED && hr != VYK_E_PANEL_DRAGGING)
        ShowErrorTextMessage(ErrorMap().GetDescriptionText(hr), hr, Window());
}

// ---- the current audio

bool CVykPlayerPanelCtrl::IsCurrentAudio(const QString& path, const QString& location, DATE date)
{
    if (!m_audio || location.isEmpty()) return false;
    QString currentPath, currentLocation;
    DATE currentDate = 0;
    if (FAILED(m_audio->get_Path(&currentPath)) || FAILED(m_audio->get_Location(&currentLocation)) ||
        FAILED(m_audio->get_Date(&currentDate)))
        return false;
    return AudioFileUrlToPath(currentPath) == AudioFileUrlToPath(path) &&
           currentLocation.compare(location, Qt::CaseInsensitive) == 0 &&
           std::floor(currentDate) == std::floor(date);
}

void CVykPlayerPanelCtrl::DetachTimeFields()
{
    for (int i = 0; i < 3; ++i) {
        if (CVYKEditTimeCtl* field = timeField(i)) field->SetAudio(nullptr);
    }
}

void CVykPlayerPanelCtrl::DropCurrentAudio()
{
    if (!m_audio) return;
    DetachTimeFields(); // they convert through the object, which is released below
    if (m_audioSink) m_audioSink->SetHandler({});
    if (auto container = query<IConnectionPointContainer>(m_audio.get())) {
        ComPtr<IConnectionPoint> point;
        if (m_audioCookie && SUCCEEDED(container->FindConnectionPoint(DIID__DVYKAudioEvents, point.put())))
            point->Unadvise(m_audioCookie);
    }
    m_audioCookie = 0;
    m_audioSink.reset();
    m_panelEvents.FireEvent(DISPID_PANELEVENTS_AUDIOUNLOADED, true);
    const ComPtr<IVYKAudioInfo> dropped = std::move(m_audio);
    m_location.clear();
    dropped->UnloadAudio();
}

HRESULT CVykPlayerPanelCtrl::TakeAudio(IVYKAudioInfo* audio)
{
    m_audio = audio;
    if (auto container = query<IConnectionPointContainer>(audio)) {
        ComPtr<IConnectionPoint> point;
        if (SUCCEEDED(container->FindConnectionPoint(DIID__DVYKAudioEvents, point.put()))) {
            CPanelAudioSink::create(m_audioSink);
            m_audioSink->SetHandler([this](DISPID dispid, std::span<const Variant> args) {
                auto value = [&](std::size_t i, VARTYPE vt) {
                    Variant v = i < args.size() ? args[i] : Variant();
                    v.changeType(vt);
                    return v;
                };
                switch (dispid) {
                case DISPID_AUDIOEVENTS_OPENED:
                    OnAudioOpened(value(0, VT_BSTR).bstrVal(), value(1, VT_BSTR).bstrVal(),
                                  value(2, VT_R8).dblVal(), value(3, VT_BSTR).bstrVal());
                    break;
                case DISPID_AUDIOEVENTS_LENGTHCHANGED:
                    OnAudioLengthChanged(value(0, VT_R8).dblVal(), value(1, VT_R8).dblVal(),
                                         value(2, VT_I4).lVal());
                    break;
                case DISPID_AUDIOEVENTS_RANGECHANGED:
                    OnAudioRangeChanged(value(0, VT_I4).lVal(), value(1, VT_I4).lVal(),
                                        value(2, VT_R8).dblVal(), value(3, VT_R8).dblVal());
                    break;
                case DISPID_AUDIOEVENTS_DATAAVAILABLE:
                    OnDataAvailable(value(0, VT_I4).lVal(), value(1, VT_I4).lVal());
                    break;
                case DISPID_AUDIOEVENTS_STATUSMESSAGE:
                    OnStatusMessage(value(0, VT_I2).iVal(), value(1, VT_BSTR).bstrVal(),
                                    value(2, VT_BSTR).bstrVal(), value(3, VT_I4).lVal());
                    break;
                case DISPID_AUDIOEVENTS_BREAKSCHANGED:
                    OnAudioBreaksChanged(args.empty() ? Variant() : args[0]);
                    break;
                case DISPID_AUDIOEVENTS_CLOSED:
                    OnAudioClosed();
                    break;
                default:
                    break;
                }
            });
            if (FAILED(point->Advise(static_cast<_DVYKAudioEvents*>(m_audioSink.get()), &m_audioCookie))) {
                m_audioSink->SetHandler({});
                m_audioSink.reset();
            }
        }
    }
    SetMonitoring(true);
    RETURN_IF_FAILED(RefreshAudioDisplays());
    QString path, location;
    SHORT store = 0;
    DATE date = 0;
    if (FAILED(audio->get_Path(&path)) || FAILED(audio->get_IsStoreAudio(&store))) return S_OK;
    if (store && (FAILED(audio->get_Location(&location)) || FAILED(audio->get_Date(&date)))) return S_OK;
    m_panelEvents.FireEvent(DISPID_PANELEVENTS_AUDIOLOADED, true, path, store ? location : QString(),
                            Variant::fromDate(store ? date : 0));
    return S_OK;
}

HRESULT CVykPlayerPanelCtrl::SetCurrentAudio(IDispatch* audio)
{
    if (m_drag) return Fail(VYK_E_PANEL_DRAGGING);
    platform::ui::WaitCursor wait;
    m_follow = false;
    if (m_player) m_player->Pause();
    ComPtr<IVYKAudioInfo> info;
    HRESULT hr = S_OK;
    if (audio) {
        info = query<IVYKAudioInfo>(audio);
        if (!info)
            hr = Fail(VYK_E_PANEL_INVALID_SOURCE);
        else if (FAILED(hr = info->OpenAudio()))
            hr = FailFrom(hr, info.get());
    }
    if (SUCCEEDED(hr) && info.get() != m_audio.get()) {
        DropCurrentAudio();
        if (m_player) {
            const auto consumer = query<IVYKSpecifyAudio>(m_player.get());
            if (!consumer)
                hr = Fail(E_NOINTERFACE);
            else if (FAILED(hr = consumer->put_Audio(info ? static_cast<IDispatch*>(info.get()) : nullptr)))
                hr = FailFrom(hr, m_player.get());
        }
        if (SUCCEEDED(hr) && info) hr = TakeAudio(info.get());
        if (SUCCEEDED(hr) && !info) {
            ResetAudioDisplays();
            DetachTimeFields();
        }
    }
    if (FAILED(hr)) {
        // Without audio, whatever step failed: no displays of the dropped object, no field converting
        // through it, and the player told to let go of it too.
        DropCurrentAudio();
        ResetAudioDisplays();
        DetachTimeFields();
        if (audio && m_player) {
            if (const auto consumer = query<IVYKSpecifyAudio>(m_player.get())) consumer->put_Audio(nullptr);
        }
    }
    return hr;
}

HRESULT CVykPlayerPanelCtrl::RefreshAudioDisplays()
{
    if (!m_audio) return Fail(VYK_E_PANEL_NO_AUDIO);
    for (int i = 0; i < 3; ++i) {
        if (CVYKEditTimeCtl* field = timeField(i)) field->SetAudio(m_audio.get());
    }
    QString path, displayName, location;
    LONG startPosition = 0, endPosition = 0, length = 0;
    HRESULT hr = m_audio->get_Path(&path);
    if (SUCCEEDED(hr)) hr = m_audio->get_DisplayName(&displayName);
    if (SUCCEEDED(hr)) hr = m_audio->get_RangeStartPosition(&startPosition);
    if (SUCCEEDED(hr)) hr = m_audio->get_RangeEndPosition(&endPosition);
    if (SUCCEEDED(hr)) hr = m_audio->get_AudioLength(&length);
    if (FAILED(hr)) return FailFrom(hr, m_audio.get());
    DATE rangeStart = 0, rangeEnd = 0, audioStart = 0, audioEnd = 0;
    m_audio->get_Location(&location);
    m_audio->PositionToTime(startPosition, &rangeStart);
    m_audio->PositionToTime(endPosition, &rangeEnd);
    m_audio->get_AudioStart(&audioStart);
    const HRESULT endFailure = m_audio->get_AudioEnd(&audioEnd);
    OnAudioOpened(path, location, audioStart, displayName);
    OnAudioLengthChanged(audioStart, audioEnd, length);
    OnAudioRangeChanged(startPosition, endPosition, rangeStart, rangeEnd);
    for (LONG index = 0; m_audio; ++index) {
        LONG start = 0, end = 0;
        if (FAILED(m_audio->GetSegment(index, &start, &end))) break;
        if (end != start) OnDataAvailable(start, end);
    }
    // The audio fired its own BreaksChanged when it opened, before the panel listened.
    if (Variant breaks; m_audio && SUCCEEDED(m_audio->get_Breaks(&breaks))) OnAudioBreaksChanged(breaks);
    if (FAILED(endFailure) && m_audio) return FailFrom(endFailure, m_audio.get());
    return S_OK;
}

void CVykPlayerPanelCtrl::ResetAudioDisplays()
{
    ResetRangeEditing();
    if (!Window()) return;
    item<CStaticCtrl>(IDC_PANEL_LOCATION_LINE)->SetText(PlayerPanelText(IDS_AUDIO_NOT_LOADED));
    item<CMultiLineTextCtrl>(IDC_PANEL_MESSAGE_LINE)->RemoveAllMessages();
    for (int i = 0; i < 3; ++i) {
        timeField(i)->Clear();
        timeField(i)->setEnabled(false);
    }
    auto* range = item<CAudioRangeCtl>(IDC_PANEL_RANGE);
    range->SetRange(0, 0);
    range->SetSelection(0, 0);
    range->SetPos(0);
    range->ClearTics();
    range->ClearAvailableRanges();
    range->update();
    for (int channel = 0; channel < kChannels; ++channel) {
        item<QWidget>(IDC_PANEL_CHANNEL_BUTTON_FIRST + channel)->setVisible(true);
        item<QWidget>(IDC_PANEL_CHANNEL_SLIDER_FIRST + channel)->setVisible(!m_compact);
    }
    SwitchChannels(false);
    m_channelCount = kChannels;
}

// ---- the audio's events

void CVykPlayerPanelCtrl::OnAudioOpened(const QString&, const QString& location, DATE date,
                                        const QString& displayName)
{
    ResetAudioDisplays();
    m_follow = false;
    m_length = m_rangeStartPosition = m_rangeEndPosition = 0;
    m_dayStart = m_dayEnd = m_rangeStart = m_rangeEnd = date;
    m_location = location;
    if (!Window()) return;
    for (int i = 0; i < 3; ++i) {
        timeField(i)->setEnabled(true);
        timeField(i)->Set24Hour(location.isEmpty());
    }
    item<CStaticCtrl>(IDC_PANEL_LOCATION_LINE)->SetText(displayName);
    timeField(0)->SetTime(date);
    item<CAudioRangeCtl>(IDC_PANEL_RANGE)->SetPos(0);
    CheckChannelCount();
    SwitchChannels(true);
}

void CVykPlayerPanelCtrl::OnDataAvailable(LONG startPosition, LONG endPosition)
{
    if (startPosition >= endPosition) return;
    if (auto* range = item<CAudioRangeCtl>(IDC_PANEL_RANGE))
        range->AddAvailableRange(UINT(startPosition), UINT(endPosition));
    if (m_follow && m_player && !m_drag && m_transportEnabled) m_player->Play();
}

void CVykPlayerPanelCtrl::OnStatusMessage(SHORT kind, const QString& text, const QString& helpFile,
                                          LONG helpContext)
{
    auto* line = item<CMultiLineTextCtrl>(IDC_PANEL_MESSAGE_LINE);
    if (!line) return;
    if (kind == VYK_STATUS_ERROR)
        line->ShowMessage(text, kStatusErrorColor, helpFile, UINT(helpContext));
    else
        line->ShowTimedMessage(text, kStatusPassingMs, kStatusPassingColor, helpFile, UINT(helpContext));
}

void CVykPlayerPanelCtrl::OnAudioClosed()
{
    ResetAudioDisplays();
}

// ---- members that open or drop audio

HRESULT CVykPlayerPanelCtrl::LoadAudio(const QString& path, const QString& location, DATE date)
{
    if (date < 0) return Fail(E_INVALIDARG);
    if (location.size() > kMaxLocationLength || (!location.isEmpty() && !IsFolderLocation(location)))
        return Fail(VYK_E_PANEL_INVALID_LOCATION);
    RETURN_IF_FAILED(NeedNoDrag());
    RETURN_IF_FAILED(GetAudioManager());
    if (IsCurrentAudio(path, location, date)) {
        LONG length = 0;
        HRESULT hr = m_audio->get_AudioLength(&length);
        if (SUCCEEDED(hr)) hr = m_audio->SetRangePositions(0, length);
        if (FAILED(hr)) return FailFrom(hr, m_audio.get());
        SHORT state = 0;
        if (m_player && SUCCEEDED(m_player->get_PlayState(&state)) && state == 0 &&
            FAILED(hr = m_player->Seek(0)))
            return FailFrom(hr, m_player.get());
        return S_OK;
    }
    const auto description = query<IVYKAudio>(m_manager.get());
    const auto provider = query<IVYKSpecifyAudio>(m_manager.get());
    if (!description || !provider) return Fail(VYK_E_PANEL_INVALID_SOURCE);
    description->put_Path(path);
    description->put_Location(location);
    description->put_Date(date);
    ComPtr<IDispatch> found;
    HRESULT hr = provider->get_Audio(found.put());
    if (SUCCEEDED(hr)) {
        hr = SetCurrentAudio(found.get());
    } else if (hr == VYK_E_MANAGER_NOT_FOUND && m_browseIfNotFound && AskToBrowse(location, date)) {
        hr = BrowseForAudio();
    } else if (hr == VYK_E_MANAGER_NOT_FOUND && !location.isEmpty()) {
        // A day asked for by a link or a shortcut: the failure says which location and day it was.
        hr = Error(hr, TextArg(PlayerPanelText(IDS_AUDIO_NOT_FOUND), location, DateOnlyText(date)) + u'\n' +
                           GetObjectErrorText(hr, m_manager.get()));
    } else {
        hr = FailFrom(hr, m_manager.get());
    }
    if (SUCCEEDED(hr)) PlayWhenLoaded();
    return hr;
}

HRESULT CVykPlayerPanelCtrl::UnloadAudio()
{
    RETURN_IF_FAILED(NeedNoDrag());
    return SetCurrentAudio(nullptr);
}

HRESULT CVykPlayerPanelCtrl::CloneAudio(IVYKAudioInfo* audio, ComPtr<IDispatch>& copy)
{
    const auto factory = query<IClassFactory>(audio);
    if (!factory) return Fail(VYK_E_PANEL_CLONE_FAILED);
    const HRESULT hr = factory->CreateInstance(nullptr, IID_IDispatch, copy.putVoid());
    return FAILED(hr) ? FailFrom(hr, factory.get()) : hr;
}

HRESULT CVykPlayerPanelCtrl::get_AudioSource(IDispatch** pVal)
{
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    RETURN_IF_FAILED(NeedAudio());
    ComPtr<IDispatch> copy;
    RETURN_IF_FAILED(CloneAudio(m_audio.get(), copy));
    *pVal = copy.detach();
    return S_OK;
}

HRESULT CVykPlayerPanelCtrl::put_AudioSource(IDispatch* newVal)
{
    RETURN_IF_FAILED(NeedNoDrag());
    if (!newVal) return SetCurrentAudio(nullptr);
    const auto info = query<IVYKAudioInfo>(newVal);
    if (!info || !query<IVYKProvideAudio>(newVal) || !query<IClassFactory>(newVal))
        return Fail(VYK_E_PANEL_INVALID_SOURCE);
    ComPtr<IDispatch> copy;
    RETURN_IF_FAILED(CloneAudio(info.get(), copy));
    const auto copyInfo = query<IVYKAudioInfo>(copy.get());
    if (!copyInfo) return Fail(VYK_E_PANEL_INVALID_SOURCE);
    QString path, location;
    DATE date = 0;
    copyInfo->get_Path(&path);
    copyInfo->get_Location(&location);
    copyInfo->get_Date(&date);
    HRESULT hr = S_OK;
    if (IsCurrentAudio(path, location, date)) {
        DATE start = 0, end = 0;
        copyInfo->get_RangeStart(&start);
        copyInfo->get_RangeEnd(&end);
        if (FAILED(hr = m_audio->SetRange(start, end))) hr = FailFrom(hr, m_audio.get());
    } else {
        hr = SetCurrentAudio(copy.get());
    }
    if (SUCCEEDED(hr)) PlayWhenLoaded();
    return hr;
}

// ---- saving

void CVykPlayerPanelCtrl::OnSaveAudio()
{
    if (m_compact || m_drag) return;
    m_follow = false;
    if (m_player) m_player->Pause();
    SetMonitoring(false);
    SHORT store = SHORT(VARIANT_TRUE);
    if (!m_audio || (SUCCEEDED(m_audio->get_IsStoreAudio(&store)) && !store)) {
        ShowErrorBox(PlayerPanelText(IDS_SAVE_NO_STORE_AUDIO), Window());
        SetMonitoring(true);
        return;
    }
    SHORT available = SHORT(VARIANT_TRUE);
    if (SUCCEEDED(m_audio->get_RangeAvailable(&available)) && !available &&
        platform::ui::showMessage(PlayerPanelText(IDS_SAVE_NOT_DOWNLOADED),
                                  TheModuleResources().InstanceString(IDS_PRODUCT_CAPTION),
                                  platform::ui::MessageButtons::YesNo, platform::ui::MessageIcon::Information,
                                  Window()) != platform::ui::MessageAnswer::Yes) {
        SetMonitoring(true);
        return;
    }
    {
        platform::ui::WaitCursor wait;
        HRESULT hr = GetAudioSaver();
        if (FAILED(hr)) {
            ShowErrorMessage(IDS_PANEL_NO_SAVER, hr, Window());
        } else {
            if (const auto volume = query<IVYKVolume>(m_saver.get()); volume && m_player) {
                LONG value = 0;
                if (SUCCEEDED(m_player->get_MasterVolume(&value))) volume->put_MasterVolume(value);
                for (SHORT channel = 0; SUCCEEDED(m_player->get_ChannelVolume(channel, &value)); ++channel)
                    volume->put_ChannelVolume(channel, value);
            }
            ComPtr<IDispatch> copy;
            const auto factory = m_audio ? query<IClassFactory>(m_audio.get()) : ComPtr<IClassFactory>();
            const bool cloned =
                factory && SUCCEEDED(factory->CreateInstance(nullptr, IID_IDispatch, copy.putVoid()));
            const auto copyInfo = cloned ? query<IVYKAudioInfo>(copy.get()) : ComPtr<IVYKAudioInfo>();
            if (!copyInfo || FAILED(copyInfo->put_Monitoring(0))) {
                ShowErrorCodeMessage(VYK_E_PANEL_CLONE_FAILED, Window());
            } else if (m_saver &&
                       FAILED(hr = m_saver->SaveAudio(platform::ui::windowHandleOf(Window()), 0, 0,
                                                      PlayerPanelText(IDS_SAVE_AUDIO_TITLE), copy.get()))) {
                ShowObjectErrorMessage(hr, m_saver.get(), Window());
            }
        }
    }
    SetMonitoring(true);
}
