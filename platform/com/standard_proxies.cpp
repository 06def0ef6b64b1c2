/*
 * Proxies and stubs for IPersist, IPersistPropertyBag, IConnectionPointContainer and
 * IConnectionPoint. A proxy packs its arguments into Variants and sends them through
 * RemoteObject::callMethod with the interface's IID and a method index. The matching stub, run
 * beside the real object, switches on that index, calls the interface and packs its results. The
 * method enums give those indexes to both sides, so their order is the wire contract. GUIDs cross
 * as strings, objects as VT_UNKNOWN, and property bags by value as five values rebuilt on the
 * serving side.
 */
#include "platform/com/standard_proxies.h"

#include "platform/com/activation.h"
#include "platform/com/class_factory.h"
#include "platform/com/connection_points.h"
#include "platform/com/persistence.h"

#include <array>
#include <span>

namespace platform::remote {

namespace {

// Base of a vtable interface's proxy class: QueryInterface, AddRef and Release go to the identity; members
// cross as method calls by index.
template <class Interface> class VtableProxy : public Interface, public InterfaceProxyBase {
public:
    // Held by reference, so the RemoteObject must outlive every proxy made for it.
    explicit VtableProxy(RemoteObject& object) : m_object(object) {}
    IUnknown* itf() override { return static_cast<Interface*>(this); }

    // Because identity calls go to the remote object's identity, QueryInterface from any proxy
    // reaches the same set of interfaces, and the proxy keeps no count of its own.
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        return m_object.identity().QueryInterface(riid, ppv);
    }
    ULONG AddRef() override { return m_object.identity().AddRef(); }
    ULONG Release() override { return m_object.identity().Release(); }

protected:
    template <class Method>
    HRESULT call(Method method, std::vector<Variant> args, std::vector<Variant>& results)
    {
        // The enum value becomes the method index the stub switches on.
        return m_object.callMethod(uuidof<Interface>(), std::uint32_t(method), std::move(args), results);
    }
    template <class Method> HRESULT call(Method method, std::vector<Variant> args = {})
    {
        // For methods with no results; whatever the callee returns is dropped.
        std::vector<Variant> results;
        return call(method, std::move(args), results);
    }

private:
    RemoteObject& m_object;
};

// Stored as an InterfaceProxyFactory in the proxy map, with one instantiation per proxy class.
template <class Proxy> std::unique_ptr<InterfaceProxyBase> make(RemoteObject& object)
{
    return std::make_unique<Proxy>(object);
}

// ---- values as they cross

Variant guidValue(REFGUID guid)
{
    // Crosses as a VT_BSTR string that guidOf parses back.
    return Variant(guid.toString());
}

HRESULT guidOf(std::span<const Variant> values, std::size_t index, GUID& guid)
{
    // A missing index, a non-string or an unparseable string all give E_INVALIDARG.
    if (index >= values.size() || values[index].vt() != VT_BSTR) return E_INVALIDARG;
    return SUCCEEDED(CLSIDFromString(values[index].bstrVal(), &guid)) ? S_OK : E_INVALIDARG;
}

// The interface `riid` of the object in values[index] (VT_UNKNOWN; null gives null).
HRESULT objectOf(std::span<const Variant> values, std::size_t index, REFIID riid, void** ppv)
{
    *ppv = nullptr;
    if (index >= values.size() || values[index].vt() != VT_UNKNOWN) return E_UNEXPECTED;
    IUnknown* object = values[index].punkVal();
    // A null object gives S_OK with *ppv null, so callers that need an object check it themselves.
    return object ? object->QueryInterface(riid, ppv) : S_OK;
}

// ---- property bags by value

enum class BagKind : std::int32_t {
    // The numbering crosses in args[0] as VT_I4, so both sides read the same values.
    File = 1,     // "VYK.FileBag": the location is its File (VT_BSTR)
    Registry = 2, // "VYK.RegistryBag": the location is its BaseKey (VT_I4)
};

// A bag as it crosses: kind, location, Section, SubSection, Flags.
constexpr std::size_t bagValueCount = 5;

// Looks up the property's DISPID by name, reads the property and converts it to `vt`. A missing
// name fails at GetIDsOfNames, and an unconvertible value fails at changeType.
HRESULT getByName(IDispatch* bag, const QString& name, VARTYPE vt, Variant& value)
{
    DISPID id = DISPID_UNKNOWN;
    RETURN_IF_FAILED(bag->GetIDsOfNames(GUID_NULL, &name, 1, LOCALE_USER_DEFAULT, &id));
    RETURN_IF_FAILED(dispatchGetProperty(bag, id, &value));
    return value.changeType(vt);
}

// The value is put unconverted; rebuildBag has already checked its type.
HRESULT putByName(IDispatch* bag, const QString& name, const Variant& value)
{
    DISPID id = DISPID_UNKNOWN;
    RETURN_IF_FAILED(bag->GetIDsOfNames(GUID_NULL, &name, 1, LOCALE_USER_DEFAULT, &id));
    return dispatchPutProperty(bag, id, value);
}

// Appends the values of one of the suite's bags to `args`; E_INVALIDARG for any other bag.
HRESULT describeBag(IPropertyBag* bag, std::vector<Variant>& args)
{
    if (!bag) return E_POINTER;
    ComPtr<IDispatch> properties;
    // A bag without IDispatch can't be described by its properties, so it is refused.
    if (FAILED(bag->QueryInterface(IID_IDispatch, properties.putVoid())) || !properties) return E_INVALIDARG;
    Variant location;
    BagKind kind = BagKind::File;
    // File is tried first, so a bag that answers both File and BaseKey crosses as a file bag; one
    // answering neither is refused.
    if (FAILED(getByName(properties.get(), QStringLiteral("File"), VT_BSTR, location))) {
        kind = BagKind::Registry;
        if (FAILED(getByName(properties.get(), QStringLiteral("BaseKey"), VT_I4, location)))
            return E_INVALIDARG;
    }
    Variant section, subSection, flags;
    // Any of the three being missing or unconvertible gives E_INVALIDARG, not the underlying
    // error.
    if (FAILED(getByName(properties.get(), QStringLiteral("Section"), VT_BSTR, section)) ||
        FAILED(getByName(properties.get(), QStringLiteral("SubSection"), VT_BSTR, subSection)) ||
        FAILED(getByName(properties.get(), QStringLiteral("Flags"), VT_UI4, flags)))
        return E_INVALIDARG;
    // Order matters, because rebuildBag reads kind, location, Section, SubSection and Flags at
    // indexes 0 to 4.
    args.insert(args.end(), {Variant(std::int32_t(kind)), std::move(location), std::move(section),
                             std::move(subSection), std::move(flags)});
    return S_OK;
}

// Rebuilds the bag described by the first bagValueCount of `args`. The bag is made on this thread (through
// its class object, never placed in another apartment): it serves the one call that runs here.
HRESULT rebuildBag(std::span<const Variant> args, ComPtr<IPropertyBag>& bag)
{
    // Only the first five values are read here; Save's two flags at indexes 5 and 6 are left to
    // its stub.
    if (args.size() < bagValueCount || args[0].vt() != VT_I4 || args[2].vt() != VT_BSTR ||
        args[3].vt() != VT_BSTR || args[4].vt() != VT_UI4)
        return E_INVALIDARG;
    QString progId, locationName;
    VARTYPE locationType = VT_EMPTY;
    switch (BagKind(args[0].lVal())) {
    case BagKind::File:
        progId = QStringLiteral("VYK.FileBag");
        locationName = QStringLiteral("File");
        locationType = VT_BSTR;
        break;
    case BagKind::Registry:
        progId = QStringLiteral("VYK.RegistryBag");
        locationName = QStringLiteral("BaseKey");
        locationType = VT_I4;
        break;
    default:
        return E_INVALIDARG;
    }
    // The location's type depends on the kind, so it is checked after the switch: a file bag's
    // location must be VT_BSTR, and a registry bag's must be VT_I4.
    if (args[1].vt() != locationType) return E_INVALIDARG;
    CLSID clsid;
    RETURN_IF_FAILED(CLSIDFromProgID(progId, &clsid));
    ComPtr<IClassFactory> factory;
    // CLSCTX_INPROC_SERVER keeps the new bag in this process.
    RETURN_IF_FAILED(
        CoGetClassObject(clsid, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory, factory.putVoid()));
    ComPtr<IDispatch> properties;
    RETURN_IF_FAILED(factory->CreateInstance(nullptr, IID_IDispatch, properties.putVoid()));
    // The location is put before Section, SubSection and Flags; any failed put abandons the bag.
    RETURN_IF_FAILED(putByName(properties.get(), locationName, args[1]));
    RETURN_IF_FAILED(putByName(properties.get(), QStringLiteral("Section"), args[2]));
    RETURN_IF_FAILED(putByName(properties.get(), QStringLiteral("SubSection"), args[3]));
    RETURN_IF_FAILED(putByName(properties.get(), QStringLiteral("Flags"), args[4]));
    // The bag is handed out through IPropertyBag, the interface Load and Save expect.
    return properties->QueryInterface(IPropertyBag::iid, bag.putVoid());
}

// ---- IPersist, IPersistPropertyBag

enum class PersistMethod : std::uint32_t { GetClassID, InitNew, Load, Save };

template <class Interface> class PersistProxyBase : public VtableProxy<Interface> {
public:
    using VtableProxy<Interface>::VtableProxy;
    HRESULT GetClassID(CLSID* pClassID) override
    {
        if (!pClassID) return E_POINTER;
        std::vector<Variant> results;
        // The class id comes back as a string in results[0].
        RETURN_IF_FAILED(this->call(PersistMethod::GetClassID, {}, results));
        return guidOf(results, 0, *pClassID);
    }
};

using PersistProxy = PersistProxyBase<IPersist>;

class PersistPropertyBagProxy final : public PersistProxyBase<IPersistPropertyBag> {
public:
    using PersistProxyBase::PersistProxyBase;
    HRESULT InitNew() override { return call(PersistMethod::InitNew); }
    // The error log stays here: the object loads without one.
    HRESULT Load(IPropertyBag* pPropBag, IErrorLog*) override
    {
        std::vector<Variant> args;
        // Only the suite's bags cross; any other bag fails here with E_INVALIDARG before any call
        // is sent.
        RETURN_IF_FAILED(describeBag(pPropBag, args));
        return call(PersistMethod::Load, std::move(args));
    }
    HRESULT Save(IPropertyBag* pPropBag, BOOL fClearDirty, BOOL fSaveAllProperties) override
    {
        std::vector<Variant> args;
        RETURN_IF_FAILED(describeBag(pPropBag, args));
        // The BOOLs cross as VT_I4 at indexes 5 and 6, which the stub checks.
        args.emplace_back(std::int32_t(fClearDirty));
        args.emplace_back(std::int32_t(fSaveAllProperties));
        return call(PersistMethod::Save, std::move(args));
    }
};

// Stub for IPersist, whose only method is GetClassID; persistPropertyBagStub also sends index 0
// here, and any other index gives E_NOTIMPL.
HRESULT persistStub(IUnknown* itf, std::uint32_t method, std::vector<Variant>&, std::vector<Variant>& results)
{
    if (PersistMethod(method) != PersistMethod::GetClassID) return E_NOTIMPL;
    CLSID clsid;
    RETURN_IF_FAILED(static_cast<IPersist*>(itf)->GetClassID(&clsid));
    results.push_back(guidValue(clsid));
    return S_OK;
}

HRESULT persistPropertyBagStub(IUnknown* itf, std::uint32_t method, std::vector<Variant>& args,
                               std::vector<Variant>& results)
{
    auto* persist = static_cast<IPersistPropertyBag*>(itf);
    ComPtr<IPropertyBag> bag;
    switch (PersistMethod(method)) {
    case PersistMethod::GetClassID:
        return persistStub(itf, method, args, results);
    case PersistMethod::InitNew:
        return persist->InitNew();
    case PersistMethod::Load:
        RETURN_IF_FAILED(rebuildBag(args, bag));
        // The object loads with no error log, matching the proxy, which keeps the caller's log.
        return persist->Load(bag.get(), nullptr);
    case PersistMethod::Save:
        // Requires exactly seven values: the bag's five, then the two BOOLs.
        if (args.size() != bagValueCount + 2 || args[5].vt() != VT_I4 || args[6].vt() != VT_I4)
            return E_INVALIDARG;
        RETURN_IF_FAILED(rebuildBag(args, bag));
        return persist->Save(bag.get(), args[5].lVal(), args[6].lVal());
    }
    // An index outside the enum falls out of the switch.
    return E_NOTIMPL;
}

// ---- IConnectionPointContainer, IConnectionPoint

enum class ContainerMethod : std::uint32_t { EnumConnectionPoints, FindConnectionPoint };
enum class PointMethod : std::uint32_t {
    GetConnectionInterface,
    GetConnectionPointContainer,
    Advise,
    Unadvise
};

class ConnectionPointContainerProxy final : public VtableProxy<IConnectionPointContainer> {
public:
    using VtableProxy::VtableProxy;
    // A snapshot of the points, made here from the points the object lists.
    HRESULT EnumConnectionPoints(IEnumConnectionPoints** ppEnum) override
    {
        if (!ppEnum) return E_POINTER;
        *ppEnum = nullptr;
        std::vector<Variant> results;
        RETURN_IF_FAILED(call(ContainerMethod::EnumConnectionPoints, {}, results));
        // Each value must turn into a non-null connection point; one null or wrong-typed entry
        // fails the whole enumeration.
        std::vector<ComPtr<IConnectionPoint>> points(results.size());
        for (std::size_t i = 0; i < results.size(); ++i) {
            RETURN_IF_FAILED(objectOf(results, i, IConnectionPoint::iid, points[i].putVoid()));
            if (!points[i]) return E_UNEXPECTED;
        }
        return makeConnectionPointEnumerator(std::move(points), ppEnum);
    }
    HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) override
    {
        if (!ppCP) return E_POINTER;
        *ppCP = nullptr;
        std::vector<Variant> results;
        // The IID crosses as a string. A null point in the result gives S_OK with *ppCP null.
        RETURN_IF_FAILED(call(ContainerMethod::FindConnectionPoint, {guidValue(riid)}, results));
        return objectOf(results, 0, IConnectionPoint::iid, reinterpret_cast<void**>(ppCP));
    }
};

class ConnectionPointProxy final : public VtableProxy<IConnectionPoint> {
public:
    using VtableProxy::VtableProxy;
    HRESULT GetConnectionInterface(IID* pIID) override
    {
        if (!pIID) return E_POINTER;
        std::vector<Variant> results;
        RETURN_IF_FAILED(call(PointMethod::GetConnectionInterface, {}, results));
        return guidOf(results, 0, *pIID);
    }
    HRESULT GetConnectionPointContainer(IConnectionPointContainer** ppCPC) override
    {
        if (!ppCPC) return E_POINTER;
        *ppCPC = nullptr;
        std::vector<Variant> results;
        RETURN_IF_FAILED(call(PointMethod::GetConnectionPointContainer, {}, results));
        return objectOf(results, 0, IConnectionPointContainer::iid, reinterpret_cast<void**>(ppCPC));
    }
    HRESULT Advise(IUnknown* pUnkSink, DWORD* pdwCookie) override
    {
        // Once the out pointer is known, the cookie is zeroed before the sink is checked, so the
        // caller's value is 0 on every failure.
        if (!pdwCookie) return E_POINTER;
        *pdwCookie = 0;
        if (!pUnkSink) return E_POINTER;
        std::vector<Variant> results;
        RETURN_IF_FAILED(call(PointMethod::Advise, {Variant(pUnkSink)}, results));
        // Only exactly one VT_UI4 result counts as a cookie; anything else is E_UNEXPECTED.
        if (results.size() != 1 || results[0].vt() != VT_UI4) return E_UNEXPECTED;
        *pdwCookie = results[0].ulVal();
        return S_OK;
    }
    HRESULT Unadvise(DWORD dwCookie) override
    {
        // The cookie crosses as VT_UI4, the type the stub requires.
        return call(PointMethod::Unadvise, {Variant(std::uint32_t(dwCookie))});
    }
    HRESULT EnumConnections(IEnumConnections** ppEnum) override
    {
        // Enumerating connections doesn't cross, but the out pointer is still nulled.
        if (ppEnum) *ppEnum = nullptr;
        return E_NOTIMPL;
    }
};

// Hands `object` (one reference taken over) back as a result.
void addObjectResult(IUnknown* object, std::vector<Variant>& results)
{
    // Once the object has been added to results, Release drops the reference the callee's out
    // parameter returned.
    results.emplace_back(object);
    if (object) object->Release();
}

HRESULT connectionPointContainerStub(IUnknown* itf, std::uint32_t method, std::vector<Variant>& args,
                                     std::vector<Variant>& results)
{
    auto* container = static_cast<IConnectionPointContainer*>(itf);
    switch (ContainerMethod(method)) {
    case ContainerMethod::EnumConnectionPoints: {
        ComPtr<IEnumConnectionPoints> points;
        RETURN_IF_FAILED(container->EnumConnectionPoints(points.put()));
        IConnectionPoint* point = nullptr;
        // Points are fetched one at a time until Next stops returning S_OK, and each is added in
        // order.
        while (points->Next(1, &point, nullptr) == S_OK)
            addObjectResult(point, results);
        return S_OK;
    }
    case ContainerMethod::FindConnectionPoint: {
        IID iid;
        RETURN_IF_FAILED(guidOf(args, 0, iid));
        IConnectionPoint* point = nullptr;
        // A failed lookup returns its error and adds no result.
        RETURN_IF_FAILED(container->FindConnectionPoint(iid, &point));
        addObjectResult(point, results);
        return S_OK;
    }
    }
    return E_NOTIMPL;
}

HRESULT connectionPointStub(IUnknown* itf, std::uint32_t method, std::vector<Variant>& args,
                            std::vector<Variant>& results)
{
    auto* point = static_cast<IConnectionPoint*>(itf);
    switch (PointMethod(method)) {
    case PointMethod::GetConnectionInterface: {
        IID iid;
        RETURN_IF_FAILED(point->GetConnectionInterface(&iid));
        results.push_back(guidValue(iid));
        return S_OK;
    }
    case PointMethod::GetConnectionPointContainer: {
        IConnectionPointContainer* container = nullptr;
        RETURN_IF_FAILED(point->GetConnectionPointContainer(&container));
        addObjectResult(container, results);
        return S_OK;
    }
    case PointMethod::Advise: {
        if (args.size() != 1 || args[0].vt() != VT_UNKNOWN) return E_INVALIDARG;
        DWORD cookie = 0;
        // The sink passed on is the VT_UNKNOWN the call carried.
        RETURN_IF_FAILED(point->Advise(args[0].punkVal(), &cookie));
        // Returned as VT_UI4, the type the proxy's Advise requires.
        results.emplace_back(std::uint32_t(cookie));
        return S_OK;
    }
    case PointMethod::Unadvise:
        if (args.size() != 1 || args[0].vt() != VT_UI4) return E_INVALIDARG;
        return point->Unadvise(args[0].ulVal());
    }
    return E_NOTIMPL;
}

} // namespace

void addStandardProxies(std::map<IID, InterfaceProxyFactory>& proxies, std::map<IID, InterfaceStub>& stubs)
{
    // operator[] replaces any entry already present for these IIDs.
    proxies[IPersist::iid] = &make<PersistProxy>;
    proxies[IPersistPropertyBag::iid] = &make<PersistPropertyBagProxy>;
    proxies[IConnectionPointContainer::iid] = &make<ConnectionPointContainerProxy>;
    proxies[IConnectionPoint::iid] = &make<ConnectionPointProxy>;
    stubs[IPersist::iid] = &persistStub;
    stubs[IPersistPropertyBag::iid] = &persistPropertyBagStub;
    stubs[IConnectionPointContainer::iid] = &connectionPointContainerStub;
    stubs[IConnectionPoint::iid] = &connectionPointStub;
}

} // namespace platform::remote
