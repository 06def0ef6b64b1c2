// The process-wide slots of the desktop services. Each slot's backend is chosen once, on first use:
//   hot keys           X11 key grabs when the application runs on X11, else the null service;
//   session events     signals, Qt session management and logind on the system bus;
//   power events       logind on the system bus (unavailable without one);
//   window activation  X11 when the application runs on X11, else the null activator.
// A setter replaces the slot's service (tests install fakes) and returns the one it held.
//
// Threads: the UI thread, after the Qt application object exists.
#pragma once

#include "platform/desktop/hot_key_service.h"
#include "platform/desktop/power_events.h"
#include "platform/desktop/session_events.h"
#include "platform/desktop/window_activator.h"

#include <QDBusConnection>

#include <memory>

namespace platform {

HotKeyService& hotKeyService();
std::unique_ptr<HotKeyService> setHotKeyService(std::unique_ptr<HotKeyService> service);

SessionEvents& sessionEvents();
std::unique_ptr<SessionEvents> setSessionEvents(std::unique_ptr<SessionEvents> service);

PowerEvents& powerEvents();
std::unique_ptr<PowerEvents> setPowerEvents(std::unique_ptr<PowerEvents> service);

WindowActivator& windowActivator();
std::unique_ptr<WindowActivator> setWindowActivator(std::unique_ptr<WindowActivator> service);

// The system bus when there is one; a disconnected connection otherwise, without the warning that asking
// Qt for a missing system bus prints.
QDBusConnection systemBusIfPresent();

} // namespace platform
