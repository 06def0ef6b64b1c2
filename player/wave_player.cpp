/*
 * Implements the wave player object as a thin layer over a CPlayerEngine: each property or command
 * forwards to the engine and passes the engine's HRESULT through fail(), which attaches an error
 * record to a failure. Engine events travel through a shared CWavePlayerEvents adaptor to the
 * object's m_events event point. The adaptor reaches the object only through a mutex-guarded
 * pointer, which the destructor clears after shutting the engine down. The constructor must run in
 * order: texts, event point, adaptor, engine. Load and Save keep settings in a property bag's
 * "WavePlayer" subsection, and get_SystemInfo reports the version and current settings as an array
 * of text lines.
 */
#include "player/wave_player.h"

#include "interfaces/vyk_bag.h"
#include "platform/com/variant.h"
#include "player/wave_player_strings.h"
#include "shared/errors/error_text.h"
#include "shared/errors/shared_strings.h"
#include "shared/errors/version_info.h"

#include <QStringList>

#include <cmath>
#include <new>

namespace {

// Load accepts a stored loop delay only from 0 to 249 ms. Any other value leaves the engine's
// delay unchanged.
constexpr DWORD kMaxPlayLoopDelayMs = 249;
// Load accepts a stored channel algorithm only from 0 to 3, both ends included.
constexpr LONG kMaxChannelAlgorithm = 3;

// An address inside the module that holds the player, for its version record.
void moduleAnchor() {}

} // namespace

// ---- engine events

void CWavePlayerEvents::Detach()
{
    // Taking the mutex waits for any post in progress to finish. After Detach returns, no fire
    // call can reach the owner's m_events.
    std::lock_guard lock(m_mutex);
    m_owner = nullptr;
}

// Posting never waits for a sink, so holding the mutex only keeps the owner from going meanwhile.
template <class F> void CWavePlayerEvents::post(F&& fire)
{
    std::lock_guard lock(m_mutex);
    // After Detach m_owner is null, so an event from an engine thread that outlives the object is
    // dropped.
    if (m_owner) fire(m_owner->m_events);
}

void CWavePlayerEvents::PlayStarted()
{
    post([](auto& events) { events.Fire_PlayStarted(); });
}
void CWavePlayerEvents::RewindStarted()
{
    post([](auto& events) { events.Fire_RewindStarted(); });
}
void CWavePlayerEvents::FastForwardStarted()
{
    post([](auto& events) { events.Fire_FastForwardStarted(); });
}
void CWavePlayerEvents::PlayStopped()
{
    post([](auto& events) { events.Fire_PlayStopped(); });
}
void CWavePlayerEvents::PlayPaused()
{
    post([](auto& events) { events.Fire_PlayPaused(); });
}
void CWavePlayerEvents::PlayPosition(LONG ms)
{
    post([ms](auto& events) { events.Fire_PlayPosition(ms); });
}
void CWavePlayerEvents::NumberOfChannelsChanged(SHORT channels)
{
    post([channels](auto& events) { events.Fire_NumberOfChannelsChanged(channels); });
}
void CWavePlayerEvents::AudioStatisticsChanged(const platform::SafeArray& stats)
{
    // The lambda holds stats by reference, but post calls it before returning, so stats outlives
    // its use.
    post([&stats](auto& events) { events.Fire_AudioStatisticsChanged(stats); });
}
void CWavePlayerEvents::VolumeChanged(LONG volume)
{
    post([volume](auto& events) { events.Fire_VolumeChanged(volume); });
}
void CWavePlayerEvents::ChannelVolumeChanged(SHORT channel, LONG volume)
{
    post([channel, volume](auto& events) { events.Fire_ChannelVolumeChanged(channel, volume); });
}
void CWavePlayerEvents::PlaybackSpeedChanged(float speed)
{
    post([speed](auto& events) { events.Fire_PlaybackSpeedChanged(speed); });
}
void CWavePlayerEvents::PlayBackModeChanged(SHORT channels)
{
    post([channels](auto& events) { events.Fire_PlayBackModeChanged(channels); });
}
void CWavePlayerEvents::PlayerError(HRESULT code, const QString& description, const QString& helpFile,
                                    DWORD helpContext)
{
    // The event takes the help context as a LONG, so the DWORD is converted here.
    post([&](auto& events) { events.Fire_PlayerError(code, description, helpFile, LONG(helpContext)); });
}

// ---- object

CWavePlayer::CWavePlayer()
{
    // The texts must be in the module table before any engine failure can be turned into a record
    // through WavePlayerText.
    InitWavePlayerStrings();
    // The event point is registered before the engine exists, so the first engine event already
    // has somewhere to go.
    AddEventPoint(m_events);
    // The adaptor is shared so that engine threads can keep it after this object is gone. It
    // refers to this object only through the pointer that Detach clears.
    m_adaptor = std::make_shared<CWavePlayerEvents>(*this);
    m_engine = CPlayerEngine::create(m_adaptor);
}

CWavePlayer::~CWavePlayer()
{
    // Shutdown comes before Detach, so events fired while the engine stops still reach the sinks.
    m_engine->Shutdown();
    // A thread that outlived a bounded stop keeps the engine, never this object.
    m_adaptor->Detach();
}

HRESULT CWavePlayer::fail(HRESULT hr, UINT fallbackId, IUnknown* source)
{
    // Successes and E_POINTER pass through with no error record.
    if (SUCCEEDED(hr) || hr == E_POINTER) return hr;
    // The engine's record of its last failing member is used only when its code equals hr, so a
    // record left over from another failure is ignored.
    const PlayerMemberFailure failure = CPlayerEngine::LastMemberFailure();
    if (failure.code == hr && failure.fromSource) {
        ComPtr<IUnknown> failed(source);
        // Without an explicit source, such as the one put_Audio passes, the source the engine
        // currently holds is blamed.
        if (!failed) failed = m_engine->GetSource();
        ComPtr<IVYKError> record;
        // A source that implements IVYKError has its own record imported. Any other source's error
        // info is taken by ErrorFromObject.
        if (failed && SUCCEEDED(failed->QueryInterface(IID_IVYKError, record.putVoid())))
            return ImportError(hr, failed.get());
        return ErrorFromObject(hr, failed.get());
    }
    if (failure.code == hr && !failure.description.isEmpty()) return Error(hr, failure.description);
    // A thread-start failure always uses the thread-start text, even when the caller gave another
    // fallback.
    if (hr == VYK_E_THREAD_START) fallbackId = IDS_PLAYER_THREAD_START;
    // E_INVALIDARG never takes the fallback text. For example, a refused volume of E_INVALIDARG
    // gets the code's own text, not the volume-failed message.
    if (fallbackId && hr != E_INVALIDARG) return Error(hr, WavePlayerText(fallbackId));
    return Error(hr);
}

// ---- IVYKVolume

HRESULT CWavePlayer::get_MasterVolume(LONG* pVal)
{
    if (!pVal) return E_POINTER;
    *pVal = LONG(m_engine->GetMasterVolume());
    return S_OK;
}

HRESULT CWavePlayer::put_MasterVolume(LONG newVal)
{
    // Volume failures without an engine description fall back to the volume-failed message.
    return fail(m_engine->SetMasterVolume(newVal), IDS_PLAYER_VOLUME_FAILED);
}

HRESULT CWavePlayer::get_ChannelVolume(SHORT nChannel, LONG* pVal)
{
    if (!pVal) return E_POINTER;
    // The channel range 0 to 3 is checked here for reading only. For writes, put_ChannelVolume
    // leaves the range to the engine.
    if (nChannel < 0 || nChannel > 3) return Error(E_INVALIDARG);
    *pVal = LONG(m_engine->GetChannelVolume(nChannel));
    return S_OK;
}

HRESULT CWavePlayer::put_ChannelVolume(SHORT nChannel, LONG newVal)
{
    return fail(m_engine->SetChannelVolume(nChannel, newVal));
}

// ---- IVYKPlayer

HRESULT CWavePlayer::get_PlaySpeed(float* pVal)
{
    if (!pVal) return E_POINTER;
    *pVal = m_engine->GetSpeed();
    return S_OK;
}

HRESULT CWavePlayer::put_PlaySpeed(float newVal)
{
    return fail(m_engine->SetSpeed(newVal));
}

HRESULT CWavePlayer::get_ComputeAudioStatistics(SHORT* pVal)
{
    if (!pVal) return E_POINTER;
    *pVal = m_engine->GetComputeStatistics() ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT CWavePlayer::put_ComputeAudioStatistics(SHORT newVal)
{
    // Any nonzero value turns statistics on, not only VARIANT_TRUE.
    m_engine->SetComputeStatistics(newVal != VARIANT_FALSE);
    return S_OK;
}

HRESULT CWavePlayer::get_OutputChannels(SHORT* pVal)
{
    if (!pVal) return E_POINTER;
    *pVal = m_engine->GetOutputChannels();
    return S_OK;
}

HRESULT CWavePlayer::put_OutputChannels(SHORT newVal)
{
    return fail(m_engine->SetOutputChannels(newVal));
}

HRESULT CWavePlayer::get_InputChannels(SHORT* pVal)
{
    // pVal goes to the engine unchecked, and whatever the engine returns passes through fail.
    return fail(m_engine->GetInputChannels(pVal));
}

// Without audio the failure is returned without a record.
HRESULT CWavePlayer::get_PlayTime(LONG* pVal)
{
    const HRESULT hr = m_engine->GetPlayTime(pVal);
    return hr == VYK_E_NO_AUDIO ? hr : fail(hr);
}

HRESULT CWavePlayer::put_PlayTime(LONG newVal)
{
    // Setting the play time is a seek, with Seek's error handling.
    return Seek(newVal);
}

HRESULT CWavePlayer::get_PlayState(SHORT* pVal)
{
    if (!pVal) return E_POINTER;
    *pVal = SHORT(m_engine->GetState());
    return S_OK;
}

HRESULT CWavePlayer::put_PlayState(SHORT newVal)
{
    return fail(m_engine->SetPlayState(newVal));
}

HRESULT CWavePlayer::Play()
{
    return fail(m_engine->Play());
}

HRESULT CWavePlayer::Stop()
{
    return fail(m_engine->Stop());
}

HRESULT CWavePlayer::Pause()
{
    return fail(m_engine->Pause());
}

HRESULT CWavePlayer::Rewind()
{
    return fail(m_engine->Rewind());
}

HRESULT CWavePlayer::FastForward()
{
    return fail(m_engine->FastForward());
}

HRESULT CWavePlayer::Seek(LONG dwMillisecs)
{
    return fail(m_engine->Seek(dwMillisecs));
}

// ---- Audio

// The player is unloaded first; an object without IVYKProvideAudio leaves it unloaded.
HRESULT CWavePlayer::put_Audio(IDispatch* newVal)
{
    ComPtr<IVYKProvideAudio> source;
    // If QueryInterface fails, source is reset so that the engine is given null and unloads.
    if (newVal && FAILED(newVal->QueryInterface(IID_IVYKProvideAudio, source.putVoid()))) source.reset();
    const HRESULT hr = m_engine->SetSource(source.get());
    // The new source is passed to fail so that its own failure is reported, not that of the source
    // held before.
    if (FAILED(hr)) return fail(hr, 0, source.get());
    // For example, an object without IVYKProvideAudio makes SetSource(nullptr) succeed and then
    // gets VYK_E_INVALID_AUDIO, leaving the player empty.
    if (newVal && !source) return Error(VYK_E_INVALID_AUDIO);
    return S_OK;
}

HRESULT CWavePlayer::get_Audio(IDispatch** pVal)
{
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    const ComPtr<IVYKProvideAudio> source = m_engine->GetSource();
    // With no audio loaded, *pVal stays null and an error record is raised.
    if (!source) return Error(VYK_E_NO_AUDIO);
    // On success QueryInterface adds a reference, which the caller owns.
    return source->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(pVal));
}

// ---- IPersistPropertyBag

HRESULT CWavePlayer::GetClassID(CLSID* pClassID)
{
    if (!pClassID) return E_POINTER;
    *pClassID = clsid;
    return S_OK;
}

HRESULT CWavePlayer::InitNew()
{
    return S_OK;
}

HRESULT CWavePlayer::Load(IPropertyBag* pPropBag, IErrorLog*)
{
    if (!pPropBag) return E_POINTER;
    ComPtr<IVYKBag> vykBag;
    // With IVYKBag the names below are read inside the "WavePlayer" subsection. A plain bag reads
    // them as they are.
    if (SUCCEEDED(pPropBag->QueryInterface(IVYKBag::iid, vykBag.putVoid())))
        vykBag->put_SubSection(QStringLiteral("WavePlayer"));
    // A value missing, not a long or refused leaves the setting as it was.
    auto read = [&](const char* name, LONG& value) {
        // The VT_I4 initial value asks the bag for a long.
        Variant v{LONG(0)};
        if (FAILED(pPropBag->Read(QString::fromLatin1(name), &v, nullptr)) || v.vt() != VT_I4) return false;
        value = v.lVal();
        return true;
    };
    LONG value = 0;
    // A value that does not fit a SHORT becomes 0: 70000 narrows to 4464, which differs from
    // 70000, so 0 is passed. Setter results are ignored, so a refused value leaves the setting as
    // it was.
    if (read("OutputChannels", value)) put_OutputChannels(value == SHORT(value) ? SHORT(value) : SHORT(0));
    if (read("Volume", value)) put_MasterVolume(value);
    // The speed in hundredths (1.0 is 100); a speed the player refuses leaves it as it was.
    if (read("PlaySpeed", value) && value > 0) put_PlaySpeed(float(value) / 100.0f);
    // The DWORD cast comes only after the check for negatives, so -1 cannot pass as a large delay.
    if (read("PlayLoopDelay", value) && value >= 0 && DWORD(value) <= kMaxPlayLoopDelayMs)
        m_engine->SetPlayLoopDelay(DWORD(value));
    if (read("ChannelAlgorithm", value) && value >= 0 && value <= kMaxChannelAlgorithm)
        m_engine->SetAlgorithm(value);
    // Clearing the subsection keeps later users of the bag from being scoped to "WavePlayer".
    if (vykBag) vykBag->put_SubSection(QString());
    return S_OK;
}

// The values come from the property map, as the variants its getters give.
HRESULT CWavePlayer::Save(IPropertyBag* pPropBag, BOOL, BOOL)
{
    if (!pPropBag) return E_POINTER;
    // A bag without IVYKBag keeps VYK_SHORTCUT as the flags.
    ULONG flags = VYK_SHORTCUT;
    ComPtr<IVYKBag> vykBag;
    if (SUCCEEDED(pPropBag->QueryInterface(IVYKBag::iid, vykBag.putVoid()))) {
        vykBag->put_SubSection(QStringLiteral("WavePlayer"));
        vykBag->get_Flags(&flags);
    }
    HRESULT hr = S_OK;
    // Without the user-settings flag nothing is written, and Save returns S_OK.
    if (flags & VYK_USER_SETTINGS) {
        const struct {
            const char* name;
            DISPID dispid;
        } properties[] = {
            {"OutputChannels", DISPID_VYKPLAYER_OUTPUTCHANNELS},
            {"Volume", DISPID_VYKVOLUME_MASTERVOLUME},
        };
        for (const auto& property : properties) {
            Variant value;
            hr = platform::dispatchGetProperty(static_cast<DVYKPlayer*>(this), property.dispid, &value);
            if (SUCCEEDED(hr)) hr = pPropBag->Write(QString::fromLatin1(property.name), &value);
            // The first failure stops the loop, and the speed is then not written either.
            if (FAILED(hr)) break;
        }
        float speed = 1.0f;
        if (SUCCEEDED(hr)) hr = get_PlaySpeed(&speed);
        if (SUCCEEDED(hr)) {
            // The speed is stored in hundredths, rounded: 0.75 is stored as 75 and 1.5 as 150,
            // which Load divides back by 100.
            Variant hundredths{LONG(std::lround(speed * 100.0f))};
            hr = pPropBag->Write(QStringLiteral("PlaySpeed"), &hundredths);
        }
    }
    // The subsection is cleared even after a failed write.
    if (vykBag) vykBag->put_SubSection(QString());
    return hr;
}

// ---- IVYKSystemInfo

HRESULT CWavePlayer::get_SystemInfo(Variant* pVal)
{
    if (!pVal) return E_POINTER;
    try {
        // The record of the library that holds the player, not of the program that loaded it.
        CVersionInfo version(reinterpret_cast<const void*>(&moduleAnchor));
        QStringList lines{QStringLiteral("Player Version\t") +
                          version.FormatFileVersion(QStringLiteral("%d.%d.%d.%d"))};
        // Only with audio loaded are the mode, speed and delay lines added.
        if (m_engine->IsLoaded()) {
            // Any output channel count other than 1 is reported as "Stereo".
            lines << QStringLiteral("Playback Setting\t") + (m_engine->GetOutputChannels() == 1
                                                                 ? QStringLiteral("Mono")
                                                                 : QStringLiteral("Stereo"))
                  << QStringLiteral("Speed Setting\t") +
                         QString::asprintf("%0.1f", double(m_engine->GetSpeed()))
                  << QStringLiteral("Play Loop Delay\t%1 ms").arg(m_engine->GetPlayLoopDelay());
        }
        // There is one string element per line: 1 without audio, 4 with it.
        auto array = std::make_unique<platform::SafeArray>(VT_BSTR, ULONG(lines.size()));
        if (!array->isValid()) return E_OUTOFMEMORY;
        QString* text = array->data<QString>();
        for (int i = 0; i < lines.size(); ++i)
            text[i] = lines[i];
        *pVal = Variant(std::move(array));
        return S_OK;
    } catch (const std::bad_alloc&) {
        // An allocation failure while building the strings or the array is reported as
        // E_OUTOFMEMORY.
        return E_OUTOFMEMORY;
    }
}
