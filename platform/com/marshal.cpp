#include "platform/com/marshal.h"

#include "platform/com/com_ptr.h"
#include "platform/com/dispatch.h"

#include "platform/registry/registry.h"

#include <atomic>
#include <cassert>
#include <map>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

namespace platform {

class InterfaceStream {
public:
    explicit InterfaceStream(ComPtr<IUnknown> held) : m_held(std::move(held)) {}
    IUnknown* held() const { return m_held.get(); }

private:
    ComPtr<IUnknown> m_held;
};

namespace {

// Answered by proxies only, so that one can be told from an object.
struct IApartmentProxy : IUnknown {
    VYK_DECLARE_IID("6B1C3E52-2F7A-4C1D-9E0B-5A4D8C2F7E31")

    virtual std::shared_ptr<detail::ProxyStub> stub() const = 0;
};

HRESULT wrapInterfaces(Variant& value);

bool onHomeThread(const detail::ProxyStub& stub)
{
    const auto home = stub.home();
    return home && home->isCurrent();
}

// Runs `body` on the object's thread with the object's interface `iid`.
template <class F> HRESULT callObject(const detail::ProxyStub& stub, REFIID iid, F&& body)
{
    const auto home = stub.home();
    if (!home) return RPC_E_DISCONNECTED;
    return Apartment::runOn(home, [&]() -> HRESULT {
        IUnknown* object = stub.object();
        if (!object) return RPC_E_DISCONNECTED;
        ComPtr<IUnknown> itf;
        RETURN_IF_FAILED(object->QueryInterface(iid, itf.putVoid()));
        return body(itf.get());
    });
}

// The proxy of one dispatch interface (IDispatch itself or an interface derived from it): each call reaches
// that interface of the object, so a second dual interface or an event interface keeps its own member table.
// Lives as long as its manager, which answers its QueryInterface and counts its references.
class InterfaceProxy final : public IDispatch {
public:
    InterfaceProxy(IUnknown& manager, std::shared_ptr<detail::ProxyStub> stub, REFIID iid)
        : m_manager(manager), m_stub(std::move(stub)), m_iid(iid)
    {
    }

    HRESULT QueryInterface(REFIID riid, void** ppv) override { return m_manager.QueryInterface(riid, ppv); }
    ULONG AddRef() override { return m_manager.AddRef(); }
    ULONG Release() override { return m_manager.Release(); }

    HRESULT GetTypeInfoCount(UINT* pctinfo) override
    {
        return call([&](IDispatch* d) { return d->GetTypeInfoCount(pctinfo); });
    }
    HRESULT GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) override
    {
        // Type information is not provided across apartments.
        (void)iTInfo;
        (void)lcid;
        if (ppTInfo) *ppTInfo = nullptr;
        return DISP_E_BADINDEX;
    }
    HRESULT GetIDsOfNames(REFIID riid, const QString* rgszNames, UINT cNames, LCID lcid,
                          DISPID* rgDispId) override
    {
        return call([&](IDispatch* d) { return d->GetIDsOfNames(riid, rgszNames, cNames, lcid, rgDispId); });
    }
    HRESULT Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS* pDispParams,
                   Variant* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) override
    {
        // Interface arguments are handed over as pointers the callee's thread may use.
        std::vector<Variant> args;
        DISPPARAMS params;
        if (pDispParams) {
            params = *pDispParams;
            if (pDispParams->cArgs && !pDispParams->rgvarg) return E_INVALIDARG;
            args.assign(pDispParams->rgvarg, pDispParams->rgvarg + pDispParams->cArgs);
            for (Variant& arg : args)
                RETURN_IF_FAILED(wrapInterfaces(arg));
            params.rgvarg = args.data();
        }
        Variant result;
        EXCEPINFO excep;
        const HRESULT hr = call([&](IDispatch* d) {
            const HRESULT invoked =
                d->Invoke(dispIdMember, riid, lcid, wFlags, pDispParams ? &params : nullptr,
                          pVarResult ? &result : nullptr, pExcepInfo ? &excep : nullptr, puArgErr);
            if (excep.pfnDeferredFillIn) {
                excep.pfnDeferredFillIn(&excep);
                excep.pfnDeferredFillIn = nullptr;
            }
            // The result goes back to the caller's thread: marshal interfaces in it here, on the owner's.
            if (SUCCEEDED(invoked) && pVarResult) wrapInterfaces(result);
            return invoked;
        });
        if (pVarResult) *pVarResult = std::move(result);
        if (pExcepInfo && hr == DISP_E_EXCEPTION) *pExcepInfo = std::move(excep);
        return hr;
    }

private:
    template <class F> HRESULT call(F&& body)
    {
        // m_iid is IDispatch or derives from it: the object's pointer for it is an IDispatch.
        return callObject(*m_stub, m_iid, [&](IUnknown* itf) {
            return body(static_cast<IDispatch*>(static_cast<void*>(itf)));
        });
    }

    IUnknown& m_manager;
    const std::shared_ptr<detail::ProxyStub> m_stub;
    const IID m_iid;
};

class ProxyManager;

// The live proxy managers by (home apartment, object identity): one proxy per object while it lives. The
// mutex is held only to find, enter or remove a manager; under it nothing is called but a manager's count and
// its stub's object (lock order: table, then stub).
struct ProxyTable {
    using Key = std::pair<const Apartment*, const IUnknown*>;
    std::mutex mutex;
    std::map<Key, ProxyManager*> managers;
};

ProxyTable& proxyTable()
{
    // Never destroyed: a proxy may go after static destruction has begun.
    static ProxyTable* const table = new ProxyTable;
    return *table;
}

// A proxy for an object of a single-threaded apartment: its identity (IUnknown) and the owner of its
// interface proxies, one per interface asked for. Reference counting is local and thread-safe; the object's
// own reference (held by the stub) is released on the object's thread.
class ProxyManager final : public IApartmentProxy {
public:
    // The proxy of `object` (the calling thread's own) for other apartments: the one that lives, else a new
    // one.
    static HRESULT forObject(IUnknown* object, ComPtr<ProxyManager>& out)
    {
        const auto home = Apartment::current();
        assert(home && home->kind() == Apartment::Kind::SingleThreaded && "marshalled on the owner's thread");
        ComPtr<IUnknown> identity;
        RETURN_IF_FAILED(object->QueryInterface(IID_IUnknown, identity.putVoid()));
        const ProxyTable::Key key{home.get(), identity.get()};
        if (auto live = find(key, identity.get())) {
            out = std::move(live);
            return S_OK;
        }
        // Made outside the table's lock: the stub takes a reference and registers with the apartment.
        auto made = ComPtr<ProxyManager>::adopt(
            new ProxyManager(detail::ProxyStub::create(home, identity.get()), key));
        ComPtr<ProxyManager> unused;
        {
            std::lock_guard lock(proxyTable().mutex);
            ProxyManager*& slot = proxyTable().managers[key];
            if (slot && slot->isLiveFor(identity.get()) && slot->tryAddRef()) {
                unused = std::exchange(made, ComPtr<ProxyManager>::adopt(slot));
            } else {
                slot = made.get();
            }
        }
        out = std::move(made);
        return S_OK;
    }

    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (riid == IApartmentProxy::iid) {
            *ppv = static_cast<IApartmentProxy*>(this);
            AddRef();
            return S_OK;
        }
        if (onHomeThread(*m_stub)) {
            // On its own thread the proxy stands for the object.
            IUnknown* object = m_stub->object();
            return object ? object->QueryInterface(riid, ppv) : RPC_E_DISCONNECTED;
        }
        ComPtr<IUnknown> itf;
        RETURN_IF_FAILED(interfaceProxy(riid, itf));
        *ppv = itf.detach();
        return S_OK;
    }
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override
    {
        const ULONG refs = --m_refs;
        if (refs == 0) {
            {
                std::lock_guard lock(proxyTable().mutex);
                auto& managers = proxyTable().managers;
                const auto it = managers.find(m_key);
                if (it != managers.end() && it->second == this) managers.erase(it);
            }
            delete this;
        }
        return refs;
    }

    std::shared_ptr<detail::ProxyStub> stub() const override { return m_stub; }

    // The proxy's `riid` on any thread: its identity for IUnknown, an interface proxy for IDispatch and
    // dispatch interfaces the object answers; E_NOINTERFACE for others.
    HRESULT interfaceProxy(REFIID riid, ComPtr<IUnknown>& out)
    {
        if (riid == IID_IUnknown) {
            out = ComPtr<IUnknown>(static_cast<IApartmentProxy*>(this));
            return S_OK;
        }
        if (!isDispatchInterface(riid)) return E_NOINTERFACE;
        if (InterfaceProxy* made = madeFor(riid)) {
            out = ComPtr<IUnknown>(made);
            return S_OK;
        }
        RETURN_IF_FAILED(callObject(*m_stub, riid, [](IUnknown*) { return S_OK; }));
        std::lock_guard lock(m_mutex);
        auto& slot = m_interfaces[riid];
        if (!slot) slot = std::make_unique<InterfaceProxy>(*this, m_stub, riid);
        out = ComPtr<IUnknown>(slot.get());
        return S_OK;
    }

private:
    ProxyManager(std::shared_ptr<detail::ProxyStub> stub, ProxyTable::Key key)
        : m_stub(std::move(stub)), m_key(key)
    {
    }
    ~ProxyManager() = default;

    static ComPtr<ProxyManager> find(const ProxyTable::Key& key, IUnknown* identity)
    {
        std::lock_guard lock(proxyTable().mutex);
        const auto it = proxyTable().managers.find(key);
        if (it == proxyTable().managers.end()) return {};
        ProxyManager* manager = it->second;
        if (!manager->isLiveFor(identity) || !manager->tryAddRef()) return {};
        return ComPtr<ProxyManager>::adopt(manager);
    }

    // Whether this proxy still holds `identity` (not once its apartment has ended). On the home thread.
    bool isLiveFor(IUnknown* identity) const { return m_stub->object() == identity; }

    // A reference unless the count has reached zero (the manager is on its way out). Under the table's lock.
    bool tryAddRef()
    {
        ULONG refs = m_refs.load();
        while (refs != 0) {
            if (m_refs.compare_exchange_weak(refs, refs + 1)) return true;
        }
        return false;
    }

    InterfaceProxy* madeFor(REFIID riid)
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_interfaces.find(riid);
        return it == m_interfaces.end() ? nullptr : it->second.get();
    }

    const std::shared_ptr<detail::ProxyStub> m_stub;
    const ProxyTable::Key m_key;
    std::atomic<ULONG> m_refs = 1;
    std::mutex m_mutex;
    std::map<IID, std::unique_ptr<InterfaceProxy>> m_interfaces;
};

bool isAgile(IUnknown* object)
{
    const auto mine = Apartment::current();
    if (!mine || mine->kind() == Apartment::Kind::MultiThreaded) return true;
    IUnknown* agile = nullptr;
    if (SUCCEEDED(object->QueryInterface(IAgileObject::iid, reinterpret_cast<void**>(&agile))) && agile) {
        agile->Release();
        return true;
    }
    return false;
}

// A pointer for another apartment: the object's own `riid` when agile, else the proxy's (an object that is
// already a proxy is handed on as itself, even on its owner's thread where it stands for the object).
HRESULT marshalAny(REFIID riid, IUnknown* object, ComPtr<IUnknown>& out)
{
    if (!object) return E_INVALIDARG;
    IApartmentProxy* proxy = nullptr;
    if (SUCCEEDED(object->QueryInterface(IApartmentProxy::iid, reinterpret_cast<void**>(&proxy))) && proxy) {
        auto manager = ComPtr<ProxyManager>::adopt(static_cast<ProxyManager*>(proxy));
        return manager->interfaceProxy(riid, out);
    }
    ComPtr<IUnknown> itf;
    RETURN_IF_FAILED(object->QueryInterface(riid, itf.putVoid()));
    if (isAgile(object)) {
        out = std::move(itf);
        return S_OK;
    }
    if (riid != IID_IUnknown && !isDispatchInterface(riid))
        return E_NOINTERFACE; // no proxy for vtable interfaces: reach them through Apartment::runOn
    ComPtr<ProxyManager> manager;
    RETURN_IF_FAILED(ProxyManager::forObject(object, manager));
    return manager->interfaceProxy(riid, out);
}

// Replaces an interface value (VT_DISPATCH or VT_UNKNOWN) by a pointer the other side's thread may use.
HRESULT wrapInterfaces(Variant& value)
{
    if (value.vt() != VT_DISPATCH && value.vt() != VT_UNKNOWN) return S_OK;
    IUnknown* object = value.punkVal();
    if (!object || isAgile(object)) return S_OK;
    const IID& iid = value.vt() == VT_DISPATCH ? IID_IDispatch : IID_IUnknown;
    ComPtr<IUnknown> wrapped;
    RETURN_IF_FAILED(marshalAny(iid, object, wrapped));
    if (value.vt() == VT_DISPATCH)
        value = Variant(reinterpret_cast<IDispatch*>(wrapped.get()));
    else
        value = Variant(wrapped.get());
    return S_OK;
}

} // namespace

namespace {
std::mutex g_dispatchInterfacesMutex;
std::set<IID> g_dispatchInterfaces;
} // namespace

void declareDispatchInterface(REFIID iid)
{
    std::lock_guard lock(g_dispatchInterfacesMutex);
    g_dispatchInterfaces.insert(iid);
}

bool isDispatchInterface(REFIID iid)
{
    if (iid == IID_IDispatch) return true;
    {
        std::lock_guard lock(g_dispatchInterfacesMutex);
        if (g_dispatchInterfaces.count(iid)) return true;
    }
    RegistryKey key;
    if (key.open(HKEY_CLASSES_ROOT, QStringLiteral("Interface\\%1\\ProxyStubClsid32").arg(iid.toString())) !=
        ERROR_SUCCESS)
        return false;
    const auto text = key.stringValue(QString());
    const auto clsid = text ? GUID::parse(*text) : std::nullopt;
    return clsid && *clsid == CLSID_PSDispatch;
}

void releaseInterfaceStream(InterfaceStream* stream)
{
    delete stream;
}

HRESULT marshalInterface(REFIID riid, IUnknown* object, void** ppv)
{
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    ComPtr<IUnknown> out;
    RETURN_IF_FAILED(marshalAny(riid, object, out));
    *ppv = out.detach();
    return S_OK;
}

std::shared_ptr<Apartment> apartmentOf(IUnknown* object)
{
    if (!object) return nullptr;
    IApartmentProxy* proxy = nullptr;
    if (FAILED(object->QueryInterface(IApartmentProxy::iid, reinterpret_cast<void**>(&proxy))) || !proxy)
        return nullptr;
    auto home = proxy->stub()->home();
    proxy->Release();
    return home;
}

bool isProxy(IUnknown* object)
{
    if (!object) return false;
    IApartmentProxy* proxy = nullptr;
    if (FAILED(object->QueryInterface(IApartmentProxy::iid, reinterpret_cast<void**>(&proxy))) || !proxy)
        return false;
    proxy->Release();
    return true;
}

} // namespace platform

HRESULT CoMarshalInterThreadInterfaceInStream(REFIID riid, IUnknown* object,
                                              platform::InterfaceStream** stream)
{
    if (!stream) return E_INVALIDARG;
    *stream = nullptr;
    if (!object) return E_INVALIDARG;
    ComPtr<IUnknown> held;
    RETURN_IF_FAILED(platform::marshalAny(riid, object, held));
    *stream = new platform::InterfaceStream(std::move(held));
    return S_OK;
}

HRESULT CoGetInterfaceAndReleaseStream(platform::InterfaceStream* stream, REFIID riid, void** ppv)
{
    if (!ppv) return E_INVALIDARG;
    *ppv = nullptr;
    if (!stream) return E_INVALIDARG;
    const HRESULT hr = stream->held()->QueryInterface(riid, ppv);
    platform::releaseInterfaceStream(stream);
    return hr;
}
