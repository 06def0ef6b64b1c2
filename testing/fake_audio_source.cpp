// The fake audio source: an IVYKAudioInfo that keeps its description, records what it held at OpenAudio and
// answers as its slot's script says.
#include "testing/fake_audio_info_base.h"
#include "testing/fake_components.h"
#include "testing/fake_components_internal.h"

#include "interfaces/vyk_audio.h"
#include "interfaces/vyk_bag.h"
#include "platform/com/com_object.h"
#include "platform/com/error_info.h"
#include "platform/com/persistence.h"

#include <array>
#include <mutex>

namespace fakes {

namespace {

// One lock for the state every slot's sources share; it is a function-local static, so it exists
// before any source is made.
std::mutex& recordLock()
{
    static std::mutex lock;
    return lock;
}

// Of one slot: the script a test sets, and a copy of a source's state for each OpenAudio, in call
// order.
struct SlotState {
    FakeAudioSourceScript script;
    std::vector<FakeOpenAttempt> attempts;
};

// Indexed by a source's Slot parameter; the state lasts for the whole program until
// resetFakeAudioSources.
std::array<SlotState, kFakeAudioSourceSlots>& slotStates()
{
    static std::array<SlotState, kFakeAudioSourceSlots> state;
    return state;
}

// A registry bag gives "base key in hex|section|sub-section" (base key 0x10 with section "A" and
// no sub-section: "10|A|"); the getters' results are not checked, so a failing one leaves 0 or an
// empty part. Any other bag is just "bag".
QString describeBag(IPropertyBag* bag)
{
    ComPtr<IVYKRegistryBag> registryBag;
    if (FAILED(bag->QueryInterface(IVYKRegistryBag::iid, registryBag.putVoid())))
        return QStringLiteral("bag");
    LONG baseKey = 0;
    QString section, subSection;
    registryBag->get_BaseKey(&baseKey);
    registryBag->get_Section(&section);
    registryBag->get_SubSection(&subSection);
    return QStringLiteral("%1|%2|%3").arg(QString::number(ULONG(baseKey), 16), section, subSection);
}

// Each Slot is a class of its own with its own CLSID, so several fake sources can be registered
// and scripted apart.
template <int Slot>
class FakeAudioSource
    : public platform::ComObject<FakeAudioSource<Slot>,
                                 platform::DispatchImpl<FakeAudioSource<Slot>, FakeAudioInfoBase>,
                                 IPersistPropertyBag, IVYKPathLogon> {
public:
    static const platform::DispatchTable& dispatchTable()
    {
        return VYKAudioInfoDispatchTable<FakeAudioSource>();
    }

    // With the script's creatable cleared, creation fails, letting a test play a class that cannot
    // be made.
    HRESULT finalConstruct()
    {
        std::lock_guard lock(recordLock());
        return slotStates()[Slot].script.creatable ? S_OK : E_OUTOFMEMORY;
    }

    // IVYKAudio
    HRESULT put_Path(const QString& v) override
    {
        // A new path drops the logon kept for the old one.
        m_state.logon.clear();
        return set(m_state.path, v);
    }
    HRESULT get_Path(QString* p) override { return get(m_state.path, p); }
    HRESULT put_Location(const QString& v) override { return set(m_state.location, v); }
    HRESULT get_Location(QString* p) override { return get(m_state.location, p); }
    HRESULT put_Date(DATE v) override { return set(m_state.date, v); }
    HRESULT get_Date(DATE* p) override { return getOptional(m_state.date, p); }
    HRESULT get_RangeStart(DATE* p) override { return getOptional(m_state.rangeStart, p); }
    HRESULT put_RangeStart(DATE v) override { return putRange(&FakeOpenAttempt::rangeStart, v); }
    HRESULT get_RangeEnd(DATE* p) override { return getOptional(m_state.rangeEnd, p); }
    HRESULT put_RangeEnd(DATE v) override { return putRange(&FakeOpenAttempt::rangeEnd, v); }

    // IVYKAudioInfo: what the fake plays a part in, the rest not implemented.
    HRESULT OpenAudio() override
    {
        // The script's open and description are copied under the lock and open runs after it is
        // released: the lock is not recursive, so an open that calls fakeOpenAttempts would
        // otherwise deadlock.
        std::function<HRESULT(const FakeOpenAttempt&)> open;
        QString description;
        {
            std::lock_guard lock(recordLock());
            SlotState& slot = slotStates()[Slot];
            // The index of this object's newest record, which later range setters update.
            m_attempt = slot.attempts.size();
            slot.attempts.push_back(m_state);
            open = slot.script.open;
            description = slot.script.failureDescription;
        }
        // Without a scripted open the call succeeds; a failure goes out through reportError with
        // the script's description.
        const HRESULT hr = open ? open(m_state) : S_OK;
        if (FAILED(hr))
            return platform::reportError(hr, QStringLiteral("VYK.FakeAudioSource"), description,
                                         IVYKAudioInfo::iid);
        return hr;
    }
    HRESULT UnloadAudio() override
    {
        // Everything but the bags loaded so far is cleared.
        m_state = FakeOpenAttempt{{}, {}, {}, m_state.loadedBags, {}, {}, {}};
        return S_OK;
    }
    HRESULT CloseAudio() override { return S_OK; }
    HRESULT RefreshAudio() override { return S_OK; }

    // IVYKPathLogon: keeps the logon of its path as it came.
    HRESULT HandPathLogon(IVYKPathLogon* target) override
    {
        if (!target) return E_POINTER;
        // S_FALSE when no logon is kept; otherwise the target's own answer.
        return m_state.logon.isEmpty() ? S_FALSE : target->TakePathLogon(m_state.logon);
    }
    HRESULT TakePathLogon(const QString& enciphered) override { return set(m_state.logon, enciphered); }

    // IPersistPropertyBag: records the bag.
    HRESULT GetClassID(CLSID* clsid) override
    {
        if (!clsid) return E_POINTER;
        *clsid = fakeAudioSourceClsid(Slot);
        return S_OK;
    }
    HRESULT InitNew() override { return S_OK; }
    HRESULT Load(IPropertyBag* bag, IErrorLog*) override
    {
        if (!bag) return E_INVALIDARG;
        // Each Load appends, so a record made at OpenAudio lists every bag loaded before it.
        m_state.loadedBags.push_back(describeBag(bag));
        return S_OK;
    }
    // Writes its description as an audio object does into a shortcut: sub-section "Audio".
    HRESULT Save(IPropertyBag* bag, BOOL, BOOL) override
    {
        if (!bag) return E_INVALIDARG;
        // The sub-section is switched only for a bag with IVYKBag, and set back to empty after the
        // writes whether they succeeded or not.
        ComPtr<IVYKBag> vykBag;
        if (SUCCEEDED(bag->QueryInterface(IVYKBag::iid, vykBag.putVoid())))
            vykBag->put_SubSection(QStringLiteral("Audio"));
        Variant path(m_state.path), location(m_state.location);
        HRESULT hr = bag->Write(QStringLiteral("Path"), &path);
        if (SUCCEEDED(hr)) hr = bag->Write(QStringLiteral("Location"), &location);
        // RangeStart is written only when it has been set; the date and the range end are not
        // written.
        if (SUCCEEDED(hr) && m_state.rangeStart) {
            Variant start = Variant::fromDate(*m_state.rangeStart);
            hr = bag->Write(QStringLiteral("RangeStart"), &start);
        }
        if (vykBag) vykBag->put_SubSection(QString());
        return hr;
    }

private:
    template <class T> static HRESULT set(T& field, const T& value)
    {
        field = value;
        return S_OK;
    }
    // The template cannot take an optional field with a plain DATE (T would deduce two ways), so
    // this overload takes that case.
    static HRESULT set(std::optional<DATE>& field, DATE value)
    {
        field = value;
        return S_OK;
    }
    static HRESULT get(const QString& field, QString* p)
    {
        if (!p) return E_POINTER;
        *p = field;
        return S_OK;
    }
    static HRESULT getOptional(const std::optional<DATE>& field, DATE* p)
    {
        // Unset: the value 0 and E_FAIL.
        if (!p) return E_POINTER;
        *p = field.value_or(0);
        return field ? S_OK : E_FAIL;
    }
    // The value goes into this object's state and, once OpenAudio has recorded an attempt, into
    // that record too, so a range set after opening shows in fakeOpenAttempts; before any
    // OpenAudio, m_attempt is size_t(-1) and never below the size.
    HRESULT putRange(std::optional<DATE> FakeOpenAttempt::*member, DATE value)
    {
        m_state.*member = value;
        std::lock_guard lock(recordLock());
        auto& attempts = slotStates()[Slot].attempts;
        if (m_attempt < attempts.size()) attempts[m_attempt].*member = value;
        return S_OK;
    }

    FakeOpenAttempt m_state;
    std::size_t m_attempt = std::size_t(-1);
};

} // namespace

CLSID fakeAudioSourceClsid(int slot)
{
    // No bounds check: slot must lie from 0 to kFakeAudioSourceSlots - 1.
    static constexpr CLSID clsids[kFakeAudioSourceSlots] = {
        makeGuid("0FA4E500-0000-4000-8000-0000000000A0"),
        makeGuid("0FA4E501-0000-4000-8000-0000000000A1"),
        makeGuid("0FA4E502-0000-4000-8000-0000000000A2"),
    };
    return clsids[slot];
}

FakeAudioSourceScript& fakeAudioSourceScript(int slot)
{
    // The script by reference, for the test to fill in; sources read it under recordLock.
    return slotStates()[slot].script;
}

std::vector<FakeOpenAttempt> fakeOpenAttempts(int slot)
{
    // A copy taken under the lock, unchanged by later opens.
    std::lock_guard lock(recordLock());
    return slotStates()[slot].attempts;
}

void resetFakeAudioSources()
{
    // Clears the scripts and records of every slot; live sources keep their own state and record
    // index.
    std::lock_guard lock(recordLock());
    for (SlotState& slot : slotStates())
        slot = SlotState{};
}

std::vector<platform::ModuleClass> fakeAudioSourceClasses()
{
    // One entry per slot: the creator of that slot's class, its CLSID, names numbered by slot, the
    // "Free" threading model and CATID_VykAudioSource, so a category lookup finds every fake
    // source.
    const auto entry = [](platform::CreatorFunction create, int slot) {
        return platform::ModuleClass{create,
                                     {fakeAudioSourceClsid(slot),
                                      QStringLiteral("VYK Fake Audio Source %1").arg(slot),
                                      QStringLiteral("VYK.FakeAudioSource%1.1").arg(slot),
                                      QStringLiteral("VYK.FakeAudioSource%1").arg(slot),
                                      QStringLiteral("Free"),
                                      true,
                                      {CATID_VykAudioSource}}};
    };
    return {entry(&FakeAudioSource<0>::createInstance, 0), entry(&FakeAudioSource<1>::createInstance, 1),
            entry(&FakeAudioSource<2>::createInstance, 2)};
}

} // namespace fakes
