// The four entry points a component library exports, with C linkage and default visibility so that activation
// and regsvr find them with dlsym:
//     DllGetClassObject(clsid, iid, ppv)  DllCanUnloadNow()  DllRegisterServer()  DllUnregisterServer()
//
// A library with a plain class list writes, at namespace scope of one source file:
//     static std::span<const platform::ModuleClass> moduleClasses() { static const platform::ModuleClass c[]
//     = {...};
//                                                                      return c; }
//     VYK_EXPORT_COMPONENT_MODULE(moduleClasses)
// A library whose code may still run after its last object went (a thread of its own) adds what keeps it
// loaded:
//     VYK_EXPORT_COMPONENT_MODULE_KEPT_WHILE(moduleClasses, [] { return liveThreads() > 0; })
// A library with more to do (categories, extra keys) gives its own functions to VYK_EXPORT_MODULE_ENTRIES;
// DllCanUnloadNow answers from the library's own ComModule either way.
#pragma once

#include "platform/com/com_object.h"
#include "platform/com/module_registration.h"
#include "platform/com/unknown.h"

#define VYK_MODULE_EXPORT extern "C" __attribute__((visibility("default")))

VYK_MODULE_EXPORT HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv);
VYK_MODULE_EXPORT HRESULT DllCanUnloadNow();
VYK_MODULE_EXPORT HRESULT DllRegisterServer();
VYK_MODULE_EXPORT HRESULT DllUnregisterServer();

namespace platform {
// The path of the library that is running this code (for DllRegisterServer).
[[gnu::visibility("hidden")]] inline QString thisModulePath()
{
    return modulePath(reinterpret_cast<const void*>(&thisModule));
}
} // namespace platform

#define VYK_EXPORT_MODULE_ENTRIES(getClassObject, registerServer, unregisterServer)                          \
    VYK_EXPORT_MODULE_ENTRIES_KEPT_WHILE(getClassObject, registerServer, unregisterServer,                   \
                                         [] { return false; })

// As VYK_EXPORT_MODULE_ENTRIES; DllCanUnloadNow answers S_FALSE while keptLoaded() is true.
#define VYK_EXPORT_MODULE_ENTRIES_KEPT_WHILE(getClassObject, registerServer, unregisterServer, keptLoaded)   \
    VYK_MODULE_EXPORT HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv)                    \
    {                                                                                                        \
        return getClassObject(rclsid, riid, ppv);                                                            \
    }                                                                                                        \
    VYK_MODULE_EXPORT HRESULT DllCanUnloadNow()                                                              \
    {                                                                                                        \
        if (keptLoaded()) return S_FALSE;                                                                    \
        return platform::thisModule().canUnloadNow();                                                        \
    }                                                                                                        \
    VYK_MODULE_EXPORT HRESULT DllRegisterServer()                                                            \
    {                                                                                                        \
        return registerServer();                                                                             \
    }                                                                                                        \
    VYK_MODULE_EXPORT HRESULT DllUnregisterServer()                                                          \
    {                                                                                                        \
        return unregisterServer();                                                                           \
    }

#define VYK_EXPORT_COMPONENT_MODULE(classList)                                                               \
    VYK_EXPORT_COMPONENT_MODULE_KEPT_WHILE(classList, [] { return false; })

#define VYK_EXPORT_COMPONENT_MODULE_KEPT_WHILE(classList, keptLoaded)                                        \
    VYK_EXPORT_MODULE_ENTRIES_KEPT_WHILE(                                                                    \
        [](REFCLSID rclsid, REFIID riid, void** ppv) {                                                       \
            return platform::getModuleClassObject(classList(), platform::thisModule(), rclsid, riid, ppv);   \
        },                                                                                                   \
        [] { return platform::registerModuleClasses(classList(), platform::thisModulePath()); },             \
        [] { return platform::unregisterModuleClasses(classList()); }, keptLoaded)
