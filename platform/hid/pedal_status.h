// The statuses of the pedal readers, as the panel keeps them for its system information: one name per code.
// The joystick reader also passes on an errno value it has no name for (shown in hexadecimal).
#pragma once

#include "platform/base/types.h"

namespace platform::hid {

using PedalStatus = LONG;

inline constexpr PedalStatus PEDAL_STATUS_OK = 0;
// The USB foot-control library is not there, or the system has no joystick driver.
inline constexpr PedalStatus PEDAL_STATUS_NO_DRIVER = 6;
// Nothing tried yet; also "no joystick device" for the joystick reader.
inline constexpr PedalStatus PEDAL_STATUS_NOT_TRIED = 20;
// The device is not plugged in.
inline constexpr PedalStatus PEDAL_STATUS_UNPLUGGED = 167;
// The USB foot-control library lacks one of its exports.
inline constexpr PedalStatus PEDAL_STATUS_EXPORT_MISSING = 1154;

} // namespace platform::hid
