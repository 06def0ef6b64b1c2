// The entry points of the component library VykSaveToDisk: the saver "VYK.SaveToDisk" and its membership of
// the category "VYK Save Audio Add-In", its property page "VYK.SaveToDiskPage", and its language library.
#include "savers/disk/save_to_disk_class.h"
#include "savers/disk/save_to_disk_page.h"
#include "savers/disk/save_to_disk_strings.h"
#include "savers/disk/writer/saver_module.h"
#include "shared/errors/language_library.h"
#include "shared/errors/version_resource.h"

#include <span>

VYK_VERSION_RESOURCE(2, 0, 0, 0,
                     "FileDescription\0VYK Velm Save To Disk\0InternalName\0VykSaveToDisk\0"
                     "OriginalFilename\0VykSaveToDisk.so\0ProductName\0VYK Velm\0")

namespace {

const ModuleLanguage moduleLanguage(QStringLiteral("VykSaveToDisk"), &InitSaveToDiskStrings);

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

} // namespace

VYK_EXPORT_SAVER_MODULE(moduleClasses, CLSID_SaveToDisk)
