/*
 * Reads the Qt platform name and the display variables from the environment on each call;
 * windowsShow builds on noDisplay and also rules out the offscreen and minimal platforms.
 */
#include "platform/ui/display.h"

#include <QByteArray>
#include <QtGlobal>

namespace platform::ui {

bool noDisplay()
{
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    const bool needsDisplay =
        platform.isEmpty() || platform.startsWith("xcb") || platform.startsWith("wayland");
    return needsDisplay && qEnvironmentVariableIsEmpty("DISPLAY") &&
           qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

bool windowsShow()
{
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    return !noDisplay() && !platform.startsWith("offscreen") && !platform.startsWith("minimal");
}

} // namespace platform::ui
