/*
 * Stands for objects of the peer's table in this process and keeps the process's registries of
 * interface proxy classes, stubs and dual interfaces under one mutex. A RemoteProxy is one peer
 * entry's identity: it answers IUnknown itself and, for other interfaces, builds an interface
 * proxy that it owns and that forwards QueryInterface, AddRef and Release back to it. Every
 * crossing call goes through RemoteProxy::call, which stamps the entry id and waits on
 * Connection::call. Connection::proxyFor reuses the live proxy of an id or makes a new one, and
 * the last Release forgets the proxy and sends the peer the references it received.
 */
#include "platform/com/remote_proxy.h"

#include "platform/com/marshal.h"
#include "platform/com/remote_connection.h"
#include "platform/com/standard_proxies.h"

#include <atomic>
#include <map>
#include <mutex>
#include <set>

namespace platform::remote {

namespace {

// Answered by remote proxies only, so that one can be told from an object.
struct IRemoteProxyMark : IUnknown {
    VYK_DECLARE_IID("3E5F7A90-1C2B-4D8E-9F60-7A1B2C3D4E5F")
};

struct Registries {
    std::mutex mutex;
    std::map<IID, InterfaceProxyFactory> proxies;
    std::map<IID, InterfaceStub> stubs;
    std::set<IID> duals;
};

Registries& registries()
{
    // Built on first use with the standard proxies and stubs already in, and never deleted, so
    // registrations and lookups keep working for the rest of the process.
    static Registries* const table = [] {
        auto* made = new Registries;
        addStandardProxies(made->proxies, made->stubs);
        return made;
    }();
    return *table;
}

// The factory is copied out under the lock; nullptr when no proxy class is registered for `iid`.
InterfaceProxyFactory proxyFactory(REFIID iid)
{
    std::lock_guard lock(registries().mutex);
    const auto it = registries().proxies.find(iid);
    return it == registries().proxies.end() ? nullptr : it->second;
}

} // namespace

// The generic proxy of IDispatch or a dispatch interface of a remote object.
class RemoteDispatch final : public IDispatch, public InterfaceProxyBase {
public:
    RemoteDispatch(RemoteProxy& owner, REFIID iid);
    IUnknown* itf() override { return static_cast<IDispatch*>(this); }

    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override;
    ULONG Release() override;
    // No type information crosses, so this proxy reports none.
    HRESULT GetTypeInfoCount(UINT* count) override
    {
        if (!count) return E_POINTER;
        *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** info) override
    {
        if (info) *info = nullptr;
        return DISP_E_BADINDEX;
    }
    HRESULT GetIDsOfNames(REFIID riid, const QString* names, UINT count, LCID lcid, DISPID* ids) override;
    HRESULT Invoke(DISPID dispid, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params, Variant* result,
                   EXCEPINFO* excep, UINT* argErr) override;

private:
    RemoteProxy& m_owner;
    const IID m_iid;
};

// A remote object's identity and the owner of its interface proxies.
class RemoteProxy final : public IUnknown, public RemoteObject {
public:
    RemoteProxy(std::shared_ptr<Connection> connection, std::uint64_t id)
        : m_connection(std::move(connection)), m_id(id)
    {
    }

    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        // Only these three are answered by the identity itself; any other IID needs an interface
        // proxy, and every pointer handed out adds to the one count in m_refs.
        if (riid == IID_IUnknown || riid == IAgileObject::iid || riid == IRemoteProxyMark::iid) {
            *ppv = static_cast<IUnknown*>(this);
            AddRef();
            return S_OK;
        }
        InterfaceProxyBase* made = nullptr;
        RETURN_IF_FAILED(interfaceProxy(riid, made));
        *ppv = made->itf();
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override
    {
        // forgetProxy removes this proxy only while the table still points at it, so a newer proxy
        // made for the same id by proxyFor stays. It may also close a client's connection that
        // holds nothing more, and then sendRelease writes nothing. The count sent is every arrival
        // of the reference: made once and received twice more sends 3.
        const ULONG refs = --m_refs;
        if (refs == 0) {
            m_connection->forgetProxy(m_id, this);
            m_connection->sendRelease(m_id, m_received.load());
            delete this;
        }
        return refs;
    }

    // Makes the generic proxy without asking the peer first, unlike QueryInterface.
    IDispatch* dispatchOf(REFIID iid) override
    {
        InterfaceProxyBase* made = nullptr;
        if (FAILED(madeProxy(iid, true, made))) return nullptr;
        // itf() of a generic proxy is its IDispatch pointer typed as IUnknown, so this cast gives
        // that same pointer.
        return static_cast<IDispatch*>(static_cast<void*>(made->itf()));
    }
    HRESULT callMethod(REFIID iid, std::uint32_t method, std::vector<Variant> args,
                       std::vector<Variant>& results) override
    {
        wire::Message request;
        request.call = wire::CallKind::Method;
        request.riid = iid;
        request.method = method;
        request.args = std::move(args);
        wire::Message reply;
        const HRESULT hr = call(request, reply);
        // The stub's results are taken even when the call failed.
        results = std::move(reply.args);
        return hr;
    }
    IUnknown& identity() override { return *this; }

    HRESULT call(wire::Message& request, wire::Message& reply)
    {
        request.objectId = m_id;
        return m_connection->call(request, reply);
    }
    // Increments only a count above zero, so a proxy already on its way to deletion is never
    // revived; proxyFor then makes a new one.
    bool tryAddRef()
    {
        ULONG refs = m_refs.load();
        while (refs != 0) {
            if (m_refs.compare_exchange_weak(refs, refs + 1)) return true;
        }
        return false;
    }
    void received() { ++m_received; }
    const Connection* connection() const { return m_connection.get(); }
    std::uint64_t id() const { return m_id; }

private:
    ~RemoteProxy() = default;

    // The interface proxy for `riid`: made once, after the object has answered the interface.
    HRESULT interfaceProxy(REFIID riid, InterfaceProxyBase*& made)
    {
        // An IID with neither a proxy class nor a dispatch interface fails here, before any call
        // crosses.
        const InterfaceProxyFactory factory = proxyFactory(riid);
        if (!factory && !isDispatchInterface(riid)) return E_NOINTERFACE;
        {
            std::lock_guard lock(m_mutex);
            const auto it = m_interfaces.find(riid);
            if (it != m_interfaces.end()) {
                made = it->second.get();
                return S_OK;
            }
        }
        wire::Message request;
        request.call = wire::CallKind::QueryInterface;
        request.riid = riid;
        wire::Message reply;
        RETURN_IF_FAILED(call(request, reply));
        // The peer has answered the interface; a dispatch interface without a proxy class gets the
        // generic proxy.
        return madeProxy(riid, !factory, made);
    }

    HRESULT madeProxy(REFIID riid, bool generic, InterfaceProxyBase*& made)
    {
        // Generic proxies and the interfaces handed out are kept in separate tables, so a dual
        // interface's proxy class and its generic proxy of the same IID can both exist.
        auto& table = generic ? m_dispatches : m_interfaces;
        {
            std::lock_guard lock(m_mutex);
            const auto it = table.find(riid);
            if (it != table.end()) {
                made = it->second.get();
                return S_OK;
            }
        }
        // Made outside the lock: a dual interface's proxy class asks for the generic proxy of its IID.
        std::unique_ptr<InterfaceProxyBase> candidate;
        if (generic) {
            candidate = std::make_unique<RemoteDispatch>(*this, riid);
        } else {
            const InterfaceProxyFactory factory = proxyFactory(riid);
            if (factory) candidate = factory(*this);
        }
        if (!candidate) return E_NOINTERFACE;
        std::lock_guard lock(m_mutex);
        auto& slot = table[riid];
        // Two threads may both build a candidate; the first stored wins and the other is destroyed
        // on return, so every caller gets the same proxy.
        if (!slot) slot = std::move(candidate); // else another thread made it first
        made = slot.get();
        return S_OK;
    }

    // Holding the connection keeps it alive for as long as any proxy of it lives.
    const std::shared_ptr<Connection> m_connection;
    const std::uint64_t m_id;
    // Starts at 1 for the reference that proxyFor adopts for its caller.
    std::atomic<ULONG> m_refs = 1;
    // Starts at 1 for the arrival that made this proxy; received() adds one each time the same id
    // arrives again.
    std::atomic<std::uint32_t> m_received = 1;
    std::mutex m_mutex;
    std::map<IID, std::unique_ptr<InterfaceProxyBase>> m_interfaces; // what QueryInterface hands out
    std::map<IID, std::unique_ptr<InterfaceProxyBase>> m_dispatches; // the generic proxies under them
};

RemoteDispatch::RemoteDispatch(RemoteProxy& owner, REFIID iid) : m_owner(owner), m_iid(iid) {}

HRESULT RemoteDispatch::QueryInterface(REFIID riid, void** ppv)
{
    return m_owner.QueryInterface(riid, ppv);
}
ULONG RemoteDispatch::AddRef()
{
    return m_owner.AddRef();
}
ULONG RemoteDispatch::Release()
{
    return m_owner.Release();
}

HRESULT RemoteDispatch::GetIDsOfNames(REFIID, const QString* names, UINT count, LCID lcid, DISPID* ids)
{
    if (!names || !ids) return E_POINTER;
    wire::Message request;
    request.call = wire::CallKind::GetIDsOfNames;
    request.riid = m_iid;
    request.lcid = lcid;
    // The riid argument is ignored; the proxy's own IID is sent.
    request.names.assign(names, names + count);
    wire::Message reply;
    const HRESULT hr = m_owner.call(request, reply);
    // Any name the reply gives no VT_I4 for gets DISPID_UNKNOWN: two names and one VT_I4 in the
    // reply leave ids[1] as DISPID_UNKNOWN, with the peer's HRESULT returned.
    for (UINT i = 0; i < count; ++i)
        ids[i] = i < reply.args.size() && reply.args[i].vt() == VT_I4 ? reply.args[i].lVal() : DISPID_UNKNOWN;
    return hr;
}

HRESULT RemoteDispatch::Invoke(DISPID dispid, REFIID, LCID lcid, WORD flags, DISPPARAMS* params,
                               Variant* result, EXCEPINFO* excep, UINT* argErr)
{
    wire::Message request;
    request.call = wire::CallKind::Invoke;
    request.riid = m_iid;
    request.dispid = dispid;
    request.lcid = lcid;
    request.flags = flags;
    request.wantResult = result != nullptr;
    if (params) {
        // The argument arrays are checked before any use, and more named arguments than arguments
        // are refused.
        if ((params->cArgs && !params->rgvarg) || (params->cNamedArgs && !params->rgdispidNamedArgs) ||
            params->cNamedArgs > params->cArgs)
            return E_INVALIDARG;
        for (UINT i = 0; i < params->cArgs; ++i) {
            // By-reference arguments cannot be written back across processes.
            if (params->rgvarg[i].isByRef()) {
                // The index reported is the position in rgvarg, which holds the arguments in
                // reverse order.
                if (argErr) *argErr = i;
                return DISP_E_TYPEMISMATCH;
            }
        }
        request.args.assign(params->rgvarg, params->rgvarg + params->cArgs);
        request.namedArgs.assign(params->rgdispidNamedArgs, params->rgdispidNamedArgs + params->cNamedArgs);
    }
    wire::Message reply;
    const HRESULT hr = m_owner.call(request, reply);
    // A reply with no values leaves an empty Variant.
    if (result) *result = reply.args.empty() ? Variant() : std::move(reply.args.front());
    if (excep && reply.excep) *excep = std::move(*reply.excep);
    // Without an EXCEPINFO the caller gets the member's own failure, as in its own process.
    if (hr == DISP_E_EXCEPTION && !excep && reply.excep && FAILED(reply.excep->scode))
        return reply.excep->scode;
    // The peer's argument index is passed on only for the two failures that report one.
    if (argErr && hr == DISP_E_TYPEMISMATCH) *argErr = reply.argErr;
    if (argErr && hr == DISP_E_PARAMNOTFOUND) *argErr = reply.argErr;
    return hr;
}

HRESULT Connection::proxyFor(std::uint64_t id, VARTYPE vt, ComPtr<IUnknown>& out)
{
    ComPtr<IUnknown> identity;
    RemoteProxy* proxy = nullptr;
    {
        std::lock_guard lock(m_tableMutex);
        // A missing id inserts a null slot here, which the else branch fills.
        RemoteProxy*& slot = m_proxies[id];
        // A proxy whose count already reached zero is replaced, not reused; the reference
        // tryAddRef took or the new proxy's first one is the one adopted below.
        if (slot && slot->tryAddRef()) {
            slot->received();
        } else {
            slot = new RemoteProxy(shared_from_this(), id);
        }
        proxy = slot;
        identity = ComPtr<IUnknown>::adopt(static_cast<IUnknown*>(proxy));
    }
    if (vt != VT_DISPATCH) {
        out = std::move(identity);
        return S_OK;
    }
    IDispatch* dispatch = proxy->dispatchOf(IID_IDispatch);
    // dispatchOf gives nullptr only when the generic proxy could not be made.
    if (!dispatch) return E_OUTOFMEMORY;
    out = ComPtr<IUnknown>(dispatch);
    return S_OK;
}

void registerInterfaceProxy(REFIID iid, InterfaceProxyFactory factory)
{
    std::lock_guard lock(registries().mutex);
    registries().proxies[iid] = factory;
}

void registerInterfaceStub(REFIID iid, InterfaceStub stub)
{
    std::lock_guard lock(registries().mutex);
    registries().stubs[iid] = stub;
}

InterfaceStub interfaceStub(REFIID iid)
{
    std::lock_guard lock(registries().mutex);
    const auto it = registries().stubs.find(iid);
    return it == registries().stubs.end() ? nullptr : it->second;
}

void declareDualInterface(REFIID iid)
{
    std::lock_guard lock(registries().mutex);
    registries().duals.insert(iid);
}

bool servesDispatchCalls(REFIID iid)
{
    // IDispatch and dispatch interfaces need no registry; only declared dual interfaces are looked
    // up under the lock.
    if (iid == IID_IDispatch || isDispatchInterface(iid)) return true;
    std::lock_guard lock(registries().mutex);
    return registries().duals.contains(iid);
}

bool isProxyOf(IUnknown* object, const Connection* connection, std::uint64_t* id)
{
    IUnknown* mark = nullptr;
    if (!object || FAILED(object->QueryInterface(IRemoteProxyMark::iid, reinterpret_cast<void**>(&mark))) ||
        !mark)
        return false;
    // Only a RemoteProxy answers the mark, with its own IUnknown, so this cast gives back that
    // proxy.
    auto* proxy = static_cast<RemoteProxy*>(mark);
    const bool ours = proxy->connection() == connection;
    // The id is written only for a proxy of this same connection; a proxy of another connection
    // gives false.
    if (ours && id) *id = proxy->id();
    mark->Release();
    return ours;
}

} // namespace platform::remote
