// Local servers: class objects that a program offers to other processes of the same user, and activation of
// classes registered with a LocalServer32 program.
//
// CoRegisterClassObject(CLSCTX_LOCAL_SERVER) listens on a Unix socket per CLSID in a per-user folder
// (localServerFolder(): mode 0700, owned by the user; anything else refuses to serve). A peer of another uid
// (SO_PEERCRED) is dropped at once. A socket left by a server that was killed is taken over. Calls that
// arrive run on the apartment that registered the class object, also in its nested loops; none is refused
// as busy.
//
// Activation with CLSCTX_LOCAL_SERVER (CoCreateInstance, CoGetClassObject): a class object registered in this
// process serves first; else the CLSID's endpoint is connected; when nobody accepts, under a per-CLSID file
// lock (concurrent clients start one server), the LocalServer32 program is started (no shell) with
// "-embedding", and its registration is awaited for at most localServerStartTimeout(). A child that exits
// first, or the time-out: CO_E_SERVER_EXEC_FAILURE. No LocalServer32: REGDB_E_CLASSNOTREG. A server that is
// stopping (its module lock reached 0) answers CO_E_SERVER_STOPPING; the client then waits for it to go and
// starts a new one.
//
// Module lock: CoAddRefServerProcess/CoReleaseServerProcess count a server program's references. Reaching 0
// suspends the class objects and posts a quit (WM_QUIT and the Qt loop's exit) to the registering thread,
// under the lock that accepts activations: an activation accepted before holds the server up until its
// object exists (and holds its own reference); one after hears CO_E_SERVER_STOPPING.
//
// All functions may be called from any thread.
#pragma once

#include "platform/com/unknown.h"

#include <QString>
#include <QStringList>

#include <cstddef>

inline constexpr DWORD REGCLS_SINGLEUSE = 0;
inline constexpr DWORD REGCLS_MULTIPLEUSE = 1;
inline constexpr DWORD REGCLS_MULTI_SEPARATE = 2;
inline constexpr DWORD REGCLS_SUSPENDED = 4;

// Registers `classObject` (an IClassFactory) for other processes (CLSCTX_LOCAL_SERVER) and for this process's
// own local-server activations. CO_E_OBJISREG when this or another live process serves the CLSID already;
// E_ACCESSDENIED when the per-user folder is not the user's own; E_INVALIDARG for other contexts.
HRESULT CoRegisterClassObject(REFCLSID rclsid, IUnknown* classObject, DWORD clsctx, DWORD flags,
                              DWORD* cookie);
// Closes the registration's endpoint; connections already made stay. CO_E_OBJNOTREG for an unknown cookie.
HRESULT CoRevokeClassObject(DWORD cookie);
// Refuses new activations (CO_E_SERVER_STOPPING), keeping connections; CoResumeClassObjects accepts again.
HRESULT CoSuspendClassObjects();
HRESULT CoResumeClassObjects();
ULONG CoAddRefServerProcess();
ULONG CoReleaseServerProcess();
// Ends every reference that other processes hold to `object` (later calls through them: RPC_E_DISCONNECTED).
// Called on the object's own thread; once it returns the runtime holds nothing of the object and makes no
// call on it (the releases queued to this apartment have run), so its owner may end it.
HRESULT CoDisconnectObject(IUnknown* object, DWORD reserved);

namespace platform {

// The connections one registration serves at once. A new client past them takes the place of the connection
// idle longest (no call in progress either way: Connection::isIdle), which is closed; when none is idle it is
// refused (closed, with a log line). So connections that do nothing cannot lock the user out of the server.
inline constexpr std::size_t maxServerConnections = 256;

// The per-user folder of the endpoints: $VYK_COM_RUNTIME_DIR, else $XDG_RUNTIME_DIR/vyk-com, else
// <temporary folder>/vyk-com-<uid>; when another user holds that name, the first private folder of this user
// named vyk-com-<uid>-XXXXXX beside it (made by the first server to meet the name taken).
QString localServerFolder();

// How long an activation waits for a started server to register, in ms (default 20 000).
int localServerStartTimeout();
void setLocalServerStartTimeout(int milliseconds);
// How long a server waits for a new connection's first whole message before it drops the connection, in ms
// (default 5 000; a client sends its activation at once). Applies to connections accepted afterwards.
int localServerFirstCallTimeout();
void setLocalServerFirstCallTimeout(int milliseconds);

// The program and arguments of HKCR\CLSID\{clsid}\LocalServer32: a path, quoted when it holds spaces, and
// arguments separated by spaces. REGDB_E_CLASSNOTREG when the class has no such key or it is empty.
HRESULT readLocalServerCommand(REFCLSID clsid, QString& program, QStringList& arguments);

namespace detail {
// Local-server activation of `clsid` for CoCreateInstance and CoGetClassObject (IClassFactory).
HRESULT createFromLocalServer(REFCLSID clsid, REFIID riid, void** ppv);
HRESULT localServerClassObject(REFCLSID clsid, REFIID riid, void** ppv);
// Whether this process has registered a class object for `clsid`.
bool isRegisteredHere(REFCLSID clsid);
} // namespace detail

} // namespace platform
