// Activation: creating objects of registered classes by CLSID or ProgID, and the table of loaded component
// libraries.
//
// A class is found under HKEY_CLASSES_ROOT\CLSID\{clsid}\InprocServer32 (default value: the library's path;
// value ThreadingModel). The library is loaded once and kept in a process-wide table until
// CoFreeUnusedLibraries finds its DllCanUnloadNow answering S_OK for a grace period. Classes served by this
// library itself (the component categories manager) need no registration.
//
// Threading: an "Apartment" class (or one without a threading model) created from a thread outside any
// single-threaded apartment is created on the host apartment's thread (Apartment::host()) and handed back as
// a proxy, so only IUnknown and IDispatch can be asked for then; aggregating such an object is refused.
// "Free" and "Both" classes are created on the calling thread.
//
// Results: REGDB_E_CLASSNOTREG for a class that is not registered (or has no in-process server),
// CO_E_DLLNOTFOUND when the registered library file does not exist, CO_E_ERRORINDLL when it exists but cannot
// be loaded or lacks DllGetClassObject. All functions may be called from any thread.
#pragma once

#include "platform/com/com_ptr.h"
#include "platform/com/unknown.h"
#include "platform/kernel/waitable.h"

#include <QString>
#include <QStringList>

inline constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
inline constexpr DWORD CLSCTX_INPROC_HANDLER = 0x2;
inline constexpr DWORD CLSCTX_LOCAL_SERVER = 0x4;
inline constexpr DWORD CLSCTX_REMOTE_SERVER = 0x10;
inline constexpr DWORD CLSCTX_SERVER = CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER;
inline constexpr DWORD CLSCTX_ALL = CLSCTX_SERVER | CLSCTX_INPROC_HANDLER;

HRESULT CoGetClassObject(REFCLSID rclsid, DWORD clsctx, void* reserved, REFIID riid, void** ppv);
HRESULT CoCreateInstance(REFCLSID rclsid, IUnknown* outer, DWORD clsctx, REFIID riid, void** ppv);

// "{clsid}" text, or a ProgID looked up under HKEY_CLASSES_ROOT\<ProgID>\CLSID. CO_E_CLASSSTRING for
// malformed braces or an unknown ProgID.
HRESULT CLSIDFromProgID(const QString& progId, CLSID* clsid);
// The registry form "{...}"; CO_E_CLASSSTRING when malformed.
HRESULT CLSIDFromString(const QString& text, CLSID* clsid);
// HKEY_CLASSES_ROOT\CLSID\{clsid}\ProgID; REGDB_E_CLASSNOTREG when the class has none.
HRESULT ProgIDFromCLSID(REFCLSID clsid, QString* progId);

// Unloads the component libraries that have been idle for a grace period. A call that finds a library's
// DllCanUnloadNow answering S_OK marks it idle; a later call unloads it when it has stayed idle for at least
// `unloadDelay` ms and still answers S_OK. An activation from it or an S_FALSE answer in between clears the
// mark. The delay lets a thread that has just released the library's last object return out of its code
// before the code is unmapped. INFINITE takes the default delay (libraryUnloadDelay); pass 0 as `reserved`.
// A library that an activation is using at that moment is never unloaded.
void CoFreeUnusedLibrariesEx(DWORD unloadDelay, DWORD reserved);
// CoFreeUnusedLibrariesEx(INFINITE, 0).
void CoFreeUnusedLibraries();

namespace platform {

// CoCreateInstance by ProgID (or "{clsid}" text).
HRESULT createInstance(const QString& progId, IUnknown* outer, DWORD clsctx, REFIID riid, void** ppv);
template <class T> HRESULT createInstance(const QString& progId, ComPtr<T>& out, DWORD clsctx = CLSCTX_ALL)
{
    return createInstance(progId, nullptr, clsctx, uuidof<T>(), out.putVoid());
}

// The default grace period of CoFreeUnusedLibraries.
inline constexpr DWORD libraryUnloadDelay = 10000;

// The paths of the component libraries loaded now.
QStringList loadedComponentLibraries();

} // namespace platform
