// The entry points of the component library VykSaveToFTP: the saver "VYK.SaveToFTP", its membership of the
// category "VYK Save Audio Add-In", and its language library.
#include "savers/disk/writer/saver_module.h"
#include "savers/ftp/save_to_ftp_class.h"
#include "savers/ftp/save_to_ftp_strings.h"
#include "shared/errors/language_library.h"
#include "shared/errors/version_resource.h"

#include <span>

VYK_VERSION_RESOURCE(2, 0, 0, 0,
                     "FileDescription\0VYK Velm Save To FTP\0InternalName\0VykSaveToFTP\0"
                     "OriginalFilename\0VykSaveToFTP.so\0ProductName\0VYK Velm\0")

namespace {

const ModuleLanguage moduleLanguage(QStringLiteral("VykSaveToFTP"), &InitSaveToFtpStrings);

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

} // namespace

VYK_EXPORT_SAVER_MODULE(moduleClasses, CLSID_SaveToFTP)
