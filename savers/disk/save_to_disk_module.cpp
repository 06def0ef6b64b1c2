// The entry points of the component library VykSaveToDisk: the saver "VYK.SaveToDisk" and its membership of
// the category "VYK Save Audio Add-In", its property page "VYK.SaveToDiskPage", and its language library.
#include "platform/com/module_exports.h"
#include "savers/disk/save_to_disk_class.h"
#include "savers/disk/save_to_disk_page.h"
#include "savers/disk/save_to_disk_strings.h"
#include "shared/errors/language_library.h"
#include "shared/errors/version_resource.h"
#include "shared/registration/category_registration.h"

#include <span>

VYK_VERSION_RESOURCE(2, 0, 0, 0,
                     "FileDescription\0VYK Velm Save To Disk\0InternalName\0VykSaveToDisk\0"
                     "OriginalFilename\0VykSaveToDisk.so\0ProductName\0VYK Velm\0")

namespace {

const ModuleLanguage moduleLanguage(QStringLiteral("VykSaveToDisk"), &InitSaveToDiskStrings);

QString categoryDescription()
{
    return QStringLiteral("VYK Save Audio Add-In");
}

std::span<const platform::ModuleClass> moduleClasses()
{
    static const platform::ModuleClass classes[] = {
        {SaveToDiskCreator(),
         {CLSID_SaveToDisk,
          QStringLiteral("VYK Save-To-Disk"),
          QStringLiteral("VYK.SaveToDisk.1"),
          QStringLiteral("VYK.SaveToDisk"),
          QStringLiteral("Free"),
          true,
          {CATID_VYKSaveAudioAddIn}}},
        {&CSaveToDiskPropPage::createInstance,
         {CLSID_SaveToDiskPropPage,
          QStringLiteral("Save-To-Disk Property Page"),
          QStringLiteral("VYK.SaveToDiskPage.1"),
          QStringLiteral("VYK.SaveToDiskPage"),
          QStringLiteral("Apartment"),
          true,
          {}}},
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
    const HRESULT hr = RegisterComponentCategory(CATID_VYKSaveAudioAddIn, categoryDescription(), TRUE, TRUE);
    if (FAILED(hr)) return hr;
    return platform::registerModuleClasses(moduleClasses(), platform::thisModulePath());
}

// The saver leaves the category (which stays for the other savers), then the classes go.
HRESULT unregisterServer()
{
    RegisterComponentCategory(CATID_VYKSaveAudioAddIn, categoryDescription(), FALSE, FALSE, CLSID_SaveToDisk);
    return platform::unregisterModuleClasses(moduleClasses());
}

} // namespace

VYK_EXPORT_MODULE_ENTRIES(getClassObject, registerServer, unregisterServer)
