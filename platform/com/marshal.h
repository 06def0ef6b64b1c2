// Handing interface pointers from one apartment to another.
//
// The owner thread marshals a pointer into an InterfaceStream; the receiving thread takes it out once. What
// comes out is the object itself when it needs no proxy (it is free-threaded: created in the multithreaded
// apartment or answering IAgileObject; or the receiving thread is its own), else a proxy that runs each call
// on the object's thread (Apartment::runOn) while the caller waits.
//
// A proxy answers IUnknown and, when the object answers them, IDispatch and the dispatch interfaces (event
// interfaces, dual interfaces declared as such). Each of these is an interface proxy of its own that calls
// the same interface of the object, so a second dual interface or an event interface of a sink whose own
// IDispatch is another keeps its member table; through a proxy only their IDispatch members may be called.
// An object has one proxy identity (IUnknown) while any of its proxies lives, however often it is marshalled.
// GetIDsOfNames and Invoke run on the owner thread, and IDispatch/IUnknown values among the arguments and in
// the result are marshalled the same way, so an event sink passed to an object reaches its own thread. Other
// interfaces are reached on the owner thread: inside Apartment::runOn(apartmentOf(proxy), ...) a
// QueryInterface on the proxy gives the object's own interface.
// Once the owner apartment has ended, calls through a proxy return RPC_E_DISCONNECTED.
#pragma once

#include "platform/com/apartment.h"
#include "platform/com/unknown.h"

#include <memory>

// Marks an object that may be called from any thread without a proxy.
struct IAgileObject : IUnknown {
    VYK_DECLARE_IID("94EA2B94-E9CC-49E0-C0FF-EE64CA8F5B90")
};

namespace platform {
class InterfaceStream;
}

// Marshals `object`'s interface `riid` on the calling (owner) thread. E_INVALIDARG for null arguments;
// E_NOINTERFACE when the object does not answer riid.
HRESULT CoMarshalInterThreadInterfaceInStream(REFIID riid, IUnknown* object,
                                              platform::InterfaceStream** stream);
// Takes the interface out on the receiving thread and frees the stream (also on failure).
HRESULT CoGetInterfaceAndReleaseStream(platform::InterfaceStream* stream, REFIID riid, void** ppv);

namespace platform {

// Frees a stream that is not going to be unmarshalled.
void releaseInterfaceStream(InterfaceStream* stream);

// A pointer to `object` that any thread may hold: the object itself when it is free-threaded or already a
// proxy, else a new proxy to the calling thread's apartment. Called on the thread that owns `object`.
HRESULT marshalInterface(REFIID riid, IUnknown* object, void** ppv);

// The apartment a proxy calls into; null for an object that is not a proxy (it is called directly).
std::shared_ptr<Apartment> apartmentOf(IUnknown* object);

// Whether `object` is a proxy to another apartment.
bool isProxy(IUnknown* object);

// PSDispatch: the proxy class registered for dispatch interfaces under
// HKEY_CLASSES_ROOT\Interface\{iid}\ProxyStubClsid32.
inline constexpr CLSID CLSID_PSDispatch = makeGuid("{00020420-0000-0000-C000-000000000046}");

// Makes `iid` known as a dispatch interface in this process (besides those registered with PSDispatch), so
// that proxies answer it with their IDispatch.
void declareDispatchInterface(REFIID iid);
// Whether `iid` is a dispatch interface: declared, or registered with PSDispatch.
bool isDispatchInterface(REFIID iid);

} // namespace platform
