// The entry points of the component library VykOpenFromDisk: the disk audio object, its registration in the
// category "VYK Audio Source", the library's version record and its language library.
#include "platform/com/module_exports.h"
#include "shared/errors/language_library.h"
#include "shared/errors/version_resource.h"
#include "shared/registration/category_registration.h"
#include "sources/disk/open_from_disk.h"

#include <span>

VYK_VERSION_RESOURCE(2, 0, 0, 0,
                     "FileDescription\0VYK Velm Open From Disk Object\0InternalName\0VykOpenFromDisk\0"
                     "OriginalFilename\0VykOpenFromDisk.so\0ProductName\0VYK Velm\0")

namespace {

const ModuleLanguage moduleLanguage(QStringLiteral("VykOpenFromDisk"), &InitOpenFromDiskStrings);

QString categoryDescription()
{
    return QStringLiteral("VYK Audio Source");
}

std::span<const platform::ModuleClass> moduleClasses()
{
    // Built at run time, so nothing others keep points into the library once it is unloaded.
    static const platform::ModuleClass classes[] = {
        {&COpenFromDisk::createInstance,
         {CLSID_OpenFromDisk,
          QStringLiteral("VYK Open From Disk"),
          QStringLiteral("VYK.OpenFromDisk.1"),
          QStringLiteral("VYK.OpenFromDisk"),
          QStringLiteral("Free"),
          true,
          {CATID_VykAudioSource},
          true,
          {{QString::fromLatin1(kAudioSourcePathSchemes), QStringLiteral("file")}}}},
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
    const HRESULT hr = RegisterComponentCategory(CATID_VykAudioSource, categoryDescription(), TRUE, TRUE);
    if (FAILED(hr)) return hr;
    return platform::registerModuleClasses(moduleClasses(), platform::thisModulePath());
}

// The class's membership of the category (the category stays while other sources implement it), then the
// server.
HRESULT unregisterServer()
{
    RegisterComponentCategory(CATID_VykAudioSource, categoryDescription(), FALSE, FALSE, CLSID_OpenFromDisk);
    return platform::unregisterModuleClasses(moduleClasses());
}

} // namespace

VYK_EXPORT_MODULE_ENTRIES(getClassObject, registerServer, unregisterServer)
