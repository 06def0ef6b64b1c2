// The proxies and stubs of the vtable interfaces that every process may call on another's objects:
// IPersist, IPersistPropertyBag, IConnectionPointContainer and IConnectionPoint. The proxy and stub tables of
// remote_proxy.cpp start with them.
//
// IPersistPropertyBag: a bag crosses by value. The proxy reads the caller's bag through its IDispatch
// properties (File or BaseKey, Section, SubSection, Flags: the suite's file and registry bags); the stub
// rebuilds it in the object's process as "VYK.FileBag" or "VYK.RegistryBag" and hands that to the object.
// Any other bag is refused (E_INVALIDARG); an error log does not cross (the object gets none).
//
// IConnectionPoint: Advise hands the point a proxy of the caller's sink, which any thread of the object's
// process may call (events fired from its delivery threads cross as calls of their own). EnumConnections is
// not offered across processes (E_NOTIMPL): the sinks belong to other processes.
#pragma once

#include "platform/com/remote_proxy.h"

#include <map>

namespace platform::remote {

// Adds the standard proxy classes and stubs to the tables.
void addStandardProxies(std::map<IID, InterfaceProxyFactory>& proxies, std::map<IID, InterfaceStub>& stubs);

} // namespace platform::remote
