// The entry points of the component library VykOpenFromWeb: the web audio object, its registration in the
// category "VYK Audio Source" (registration also writes the category "VYK Audio Browser Page"), the library's
// version record and its language library.
#include "interfaces/vyk_categories.h"
#include "platform/com/module_exports.h"
#include "shared/errors/language_library.h"
#include "shared/errors/version_resource.h"
#include "shared/registration/category_registration.h"
#include "sources/web/open_from_web.h"

#include <span>

VYK_VERSION_RESOURCE(2, 0, 0, 0,
                     "FileDescription\0VYK Velm Open From Web Object\0InternalName\0VykOpenFromWeb\0"
                     "OriginalFilename\0VykOpenFromWeb.so\0ProductName\0VYK Velm\0")

namespace {

const ModuleLanguage moduleLanguage(QStringLiteral("VykOpenFromWeb"), &InitOpenFromWebStrings);

std::span<const platform::ModuleClass> moduleClasses()
{
    // Built at run time, so nothing others keep points into the library once it is unloaded.
    static const platform::ModuleClass classes[] = {
        {&COpenFromWeb::createInstance,
         {CLSID_OpenFromWeb,
          QStringLiteral("VYK Open From Web"),
          QStringLiteral("VYK.OpenFromWeb.1"),
          QStringLiteral("VYK.OpenFromWeb"),
          QStringLiteral("Free"),
          true,
          {CATID_VykAudioSource},
          true,
          {{QString::fromLatin1(kAudioSourcePathSchemes), QStringLiteral("ftp")}}}},
    };
    return classes;
}

HRESULT getClassObject(REFCLSID clsid, REFIID riid, void** ppv)
{
    return platform::getModuleClassObject(moduleClasses(), platform::thisModule(), clsid, riid, ppv);
}

// Both categories first (a failure ends the registration), then the class as a member of the audio sources.
HRESULT registerServer()
{
    HRESULT hr = RegisterComponentCategory(CATID_VYKAudioBrowserPage,
                                           QStringLiteral("VYK Audio Browser Page"), TRUE, FALSE);
    if (FAILED(hr)) return hr;
    hr = RegisterComponentCategory(CATID_VykAudioSource, QStringLiteral("VYK Audio Source"), TRUE, FALSE);
    if (FAILED(hr)) return hr;
    return platform::registerModuleClasses(moduleClasses(), platform::thisModulePath());
}

// The class's membership and keys; each category goes with the last class that implements it, so the
// one unregistered last takes it away (it stayed behind when this library went after the disk source).
HRESULT unregisterServer()
{
    RegisterComponentCategory(CATID_VykAudioSource, QStringLiteral("VYK Audio Source"), FALSE, FALSE,
                              CLSID_OpenFromWeb);
    RegisterComponentCategory(CATID_VYKAudioBrowserPage, QStringLiteral("VYK Audio Browser Page"), FALSE,
                              FALSE, CLSID_OpenFromWeb);
    platform::unregisterModuleClasses(moduleClasses());
    return S_OK;
}

} // namespace

VYK_EXPORT_MODULE_ENTRIES(getClassObject, registerServer, unregisterServer)
