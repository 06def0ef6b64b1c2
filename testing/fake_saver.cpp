// The fake saver: an IVYKSaveAudio that accepts or refuses its destination as its slot's script says and
// fires _DVYKSaveEvents from a worker thread of its own.
#include "testing/fake_components.h"
#include "testing/fake_components_internal.h"

#include "interfaces/vyk_audio.h"
#include "interfaces/vyk_bag.h"
#include "interfaces/vyk_dialogs.h"
#include "interfaces/vyk_player.h"
#include "interfaces/vyk_services.h"
#include "platform/com/com_object.h"
#include "platform/com/connection_points.h"
#include "platform/com/error_info.h"
#include "platform/com/persistence.h"
#include "platform/com/task_memory.h"
#include "platform/com/variant.h"
#include "platform/kernel/event.h"
#include "platform/kernel/wait.h"

#include <array>
#include <mutex>
#include <thread>

namespace fakes {

namespace {

// How long a fake waits for its own worker before it gives up (a test failure shows as a time-out).
constexpr DWORD kWorkerWaitMs = 10000;

// A single lock guards the script and the call log of every slot.
std::mutex& saverLock()
{
    static std::mutex lock;
    return lock;
}

struct SaverSlotState {
    FakeSaverScript script;
    std::vector<QString> calls;
};

std::array<SaverSlotState, kFakeSaverSlots>& saverSlots()
{
    static std::array<SaverSlotState, kFakeSaverSlots> state;
    return state;
}

// One class per slot, so each slot has its own CLSID and reads and logs through its own entry in
// saverSlots().
template <int Slot>
class FakeSaver
    : public platform::ComObject<
          FakeSaver<Slot>, platform::DispatchImpl<FakeSaver<Slot>, IVYKSaveAudio>,
          platform::SecondaryDispatch<FakeSaver<Slot>, IVYKSpecifyAudio,
                                      &VYKSpecifyAudioDispatchTable<FakeSaver<Slot>>>,
          platform::SecondaryDispatch<FakeSaver<Slot>, IVYKVolume, &VYKVolumeDispatchTable<FakeSaver<Slot>>>,
          platform::SecondaryDispatch<FakeSaver<Slot>, IVYKQueryShutdown,
                                      &VYKQueryShutdownDispatchTable<FakeSaver<Slot>>>,
          platform::SecondaryDispatch<FakeSaver<Slot>, IVYKSystemInfo,
                                      &VYKSystemInfoDispatchTable<FakeSaver<Slot>>>,
          IPersistPropertyBag, ISpecifyPropertyPages, platform::ConnectionPointContainer> {
public:
    static const platform::DispatchTable& dispatchTable() { return VYKSaveAudioDispatchTable<FakeSaver>(); }

    FakeSaver() : m_events(this->addConnectionPoint(DIID__DVYKSaveEvents)) {}
    // Every worker, current and retired, is joined here, because each worker thread captures
    // `this`.
    ~FakeSaver() override
    {
        if (m_worker) endWorker(*m_worker);
        for (auto& retired : m_retired)
            endWorker(*retired);
    }

    // A script with `creatable` false makes creation fail with E_OUTOFMEMORY.
    HRESULT finalConstruct() { return script().creatable ? S_OK : E_OUTOFMEMORY; }

    // IVYKSaveAudio
    HRESULT put_Path(const QString& v) override
    {
        record(QStringLiteral("Path=") + v);
        // The call is logged even when it is refused; a refusal leaves m_path unchanged.
        if (!script().acceptsPath) return fail(kFakeSaverRefusesPath);
        m_path = v;
        return S_OK;
    }
    HRESULT get_Path(QString* p) override { return copy(m_path, p); }
    HRESULT put_Location(const QString& v) override
    {
        record(QStringLiteral("Location=") + v);
        m_location = v;
        return S_OK;
    }
    HRESULT get_Location(QString* p) override { return copy(m_location, p); }
    HRESULT Save() override
    {
        record(QStringLiteral("Save"));
        // The script is copied once under the lock, so a single Save acts on one consistent script
        // even if the test changes it meanwhile.
        const FakeSaverScript current = script();
        // A failing saveResult returns before any worker starts, so no events fire.
        if (FAILED(current.saveResult)) return fail(current.saveResult);
        if (current.events == FakeSaveEvents::None) return S_OK;
        // A worker still finishing the last save (its last event may be the one that started this save)
        // ends on its own; it is joined when the object goes.
        if (m_worker) m_retired.push_back(std::move(m_worker));
        // The lambda keeps a reference to the Worker. That Worker lives on the heap, so moving its
        // unique_ptr into m_retired keeps the reference valid.
        m_worker = std::make_unique<Worker>();
        Worker& worker = *m_worker;
        worker.thread = std::thread([this, &worker, kind = current.events] { work(worker, kind); });
        // For the "inside" kinds, Save pumps messages until the worker sets done, so all events
        // arrive before Save returns. Other kinds return at once and their events follow. If the
        // wait times out, Save still returns S_OK.
        const bool firesInside = current.events == FakeSaveEvents::CompleteInsideSave ||
                                 current.events == FakeSaveEvents::FailInsideSave;
        if (firesInside)
            platform::pumpingWait({&worker.done}, false, kWorkerWaitMs, platform::PumpMode::DispatchMessages);
        return S_OK;
    }
    HRESULT Stop() override
    {
        record(QStringLiteral("Stop"));
        // Only the current worker is ended. For UntilStopped, setting stop brings SaveAborted.
        // Other kinds ignore stop, so this waits for their scripted events to finish.
        if (m_worker) endWorker(*m_worker);
        return S_OK;
    }
    HRESULT get_Progress(SHORT* p) override
    {
        // The progress is always 50, whatever the state of the save.
        if (!p) return E_POINTER;
        *p = 50;
        return S_OK;
    }

    // IVYKSpecifyAudio
    HRESULT put_Audio(IDispatch* audio) override
    {
        record(audio ? QStringLiteral("Audio=set") : QStringLiteral("Audio=null"));
        m_audio = audio;
        return S_OK;
    }
    HRESULT get_Audio(IDispatch** p) override { return p ? m_audio.copyTo(p) : E_POINTER; }

    // IVYKVolume
    HRESULT get_MasterVolume(LONG*) override { return E_NOTIMPL; }
    HRESULT put_MasterVolume(LONG v) override
    {
        record(QStringLiteral("MasterVolume=%1").arg(v));
        return volumeAnswer();
    }
    HRESULT get_ChannelVolume(SHORT, LONG*) override { return E_NOTIMPL; }
    HRESULT put_ChannelVolume(SHORT c, LONG v) override
    {
        record(QStringLiteral("ChannelVolume(%1)=%2").arg(c).arg(v));
        return volumeAnswer();
    }

    // IVYKQueryShutdown
    HRESULT QueryShutdown(LONG*) override
    {
        record(QStringLiteral("QueryShutdown"));
        // Returns the scripted HRESULT without writing the LONG out-parameter.
        return script().queryShutdownResult;
    }

    // IVYKSystemInfo
    HRESULT get_SystemInfo(Variant* p) override
    {
        if (!p) return E_POINTER;
        // Builds a zero-based SAFEARRAY of BSTR, one element per line; an empty list gives an
        // array with no elements.
        const std::vector<QString> lines = script().systemInfo;
        auto array = std::make_unique<platform::SafeArray>(VT_BSTR, ULONG(lines.size()));
        for (std::size_t i = 0; i < lines.size(); ++i)
            array->putElement(LONG(i), Variant(lines[i]));
        *p = Variant(std::move(array));
        return S_OK;
    }

    // IPersistPropertyBag
    HRESULT GetClassID(CLSID* clsid) override
    {
        if (!clsid) return E_POINTER;
        *clsid = fakeSaverClsid(Slot);
        return S_OK;
    }
    HRESULT InitNew() override { return S_OK; }
    HRESULT Load(IPropertyBag* bag, IErrorLog*) override
    {
        // Load and the bag Save only log the call, with the bag's section appended when the bag is
        // one of the suite's.
        record(QStringLiteral("Load") + sectionOf(bag));
        return S_OK;
    }
    HRESULT Save(IPropertyBag* bag, BOOL, BOOL) override
    {
        record(QStringLiteral("SaveBag") + sectionOf(bag));
        return S_OK;
    }

    // ISpecifyPropertyPages: the fake browser page stands in for a saver's own page.
    HRESULT GetPages(CAUUID* pages) override
    {
        if (!pages) return E_POINTER;
        // The caller frees pElems with CoTaskMemFree. If the allocation fails, `pages` is left
        // untouched.
        pages->pElems = static_cast<GUID*>(CoTaskMemAlloc(sizeof(GUID)));
        if (!pages->pElems) return E_OUTOFMEMORY;
        pages->pElems[0] = fakeBrowserPageClsid();
        pages->cElems = 1;
        return S_OK;
    }

private:
    static FakeSaverScript script()
    {
        std::lock_guard lock(saverLock());
        return saverSlots()[Slot].script;
    }
    static void record(const QString& call)
    {
        std::lock_guard lock(saverLock());
        saverSlots()[Slot].calls.push_back(call);
    }
    // "@Section" of one of the suite's bags, else nothing.
    static QString sectionOf(IPropertyBag* bag)
    {
        ComPtr<IVYKBag> vykBag;
        QString section;
        // A null bag, or one that is not an IVYKBag, gives an empty string rather than "@".
        if (!bag || FAILED(bag->QueryInterface(IVYKBag::iid, vykBag.putVoid()))) return {};
        vykBag->get_Section(&section);
        return u'@' + section;
    }
    static HRESULT copy(const QString& field, QString* p)
    {
        if (!p) return E_POINTER;
        *p = field;
        return S_OK;
    }
    HRESULT fail(HRESULT hr)
    {
        // Reports the failure through platform::reportError with this source, the script's
        // failureDescription and IVYKSaveAudio's IID.
        return platform::reportError(hr, QStringLiteral("VYK.FakeSaver"), script().failureDescription,
                                     IVYKSaveAudio::iid);
    }
    HRESULT volumeAnswer()
    {
        // A success code such as S_FALSE is returned unchanged; only failures go through fail().
        const HRESULT hr = script().volumeResult;
        return FAILED(hr) ? fail(hr) : hr;
    }

    struct Worker {
        std::thread thread;
        platform::Event stop{true, false};
        platform::Event done{true, false};
    };

    // The worker: fires as scripted; every save that started ends with one SaveComplete or SaveAborted.
    void work(Worker& worker, FakeSaveEvents kind)
    {
        // SaveStarted is always the first event; FakeSaveEvents::None never reaches here, because
        // Save returns before it starts a worker. FailInsideSave and ErrorThenAbortAfterSave fire
        // the same events and differ only in whether Save waits for them.
        m_events.fireEvent(DISPID_SAVEEVENTS_SAVESTARTED);
        switch (kind) {
        case FakeSaveEvents::AfterSave:
            m_events.fireEvent(DISPID_SAVEEVENTS_SAVEPROGRESS, std::int16_t(50));
            m_events.fireEvent(DISPID_SAVEEVENTS_SAVECOMPLETE);
            break;
        case FakeSaveEvents::CompleteInsideSave:
            m_events.fireEvent(DISPID_SAVEEVENTS_SAVECOMPLETE);
            break;
        case FakeSaveEvents::FailInsideSave:
            fireFailure();
            m_events.fireEvent(DISPID_SAVEEVENTS_SAVEABORTED);
            break;
        case FakeSaveEvents::AbortAfterSave:
            m_events.fireEvent(DISPID_SAVEEVENTS_SAVEABORTED);
            break;
        case FakeSaveEvents::ErrorThenAbortAfterSave:
            fireFailure();
            m_events.fireEvent(DISPID_SAVEEVENTS_SAVEABORTED);
            break;
        case FakeSaveEvents::ErrorThenCompleteAfterSave:
            m_events.fireEvent(DISPID_SAVEEVENTS_SAVEPROGRESS, std::int16_t(100));
            fireFailure();
            m_events.fireEvent(DISPID_SAVEEVENTS_SAVECOMPLETE);
            break;
        case FakeSaveEvents::UntilStopped:
            // SaveAborted fires whether stop was set or the wait timed out.
            platform::waitForSingle(worker.stop, kWorkerWaitMs);
            m_events.fireEvent(DISPID_SAVEEVENTS_SAVEABORTED);
            break;
        case FakeSaveEvents::None:
            break;
        }
        // done is set after the last event, so a pumpingWait on it returns only once every event
        // has fired.
        worker.done.set();
    }

    void fireFailure()
    {
        m_events.fireEvent(DISPID_SAVEEVENTS_SAVEERROR, std::int32_t(kFakeSaveFailure),
                           script().failureDescription, QString(), std::int32_t(0));
    }

    // Asks the worker to stop and waits for it, running this thread's pending calls meanwhile.
    static void endWorker(Worker& worker)
    {
        // After a join the thread is no longer joinable, so a second Stop, or the destructor after
        // a Stop, returns at once.
        if (!worker.thread.joinable()) return;
        worker.stop.set();
        platform::pumpingWait({&worker.done}, false, kWorkerWaitMs, platform::PumpMode::DispatchMessages);
        worker.thread.join();
    }

    platform::ConnectionPoint& m_events;
    QString m_path;
    QString m_location;
    ComPtr<IDispatch> m_audio;
    std::unique_ptr<Worker> m_worker;
    std::vector<std::unique_ptr<Worker>> m_retired;
};

} // namespace

CLSID fakeSaverClsid(int slot)
{
    static constexpr CLSID clsids[kFakeSaverSlots] = {
        makeGuid("0FA4E5B0-0000-4000-8000-0000000000B0"),
        makeGuid("0FA4E5B1-0000-4000-8000-0000000000B1"),
    };
    // `slot` indexes the table directly; it must lie in 0 to kFakeSaverSlots - 1.
    return clsids[slot];
}

FakeSaverScript& fakeSaverScript(int slot)
{
    // Returns the live script itself, so a test's change takes effect at the next call that reads
    // script().
    return saverSlots()[slot].script;
}

std::vector<QString> fakeSaverCalls(int slot)
{
    std::lock_guard lock(saverLock());
    return saverSlots()[slot].calls;
}

// Restores the default script and clears the call log of every slot.
void resetFakeSavers()
{
    std::lock_guard lock(saverLock());
    for (SaverSlotState& slot : saverSlots())
        slot = SaverSlotState{};
}

// Registers both slots with threading model "Free" in the CATID_VYKSaveAudioAddIn category.
std::vector<platform::ModuleClass> fakeSaverClasses()
{
    const auto entry = [](platform::CreatorFunction create, int slot) {
        return platform::ModuleClass{create,
                                     {fakeSaverClsid(slot),
                                      QStringLiteral("VYK Fake Saver %1").arg(slot),
                                      QStringLiteral("VYK.FakeSaver%1.1").arg(slot),
                                      QStringLiteral("VYK.FakeSaver%1").arg(slot),
                                      QStringLiteral("Free"),
                                      true,
                                      {CATID_VYKSaveAudioAddIn}}};
    };
    return {entry(&FakeSaver<0>::createInstance, 0), entry(&FakeSaver<1>::createInstance, 1)};
}

} // namespace fakes
