/*
 * Keeps one lazily made service of each kind in file-level slots. Each getter fills its empty slot
 * on first use: with an X11 backend when that can be created and a null service otherwise, or with
 * a logind-backed one on the system bus. Each setter swaps in a given service and hands back the
 * previous one. systemBusIfPresent checks whether a system bus exists before asking Qt for it.
 */
#include "platform/desktop/desktop_services.h"

#include "platform/desktop/linux_session_events.h"
#include "platform/desktop/logind_power_events.h"
#include "platform/desktop/ui_thread.h"
#include "platform/desktop/x11_hot_key_service.h"
#include "platform/desktop/x11_window_activator.h"

#include <QFileInfo>

namespace platform {
namespace {

// Holds one service; get and replace are used only on the UI thread (asserted), which is why the
// pointer has no lock.
template <typename Service> struct Slot {
    std::unique_ptr<Service> service;

    template <typename MakeDefault> Service& get(MakeDefault makeDefault)
    {
        VYK_ASSERT_UI_THREAD();
        // makeDefault runs only while the slot is empty, so after a replace with nullptr the next
        // get builds a default again.
        if (!service) service = makeDefault();
        return *service;
    }
    std::unique_ptr<Service> replace(std::unique_ptr<Service> next)
    {
        VYK_ASSERT_UI_THREAD();
        // The previous service goes back to the caller, and references returned by earlier get
        // calls still point to it.
        std::swap(service, next);
        return next;
    }
};

Slot<HotKeyService> hotKeys;
Slot<SessionEvents> session;
Slot<PowerEvents> power;
Slot<WindowActivator> activator;

} // namespace

QDBusConnection systemBusIfPresent()
{
    const QByteArray address = qgetenv("DBUS_SYSTEM_BUS_ADDRESS");
    const bool socketPresent = QFileInfo::exists(QStringLiteral("/run/dbus/system_bus_socket")) ||
                               QFileInfo::exists(QStringLiteral("/var/run/dbus/system_bus_socket"));
    // With neither an address variable nor a socket file, this returns a named connection that was
    // never opened, which reports itself not connected.
    if (address.isEmpty() && !socketPresent) return QDBusConnection(QStringLiteral("vyk-no-system-bus"));
    return QDBusConnection::systemBus();
}

HotKeyService& hotKeyService()
{
    return hotKeys.get([]() -> std::unique_ptr<HotKeyService> {
        // When create yields no service, the null service fills the slot.
        if (auto x11 = X11HotKeyService::create()) return x11;
        return std::make_unique<NullHotKeyService>();
    });
}

std::unique_ptr<HotKeyService> setHotKeyService(std::unique_ptr<HotKeyService> service)
{
    return hotKeys.replace(std::move(service));
}

SessionEvents& sessionEvents()
{
    return session.get([] { return std::make_unique<LinuxSessionEvents>(systemBusIfPresent()); });
}

std::unique_ptr<SessionEvents> setSessionEvents(std::unique_ptr<SessionEvents> service)
{
    return session.replace(std::move(service));
}

PowerEvents& powerEvents()
{
    return power.get([] { return std::make_unique<LogindPowerEvents>(systemBusIfPresent()); });
}

std::unique_ptr<PowerEvents> setPowerEvents(std::unique_ptr<PowerEvents> service)
{
    return power.replace(std::move(service));
}

WindowActivator& windowActivator()
{
    return activator.get([]() -> std::unique_ptr<WindowActivator> {
        if (auto x11 = X11WindowActivator::create()) return x11;
        return std::make_unique<NullWindowActivator>();
    });
}

std::unique_ptr<WindowActivator> setWindowActivator(std::unique_ptr<WindowActivator> service)
{
    return activator.replace(std::move(service));
}

} // namespace platform
