// The fakes of the player panel's neighbours (see panel_fakes.h).
#include "testing/panel_fakes/panel_fakes.h"

#include "testing/panel_fakes/panel_fake_services.h"
#include "testing/panel_fakes/panel_fakes_support.h"

#include "interfaces/vyk_audio.h"
#include "interfaces/vyk_dialogs.h"
#include "interfaces/vyk_player.h"
#include "platform/com/class_factory.h"
#include "platform/com/connection_points.h"
#include "platform/com/marshal.h"
#include "platform/com/module_exports.h"
#include "platform/com/persistence.h"
#include "shared/events/async_events.h"
#include "testing/fake_components_internal.h"

#include <QDialog>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <utility>

// A function-local static, so the whole process has one world, built on first use; the service
// templates in the header and every fake in this file reach the same object through here.
FakeWorld& fakeWorld()
{
    static FakeWorld instance;
    return instance;
}

namespace panel_fakes {

FakeWorld& world()
{
    return fakeWorld();
}

// Appends the call text exactly as given, so callers write the full "player.Seek 10" form
// themselves. This differs from FakeServices::record, which prefixes the fake's name.
void record(const QString& call)
{
    std::lock_guard lock(world().mutex);
    world().calls.append(call);
}

// Tests pass event arguments in natural order. They are reversed so PostEvent receives them
// last-first, as DISPPARAMS lists them; for example (a, b, c) is posted as c, b, a.
HRESULT post(AsyncEventPoint& point, DISPID dispid, std::vector<Variant> args)
{
    std::reverse(args.begin(), args.end());
    return point.PostEvent(dispid, USHORT(args.size()), args.data(), TRUE);
}

namespace {

// A frame that waits for the user: a modal dialog shown while `whileShown` runs (nothing without it).
void runInModalFrame(const std::function<void()>& whileShown)
{
    // Without a callback nothing is shown and the call returns at once, so an unscripted browse or
    // save never blocks the test.
    if (!whileShown) return;
    QDialog frame;
    // The zero-delay timer fires only once exec has started the dialog's event loop, so the
    // callback runs while the modal frame is live. Accept then ends exec, so this function returns
    // only after the callback has finished.
    QTimer::singleShot(0, &frame, [&] {
        whileShown();
        frame.accept();
    });
    frame.exec();
}

// ---- the player

class FakePlayer final
    : public platform::ComObject<FakePlayer, platform::DispatchImpl<FakePlayer, DVYKPlayer>,
                                 platform::SecondaryDispatch<FakePlayer, IVYKSpecifyAudio,
                                                             &VYKSpecifyAudioDispatchTable<FakePlayer>>,
                                 AsyncConnectionPointContainer, IVykFakeEventSource,
                                 FakePersistence<kPlayerName>, FakeSystemInfo<kPlayerName>,
                                 FakeErrorRecords<kPlayerName>> {
public:
    static const platform::DispatchTable& dispatchTable() { return DVYKPlayerDispatchTable<FakePlayer>(); }

    // "player.create" is recorded before the scripted result is checked, so a refused creation
    // still shows in the calls. A failure returns without making any object.
    static HRESULT createFake(IUnknown* outer, REFIID riid, void** ppv)
    {
        {
            std::lock_guard lock(world().mutex);
            world().calls.append(QStringLiteral("player.create"));
            if (FAILED(world().playerCreateResult)) return world().playerCreateResult;
        }
        return createInstance(outer, riid, ppv);
    }

    // The event point is tied to this object's own connection point container. Once it is added,
    // the constructor publishes the object as the world's live player, through which tests fire
    // its events.
    FakePlayer() : m_events(static_cast<IConnectionPointContainer&>(*this), DIID__DVYKPlayerEvents)
    {
        // The static's initializer runs declareDispatchInterface only once per process, on the
        // first player's construction.
        static const bool declared = (platform::declareDispatchInterface(DIID__DVYKPlayerEvents), true);
        (void)declared;
        AddEventPoint(m_events);
        std::lock_guard lock(world().mutex);
        world().player = this;
    }
    // The world's pointer is cleared only if it still names this object, because a player created
    // later may already have replaced it.
    ~FakePlayer() override
    {
        std::lock_guard lock(world().mutex);
        if (world().player == this) world().player = nullptr;
    }

    HRESULT FireTestEvent(DISPID dispid, std::vector<Variant> args) override
    {
        return post(m_events, dispid, std::move(args));
    }

    HRESULT get_MasterVolume(LONG* pVal) override { return read(pVal, &FakeWorldState::masterVolume); }
    HRESULT put_MasterVolume(LONG newVal) override
    {
        return writeVolume(&FakeWorldState::masterVolume, newVal);
    }
    // Only channels 0 to 3 exist; channel 4 or -1 answers E_INVALIDARG before the world is locked.
    HRESULT get_ChannelVolume(SHORT channel, LONG* pVal) override
    {
        if (!pVal) return E_POINTER;
        if (channel < 0 || channel >= 4) return E_INVALIDARG;
        std::lock_guard lock(world().mutex);
        *pVal = world().channelVolumes[std::size_t(channel)];
        return S_OK;
    }
    // The range is checked first, then the scripted playerVolumeResult. The new value is stored
    // only when both pass, and the call is not recorded.
    HRESULT put_ChannelVolume(SHORT channel, LONG newVal) override
    {
        if (channel < 0 || channel >= 4) return E_INVALIDARG;
        std::lock_guard lock(world().mutex);
        if (FAILED(world().playerVolumeResult)) return world().playerVolumeResult;
        world().channelVolumes[std::size_t(channel)] = newVal;
        return S_OK;
    }
    HRESULT get_PlaySpeed(float* pVal) override { return read(pVal, &FakeWorldState::playSpeed); }
    // PlaySpeed goes through writeVolume, so playerVolumeResult also governs the speed.
    HRESULT put_PlaySpeed(float newVal) override { return writeVolume(&FakeWorldState::playSpeed, newVal); }
    // Always reads -1; the setter only records the call and keeps nothing.
    HRESULT get_ComputeAudioStatistics(SHORT* pVal) override { return give(pVal, SHORT(-1)); }
    HRESULT put_ComputeAudioStatistics(SHORT) override
    {
        record(QStringLiteral("player.ComputeAudioStatistics"));
        return S_OK;
    }
    HRESULT get_OutputChannels(SHORT* pVal) override { return read(pVal, &FakeWorldState::outputChannels); }
    // Unlike the volumes, this has no scripted failure: the value is always stored.
    HRESULT put_OutputChannels(SHORT newVal) override
    {
        return write(&FakeWorldState::outputChannels, newVal);
    }
    HRESULT get_InputChannels(SHORT* pVal) override { return read(pVal, &FakeWorldState::inputChannels); }
    HRESULT get_PlayTime(LONG* pVal) override { return read(pVal, &FakeWorldState::playTime); }
    HRESULT put_PlayTime(LONG newVal) override { return write(&FakeWorldState::playTime, newVal); }
    HRESULT get_PlayState(SHORT* pVal) override { return read(pVal, &FakeWorldState::playState); }
    HRESULT put_PlayState(SHORT newVal) override { return write(&FakeWorldState::playState, newVal); }
    // Each transport call writes its code into playState: Play 1, Stop and Pause 0, Rewind 3,
    // FastForward 2.
    HRESULT Play() override { return transport("Play", 1); }
    HRESULT Stop() override { return transport("Stop", 0); }
    HRESULT Pause() override { return transport("Pause", 0); }
    HRESULT Rewind() override { return transport("Rewind", 3); }
    HRESULT FastForward() override { return transport("FastForward", 2); }
    // Only records and answers the scripted result; playTime is left unchanged.
    HRESULT Seek(LONG ms) override
    {
        record(QStringLiteral("player.Seek %1").arg(ms));
        std::lock_guard lock(world().mutex);
        return world().playerSeekResult;
    }
    // The recorded path is "null" both for a null argument and for an object without IVYKAudio.
    HRESULT put_Audio(IDispatch* newVal) override
    {
        QString path = QStringLiteral("null");
        if (ComPtr<IVYKAudio> audio;
            newVal && SUCCEEDED(newVal->QueryInterface(IVYKAudio::iid, audio.putVoid())))
            audio->get_Path(&path);
        record(QStringLiteral("player.Audio %1").arg(path));
        // The scripted result is read in its own lock scope, because the assignment below may
        // release the old audio. Release locks the world, and std::mutex is not recursive. The
        // refusal applies only to a non-null object, so putting null always succeeds and drops the
        // held audio.
        HRESULT refusal = S_OK;
        {
            std::lock_guard lock(world().mutex);
            refusal = world().playerAudioPutResult;
        }
        if (newVal && FAILED(refusal)) return refusal;
        m_audio = newVal; // may release the former audio, which locks the world
        return S_OK;
    }
    HRESULT get_Audio(IDispatch** pVal) override
    {
        // Hands back whatever put_Audio last accepted, which may be null.
        if (!pVal) return E_POINTER;
        *pVal = ComPtr<IDispatch>(m_audio).detach();
        return S_OK;
    }

private:
    // Writes a fixed value converted to the out type; nothing in the world is read.
    template <class T, class V> static HRESULT give(T* out, V value)
    {
        if (!out) return E_POINTER;
        *out = T(value);
        return S_OK;
    }
    // Reads one FakeWorldState field, chosen by member pointer, under the world mutex.
    template <class T> static HRESULT read(T* out, T FakeWorldState::*field)
    {
        if (!out) return E_POINTER;
        std::lock_guard lock(world().mutex);
        *out = world().*field;
        return S_OK;
    }
    template <class T> static HRESULT write(T FakeWorldState::*field, T value)
    {
        std::lock_guard lock(world().mutex);
        world().*field = value;
        return S_OK;
    }
    // Same as write, except that a failing playerVolumeResult is returned and the field is left
    // unchanged.
    template <class T> static HRESULT writeVolume(T FakeWorldState::*field, T value)
    {
        std::lock_guard lock(world().mutex);
        if (FAILED(world().playerVolumeResult)) return world().playerVolumeResult;
        world().*field = value;
        return S_OK;
    }
    // The call is recorded even when the scripted transport result fails. The failure check has
    // its own lock scope, because write locks the non-recursive mutex again; the state changes
    // only on success.
    static HRESULT transport(const char* name, SHORT state)
    {
        record(QStringLiteral("player.%1").arg(QLatin1String(name)));
        {
            std::lock_guard lock(world().mutex);
            if (FAILED(world().playerTransportResult)) return world().playerTransportResult;
        }
        return write(&FakeWorldState::playState, state);
    }

    // The audio last accepted by put_Audio, held until a later put replaces it.
    ComPtr<IDispatch> m_audio;
    AsyncEventPoint m_events;
};

// ---- the audio manager

class FakeAudioManager final
    : public platform::ComObject<
          FakeAudioManager, platform::DispatchImpl<FakeAudioManager, IVYKBrowseAudio>,
          platform::SecondaryDispatch<FakeAudioManager, IVYKAudio, &VYKAudioDispatchTable<FakeAudioManager>>,
          platform::SecondaryDispatch<FakeAudioManager, IVYKSpecifyAudio,
                                      &VYKSpecifyAudioDispatchTable<FakeAudioManager>>,
          FakePersistence<kManagerName>, FakeShutdown<kManagerName>, FakeSystemInfo<kManagerName>,
          FakeErrorRecords<kManagerName>, FakeSearchPaths> {
public:
    static const platform::DispatchTable& dispatchTable()
    {
        return VYKBrowseAudioDispatchTable<FakeAudioManager>();
    }

    // Records "manager.create" first, then applies the scripted failure, the same pattern the
    // player uses.
    static HRESULT createFake(IUnknown* outer, REFIID riid, void** ppv)
    {
        {
            std::lock_guard lock(world().mutex);
            world().calls.append(QStringLiteral("manager.create"));
            if (FAILED(world().managerCreateResult)) return world().managerCreateResult;
        }
        return createInstance(outer, riid, ppv);
    }

    HRESULT BrowseAudio(LONG, SHORT, SHORT, const QString& title, IDispatch** ppAudio) override
    {
        if (!ppAudio) return E_POINTER;
        *ppAudio = nullptr;
        record(QStringLiteral("manager.BrowseAudio %1").arg(title));
        // The default answer, used when no browse answer is queued, is the failure the world
        // describes as a cancelled browse.
        std::pair<HRESULT, FakeAudioSpec> answer{MakeVykError(FACILITY_VYK_AUDIO_MANAGER, 1223), {}};
        std::function<void()> whileBrowsing;
        {
            std::lock_guard lock(world().mutex);
            // Exchanging the callback out leaves the world's slot empty, so the callback runs only
            // once. It is taken under the lock but run outside it, so it can call other fakes that
            // lock the world.
            whileBrowsing = std::exchange(world().whileBrowsing, {});
        }
        runInModalFrame(whileBrowsing);
        {
            // Answers are taken after the frame closes, so whileBrowsing can still queue or change
            // them.
            std::lock_guard lock(world().mutex);
            if (!world().browseAnswers.empty()) {
                answer = world().browseAnswers.front();
                world().browseAnswers.pop_front();
            }
        }
        if (FAILED(answer.first)) return answer.first;
        // On success a new audio object is made from the answer's spec.
        return makeAudio(answer.second, ppAudio);
    }

    // The path is only recorded; get_Path always reads an empty string.
    HRESULT put_Path(const QString& newVal) override
    {
        record(QStringLiteral("manager.Path %1").arg(newVal));
        return S_OK;
    }
    HRESULT get_Path(QString* pVal) override { return pVal ? (*pVal = QString(), S_OK) : E_POINTER; }
    HRESULT put_Location(const QString& newVal) override
    {
        std::lock_guard lock(world().mutex);
        world().managerLocation = newVal;
        return S_OK;
    }
    HRESULT get_Location(QString* pVal) override
    {
        if (!pVal) return E_POINTER;
        std::lock_guard lock(world().mutex);
        *pVal = world().managerLocation;
        return S_OK;
    }
    HRESULT put_Date(DATE newVal) override
    {
        std::lock_guard lock(world().mutex);
        world().managerDate = newVal;
        return S_OK;
    }
    HRESULT get_Date(DATE* pVal) override
    {
        if (!pVal) return E_POINTER;
        std::lock_guard lock(world().mutex);
        *pVal = world().managerDate;
        return S_OK;
    }
    // The range members answer E_NOTIMPL.
    HRESULT get_RangeStart(DATE*) override { return E_NOTIMPL; }
    HRESULT put_RangeStart(DATE) override { return E_NOTIMPL; }
    HRESULT get_RangeEnd(DATE*) override { return E_NOTIMPL; }
    HRESULT put_RangeEnd(DATE) override { return E_NOTIMPL; }

    HRESULT put_Audio(IDispatch*) override { return E_NOTIMPL; }
    // Location and date are snapshotted, whileSearching runs unlocked, and the description is
    // compared again afterwards. For example, if "North" was put and the callback puts "South",
    // the search counts as changed and ends in the not-found code.
    HRESULT get_Audio(IDispatch** pVal) override
    {
        if (!pVal) return E_POINTER;
        *pVal = nullptr;
        record(QStringLiteral("manager.Audio"));
        std::function<void()> whileSearching;
        QString location;
        DATE date = 0;
        {
            std::lock_guard lock(world().mutex);
            whileSearching = std::exchange(world().whileSearching, {});
            location = world().managerLocation;
            date = world().managerDate;
        }
        if (whileSearching) whileSearching();
        std::optional<FakeAudioSpec> finds;
        HRESULT failure = S_OK;
        {
            std::lock_guard lock(world().mutex);
            // A description changed meanwhile is searched no further: not found.
            const bool changed = world().managerLocation != location || world().managerDate != date;
            // Queued turns take precedence over managerFinds. managerFindFailure is consulted only
            // on the managerFinds path, and only when that is empty.
            if (!changed && !world().managerFindsInTurn.empty()) {
                finds = world().managerFindsInTurn.front();
                world().managerFindsInTurn.pop_front();
            } else if (!changed) {
                finds = world().managerFinds;
                failure = world().managerFindFailure;
            }
            // The description is cleared whatever the outcome, so each search starts from a fresh
            // put of location and date.
            world().managerLocation.clear(); // the search description is reset
            world().managerDate = 0;
        }
        // With nothing found and no scripted failure, including the changed case, the answer is
        // the not-found code.
        if (!finds) return FAILED(failure) ? failure : MakeVykError(FACILITY_VYK_AUDIO_MANAGER, 40962);
        return makeAudio(*finds, pVal);
    }
};

// ---- the audio saver

class FakeAudioSaver final
    : public platform::ComObject<FakeAudioSaver, platform::DispatchImpl<FakeAudioSaver, IVYKAudioSaver>,
                                 FakePersistence<kSaverName>, FakeShutdown<kSaverName>,
                                 FakeSystemInfo<kSaverName>, FakeErrorRecords<kSaverName>> {
public:
    static const platform::DispatchTable& dispatchTable()
    {
        return VYKAudioSaverDispatchTable<FakeAudioSaver>();
    }

    static HRESULT createFake(IUnknown* outer, REFIID riid, void** ppv)
    {
        {
            std::lock_guard lock(world().mutex);
            world().calls.append(QStringLiteral("saver.create"));
            if (FAILED(world().saverCreateResult)) return world().saverCreateResult;
        }
        return createInstance(outer, riid, ppv);
    }

    // The recorded path is empty when the argument lacks IVYKAudio; the record reads
    // "saver.SaveAudio <title> <path>".
    HRESULT SaveAudio(LONG, SHORT, SHORT, const QString& title, IDispatch* pAudio) override
    {
        QString path;
        if (ComPtr<IVYKAudio> audio;
            pAudio && SUCCEEDED(pAudio->QueryInterface(IVYKAudio::iid, audio.putVoid())))
            audio->get_Path(&path);
        record(QStringLiteral("saver.SaveAudio %1 %2").arg(title, path));
        std::function<void()> whileSaving;
        {
            std::lock_guard lock(world().mutex);
            // The save is counted before the frame runs, and the call always answers S_OK,
            // whatever whileSaving does.
            ++world().saves;
            whileSaving = std::exchange(world().whileSaving, {});
        }
        runInModalFrame(whileSaving);
        return S_OK;
    }
};

// Builds the versioned ProgID by appending ".1" and a friendly name with a "Fake " prefix. For
// example, "VYK.WavePlayer" gives "VYK.WavePlayer.1" and "Fake VYK.WavePlayer".
platform::ClassRegistration registration(const CLSID& clsid, const char* progId, const char* model)
{
    const QString versioned = QString::fromLatin1(progId) + QStringLiteral(".1");
    return {clsid,
            QStringLiteral("Fake %1").arg(QLatin1String(progId)),
            versioned,
            QString::fromLatin1(progId),
            QString::fromLatin1(model),
            true,
            {}};
}

std::span<const platform::ModuleClass> panelClasses()
{
    // A static array, so the returned span stays valid. createFakeAudio serves two of the five
    // entries, the generic audio class and the disk source's class.
    static const platform::ModuleClass classes[] = {
        {&FakePlayer::createFake, registration(CLSID_FakeWavePlayer, "VYK.WavePlayer", "Free")},
        {&FakeAudioManager::createFake,
         registration(CLSID_FakeAudioManager, "VYK.AudioManager", "Apartment")},
        {&FakeAudioSaver::createFake, registration(CLSID_FakeAudioSaver, "VYK.AudioSaver", "Apartment")},
        {&createFakeAudio, registration(CLSID_FakeAudio, fakeAudioProgId, "Free")},
        {&createFakeAudio, registration(CLSID_FakeDiskAudio, "VYK.OpenFromDisk", "Free")},
    };
    return classes;
}

} // namespace

} // namespace panel_fakes

// The same world that fakeWorld() returns, exposed outside the namespace.
FakeWorld& panelFakeWorld()
{
    return panel_fakes::world();
}

HRESULT registerPanelFakes()
{
    // Registers all five classes against this module's own path.
    return platform::registerModuleClasses(panel_fakes::panelClasses(), platform::thisModulePath());
}

namespace fakes {

std::vector<platform::ModuleClass> panelFakeClasses()
{
    // Copies the static array into a vector that the caller owns.
    const auto classes = panel_fakes::panelClasses();
    return {classes.begin(), classes.end()};
}

} // namespace fakes
