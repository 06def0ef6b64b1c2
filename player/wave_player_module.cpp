// The entry points of the component library VykWavePlayer: the wave player object, its registration, the
// library's version record and its language library.
#include "platform/com/module_exports.h"
#include "player/wave_player.h"
#include "player/wave_player_strings.h"
#include "shared/errors/language_library.h"
#include "shared/errors/version_resource.h"

#include <span>

VYK_VERSION_RESOURCE(2, 0, 0, 0,
                     "FileDescription\0VYK Velm Wave Player Object\0InternalName\0VykWavePlayer\0"
                     "OriginalFilename\0VykWavePlayer.so\0ProductName\0VYK Velm\0")

namespace {

const ModuleLanguage moduleLanguage(QStringLiteral("VykWavePlayer"), &InitWavePlayerStrings);

std::span<const platform::ModuleClass> moduleClasses()
{
    // Built at run time, so nothing others keep points into the library once it is unloaded.
    static const platform::ModuleClass classes[] = {
        {&CWavePlayer::createInstance,
         {CLSID_VykWavePlayer,
          QStringLiteral("VYK Wave Player"),
          QStringLiteral("VYK.WavePlayer.1"),
          QStringLiteral("VYK.WavePlayer"),
          QStringLiteral("Free"),
          true,
          {}}},
    };
    return classes;
}

} // namespace

VYK_EXPORT_COMPONENT_MODULE(moduleClasses)
