#include "monitor/monitor_run.h"

#include "interfaces/monitor_directory_interface.h"
#include "monitor/monitor_errors.h"
#include "platform/base/win_error.h"

#include <QFile>

#include <poll.h>

#include <cerrno>
#include <vector>

void MonitorEventRelay::detach()
{
    std::lock_guard lock(m_mutex);
    m_point = nullptr;
}

void MonitorEventRelay::fire(DISPID dispid, const QString& text, LONG value)
{
    std::vector<platform::ConnectionSink> sinks;
    {
        std::lock_guard lock(m_mutex);
        if (!m_point) return;
        sinks = m_point->sinks();
    }
    // Each sink is held by the snapshot's reference while it is called, through the events interface (not its
    // IDispatch, which may be another interface's); no lock is held.
    const Variant args[] = {Variant(text), Variant(value)};
    for (const auto& sink : sinks)
        (void)sink.invoke(dispid, args);
}

MonitorRun::MonitorRun(const MonitorSettings& settings, std::shared_ptr<MonitorEventRelay> relay,
                       const platform::InotifyCalls& inotify)
    : m_settings(settings), m_relay(std::move(relay)), m_inotify(inotify)
{
}

DWORD MonitorRun::run()
{
    return m_settings.intervalMs != 0 ? poll() : watch();
}

DWORD MonitorRun::poll()
{
    // Every interval counts as a change; the folder is not looked at. The interval is a wait on the stop
    // signal, so a stop ends the run at once.
    m_relay->fire(DISPID_MONITOR_MONITORINGSTARTED, m_settings.directory, 0);
    while (!m_stop.wait(m_settings.intervalMs))
        m_relay->fire(DISPID_MONITOR_DIRECTORYCONTENTSCHANGED, m_settings.directory, 0);
    m_relay->fire(DISPID_MONITOR_MONITORINGSTOPPED, m_settings.directory, 0);
    return 0;
}

DWORD MonitorRun::watch()
{
    platform::ChangeNotification notification(m_inotify);
    const DWORD error = notification.open(QFile::encodeName(m_settings.directory), m_settings.deep != 0,
                                          DWORD(m_settings.flags));
    if (error != 0) {
        fireError(error);
        return error;
    }
    m_relay->fire(DISPID_MONITOR_MONITORINGSTARTED, m_settings.directory, m_settings.flags);
    const int stopFd = m_stop.descriptor();
    for (;;) {
        pollfd fds[2] = {{notification.descriptor(), POLLIN, 0}, {stopFd, POLLIN, 0}};
        // Without a stop descriptor the stop signal is looked at every 100 ms.
        const int ready = ::poll(fds, stopFd >= 0 ? 2 : 1, stopFd >= 0 ? -1 : 100);
        if (m_stop.isSet()) break;
        if (ready < 0) {
            if (errno == EINTR) continue;
            fireError(DWORD(ERROR_INVALID_FUNCTION));
            return ERROR_INVALID_FUNCTION;
        }
        if (!(fds[0].revents & (POLLIN | POLLERR | POLLHUP))) continue;
        const platform::ChangeNotification::Changes changes = notification.read();
        if (changes.changed)
            m_relay->fire(DISPID_MONITOR_DIRECTORYCONTENTSCHANGED, m_settings.directory, m_settings.flags);
        if (changes.error != 0) {
            // The folder is gone or can no longer be watched: reported once, and the run ends.
            fireError(changes.error);
            return changes.error;
        }
    }
    notification.close();
    m_relay->fire(DISPID_MONITOR_MONITORINGSTOPPED, m_settings.directory, m_settings.flags);
    return 0;
}

void MonitorRun::fireError(DWORD error)
{
    m_relay->fire(DISPID_MONITOR_MONITORINGERROR, MonitorSystemErrorText(error),
                  LONG(MonitorErrorCode(error)));
}
