// ComObject: the base of every component object - reference counting, QueryInterface from an interface map,
// aggregation, creation - and ComModule, the live-object and lock count of one component library.
//
//     class CFoo : public platform::ComObject<CFoo, IFoo, platform::DispatchImpl<CFoo, IBar>> { ... };
//     ComPtr<CFoo> foo;  HRESULT hr = CFoo::create(foo, constructor args...);
//     CFoo::createInstance(outer, riid, ppv) is what a class factory calls.
//
// The interface map is the list of interfaces: each answers its own IID, the IIDs of the bases it names with
// `using BaseInterface = ...`, and IID_IDispatch when it derives IDispatch (the first such one). An entry may
// be a helper deriving the interface that names it as `using InterfaceType = IFoo`. Derived may add, all
// optional:
//     static constexpr bool aggregatable = true;          // default false: an outer unknown gives
//                                                          // CLASS_E_NOAGGREGATION
//     static constexpr bool countsInModule = false;       // default true; false for objects counted
//                                                          // elsewhere (a class factory counts in its
//                                                          // server's module)
//     HRESULT finalConstruct();                            // after construction; failure destroys the object
//     void finalRelease();                                 // when the last reference goes, before delete
//     HRESULT queryExtra(REFIID riid, void** ppv);          // other IIDs (tear-offs, an aggregated inner
//                                                          // object); AddRefs what it gives, like
//                                                          QueryInterface
// Reference counts are atomic: AddRef/Release/QueryInterface may be called from any thread.
//
// An object counts as live in its module from before its first interface base is built until after its last
// one is gone, so DllCanUnloadNow cannot answer S_OK while a base's destructor (a connection point container
// releasing its sinks) still runs library code.
#pragma once

#include "platform/com/com_ptr.h"
#include "platform/com/dispatch_interface.h"
#include "platform/com/unknown.h"

#include <atomic>
#include <new>
#include <type_traits>
#include <utility>

namespace platform {

// The counts that DllCanUnloadNow answers from. Each component library has its own (thisModule()).
class ComModule {
public:
    constexpr ComModule() = default;
    ComModule(const ComModule&) = delete;
    ComModule& operator=(const ComModule&) = delete;

    void objectCreated() noexcept { m_objects.fetch_add(1, std::memory_order_relaxed); }
    void objectDestroyed() noexcept { m_objects.fetch_sub(1, std::memory_order_acq_rel); }
    // LockServer(TRUE) / LockServer(FALSE); an unlock without a lock is ignored so the count can't go
    // negative.
    LONG lock() noexcept { return m_locks.fetch_add(1, std::memory_order_relaxed) + 1; }
    LONG unlock() noexcept
    {
        LONG n = m_locks.load(std::memory_order_relaxed);
        while (n > 0 && !m_locks.compare_exchange_weak(n, n - 1, std::memory_order_acq_rel))
            ;
        return n > 0 ? n - 1 : 0;
    }

    LONG objectCount() const noexcept { return m_objects.load(std::memory_order_acquire); }
    LONG lockCount() const noexcept { return m_locks.load(std::memory_order_acquire); }
    // S_OK when no object lives and no lock is held, else S_FALSE.
    HRESULT canUnloadNow() const noexcept { return objectCount() == 0 && lockCount() == 0 ? S_OK : S_FALSE; }

private:
    std::atomic<LONG> m_objects{0};
    std::atomic<LONG> m_locks{0};
};

// One instance per shared library or program: hidden visibility keeps every module's copy its own.
[[gnu::visibility("hidden")]] inline constinit ComModule vykThisModule;
[[gnu::visibility("hidden")]] inline ComModule& thisModule()
{
    return vykThisModule;
}

// Counts as one live object of a module while it exists, so the module's DllCanUnloadNow answers S_FALSE.
// State that library code may still use after its object is gone (a worker thread that can outlive a bounded
// stop wait) holds one; each copy counts on its own.
class ModuleReference {
public:
    explicit ModuleReference(ComModule& module = thisModule()) noexcept : m_module(&module)
    {
        m_module->objectCreated();
    }
    ModuleReference(const ModuleReference& other) noexcept : ModuleReference(*other.m_module) {}
    ModuleReference& operator=(const ModuleReference& other) noexcept
    {
        if (m_module != other.m_module) {
            other.m_module->objectCreated();
            m_module->objectDestroyed();
            m_module = other.m_module;
        }
        return *this;
    }
    ~ModuleReference() { m_module->objectDestroyed(); }

    ComModule& module() const noexcept { return *m_module; }

private:
    ComModule* m_module;
};

namespace com_detail {

// The first base of every ComObject: built before the interface bases and destroyed after them, it holds the
// object's count in its module for the object's whole construction and destruction. Empty, so it adds no size
// and shares the address of the first interface.
template <class Derived> class LiveObjectCount {
protected:
    LiveObjectCount() noexcept
    {
        if constexpr (Derived::countsInModule) thisModule().objectCreated();
    }
    ~LiveObjectCount()
    {
        if constexpr (Derived::countsInModule) thisModule().objectDestroyed();
    }
    LiveObjectCount(const LiveObjectCount&) = delete;
    LiveObjectCount& operator=(const LiveObjectCount&) = delete;
};

template <class I> struct InterfaceTypeOf {
    using type = I;
};
template <class I>
requires requires
{
    typename I::InterfaceType;
}
struct InterfaceTypeOf<I> {
    using type = typename I::InterfaceType;
};

// The interface pointer for riid reachable from p (p itself, a named base, IDispatch), or null.
template <class T> IUnknown* findIn(T* p, REFIID riid)
{
    if (riid == uuidof<T>()) return p;
    if constexpr (requires { typename T::BaseInterface; }) {
        using B = typename T::BaseInterface;
        if (IUnknown* found = findIn<B>(static_cast<B*>(p), riid)) return found;
    }
    if constexpr (std::is_base_of_v<IDispatch, T> && !std::is_same_v<T, IDispatch>) {
        if (riid == IID_IDispatch) return static_cast<IDispatch*>(p);
    }
    return nullptr;
}

} // namespace com_detail

template <class Derived, class... Interfaces>
class ComObject : private com_detail::LiveObjectCount<Derived>, public Interfaces... {
    static_assert(sizeof...(Interfaces) > 0, "a component object implements at least one interface");
    using First =
        typename com_detail::InterfaceTypeOf<std::tuple_element_t<0, std::tuple<Interfaces...>>>::type;

public:
    static constexpr bool aggregatable = false;
    static constexpr bool countsInModule = true;

    // IUnknown: delegates to the outer unknown when aggregated.
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        return m_outer ? m_outer->QueryInterface(riid, ppv) : internalQueryInterface(riid, ppv);
    }
    ULONG AddRef() override { return m_outer ? m_outer->AddRef() : internalAddRef(); }
    ULONG Release() override { return m_outer ? m_outer->Release() : internalRelease(); }
    template <class Q> HRESULT QueryInterface(Q** pp)
    {
        return QueryInterface(uuidof<Q>(), reinterpret_cast<void**>(pp));
    }

    // The object's identity: the outer unknown when aggregated, else its own IUnknown. No reference is added.
    IUnknown* controllingUnknown() { return m_outer ? m_outer : static_cast<IUnknown*>(identity()); }
    // The non-delegating unknown an aggregating outer object holds.
    IUnknown* innerUnknown() { return &m_inner; }
    bool isAggregated() const { return m_outer != nullptr; }
    ComModule& module() const { return *m_module; }

    // Creates a stand-alone object.
    template <class... Args> static HRESULT create(ComPtr<Derived>& out, Args&&... args)
    {
        out.reset();
        Derived* p = nullptr;
        try {
            p = new Derived(std::forward<Args>(args)...);
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        p->internalAddRef();
        const HRESULT hr = p->runFinalConstruct();
        if (FAILED(hr)) {
            p->internalRelease();
            return hr;
        }
        out = ComPtr<Derived>::adopt(p);
        return S_OK;
    }

    // Creates an object for a class factory; with an outer unknown only IID_IUnknown may be asked for, and
    // the inner (non-delegating) unknown is given.
    static HRESULT createInstance(IUnknown* outer, REFIID riid, void** ppv)
    {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (outer && !Derived::aggregatable) return CLASS_E_NOAGGREGATION;
        if (outer && riid != IID_IUnknown) return E_INVALIDARG;
        Derived* p = nullptr;
        try {
            p = new Derived();
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        p->m_outer = outer;
        p->internalAddRef();
        HRESULT hr = p->runFinalConstruct();
        if (SUCCEEDED(hr)) hr = p->internalQueryInterface(riid, ppv);
        p->internalRelease();
        return hr;
    }

    // The object's own (non-delegating) IUnknown methods.
    HRESULT internalQueryInterface(REFIID riid, void** ppv)
    {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        IUnknown* found = nullptr;
        if (riid == IID_IUnknown)
            found = m_outer ? static_cast<IUnknown*>(&m_inner) : static_cast<IUnknown*>(identity());
        else
            ((found = found ? found : findEntry<Interfaces>(riid)), ...);
        if (!found) {
            if constexpr (requires(Derived & d) { d.queryExtra(riid, ppv); })
                return static_cast<Derived*>(this)->queryExtra(riid, ppv);
            return E_NOINTERFACE;
        }
        found->AddRef();
        *ppv = found;
        return S_OK;
    }
    ULONG internalAddRef() { return m_refs.fetch_add(1, std::memory_order_relaxed) + 1; }
    ULONG internalRelease()
    {
        const ULONG n = m_refs.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (n == 0) {
            m_refs.store(1,
                         std::memory_order_relaxed); // a finalRelease that AddRefs/Releases must not re-enter
            if constexpr (requires(Derived & d) { d.finalRelease(); })
                static_cast<Derived*>(this)->finalRelease();
            delete static_cast<Derived*>(this);
        }
        return n;
    }

protected:
    ComObject() : m_module(&thisModule()) {}
    virtual ~ComObject() = default;
    ComObject(const ComObject&) = delete;
    ComObject& operator=(const ComObject&) = delete;

private:
    // The non-delegating unknown of an aggregated object.
    class NonDelegatingUnknown final : public IUnknown {
    public:
        explicit NonDelegatingUnknown(ComObject* owner) : m_owner(owner) {}
        HRESULT QueryInterface(REFIID riid, void** ppv) override
        {
            return m_owner->internalQueryInterface(riid, ppv);
        }
        ULONG AddRef() override { return m_owner->internalAddRef(); }
        ULONG Release() override { return m_owner->internalRelease(); }

    private:
        ComObject* m_owner;
    };

    First* identity()
    {
        return static_cast<First*>(static_cast<std::tuple_element_t<0, std::tuple<Interfaces...>>*>(this));
    }

    template <class I> IUnknown* findEntry(REFIID riid)
    {
        using T = typename com_detail::InterfaceTypeOf<I>::type;
        return com_detail::findIn<T>(static_cast<T*>(static_cast<I*>(this)), riid);
    }

    HRESULT runFinalConstruct()
    {
        if constexpr (requires(Derived & d) { d.finalConstruct(); }) {
            try {
                return static_cast<Derived*>(this)->finalConstruct();
            } catch (const std::bad_alloc&) {
                return E_OUTOFMEMORY;
            }
        }
        return S_OK;
    }

    std::atomic<ULONG> m_refs{0};
    IUnknown* m_outer = nullptr; // not held: the outer object owns this one
    NonDelegatingUnknown m_inner{this};
    ComModule* m_module;
};

} // namespace platform
