// What the local server's halves (endpoints and activation) and the running object table share.
#pragma once

#include "platform/com/apartment.h"
#include "platform/com/com_ptr.h"
#include "platform/com/wire_format.h"

#include <QString>
#include <memory>

namespace platform::detail {

// The per-user folder, made (0700) when missing; E_ACCESSDENIED when it is not the user's own and private.
HRESULT ensureLocalServerFolder(QString& folder);
// The endpoint of `clsid` in the folder: "<folder>/<CLSID>.sock"; its activation lock: "<CLSID>.lock".
QString endpointPath(const QString& folder, REFCLSID clsid);
QString activationLockPath(const QString& folder, REFCLSID clsid);

// A socket connected to the endpoint of `clsid` whose peer is this user, or -1 (nobody accepts).
int connectToEndpoint(REFCLSID clsid);
// Sends an activation call (CreateInstance or GetActiveObject) over a new connection on `socket` (taken over)
// and gives the object's `riid`; the connection stays while the object's proxy lives.
HRESULT requestOverEndpoint(int socket, wire::CallKind kind, REFCLSID clsid, REFIID riid, void** ppv);
// A class object registered in this process creates the object (found: whether there is one).
HRESULT createFromRegistration(REFCLSID clsid, REFIID riid, void** ppv, bool& found);
// Whether the peer of a connected Unix socket runs as this process's effective uid.
bool peerIsThisUser(int socket);

// The active object registered for `clsid` in this process and the apartment it was registered from.
bool findActiveObject(REFCLSID clsid, ComPtr<IUnknown>& object, std::shared_ptr<Apartment>& apartment);

} // namespace platform::detail
