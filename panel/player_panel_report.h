// The panel's lines of the system information report about its pedals, exactly as the report shows them.
#pragma once

#include "platform/hid/pedal_status.h"

#include <QString>

// "USB Foot Control\t" and the USB foot control's status; an unknown status as "(%#X)".
QString UsbFootControlLine(platform::hid::PedalStatus usbStatus);
// "Joystick Status\t" and the joystick's status; before any try it names the USB foot control when that
// works.
QString JoystickStatusLine(platform::hid::PedalStatus joystickStatus, platform::hid::PedalStatus usbStatus);
// "Joystick Configuration\t" and, for the codes 0 to 3, the action each stands for ("Stop", "Rewind",
// "FastForward", "Play", looked up in that order).
QString PedalConfigurationLine(ULONG stop, ULONG rewind, ULONG fastForward, ULONG play);
