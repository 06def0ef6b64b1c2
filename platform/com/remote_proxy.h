// Proxies of objects in another process: one identity (IUnknown) per object of the peer's table, making an
// interface proxy per interface asked for. IDispatch and dispatch interfaces are served generically (every
// call is an Invoke or GetIDsOfNames that crosses); other interfaces need a proxy class registered by IID
// (dual interfaces forward each member to Invoke by DISPID; vtable interfaces send method calls that a stub
// registered for the same IID serves on the other side). IPersist, IPersistPropertyBag,
// IConnectionPointContainer and IConnectionPoint have theirs from the start (standard_proxies.h).
//
// Proxies answer IAgileObject: any thread of the process may call them; the caller waits for the reply
// (an STA keeps its calls flowing). The last release sends the peer the references this proxy received.
#pragma once

#include "platform/com/dispatch.h"
#include "platform/com/wire_format.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace platform::remote {

class Connection;

// What an interface proxy class can do with the object it stands for.
class RemoteObject {
public:
    // The generic dispatch proxy of `iid` (IDispatch or a dispatch interface), owned by the same identity.
    virtual IDispatch* dispatchOf(REFIID iid) = 0;
    // Calls method `method` of vtable interface `iid` with `args`; `results` receive what the stub gives.
    virtual HRESULT callMethod(REFIID iid, std::uint32_t method, std::vector<Variant> args,
                               std::vector<Variant>& results) = 0;
    // The identity, for the interface proxy's QueryInterface, AddRef and Release.
    virtual IUnknown& identity() = 0;

protected:
    ~RemoteObject() = default;
};

// An interface proxy made for one identity and owned by it; itf() is the interface it answers.
class InterfaceProxyBase {
public:
    virtual ~InterfaceProxyBase() = default;
    virtual IUnknown* itf() = 0;
};
using InterfaceProxyFactory = std::unique_ptr<InterfaceProxyBase> (*)(RemoteObject& object);

// Serves method calls of a vtable interface on the object's side: `itf` is the object's interface `iid`.
using InterfaceStub = HRESULT (*)(IUnknown* itf, std::uint32_t method, std::vector<Variant>& args,
                                  std::vector<Variant>& results);

// Makes the proxy class and the stub of an interface known in this process.
void registerInterfaceProxy(REFIID iid, InterfaceProxyFactory factory);
void registerInterfaceStub(REFIID iid, InterfaceStub stub);
InterfaceStub interfaceStub(REFIID iid);
// Makes `iid` known as a dual interface (derived from IDispatch) in this process, so that GetIDsOfNames and
// Invoke that arrive through it are served. Those calls are served only through IDispatch, dispatch
// interfaces (isDispatchInterface), dual interfaces declared here, and an interface whose pointer is the
// object's own IDispatch: anything else is E_NOINTERFACE, as a vtable interface's pointer is no IDispatch.
void declareDualInterface(REFIID iid);
bool servesDispatchCalls(REFIID iid);

// Whether `object` is a proxy of an object of `connection`'s peer; gives the peer's entry id.
bool isProxyOf(IUnknown* object, const Connection* connection, std::uint64_t* id);

// Base of a dual interface's proxy class: forwards to the generic dispatch proxy of the same IID, and answers
// QueryInterface, AddRef and Release through the identity.
template <class Interface> class DualProxy : public Interface, public InterfaceProxyBase {
public:
    explicit DualProxy(RemoteObject& object)
        : m_object(object), m_dispatch(*object.dispatchOf(uuidof<Interface>()))
    {
    }
    IUnknown* itf() override { return static_cast<Interface*>(this); }

    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        return m_object.identity().QueryInterface(riid, ppv);
    }
    ULONG AddRef() override { return m_object.identity().AddRef(); }
    ULONG Release() override { return m_object.identity().Release(); }
    HRESULT GetTypeInfoCount(UINT* count) override { return m_dispatch.GetTypeInfoCount(count); }
    HRESULT GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) override
    {
        return m_dispatch.GetTypeInfo(index, lcid, info);
    }
    HRESULT GetIDsOfNames(REFIID riid, const QString* names, UINT count, LCID lcid, DISPID* ids) override
    {
        return m_dispatch.GetIDsOfNames(riid, names, count, lcid, ids);
    }
    HRESULT Invoke(DISPID dispid, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params, Variant* result,
                   EXCEPINFO* excep, UINT* argErr) override
    {
        return m_dispatch.Invoke(dispid, riid, lcid, flags, params, result, excep, argErr);
    }

protected:
    // A property get or method by DISPID with arguments in natural order; the result as it comes.
    HRESULT invoke(DISPID dispid, WORD flags, std::vector<Variant> args, Variant* result)
    {
        std::reverse(args.begin(), args.end());
        DISPID named = DISPID_PROPERTYPUT;
        DISPPARAMS params{args.data(), flags == DISPATCH_PROPERTYPUT ? &named : nullptr, UINT(args.size()),
                          flags == DISPATCH_PROPERTYPUT ? 1u : 0u};
        return m_dispatch.Invoke(dispid, GUID_NULL, LOCALE_USER_DEFAULT, flags, &params, result, nullptr,
                                 nullptr);
    }
    // A property get converted to `vt`.
    HRESULT get(DISPID dispid, VARTYPE vt, Variant& out)
    {
        RETURN_IF_FAILED(invoke(dispid, DISPATCH_PROPERTYGET, {}, &out));
        return out.changeType(vt);
    }
    HRESULT put(DISPID dispid, Variant value)
    {
        return invoke(dispid, DISPATCH_PROPERTYPUT, {std::move(value)}, nullptr);
    }

private:
    RemoteObject& m_object;
    IDispatch& m_dispatch;
};

} // namespace platform::remote
