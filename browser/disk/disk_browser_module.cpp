// The entry points of the component library VykDiskBrowser: the disk browser page, its registration in the
// category "VYK Audio Browser Page" (which goes with the last page that implements it), the library's version
// record and its language library.
#include "browser/disk/disk_browser.h"
#include "browser/disk/disk_browser_strings.h"
#include "platform/com/module_exports.h"
#include "shared/errors/language_library.h"
#include "shared/errors/version_resource.h"
#include "shared/registration/category_registration.h"

#include <span>

VYK_VERSION_RESOURCE(2, 0, 0, 0,
                     "FileDescription\0VYK Velm Disk Browser\0InternalName\0VykDiskBrowser\0"
                     "OriginalFilename\0VykDiskBrowser.so\0ProductName\0VYK Velm\0")

namespace {

const QString kCategoryDescription = QStringLiteral("VYK Audio Browser Page");

const ModuleLanguage moduleLanguage(QStringLiteral("VykDiskBrowser"), &InitDiskBrowserStrings);

std::span<const platform::ModuleClass> moduleClasses()
{
    // Built at run time, so nothing others keep points into the library once it is unloaded.
    static const platform::ModuleClass classes[] = {
        {&CDiskBrowser::createInstance,
         {CLSID_DiskBrowser,
          QStringLiteral("DiskBrowser Class"),
          QStringLiteral("VYK.DiskBrowser.1"),
          QStringLiteral("VYK.DiskBrowser"),
          QStringLiteral("Apartment"),
          true,
          {CATID_VYKAudioBrowserPage}}},
    };
    return classes;
}

HRESULT getClassObject(REFCLSID clsid, REFIID riid, void** ppv)
{
    return platform::getModuleClassObject(moduleClasses(), platform::thisModule(), clsid, riid, ppv);
}

// The category first (a failure ends the registration), then the class as its member.
HRESULT registerServer()
{
    const HRESULT hr = RegisterComponentCategory(CATID_VYKAudioBrowserPage, kCategoryDescription, TRUE, TRUE);
    if (FAILED(hr)) return hr;
    return platform::registerModuleClasses(moduleClasses(), platform::thisModulePath());
}

// The class's membership of the category (the category stays while other pages implement it), then the
// class.
HRESULT unregisterServer()
{
    RegisterComponentCategory(CATID_VYKAudioBrowserPage, kCategoryDescription, FALSE, FALSE,
                              CLSID_DiskBrowser);
    return platform::unregisterModuleClasses(moduleClasses());
}

} // namespace

VYK_EXPORT_MODULE_ENTRIES(getClassObject, registerServer, unregisterServer)
