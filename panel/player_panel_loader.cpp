// Finding, opening and saving audio (player_panel_loader.h).
#include "panel/player_panel_loader.h"

#include "panel/player_panel_audio.h"
#include "panel/player_panel_codes.h"
#include "panel/player_panel_host.h"
#include "panel/player_panel_query.h"
#include "panel/player_panel_strings.h"
#include "panel/player_panel_template.h"
#include "panel/player_panel_transport.h"
#include "platform/com/activation.h"
#include "platform/com/class_factory.h"
#include "platform/com/persistence.h"
#include "platform/ui/ui_services.h"
#include "platform/ui/window_handles.h"
#include "shared/errors/error_box.h"
#include "shared/errors/error_text.h"
#include "shared/errors/module_resources.h"
#include "shared/errors/shared_strings.h"
#include "shared/store/velm_file.h"

#include <QDate>
#include <QKeyEvent>
#include <QLocale>
#include <QWidget>
#include <QWindow>

#include <cmath>

namespace {

// The user ended a wait (the browse frame's Cancel, an opening's Stop): nothing to show.
bool IsUserCancel(HRESULT hr)
{
    // The low 16 bits of the HRESULT hold its code, and only those are compared. A success code
    // never counts as a cancel.
    return FAILED(hr) && WORD(UINT(hr) & 0xFFFF) == VYK_WIN32_CANCELLED;
}

QString DateOnlyText(DATE date)
{
    // Whole days are counted from the QDate base above, and floor drops the time of day. For
    // example, 2.75 gives the base plus two days. Negative dates are refused earlier, in
    // LoadAudio.
    const QDate day = QDate(1899, 12, 30).addDays(qint64(std::floor(date)));
    return QLocale::system().toString(day, QLocale::ShortFormat);
}

using player_panel::query;

} // namespace

// This guard counts the requests in progress. It is held by BrowseForAudio, ServeLoad,
// LoadAudioFromBag and OnSaveAudio. When the outermost one ends and requests are waiting, the next
// one is scheduled, not run at once.
class PanelLoader::Serving {
public:
    explicit Serving(PanelLoader& loader) : m_loader(loader) { ++m_loader.m_serving; }
    ~Serving()
    {
        // The count drops first, so ServeNextWaiting, when it runs later, finds m_serving at zero.
        if (--m_loader.m_serving == 0 && !m_loader.m_waiting.empty()) m_loader.ScheduleWaiting();
    }
    Serving(const Serving&) = delete;
    Serving& operator=(const Serving&) = delete;

private:
    PanelLoader& m_loader;
};

// For its lifetime this guard makes its own wait the loader's m_opening, and it restores the
// previous one at the end. An opening nested in another, such as a browse inside ServeLoad, is
// thus cancelled alone. The wait is given two callbacks: AdmitWhileOpening for events and the
// audio part's ShowWaiting for text.
class PanelLoader::Opening {
public:
    explicit Opening(PanelLoader& loader)
        : m_loader(loader), m_previous(loader.m_opening),
          m_wait(
              [&loader](QObject* target, QEvent* event) { return loader.AdmitWhileOpening(target, event); },
              [&loader](const QString& text) { loader.m_audio.ShowWaiting(text); })
    {
        m_loader.m_opening = &m_wait;
    }
    ~Opening() { m_loader.m_opening = m_previous; }
    Opening(const Opening&) = delete;
    Opening& operator=(const Opening&) = delete;

    bool IsCancelled() const { return m_wait.IsCancelled(); }

private:
    PanelLoader& m_loader;
    platform::UserWait* const m_previous;
    platform::UserWait m_wait;
};

PanelLoader::PanelLoader(PanelHost& host, PanelTransport& transport, PanelAudio& audio)
    : m_host(host), m_transport(transport), m_audio(audio)
{
}

PanelLoader::~PanelLoader() = default;

void PanelLoader::Release()
{
    // After this, GetAudioManager and GetAudioSaver create new objects on their next use.
    // BrowseForAudio checks m_manager after its question box for this case.
    m_waiting.clear();
    m_manager.reset();
    m_saver.reset();
}

void PanelLoader::CancelOpening()
{
    if (m_opening) m_opening->Cancel();
}

// Input for the panel's window while an opening waits: Escape and the Stop key end the wait; a click on Stop
// ends it and goes on to the button. Nothing else reaches a widget.
bool PanelLoader::AdmitWhileOpening(QObject* target, QEvent* event)
{
    QWidget* face = m_host.Face();
    QWidget* top = face ? face->window() : nullptr;
    // Without a face or a top-level window, nothing is admitted. The same goes for events meant
    // for any other window.
    if (!top) return false;
    auto* widget = qobject_cast<QWidget*>(target);
    const bool ours =
        widget ? widget->window() == top : qobject_cast<QWindow*>(target) && target == top->windowHandle();
    if (!ours) return false;
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // F3 is the Stop button's key in PanelAcceleratorTable. Keys are never admitted
        // themselves; only these two end the wait.
        if (key == Qt::Key_Escape || key == Qt::Key_F3) CancelOpening();
        return false;
    }
    const bool mouse = event->type() == QEvent::MouseButtonPress ||
                       event->type() == QEvent::MouseButtonRelease ||
                       event->type() == QEvent::MouseButtonDblClick;
    if (!mouse) return false;
    if (!widget) return true; // the window hands it on to the widget under the pointer
    // The Stop button is found by its object name, "item" followed by IDC_PANEL_STOP.
    QWidget* stop = face->findChild<QWidget*>(QStringLiteral("item%1").arg(IDC_PANEL_STOP));
    if (!stop || (widget != stop && !stop->isAncestorOf(widget))) return false;
    // The wait ends on the press. The release and a double click on Stop are admitted as well, so
    // the button can finish its click.
    if (event->type() == QEvent::MouseButtonPress) CancelOpening();
    return true;
}

// ---- the manager and the saver

HRESULT PanelLoader::GetAudioManager()
{
    // The manager is created once. A failed creation leaves m_manager empty, so the next call
    // tries again and raises the panel's IDS_PANEL_NO_MANAGER text with the creation code.
    if (m_manager) return S_OK;
    const HRESULT hr = platform::createInstance(QStringLiteral("VYK.AudioManager"), m_manager);
    if (FAILED(hr)) {
        m_manager.reset();
        return m_host.FailWith(hr, PlayerPanelText(IDS_PANEL_NO_MANAGER));
    }
    // Each object created here is loaded from the remembered registry bags before it is used.
    HandRememberedBags(m_manager.get());
    return S_OK;
}

HRESULT PanelLoader::GetAudioSaver()
{
    if (m_saver) return S_OK;
    const HRESULT hr = platform::createInstance(QStringLiteral("VYK.AudioSaver"), m_saver);
    if (FAILED(hr)) {
        m_saver.reset();
        return m_host.FailWith(hr, PlayerPanelText(IDS_PANEL_NO_SAVER));
    }
    HandRememberedBags(m_saver.get());
    return S_OK;
}

void PanelLoader::RememberRegistryBag(IVYKRegistryBag* bag)
{
    ComPtr<IVYKRegistryBag> copy;
    // The bag's base key, section and subsection are copied into a new registry bag that the
    // loader keeps. If the new bag cannot be created, or any get or put fails, nothing is
    // remembered.
    if (FAILED(platform::createInstance(QStringLiteral("VYK.RegistryBag"), copy))) return;
    LONG baseKey = 0;
    QString section, subSection;
    if (FAILED(bag->get_BaseKey(&baseKey)) || FAILED(bag->get_Section(&section)) ||
        FAILED(bag->get_SubSection(&subSection)))
        return;
    if (FAILED(copy->put_BaseKey(baseKey)) || FAILED(copy->put_Section(section)) ||
        FAILED(copy->put_SubSection(subSection)))
        return;
    if (auto properties = query<IPropertyBag>(copy.get())) m_rememberedBags.push_back(std::move(properties));
}

void PanelLoader::HandRememberedBags(IUnknown* child)
{
    if (const auto persist = query<IPersistPropertyBag>(child)) {
        const std::vector<ComPtr<IPropertyBag>> bags = m_rememberedBags; // a Load may reach the panel again
        for (const ComPtr<IPropertyBag>& bag : bags)
            persist->Load(bag.get(), nullptr);
    }
    // The bags are kept until both the manager and the saver exist. After that, an object created
    // again following Release receives none.
    if (m_manager && m_saver) m_rememberedBags.clear();
}

void PanelLoader::PlayWhenLoaded()
{
    IVYKPlayer* player = m_host.Player();
    // Play needs all three: the setting on, a player, and the transport switch on. The result of
    // Play is ignored.
    if (m_playOnLoad && player && m_transport.TransportEnabled()) player->Play();
}

bool PanelLoader::AskToBrowse(const QString& location, DATE date)
{
    // A null location, not merely an empty one, selects the generic question. BrowseForAudio
    // passes a null location when the manager cannot describe the missing audio.
    const QString text = location.isNull() ? PlayerPanelText(IDS_SELECTED_NOT_FOUND_BROWSE)
                                           : WithArgs(PlayerPanelText(IDS_AUDIO_NOT_FOUND_BROWSE),
                                                      {location, DateOnlyText(date)});
    return platform::ui::showMessage(text, PlayerPanelText(IDS_AUDIO_BROWSE_CAPTION),
                                     platform::ui::MessageButtons::YesNo, platform::ui::MessageIcon::Question,
                                     m_host.Face(), true) == platform::ui::MessageAnswer::Yes;
}

// ---- browsing

HRESULT PanelLoader::BrowseForAudio()
{
    // The drag check comes before both guards, so a refused browse neither counts as served nor
    // opens a wait.
    if (m_transport.Dragging()) return m_host.Fail(VYK_E_PANEL_DRAGGING);
    const Serving serving(*this);
    const Opening opening(*this);
    platform::ui::WaitCursor wait;
    m_transport.StopFollowing();
    if (m_host.IsCompact()) m_host.SetCompactView(false);
    if (IVYKPlayer* player = m_host.Player()) player->Pause();
    m_audio.SetMonitoring(false);
    HRESULT hr = GetAudioManager();
    // The browse frame starts where the day shown came from (else at the search paths).
    QString shownPath;
    SHORT store = 0;
    IVYKAudioInfo* shown = m_audio.Audio();
    // Only store audio with a non-empty path gives the manager a starting path. Any failed query
    // skips this.
    if (SUCCEEDED(hr) && shown && SUCCEEDED(shown->get_IsStoreAudio(&store)) && store &&
        SUCCEEDED(shown->get_Path(&shownPath)) && !shownPath.isEmpty()) {
        if (const auto description = query<IVYKAudio>(m_manager.get())) description->put_Path(shownPath);
    }
    // On success the found audio becomes current. VYK_E_MANAGER_NOT_FOUND asks whether to browse
    // again, and Yes repeats the loop. Any other failure is raised with the manager's record.
    // Answering No ends the browse with S_OK.
    while (SUCCEEDED(hr)) {
        ComPtr<IDispatch> found;
        hr = m_manager->BrowseAudio(platform::ui::windowHandleOf(m_host.Face()), 0, 0,
                                    PlayerPanelText(IDS_OPEN_AUDIO_TITLE), found.put());
        if (SUCCEEDED(hr)) {
            hr = m_audio.SetCurrentAudio(found.get());
            break;
        }
        if (hr != VYK_E_MANAGER_NOT_FOUND) {
            hr = m_host.FailFrom(hr, m_manager.get());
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
    m_audio.SetMonitoring(true); // the new audio, when one was loaded
    return hr;
}

void PanelLoader::OnOpenCommand()
{
    // Not inside a request in progress, whose manager it would take over.
    if (m_host.IsCompact() || m_serving) return;
    const HRESULT hr = BrowseForAudio();
    // A user cancel and a refusal during a drag are not shown in the error box.
    if (FAILED(hr) && !IsUserCancel(hr) && hr != VYK_E_PANEL_DRAGGING) m_host.ShowFailure(hr);
}

// ---- LoadAudio

HRESULT PanelLoader::LoadAudio(const QString& path, const QString& location, DATE date)
{
    AssertPanelThread("PanelLoader");
    // The date must not be negative. A location longer than kMaxLocationLength, or a non-empty one
    // that is not a folder location, is refused.
    if (date < 0) return m_host.Fail(E_INVALIDARG);
    if (location.size() > kMaxLocationLength || (!location.isEmpty() && !IsFolderLocation(location)))
        return m_host.Fail(VYK_E_PANEL_INVALID_LOCATION);
    // While a request is being served, or others are already waiting, the new one is queued behind
    // them to keep their order. The caller gets S_OK at once, and a later failure is shown by
    // ServeNextWaiting instead of being returned.
    if (m_serving || !m_waiting.empty()) {
        m_waiting.push_back({path, location, date});
        ScheduleWaiting();
        return S_OK;
    }
    return ServeLoad({path, location, date});
}

void PanelLoader::ScheduleWaiting()
{
    // The queued call runs ServeNextWaiting from the event loop, after the current call stack has
    // returned.
    QMetaObject::invokeMethod(
        &m_postTarget, [this] { ServeNextWaiting(); }, Qt::QueuedConnection);
}

void PanelLoader::ServeNextWaiting()
{
    if (m_serving || m_waiting.empty()) return; // the end of the request served schedules it again
    const Request request = std::move(m_waiting.front());
    m_waiting.pop_front();
    // One request is served per scheduled call. When its Serving guard ends, it schedules the next
    // waiting one.
    const HRESULT hr = ServeLoad(request);
    if (FAILED(hr) && !IsUserCancel(hr)) m_host.ShowFailure(hr);
}

HRESULT PanelLoader::ServeLoad(const Request& request)
{
    // The guard is taken before the drag check. A refused request still counts, and its end still
    // schedules any waiting ones.
    const Serving serving(*this);
    const auto& [path, location, date] = request;
    if (m_transport.Dragging()) return m_host.Fail(VYK_E_PANEL_DRAGGING);
    RETURN_IF_FAILED(GetAudioManager());
    // When the same audio is asked for again, it is not reloaded. Its range is reset to cover 0 to
    // its length, a stopped player (state 0) is sought to 0, and PlayWhenLoaded is not called.
    if (m_audio.IsCurrentAudio(path, location, date)) {
        IVYKAudioInfo* audio = m_audio.Audio();
        LONG length = 0;
        HRESULT hr = audio->get_AudioLength(&length);
        if (SUCCEEDED(hr)) hr = audio->SetRangePositions(0, length);
        if (FAILED(hr)) return m_host.FailFrom(hr, audio);
        SHORT state = 0;
        IVYKPlayer* player = m_host.Player();
        if (player && SUCCEEDED(player->get_PlayState(&state)) && state == 0 && FAILED(hr = player->Seek(0)))
            return m_host.FailFrom(hr, player);
        return S_OK;
    }
    const auto description = query<IVYKAudio>(m_manager.get());
    const auto provider = query<IVYKSpecifyAudio>(m_manager.get());
    if (!description || !provider) return m_host.Fail(VYK_E_PANEL_INVALID_SOURCE);
    // The wanted audio is described to the manager, which the provider then fetches inside an
    // Opening, so Escape or Stop can cancel the fetch.
    description->put_Path(path);
    description->put_Location(location);
    description->put_Date(date);
    const Opening opening(*this);
    ComPtr<IDispatch> found;
    HRESULT hr = provider->get_Audio(found.put());
    if (SUCCEEDED(hr)) {
        hr = m_audio.SetCurrentAudio(found.get());
    } else if (hr == VYK_E_MANAGER_NOT_FOUND && m_browseIfNotFound && AskToBrowse(location, date)) {
        hr = BrowseForAudio();
    } else if (hr == VYK_E_MANAGER_NOT_FOUND && !location.isEmpty()) {
        // A day asked for by a link or a shortcut: the failure says which location and day it was.
        hr = m_host.FailWith(hr,
                             WithArgs(PlayerPanelText(IDS_AUDIO_NOT_FOUND), {location, DateOnlyText(date)}) +
                                 u'\n' + GetObjectErrorText(hr, m_manager.get()));
    } else {
        hr = m_host.FailFrom(hr, m_manager.get());
    }
    // The audio plays only after success, including a successful browse.
    if (SUCCEEDED(hr)) PlayWhenLoaded();
    return hr;
}

// ---- AudioSource

HRESULT PanelLoader::CloneAudio(IVYKAudioInfo* audio, ComPtr<IDispatch>& copy)
{
    // The audio object is asked as its own class factory, and the copy is a new object made by it.
    const auto factory = query<IClassFactory>(audio);
    if (!factory) return m_host.Fail(VYK_E_PANEL_CLONE_FAILED);
    const HRESULT hr = factory->CreateInstance(nullptr, IID_IDispatch, copy.putVoid());
    return FAILED(hr) ? m_host.FailFrom(hr, factory.get()) : hr;
}

HRESULT PanelLoader::GetAudioSource(IDispatch** pVal)
{
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    if (!m_audio.Audio()) return m_host.Fail(VYK_E_PANEL_NO_AUDIO);
    ComPtr<IDispatch> copy;
    RETURN_IF_FAILED(CloneAudio(m_audio.Audio(), copy));
    *pVal = copy.detach();
    return S_OK;
}

HRESULT PanelLoader::PutAudioSource(IDispatch* newVal)
{
    if (m_transport.Dragging()) return m_host.Fail(VYK_E_PANEL_DRAGGING);
    if (!newVal) return m_audio.SetCurrentAudio(nullptr);
    const auto info = query<IVYKAudioInfo>(newVal);
    // A source must provide all three interfaces, or it is refused as invalid before any clone is
    // made.
    if (!info || !query<IVYKProvideAudio>(newVal) || !query<IClassFactory>(newVal))
        return m_host.Fail(VYK_E_PANEL_INVALID_SOURCE);
    ComPtr<IDispatch> copy;
    RETURN_IF_FAILED(CloneAudio(info.get(), copy));
    const auto copyInfo = query<IVYKAudioInfo>(copy.get());
    if (!copyInfo) return m_host.Fail(VYK_E_PANEL_INVALID_SOURCE);
    QString path, location;
    DATE date = 0;
    copyInfo->get_Path(&path);
    copyInfo->get_Location(&location);
    copyInfo->get_Date(&date);
    HRESULT hr = S_OK;
    // When the source names the current audio, only its range is copied onto the current object. A
    // failed get leaves 0 for that value.
    if (m_audio.IsCurrentAudio(path, location, date)) {
        DATE start = 0, end = 0;
        copyInfo->get_RangeStart(&start);
        copyInfo->get_RangeEnd(&end);
        IVYKAudioInfo* current = m_audio.Audio();
        if (FAILED(hr = current->SetRange(start, end))) hr = m_host.FailFrom(hr, current);
    } else {
        hr = m_audio.SetCurrentAudio(copy.get());
    }
    if (SUCCEEDED(hr)) PlayWhenLoaded();
    return hr;
}

// ---- the audio a bag names

void PanelLoader::ApplyRange(std::optional<DATE> start, std::optional<DATE> end)
{
    IVYKAudioInfo* audio = m_audio.Audio();
    if (!audio) return;
    // Following ends whenever the end moves, as in put_RangeEnd and SetRange, but not for a start
    // alone. The results of the range calls are ignored.
    if (start && end) {
        m_transport.StopFollowing();
        audio->SetRange(*start, *end);
    } else if (start) {
        audio->put_RangeStart(*start);
    } else if (end) {
        m_transport.StopFollowing();
        audio->put_RangeEnd(*end);
    }
}

void PanelLoader::LoadAudioFromBag()
{
    const auto description = query<IVYKAudio>(m_manager.get());
    const auto provider = query<IVYKSpecifyAudio>(m_manager.get());
    if (!description || !provider) return;
    const Serving serving(*this);
    QString location;
    DATE date = 0, start = 0, end = 0;
    // Values the manager cannot report fall back to an empty text or 0. Each part of the range is
    // applied only if it could be read.
    if (FAILED(description->get_Location(&location))) location.clear();
    if (FAILED(description->get_Date(&date))) date = 0;
    const std::optional<DATE> rangeStart =
        SUCCEEDED(description->get_RangeStart(&start)) ? std::optional<DATE>(start) : std::nullopt;
    const std::optional<DATE> rangeEnd =
        SUCCEEDED(description->get_RangeEnd(&end)) ? std::optional<DATE>(end) : std::nullopt;
    QString path;
    if (FAILED(description->get_Path(&path))) path.clear();
    QWidget* face = m_host.Face();
    QWidget* container = face ? face->parentWidget() : nullptr;
    // For the same audio, only the range is applied and the container is brought to the front.
    // Nothing is reloaded.
    if (m_audio.IsCurrentAudio(path, location, date)) {
        ApplyRange(rangeStart, rangeEnd);
        if (container) platform::ui::uiServices().bringToFront(container);
        return;
    }
    const Opening opening(*this);
    ComPtr<IDispatch> found;
    const HRESULT hr = provider->get_Audio(found.put());
    if (SUCCEEDED(hr)) {
        if (SUCCEEDED(m_audio.SetCurrentAudio(found.get())) && container)
            platform::ui::uiServices().bringToFront(container);
        return;
    }
    // The failure is sorted by its low 16 bits. For not-found, the user is asked to browse, and a
    // successful browse applies the bag's range. No audio and a cancel are not shown.
    const WORD message = WORD(UINT(hr) & 0xFFFF);
    if (message == VYK_AUDIO_NOT_FOUND) {
        if (!AskToBrowse(location, date)) return;
        const HRESULT browsed = BrowseForAudio();
        if (SUCCEEDED(browsed))
            ApplyRange(rangeStart, rangeEnd);
        else if ((UINT(browsed) & 0xFFFF) != VYK_WIN32_CANCELLED && m_manager)
            ShowObjectErrorMessage(hr, m_manager.get(), m_host.Face());
    } else if (message != VYK_NO_AUDIO && message != VYK_WIN32_CANCELLED) {
        ShowObjectErrorMessage(hr, m_manager.get(), m_host.Face());
    }
}

// ---- saving

void PanelLoader::OnSaveAudio()
{
    // Saving is ignored in compact view, during a drag, and while another request is served.
    if (m_host.IsCompact() || m_transport.Dragging() || m_serving) return;
    const Serving serving(*this);
    m_transport.StopFollowing();
    if (IVYKPlayer* player = m_host.Player()) player->Pause();
    m_audio.SetMonitoring(false);
    // Both flags start true, so a failed query neither blocks the save nor asks the question. Only
    // missing audio, or audio known not to be store audio, shows the box.
    SHORT store = SHORT(VARIANT_TRUE);
    IVYKAudioInfo* audio = m_audio.Audio();
    QWidget* face = m_host.Face();
    if (!audio || (SUCCEEDED(audio->get_IsStoreAudio(&store)) && !store)) {
        ShowErrorBox(PlayerPanelText(IDS_SAVE_NO_STORE_AUDIO), face);
        m_audio.SetMonitoring(true);
        return;
    }
    SHORT available = SHORT(VARIANT_TRUE);
    if (SUCCEEDED(audio->get_RangeAvailable(&available)) && !available &&
        platform::ui::showMessage(PlayerPanelText(IDS_SAVE_NOT_DOWNLOADED),
                                  TheModuleResources().InstanceString(IDS_PRODUCT_CAPTION),
                                  platform::ui::MessageButtons::YesNo, platform::ui::MessageIcon::Information,
                                  face) != platform::ui::MessageAnswer::Yes) {
        m_audio.SetMonitoring(true);
        return;
    }
    {
        platform::ui::WaitCursor wait;
        HRESULT hr = GetAudioSaver();
        IVYKPlayer* player = m_host.Player();
        if (FAILED(hr)) {
            ShowErrorMessage(IDS_PANEL_NO_SAVER, hr, m_host.Face());
        } else {
            // The master volume is copied first, then channels from 0 up until the player fails a
            // read. For example, a player answering for channels 0 and 1 stops at 2.
            if (const auto volume = query<IVYKVolume>(m_saver.get()); volume && player) {
                LONG value = 0;
                if (SUCCEEDED(player->get_MasterVolume(&value))) volume->put_MasterVolume(value);
                for (SHORT channel = 0; SUCCEEDED(player->get_ChannelVolume(channel, &value)); ++channel)
                    volume->put_ChannelVolume(channel, value);
            }
            ComPtr<IDispatch> copy;
            IVYKAudioInfo* current = m_audio.Audio();
            const auto factory = current ? query<IClassFactory>(current) : ComPtr<IClassFactory>();
            const bool cloned =
                factory && SUCCEEDED(factory->CreateInstance(nullptr, IID_IDispatch, copy.putVoid()));
            const auto copyInfo = cloned ? query<IVYKAudioInfo>(copy.get()) : ComPtr<IVYKAudioInfo>();
            // The saver gets a clone with monitoring switched off. If cloning or switching off
            // fails, the box shows VYK_E_PANEL_CLONE_FAILED and nothing is saved.
            if (!copyInfo || FAILED(copyInfo->put_Monitoring(0))) {
                ShowErrorCodeMessage(VYK_E_PANEL_CLONE_FAILED, m_host.Face());
            } else if (m_saver &&
                       FAILED(hr = m_saver->SaveAudio(platform::ui::windowHandleOf(m_host.Face()), 0, 0,
                                                      PlayerPanelText(IDS_SAVE_AUDIO_TITLE), copy.get()))) {
                ShowObjectErrorMessage(hr, m_saver.get(), m_host.Face());
            }
        }
    }
    // Monitoring is switched back on here after the wait cursor's scope ends. The early returns
    // above each switch it on themselves.
    m_audio.SetMonitoring(true);
}
