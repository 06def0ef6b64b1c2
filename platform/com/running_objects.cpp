/*
 * Keeps one process-wide table of active-object registrations keyed by cookie, with one mutex
 * guarding the table and the cookie counter. RegisterActiveObject adds an entry, and
 * RevokeActiveObject removes it and drops a strong entry's reference. GetActiveObject searches the
 * table by CLSID before asking the class's endpoint in another process.
 */
#include "platform/com/running_objects.h"

#include "platform/com/local_server_internal.h"
#include "platform/com/marshal.h"

#include <map>
#include <mutex>

namespace platform {

namespace {

struct ActiveObject {
    CLSID clsid;
    IUnknown* object = nullptr; // held (one reference) when strong
    bool strong = true;
    std::shared_ptr<Apartment> apartment; // the registering STA; null outside any
};

struct RunningObjects {
    std::mutex mutex;
    std::map<DWORD, ActiveObject> entries; // the latest registration of a class wins
    DWORD nextCookie = 1;
};

// Never destroyed, so the table stays usable from static destructors at process exit.
RunningObjects& table()
{
    static RunningObjects* const objects = new RunningObjects;
    return *objects;
}

// Only a single-threaded apartment is recorded. An object registered from anywhere else goes to
// every caller directly.
std::shared_ptr<Apartment> registeringApartment()
{
    const auto current = Apartment::current();
    return current && current->kind() == Apartment::Kind::SingleThreaded ? current : nullptr;
}

} // namespace

namespace detail {

bool findActiveObject(REFCLSID clsid, ComPtr<IUnknown>& object, std::shared_ptr<Apartment>& apartment)
{
    std::lock_guard lock(table().mutex);
    // Cookies grow with each registration, so walking from the end finds the newest entry of the
    // class first.
    for (auto it = table().entries.rbegin(); it != table().entries.rend(); ++it) {
        if (it->second.clsid != clsid) continue;
        object = ComPtr<IUnknown>(it->second.object);
        apartment = it->second.apartment;
        return true;
    }
    return false;
}

} // namespace detail

} // namespace platform

using namespace platform;

HRESULT RegisterActiveObject(IUnknown* object, REFCLSID rclsid, DWORD flags, DWORD* registration)
{
    if (!object || !registration) return E_INVALIDARG;
    ComPtr<IUnknown> identity;
    RETURN_IF_FAILED(object->QueryInterface(IID_IUnknown, identity.putVoid()));
    ActiveObject entry{rclsid, identity.get(), !(flags & ACTIVEOBJECT_WEAK), registeringApartment()};
    // A strong entry keeps the reference QueryInterface added. A weak one lets it go here and
    // keeps only a raw pointer.
    if (entry.strong) identity.detach();
    std::lock_guard lock(table().mutex);
    *registration = table().nextCookie++;
    table().entries.emplace(*registration, std::move(entry));
    return S_OK;
}

HRESULT RevokeActiveObject(DWORD registration, void* reserved)
{
    (void)reserved;
    ActiveObject gone;
    {
        std::lock_guard lock(table().mutex);
        const auto it = table().entries.find(registration);
        if (it == table().entries.end()) return E_INVALIDARG;
        gone = std::move(it->second);
        table().entries.erase(it);
    }
    // Released outside the lock, because the object's destructor may reenter the table and
    // std::mutex is not recursive.
    if (gone.strong) gone.object->Release();
    return S_OK;
}

HRESULT GetActiveObject(REFCLSID rclsid, void* reserved, IUnknown** object)
{
    (void)reserved;
    if (!object) return E_POINTER;
    *object = nullptr;
    ComPtr<IUnknown> found;
    std::shared_ptr<Apartment> apartment;
    if (detail::findActiveObject(rclsid, found, apartment)) {
        const auto caller = Apartment::current();
        if (!apartment || caller == apartment) {
            *object = found.detach();
            return S_OK;
        }
        ComPtr<IUnknown> marshalled;
        // The caller is in another apartment, so the interface is marshalled on the registering
        // apartment's thread.
        RETURN_IF_FAILED(Apartment::runOn(
            apartment, [&] { return marshalInterface(IID_IUnknown, found.get(), marshalled.putVoid()); }));
        *object = marshalled.detach();
        return S_OK;
    }
    const int socket = detail::connectToEndpoint(rclsid);
    // A negative socket means no process serves the class's endpoint.
    if (socket < 0) return MK_E_UNAVAILABLE;
    return detail::requestOverEndpoint(socket, wire::CallKind::GetActiveObject, rclsid, IID_IUnknown,
                                       reinterpret_cast<void**>(object));
}
