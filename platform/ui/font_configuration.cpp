#include "platform/ui/font_configuration.h"

#include <fontconfig/fontconfig.h>

namespace platform::ui {

void loadFontConfiguration()
{
    FcInit(); // the process-wide configuration that Qt's font database reads
}

} // namespace platform::ui
