// Asks the login manager to restart the computer (Manager.Reboot, interactive): never forced. The system's
// policy may ask the user for the right to do it; programs are sent SIGTERM and can save their work; a
// "block" inhibitor holds the restart off and the request then fails.
//
// Blocking: waits for the answer (handling events, not user input, meanwhile) up to timeoutMs.
// Threads: the UI thread.
#pragma once

#include <QDBusConnection>
#include <QString>

namespace platform {

// True when the login manager accepted the request; false with the reason when the bus is not connected, has
// no login manager, or the login manager refused.
bool requestLogindReboot(QDBusConnection bus, QString* reason = nullptr, int timeoutMs = 25000);

} // namespace platform
