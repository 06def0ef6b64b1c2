// The entry points of the component library VykSaveToFTP: the saver "VYK.SaveToFTP", its membership of the
// category "VYK Save Audio Add-In", and its language library.
#include "platform/com/module_exports.h"
#include "savers/ftp/save_to_ftp_class.h"
#include "savers/ftp/save_to_ftp_strings.h"
#include "shared/errors/language_library.h"
#include "shared/errors/version_resource.h"
#include "shared/registration/category_registration.h"

#include <span>

VYK_VERSION_RESOURCE(2, 0, 0, 0,
                     "FileDescription\0VYK Velm Save To FTP\0InternalName\0VykSaveToFTP\0"
                     "OriginalFilename\0VykSaveToFTP.so\0ProductName\0VYK Velm\0")

namespace {

const ModuleLanguage moduleLanguage(QStringLiteral("VykSaveToFTP"), &InitSaveToFtpStrings);

QString categoryDescription()
{
    return QStringLiteral("VYK Save Audio Add-In");
}

std::span<const platform::ModuleClass> moduleClasses()
{
    static const platform::ModuleClass classes[] = {
        {SaveToFtpCreator(),
         {CLSID_SaveToFTP,
          QStringLiteral("VYK Save-To-FTP"),
          QStringLiteral("VYK.SaveToFTP.1"),
          QStringLiteral("VYK.SaveToFTP"),
          QStringLiteral("Free"),
          true,
          {CATID_VYKSaveAudioAddIn}}},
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

// The saver leaves the category (which stays for the other savers), then the class goes.
HRESULT unregisterServer()
{
    RegisterComponentCategory(CATID_VYKSaveAudioAddIn, categoryDescription(), FALSE, FALSE, CLSID_SaveToFTP);
    return platform::unregisterModuleClasses(moduleClasses());
}

} // namespace

VYK_EXPORT_MODULE_ENTRIES(getClassObject, registerServer, unregisterServer)
