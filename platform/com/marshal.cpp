#include "platform/com/marshal.h"

#include "platform/com/com_ptr.h"
#include "platform/com/dispatch.h"

#include "platform/registry/registry.h"

#include <atomic>
#include <mutex>
#include <set>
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

// A proxy for an object of a single-threaded apartment. Reference counting is local and thread-safe; the
// object's own reference (held by the stub) is released on the object's thread.
class ApartmentProxy final : public IDispatch, public IApartmentProxy {
public:
    ApartmentProxy(std::shared_ptr<detail::ProxyStub> stub, bool hasDispatch)
        : m_stub(std::move(stub)), m_hasDispatch(hasDispatch)
    {
    }

    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (riid == IApartmentProxy::iid) {
            *ppv = static_cast<IApartmentProxy*>(this);
        } else if (onHomeThread()) {
            // On its own thread the proxy stands for the object.
            IUnknown* object = m_stub->object();
            return object ? object->QueryInterface(riid, ppv) : RPC_E_DISCONNECTED;
        } else if (riid == IID_IUnknown) {
            *ppv = static_cast<IDispatch*>(this);
        } else if (riid == IID_IDispatch && m_hasDispatch) {
            *ppv = static_cast<IDispatch*>(this);
        } else if (m_hasDispatch && isDispatchInterface(riid)) {
            // A dispatch interface is an IDispatch: answer it when the object does.
            RETURN_IF_FAILED(askObject(riid));
            *ppv = static_cast<IDispatch*>(this);
        } else {
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override
    {
        const ULONG refs = --m_refs;
        if (refs == 0) delete this;
        return refs;
    }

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

    std::shared_ptr<detail::ProxyStub> stub() const override { return m_stub; }
    bool hasDispatch() const { return m_hasDispatch; }

private:
    bool onHomeThread() const
    {
        const auto home = m_stub->home();
        return home && home->isCurrent();
    }

    HRESULT askObject(REFIID riid)
    {
        const auto home = m_stub->home();
        if (!home) return RPC_E_DISCONNECTED;
        return Apartment::runOn(home, [&]() -> HRESULT {
            IUnknown* object = m_stub->object();
            if (!object) return RPC_E_DISCONNECTED;
            ComPtr<IUnknown> answered;
            return object->QueryInterface(riid, answered.putVoid());
        });
    }

    template <class F> HRESULT call(F&& body)
    {
        const auto home = m_stub->home();
        if (!home) return RPC_E_DISCONNECTED;
        return Apartment::runOn(home, [&]() -> HRESULT {
            IUnknown* object = m_stub->object();
            if (!object) return RPC_E_DISCONNECTED;
            ComPtr<IDispatch> dispatch;
            RETURN_IF_FAILED(object->QueryInterface(IID_IDispatch, dispatch.putVoid()));
            return body(dispatch.get());
        });
    }

    const std::shared_ptr<detail::ProxyStub> m_stub;
    const bool m_hasDispatch;
    std::atomic<ULONG> m_refs = 1;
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

// A pointer for another apartment: the object's own `riid` when agile or a proxy, else a proxy answering it.
HRESULT marshalAny(REFIID riid, IUnknown* object, ComPtr<IUnknown>& out)
{
    if (!object) return E_INVALIDARG;
    IApartmentProxy* proxy = nullptr;
    if (SUCCEEDED(object->QueryInterface(IApartmentProxy::iid, reinterpret_cast<void**>(&proxy))) && proxy) {
        // Already a proxy: hand on the proxy itself, even on its owner's thread where it stands for the
        // object.
        auto* existing = static_cast<ApartmentProxy*>(proxy);
        if (riid != IID_IUnknown && (!isDispatchInterface(riid) || !existing->hasDispatch())) {
            proxy->Release();
            return E_NOINTERFACE;
        }
        out = ComPtr<IUnknown>::adopt(static_cast<IDispatch*>(existing));
        return S_OK;
    }
    ComPtr<IUnknown> itf;
    RETURN_IF_FAILED(object->QueryInterface(riid, itf.putVoid()));
    if (isAgile(object)) {
        out = std::move(itf);
        return S_OK;
    }
    if (riid != IID_IUnknown && !isDispatchInterface(riid))
        return E_NOINTERFACE; // no proxy for vtable interfaces: reach them through Apartment::runOn
    ComPtr<IDispatch> dispatch;
    const bool hasDispatch = SUCCEEDED(object->QueryInterface(IID_IDispatch, dispatch.putVoid()));
    if (riid != IID_IUnknown && !hasDispatch) return E_NOINTERFACE;
    auto stub = detail::ProxyStub::create(Apartment::current(), itf.get());
    out = ComPtr<IUnknown>::adopt(static_cast<IDispatch*>(new ApartmentProxy(std::move(stub), hasDispatch)));
    return S_OK;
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
