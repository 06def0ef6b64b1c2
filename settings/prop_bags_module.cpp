// The entry points of the component library VykPropBags: the file bag and the registry bag, the library's
// version record and its language library.
#include "platform/com/module_exports.h"
#include "settings/file_bag.h"
#include "settings/prop_bags_strings.h"
#include "settings/registry_bag.h"
#include "shared/errors/language_library.h"
#include "shared/errors/version_resource.h"

#include <span>

VYK_VERSION_RESOURCE(2, 0, 0, 0,
                     "FileDescription\0VYK Velm Property Bag Objects\0InternalName\0VykPropBags\0"
                     "OriginalFilename\0VykPropBags.so\0ProductName\0VYK Velm\0")

namespace {

const ModuleLanguage moduleLanguage(QStringLiteral("VykPropBags"), &InitPropBagsStrings);

std::span<const platform::ModuleClass> moduleClasses()
{
    // Built at run time, so nothing others keep points into the library once it is unloaded.
    static const platform::ModuleClass classes[] = {
        {&CFileBag::createInstance,
         {CLSID_FileBag,
          QStringLiteral("FileBag Class"),
          QStringLiteral("VYK.FileBag.1"),
          QStringLiteral("VYK.FileBag"),
          QStringLiteral("Apartment"),
          true,
          {}}},
        {&CRegistryBag::createInstance,
         {CLSID_RegistryBag,
          QStringLiteral("RegistryBag Class"),
          QStringLiteral("VYK.RegistryBag.1"),
          QStringLiteral("VYK.RegistryBag"),
          QStringLiteral("Apartment"),
          true,
          {}}},
    };
    return classes;
}

} // namespace

VYK_EXPORT_COMPONENT_MODULE(moduleClasses)
