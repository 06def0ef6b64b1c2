// The running object table: the active object of a class, found by CLSID in this process and, through the
// class's local-server endpoint, from other processes of the same user.
//
// An ACTIVEOBJECT_STRONG entry holds a reference on its object; a weak one does not (the object revokes
// itself before it goes). Objects are handed to other apartments and processes as proxies. All functions
// may be called from any thread.
#pragma once

#include "platform/com/unknown.h"

inline constexpr DWORD ACTIVEOBJECT_STRONG = 0x0;
inline constexpr DWORD ACTIVEOBJECT_WEAK = 0x1;

// Enters `object` as the active object of `rclsid` (a later registration of the same class takes over
// until revoked); `registration` receives the cookie for RevokeActiveObject.
HRESULT RegisterActiveObject(IUnknown* object, REFCLSID rclsid, DWORD flags, DWORD* registration);
// E_INVALIDARG for an unknown cookie.
HRESULT RevokeActiveObject(DWORD registration, void* reserved);
// The active object of `rclsid` here, else in the process serving the class's endpoint; MK_E_UNAVAILABLE
// when there is none. Never starts a server.
HRESULT GetActiveObject(REFCLSID rclsid, void* reserved, IUnknown** object);
