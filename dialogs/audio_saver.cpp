// CAudioSaver: the savers, Save and the relay of the active saver's events, volumes and the audio.
#include "dialogs/audio_saver.h"

#include "dialogs/audio_manager.h"
#include "dialogs/dialogs_strings.h"
#include "platform/com/activation.h"
#include "platform/com/marshal.h"
#include "shared/ftppath/ftp_path.h"

#include <QThread>

#include <cassert>

namespace {

WORD saverLowWord(HRESULT hr)
{
    return WORD(std::uint32_t(hr) & 0xFFFF);
}

} // namespace

// The audio saver's own sink of _DVYKSaveEvents, connected to the saver doing a Save. It lives on the audio
// saver's thread and forwards to it while it is attached.
class CSaverEventSink
    : public platform::ComObject<CSaverEventSink, platform::DispatchImpl<CSaverEventSink, _DVYKSaveEvents>> {
public:
    static const platform::DispatchTable& dispatchTable()
    {
        return DVYKSaveEventsDispatchTable<CSaverEventSink>();
    }

    explicit CSaverEventSink(CAudioSaver* owner) : m_owner(owner) {}
    void Detach() { m_owner = nullptr; }

    HRESULT SaveStarted()
    {
        return forward([](CAudioSaver& o) { o.OnSaveStarted(); });
    }
    HRESULT SaveAborted()
    {
        return forward([](CAudioSaver& o) { o.OnSaveAborted(); });
    }
    HRESULT SaveComplete()
    {
        return forward([](CAudioSaver& o) { o.OnSaveComplete(); });
    }
    HRESULT SaveProgress(SHORT percent)
    {
        return forward([percent](CAudioSaver& o) { o.OnSaveProgress(percent); });
    }
    HRESULT SaveError(LONG error, const QString& description, const QString& helpFile, LONG helpContext)
    {
        return forward([&](CAudioSaver& o) { o.OnSaveError(error, description, helpFile, helpContext); });
    }

private:
    template <class F> HRESULT forward(F&& f)
    {
        // Hold the owner for the call: a client may release it from inside the relayed event.
        if (ComPtr<CAudioSaver> owner{m_owner}) f(*owner);
        return S_OK;
    }

    CAudioSaver* m_owner;
};

CAudioSaver::CAudioSaver()
    : m_owner(QThread::currentThread()), m_events(addConnectionPoint(DIID__DVYKSaveEvents))
{
    InitDialogsStrings();
    // Savers' points keep this object's sink as a dispatch sink, reached on this thread.
    platform::declareDispatchInterface(DIID__DVYKSaveEvents);
}

CAudioSaver::~CAudioSaver() = default;

HRESULT CAudioSaver::finalConstruct()
{
    const HRESULT hr = CSaverEventSink::create(m_sink, this);
    if (FAILED(hr)) return hr;
    CreateSavers();
    return S_OK;
}

void CAudioSaver::finalRelease()
{
    DisconnectSink();
    if (m_sink) m_sink->Detach();
    m_activeSaver.reset();
    m_savers.clear();
    m_saverFrame.reset();
    m_events.unadviseAll();
}

void CAudioSaver::assertOwnerThread() const
{
    assert(QThread::currentThread() == m_owner && "the audio saver is called on its own thread");
}

void CAudioSaver::CreateSavers()
{
    std::vector<CLSID> classes;
    EnumCategoryClasses(CATID_VYKSaveAudioAddIn, classes);
    for (const CLSID& clsid : classes) {
        ComPtr<IVYKSpecifyAudio> saver;
        if (SUCCEEDED(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IVYKSpecifyAudio::iid, saver.putVoid())))
            m_savers.push_back(std::move(saver));
    }
}

// ---- destination and audio

HRESULT CAudioSaver::put_Path(const QString& newVal)
{
    assertOwnerThread();
    m_path = newVal;
    return S_OK;
}

HRESULT CAudioSaver::get_Path(QString* pVal)
{
    assertOwnerThread();
    if (!pVal) return E_POINTER;
    // An FTP destination as the FTP saver shows it, never with its password; the savers get it whole.
    *pVal = m_path.isNull() ? QStringLiteral("") : FtpPathAsShown(m_path, FtpPathRules::Saver);
    return S_OK;
}

HRESULT CAudioSaver::put_Location(const QString& newVal)
{
    assertOwnerThread();
    m_location = newVal;
    return S_OK;
}

HRESULT CAudioSaver::get_Location(QString* pVal)
{
    assertOwnerThread();
    if (!pVal) return E_POINTER;
    *pVal = m_location.isNull() ? QStringLiteral("") : m_location;
    return S_OK;
}

HRESULT CAudioSaver::put_Audio(IDispatch* newVal)
{
    assertOwnerThread();
    if (newVal) m_audio = newVal;
    return S_OK;
}

HRESULT CAudioSaver::get_Audio(IDispatch** pVal)
{
    assertOwnerThread();
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    if (!m_audio) return Error(AUDIOSAVER_E_NO_AUDIO, VYK_NO_AUDIO);
    return m_audio.copyTo(pVal);
}

// ---- saving

HRESULT CAudioSaver::Save()
{
    assertOwnerThread();
    if (m_activeSaver) return Error(AUDIOSAVER_E_SAVE_IN_PROGRESS, VYK_SAVE_IN_PROGRESS);
    if (!m_audio) return Error(AUDIOSAVER_E_NO_AUDIO, VYK_NO_AUDIO);
    if (m_path.isEmpty()) return Error(AUDIOSAVER_E_NO_SAVE_DESTINATION, VYK_NO_SAVE_DESTINATION);
    HRESULT hr = AUDIOSAVER_E_UNSUPPORTED_PROTOCOL;
    // Copied: a relayed event may let a client change the list's owner meanwhile.
    const std::vector<ComPtr<IVYKSpecifyAudio>> savers = m_savers;
    for (const ComPtr<IVYKSpecifyAudio>& saver : savers) {
        if (!saver.as<IVYKSaveAudio>()) continue;
        hr = TrySaver(saver.get());
        if (SUCCEEDED(hr) || saverLowWord(hr) != VYK_UNSUPPORTED_PROTOCOL) break;
    }
    if (FAILED(hr) && saverLowWord(hr) == VYK_UNSUPPORTED_PROTOCOL)
        return Error(AUDIOSAVER_E_UNSUPPORTED_PROTOCOL, VYK_UNSUPPORTED_PROTOCOL);
    return hr;
}

// The saver becomes the active one before its Save is called, so that events it fires before Save returns
// are relayed; a failing Save leaves this object idle.
HRESULT CAudioSaver::TrySaver(IVYKSpecifyAudio* saver)
{
    ComPtr<IVYKSaveAudio> save = ComPtr<IVYKSpecifyAudio>(saver).as<IVYKSaveAudio>();
    HRESULT hr = save->put_Path(m_path);
    if (SUCCEEDED(hr)) hr = save->put_Location(m_location);
    if (FAILED(hr)) return hr; // answered unchanged, nothing recorded
    hr = saver->put_Audio(m_audio.get());
    if (SUCCEEDED(hr)) hr = ConnectSink(save.get());
    if (SUCCEEDED(hr)) {
        m_activeSaver = save;
        hr = save->Save();
    }
    if (FAILED(hr)) {
        const bool stillActive = m_activeSaver == save;
        if (stillActive) m_activeSaver.reset();
        DisconnectSink();
        saver->put_Audio(nullptr);
        ErrorFromObject(hr, saver);
    }
    return hr;
}

HRESULT CAudioSaver::ConnectSink(IVYKSaveAudio* saver)
{
    auto container = ComPtr<IVYKSaveAudio>(saver).as<IConnectionPointContainer>();
    if (!container) return E_NOINTERFACE;
    ComPtr<IConnectionPoint> point;
    HRESULT hr = container->FindConnectionPoint(DIID__DVYKSaveEvents, point.put());
    DWORD cookie = kNotConnected;
    if (SUCCEEDED(hr)) hr = point->Advise(static_cast<_DVYKSaveEvents*>(m_sink.get()), &cookie);
    if (FAILED(hr)) return hr;
    m_sinkPoint = std::move(point);
    m_sinkCookie = cookie;
    return S_OK;
}

void CAudioSaver::DisconnectSink()
{
    if (m_sinkCookie == kNotConnected) return;
    const DWORD cookie = std::exchange(m_sinkCookie, kNotConnected);
    if (ComPtr<IConnectionPoint> point = std::move(m_sinkPoint)) point->Unadvise(cookie);
}

void CAudioSaver::EndActiveSave()
{
    DisconnectSink();
    ComPtr<IVYKSaveAudio> ended = std::move(m_activeSaver);
    if (auto specify = ended.as<IVYKSpecifyAudio>()) specify->put_Audio(nullptr);
}

HRESULT CAudioSaver::Stop()
{
    assertOwnerThread();
    // Held: the saver's SaveAborted may arrive, and end the save, while Stop waits.
    ComPtr<IVYKSaveAudio> active = m_activeSaver;
    return active ? active->Stop() : S_OK;
}

HRESULT CAudioSaver::get_Progress(SHORT* pVal)
{
    assertOwnerThread();
    if (!pVal) return E_POINTER;
    *pVal = 0;
    if (!m_activeSaver) return Error(AUDIOSAVER_E_NO_SAVE_IN_PROGRESS, VYK_NO_SAVE_IN_PROGRESS);
    return m_activeSaver->get_Progress(pVal);
}

// ---- the relay

void CAudioSaver::OnSaveStarted()
{
    assertOwnerThread();
    m_events.fireEvent(DISPID_SAVEEVENTS_SAVESTARTED);
}

void CAudioSaver::OnSaveProgress(SHORT percent)
{
    assertOwnerThread();
    m_events.fireEvent(DISPID_SAVEEVENTS_SAVEPROGRESS, std::int16_t(percent));
}

void CAudioSaver::OnSaveError(LONG error, const QString& description, const QString& helpFile,
                              LONG helpContext)
{
    assertOwnerThread();
    m_events.fireEvent(DISPID_SAVEEVENTS_SAVEERROR, std::int32_t(error), description, helpFile,
                       std::int32_t(helpContext));
}

// The save has ended: this object is idle before its clients hear of it, so they may Save again inside the
// event. An end that arrives while idle (after the saver was let go) is not relayed.
void CAudioSaver::OnSaveComplete()
{
    assertOwnerThread();
    if (!m_activeSaver) return;
    EndActiveSave();
    m_events.fireEvent(DISPID_SAVEEVENTS_SAVECOMPLETE);
}

void CAudioSaver::OnSaveAborted()
{
    assertOwnerThread();
    if (!m_activeSaver) return;
    EndActiveSave();
    m_events.fireEvent(DISPID_SAVEEVENTS_SAVEABORTED);
}

// ---- volumes

template <class Call> HRESULT CAudioSaver::PassVolume(Call&& call)
{
    HRESULT result = S_OK;
    for (const ComPtr<IVYKSpecifyAudio>& saver : m_savers) {
        auto volume = saver.as<IVYKVolume>();
        if (!volume) continue;
        const HRESULT hr = call(volume.get());
        if (FAILED(hr)) result = ErrorFromObject(hr, volume.get());
    }
    return result;
}

HRESULT CAudioSaver::get_MasterVolume(LONG* pVal)
{
    assertOwnerThread();
    if (!pVal) return E_POINTER;
    *pVal = 0;
    if (m_masterVolume < 0) return Error(AUDIOSAVER_E_VOLUME_NOT_SPECIFIED, IDS_VOLUME_NOT_SPECIFIED);
    *pVal = m_masterVolume;
    return S_OK;
}

HRESULT CAudioSaver::put_MasterVolume(LONG newVal)
{
    assertOwnerThread();
    const HRESULT hr = PassVolume([newVal](IVYKVolume* v) { return v->put_MasterVolume(newVal); });
    if (SUCCEEDED(hr)) m_masterVolume = newVal;
    return hr;
}

HRESULT CAudioSaver::get_ChannelVolume(SHORT nChannel, LONG* pVal)
{
    assertOwnerThread();
    if (!pVal) return E_POINTER;
    *pVal = 0;
    if (nChannel < 0 || nChannel >= kChannels)
        return Error(AUDIOSAVER_E_CHANNEL_NOT_SUPPORTED, IDS_CHANNEL_NOT_SUPPORTED);
    if (m_channelVolumes[nChannel] < 0)
        return Error(AUDIOSAVER_E_VOLUME_NOT_SPECIFIED, IDS_VOLUME_NOT_SPECIFIED);
    *pVal = m_channelVolumes[nChannel];
    return S_OK;
}

HRESULT CAudioSaver::put_ChannelVolume(SHORT nChannel, LONG newVal)
{
    assertOwnerThread();
    const HRESULT hr =
        PassVolume([nChannel, newVal](IVYKVolume* v) { return v->put_ChannelVolume(nChannel, newVal); });
    if (SUCCEEDED(hr) && nChannel >= 0 && nChannel < kChannels) m_channelVolumes[nChannel] = newVal;
    return hr;
}
