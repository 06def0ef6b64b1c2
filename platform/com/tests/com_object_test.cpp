/*
 * Checks the ComObject template and its companions: QueryInterface through an interface map with
 * dual, base and extra entries, a single identity across interfaces, final release and
 * destruction, failed construction, aggregation, class factories, and the object and lock counts a
 * ComModule keeps to decide whether it may unload. Sample, Failing, Inner, Outer, CountNotingSink
 * and Publisher are small ComObject classes whose hooks (finalConstruct, finalRelease, queryExtra,
 * aggregatable, countsInModule) the tests exercise, with static counters recording destruction and
 * final release. Tests on thisModule() compare its counts with the values read at their start.
 */
#include "platform/com/class_factory.h"
#include "platform/com/com_object.h"
#include "platform/com/connection_points.h"
#include "platform/com/dispatch.h"
#include "platform/com/error_info.h"
#include "platform/com/persistence.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using platform::ComObject;
using platform::thisModule;

struct IAlpha : IUnknown {
    VYK_DECLARE_IID("6E0C2A10-1B2C-4D3E-8F40-5A6B7C8D9E01")
    virtual HRESULT alpha(LONG* value) = 0;
};
struct IBeta : IDispatch {
    VYK_DECLARE_IID("6E0C2A10-1B2C-4D3E-8F40-5A6B7C8D9E02")
};
struct ITearOff : IUnknown {
    VYK_DECLARE_IID("6E0C2A10-1B2C-4D3E-8F40-5A6B7C8D9E03")
};
struct INotThere : IUnknown {
    VYK_DECLARE_IID("6E0C2A10-1B2C-4D3E-8F40-5A6B7C8D9E04")
};

// AddRef then Release returns the count after the Release, which equals the count before the call,
// and leaves it unchanged.
template <class T> ULONG refCount(T* p)
{
    p->AddRef();
    return p->Release();
}

// Listing IPersistPropertyBag also answers its base IPersist, and the DispatchImpl base answers
// IDispatch for the dual IBeta.
class Sample : public ComObject<Sample, IAlpha, platform::DispatchImpl<Sample, IBeta>, IPersistPropertyBag> {
public:
    // Static so a test can read them after the object is gone; tests reset them before use.
    static inline int finalReleases = 0;
    static inline int destroyed = 0;
    ~Sample() override { ++destroyed; }

    static const platform::DispatchTable& dispatchTable()
    {
        static const platform::DispatchTable table{};
        return table;
    }
    // Counted so a test can see it ran exactly once on the last Release.
    void finalRelease() { ++finalReleases; }
    // Consulted for an IID the map does not list; anything but ITearOff gets E_NOINTERFACE. The
    // AddRef balances the Release the caller will make.
    HRESULT queryExtra(REFIID riid, void** ppv)
    {
        if (riid != ITearOff::iid) return E_NOINTERFACE;
        // Answered by the object itself through its IAlpha, as a tear-off entry would be.
        *ppv = static_cast<IAlpha*>(this);
        AddRef();
        return S_OK;
    }

    HRESULT alpha(LONG* value) override
    {
        *value = 7;
        return S_OK;
    }
    HRESULT GetClassID(CLSID* id) override
    {
        *id = GUID_NULL;
        return S_OK;
    }
    HRESULT InitNew() override { return S_OK; }
    HRESULT Load(IPropertyBag*, IErrorLog*) override { return S_OK; }
    HRESULT Save(IPropertyBag*, BOOL, BOOL) override { return S_OK; }
};

TEST(ComObject, InterfaceMapAnswersItsInterfacesTheirBasesAndExtraEntries)
{
    ComPtr<Sample> sample;
    ASSERT_EQ(Sample::create(sample), S_OK);
    struct Row {
        const char* name;
        IID iid;
        HRESULT hr;
    };
    const Row rows[] = {
        {"IUnknown", IID_IUnknown, S_OK},
        {"listed interface", IAlpha::iid, S_OK},
        {"dual interface", IBeta::iid, S_OK},
        {"IDispatch through the dual interface", IID_IDispatch, S_OK},
        {"named base interface", IPersist::iid, S_OK},
        {"derived persistence interface", IPersistPropertyBag::iid, S_OK},
        {"extra entry", ITearOff::iid, S_OK},
        {"absent", INotThere::iid, E_NOINTERFACE},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Non-null preset so a failing call can be seen to write nullptr.
        void* p = reinterpret_cast<void*>(1);
        EXPECT_EQ(sample->QueryInterface(row.iid, &p), row.hr);
        if (SUCCEEDED(row.hr)) {
            ASSERT_NE(p, nullptr);
            // Each successful query added a reference; releasing it here lets the final count come
            // out at 1.
            static_cast<IUnknown*>(p)->Release();
        } else {
            EXPECT_EQ(p, nullptr);
        }
    }
    // A null output pointer is refused with E_POINTER.
    EXPECT_EQ(sample->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
    EXPECT_EQ(refCount(sample.get()), 1u) << "every interface handed out was released";
}

TEST(ComObject, IdentityIsTheSameUnknownFromEveryInterface)
{
    ComPtr<Sample> sample;
    ASSERT_EQ(Sample::create(sample), S_OK);
    ComPtr<IUnknown> fromAlpha, fromBeta;
    // Identity is asked from two vtables, IAlpha and the dual IBeta, which must give the same
    // IUnknown pointer.
    static_cast<IAlpha*>(sample.get())->QueryInterface(IID_IUnknown, fromAlpha.putVoid());
    ComPtr<IBeta> beta;
    ASSERT_EQ(sample->QueryInterface(beta.put()), S_OK);
    beta->QueryInterface(IID_IUnknown, fromBeta.putVoid());
    EXPECT_EQ(fromAlpha.get(), fromBeta.get());
    LONG value = 0;
    ComPtr<IAlpha> alpha;
    // Querying from IBeta to IAlpha reaches the same object, whose alpha answers 7.
    ASSERT_EQ(beta->QueryInterface(alpha.put()), S_OK);
    EXPECT_EQ(alpha->alpha(&value), S_OK);
    EXPECT_EQ(value, 7);
}

TEST(ComObject, LastReleaseRunsFinalReleaseOnceAndDeletes)
{
    Sample::finalReleases = 0;
    Sample::destroyed = 0;
    const LONG before = thisModule().objectCount();
    {
        ComPtr<Sample> sample;
        ASSERT_EQ(Sample::create(sample), S_OK);
        EXPECT_EQ(thisModule().objectCount(), before + 1);
        // The copy adds a reference, so the count is two and only the second release at scope end
        // is the last.
        ComPtr<Sample> second = sample;
        EXPECT_EQ(refCount(sample.get()), 2u);
    }
    EXPECT_EQ(Sample::finalReleases, 1);
    EXPECT_EQ(Sample::destroyed, 1);
    EXPECT_EQ(thisModule().objectCount(), before);
}

class Failing : public ComObject<Failing, IAlpha> {
public:
    static inline int destroyed = 0;
    ~Failing() override { ++destroyed; }
    HRESULT finalConstruct() { return E_OUTOFMEMORY; }
    HRESULT alpha(LONG*) override { return E_NOTIMPL; }
};

TEST(ComObject, FailedFinalConstructDestroysTheObjectAndReportsTheError)
{
    Failing::destroyed = 0;
    void* p = reinterpret_cast<void*>(1);
    // finalConstruct fails, so its error is returned, the output is cleared and the object is
    // destroyed once.
    EXPECT_EQ(Failing::createInstance(nullptr, IAlpha::iid, &p), E_OUTOFMEMORY);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(Failing::destroyed, 1);
    // Construction succeeds but the IID is not offered, which also clears the output.
    EXPECT_EQ(Sample::createInstance(nullptr, INotThere::iid, &p), E_NOINTERFACE);
    EXPECT_EQ(p, nullptr);
}

// ---- aggregation
// ----------------------------------------------------------------------------------------------

class Inner : public ComObject<Inner, IAlpha> {
public:
    // Allows creation with a non-null outer unknown; Sample, without this flag, refuses one.
    static constexpr bool aggregatable = true;
    HRESULT alpha(LONG* value) override
    {
        *value = 42;
        return S_OK;
    }
};

// The outer object exposes the inner one's IAlpha through queryExtra.
class Outer : public ComObject<Outer, ITearOff> {
public:
    static inline int destroyed = 0;
    ~Outer() override { ++destroyed; }
    HRESULT finalConstruct()
    {
        // Passes this object as the controlling unknown and asks for IID_IUnknown, which an
        // aggregated inner requires, so m_inner is the inner's own non-delegating unknown.
        return Inner::createInstance(controllingUnknown(), IID_IUnknown, m_inner.putVoid());
    }
    // Anything the outer's own map lacks is forwarded to the inner, so IAlpha comes from Inner and
    // answers 42.
    HRESULT queryExtra(REFIID riid, void** ppv) { return m_inner->QueryInterface(riid, ppv); }
    ComPtr<IUnknown> m_inner;
};

TEST(ComObject, AggregatedObjectDelegatesToItsOuterUnknown)
{
    Outer::destroyed = 0;
    ComPtr<Outer> outer;
    ASSERT_EQ(Outer::create(outer), S_OK);
    ComPtr<IAlpha> alpha;
    ASSERT_EQ(outer->QueryInterface(alpha.put()), S_OK);
    LONG value = 0;
    EXPECT_EQ(alpha->alpha(&value), S_OK);
    EXPECT_EQ(value, 42);

    // IUnknown asked through the inner's IAlpha comes back as the outer's identity, since the
    // inner delegates to its controlling unknown.
    ComPtr<IUnknown> identity, outerIdentity;
    ASSERT_EQ(alpha->QueryInterface(IID_IUnknown, identity.putVoid()), S_OK);
    ASSERT_EQ(outer->QueryInterface(IID_IUnknown, outerIdentity.putVoid()), S_OK);
    EXPECT_EQ(identity.get(), outerIdentity.get()) << "the inner object's IUnknown is the outer one";
    ComPtr<ITearOff> back;
    EXPECT_EQ(alpha->QueryInterface(back.put()), S_OK)
        << "QueryInterface on the inner interface reaches the outer";
    EXPECT_NE(outer->m_inner.get(), identity.get())
        << "the outer holds the inner's own non-delegating unknown";

    // References on the inner interface keep the outer object alive.
    identity.reset();
    outerIdentity.reset();
    back.reset();
    outer.reset();
    EXPECT_EQ(Outer::destroyed, 0);
    alpha.reset();
    EXPECT_EQ(Outer::destroyed, 1);
}

TEST(ComObject, AggregationRules)
{
    ComPtr<Outer> outer;
    ASSERT_EQ(Outer::create(outer), S_OK);
    void* p = reinterpret_cast<void*>(1);
    // Sample is not aggregatable, so any outer unknown is refused.
    EXPECT_EQ(Sample::createInstance(outer.get(), IID_IUnknown, &p), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(p, nullptr);
    // Inner accepts an outer, but only together with IID_IUnknown.
    EXPECT_EQ(Inner::createInstance(outer.get(), IAlpha::iid, &p), E_INVALIDARG)
        << "an aggregating outer must ask for IUnknown";
    EXPECT_EQ(p, nullptr);
}

// ---- class factory and module counts
// ----------------------------------------------------------------------------

TEST(ClassFactory, CreatesInstancesAndLocksTheModule)
{
    EXPECT_EQ(IClassFactory::iid, makeGuid("00000001-0000-0000-C000-000000000046"));
    const LONG objects = thisModule().objectCount();
    const LONG locks = thisModule().lockCount();

    ComPtr<IClassFactory> factory;
    // The factory itself counts as a live object of the module.
    ASSERT_EQ(platform::classFactoryFor<Sample>(IClassFactory::iid, factory.putVoid()), S_OK);
    EXPECT_EQ(thisModule().objectCount(), objects + 1) << "a held factory keeps its module loaded";

    ComPtr<IAlpha> alpha;
    ASSERT_EQ(factory->CreateInstance(nullptr, IAlpha::iid, alpha.putVoid()), S_OK);
    EXPECT_EQ(thisModule().objectCount(), objects + 2);
    // A null output pointer fails with E_POINTER.
    EXPECT_EQ(factory->CreateInstance(nullptr, IAlpha::iid, nullptr), E_POINTER);
    ComPtr<IUnknown> aggregated;
    // Sample is not aggregatable, so the factory passes on CLASS_E_NOAGGREGATION.
    EXPECT_EQ(factory->CreateInstance(alpha.get(), IID_IUnknown, aggregated.putVoid()),
              CLASS_E_NOAGGREGATION);

    // The lock taken here stays after the instance and the factory are released, while the object
    // count falls back to its starting value.
    EXPECT_EQ(factory->LockServer(1), S_OK);
    alpha.reset();
    factory.reset();
    EXPECT_EQ(thisModule().lockCount(), locks + 1);
    EXPECT_EQ(thisModule().objectCount(), objects);
}

TEST(ComModule, CanUnloadOnlyWithNoObjectsAndNoLocks)
{
    platform::ComModule module;
    // canUnloadNow is S_OK only while both the object count and the lock count are zero.
    EXPECT_EQ(module.canUnloadNow(), S_OK);
    module.lock();
    EXPECT_EQ(module.canUnloadNow(), S_FALSE);
    module.unlock();
    EXPECT_EQ(module.canUnloadNow(), S_OK);
    // unlock returns the lock count after it, which stays at zero when nothing was locked.
    EXPECT_EQ(module.unlock(), 0) << "an unlock without a lock must not leave the count negative";
    module.lock();
    EXPECT_EQ(module.canUnloadNow(), S_FALSE);
    module.unlock();
    module.objectCreated();
    EXPECT_EQ(module.canUnloadNow(), S_FALSE);
    module.objectDestroyed();
    EXPECT_EQ(module.canUnloadNow(), S_OK);

    // The factory counts, and LockServer locks, on the module the factory was made for.
    ComPtr<IClassFactory> factory;
    // Bound to the local module rather than thisModule(), so the factory's object count and its
    // LockServer land there.
    ASSERT_EQ(platform::ClassFactory::create(&Sample::createInstance, module, IClassFactory::iid,
                                             factory.putVoid()),
              S_OK);
    EXPECT_EQ(module.objectCount(), 1);
    factory->LockServer(1);
    EXPECT_EQ(module.lockCount(), 1);
    factory.reset();
    EXPECT_EQ(module.canUnloadNow(), S_FALSE) << "the server lock outlives the factory";
    module.unlock();
    EXPECT_EQ(module.canUnloadNow(), S_OK);
}

TEST(ComModule, ModuleReferenceCountsAsALiveObjectPerCopy)
{
    platform::ComModule module;
    platform::ComModule other;
    {
        platform::ModuleReference reference(module);
        EXPECT_EQ(module.canUnloadNow(), S_FALSE);
        // reference makes 1 on module and the copy 2. moved starts on other; assigning reference
        // moves it to module, giving 3, and drops other back to 0. Dropping the copy gives 2, and
        // leaving the scope releases the last two.
        auto copy = std::make_shared<platform::ModuleReference>(reference);
        EXPECT_EQ(module.objectCount(), 2);
        platform::ModuleReference moved(other);
        moved = reference;
        EXPECT_EQ(other.canUnloadNow(), S_OK) << "assignment leaves the old module";
        EXPECT_EQ(module.objectCount(), 3);
        copy.reset();
        EXPECT_EQ(module.objectCount(), 2);
    }
    EXPECT_EQ(module.canUnloadNow(), S_OK);
}

// ---- a module's count over an object's whole destruction

struct DPings : IDispatch {
    VYK_DECLARE_IID("6E0C2A10-1B2C-4D3E-8F40-5A6B7C8D9E05")
};

// A sink that is not a live object of this module and notes the module's count when it is destroyed.
class CountNotingSink : public ComObject<CountNotingSink, platform::DispatchImpl<CountNotingSink, DPings>> {
public:
    // Not counted, so the count seen in its destructor reflects the publisher alone.
    static constexpr bool countsInModule = false;
    static inline LONG countWhenDestroyed = -1;
    ~CountNotingSink() override { countWhenDestroyed = thisModule().objectCount(); }
    static const platform::DispatchTable& dispatchTable()
    {
        static const platform::DispatchTable table{};
        return table;
    }
};

class Publisher : public ComObject<Publisher, IAlpha, platform::ConnectionPointContainer> {
public:
    // The connection point is added in the constructor and kept by reference.
    Publisher() : m_pings(addConnectionPoint(DPings::iid)) {}
    platform::ConnectionPoint& pings() { return m_pings; }
    HRESULT alpha(LONG* value) override
    {
        *value = 1;
        return S_OK;
    }

private:
    platform::ConnectionPoint& m_pings;
};

TEST(ComModule, ObjectStaysCountedUntilItsInterfaceBasesAreGone)
{
    // The container base releases its sinks after the object's own destructor: library code still runs then.
    const LONG objects = thisModule().objectCount();
    {
        ComPtr<Publisher> publisher;
        ASSERT_EQ(Publisher::create(publisher), S_OK);
        ComPtr<CountNotingSink> sink;
        ASSERT_EQ(CountNotingSink::create(sink), S_OK);
        DWORD cookie = 0;
        // After Advise, dropping the test's reference leaves the connection point holding the
        // sink's only one.
        ASSERT_EQ(publisher->pings().Advise(static_cast<DPings*>(sink.get()), &cookie), S_OK);
        sink.reset();
        // Only the publisher is counted; the sink is not.
        EXPECT_EQ(thisModule().objectCount(), objects + 1);
    }
    // The sink's destructor saw objects + 1, so the publisher was still counted when its sinks
    // were released; only afterwards does the count fall back.
    EXPECT_EQ(CountNotingSink::countWhenDestroyed, objects + 1);
    EXPECT_EQ(thisModule().objectCount(), objects);
}

TEST(ComInterfaces, IidsAreTheSystemsOwn)
{
    struct Row {
        const char* name;
        IID actual;
        const char* expected;
    };
    const Row rows[] = {
        {"IDispatch", IDispatch::iid, "00020400-0000-0000-C000-000000000046"},
        {"IEnumVARIANT", IEnumVARIANT::iid, "00020404-0000-0000-C000-000000000046"},
        {"IConnectionPointContainer", IConnectionPointContainer::iid, "B196B284-BAB4-101A-B69C-00AA00341D07"},
        {"IEnumConnectionPoints", IEnumConnectionPoints::iid, "B196B285-BAB4-101A-B69C-00AA00341D07"},
        {"IConnectionPoint", IConnectionPoint::iid, "B196B286-BAB4-101A-B69C-00AA00341D07"},
        {"IEnumConnections", IEnumConnections::iid, "B196B287-BAB4-101A-B69C-00AA00341D07"},
        {"ICreateErrorInfo", ICreateErrorInfo::iid, "22F03340-547D-101B-8E65-08002B2BD119"},
        {"IErrorInfo", IErrorInfo::iid, "1CF2B120-547D-101B-8E65-08002B2BD119"},
        {"ISupportErrorInfo", ISupportErrorInfo::iid, "DF0B3D60-548F-101B-8E65-08002B2BD119"},
        {"IPropertyBag", IPropertyBag::iid, "55272A00-42CB-11CE-8135-00AA004BB851"},
        {"IPersistPropertyBag", IPersistPropertyBag::iid, "37D84F60-42CB-11CE-8135-00AA004BB851"},
        {"IPersist", IPersist::iid, "0000010C-0000-0000-C000-000000000046"},
        {"IErrorLog", IErrorLog::iid, "3127CA40-446E-11CE-8135-00AA004BB851"},
        {"IPropertyPage", IPropertyPage::iid, "B196B28D-BAB4-101A-B69C-00AA00341D07"},
        {"IPropertyPageSite", IPropertyPageSite::iid, "B196B28C-BAB4-101A-B69C-00AA00341D07"},
        {"ISpecifyPropertyPages", ISpecifyPropertyPages::iid, "B196B28B-BAB4-101A-B69C-00AA00341D07"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.actual, *GUID::parse(std::string_view(row.expected))) << row.name;
}

} // namespace
