// VYK_EXPORT_SAVER_MODULE: the entry points of a saver's component library over its class list. At
// registration the category "VYK Save Audio Add-In" is written first (a failure ends the registration), then
// the classes; at unregistration the saver leaves the category (which stays for the other savers), then its
// classes go.
#pragma once

#include "interfaces/vyk_categories.h"
#include "platform/com/module_exports.h"
#include "shared/registration/category_registration.h"

#include <span>

inline QString SaverCategoryDescription()
{
    return QStringLiteral("VYK Save Audio Add-In");
}

inline HRESULT RegisterSaverClasses(std::span<const platform::ModuleClass> classes, const QString& modulePath)
{
    const HRESULT hr =
        RegisterComponentCategory(CATID_VYKSaveAudioAddIn, SaverCategoryDescription(), TRUE, TRUE);
    if (FAILED(hr)) return hr;
    return platform::registerModuleClasses(classes, modulePath);
}

inline HRESULT UnregisterSaverClasses(std::span<const platform::ModuleClass> classes, REFCLSID saver)
{
    RegisterComponentCategory(CATID_VYKSaveAudioAddIn, SaverCategoryDescription(), FALSE, FALSE, saver);
    return platform::unregisterModuleClasses(classes);
}

#define VYK_EXPORT_SAVER_MODULE(classList, saverClsid)                                                       \
    VYK_EXPORT_MODULE_ENTRIES(                                                                               \
        [](REFCLSID rclsid, REFIID riid, void** ppv) {                                                       \
            return platform::getModuleClassObject(classList(), platform::thisModule(), rclsid, riid, ppv);   \
        },                                                                                                   \
        [] { return RegisterSaverClasses(classList(), platform::thisModulePath()); },                        \
        [] { return UnregisterSaverClasses(classList(), saverClsid); })
