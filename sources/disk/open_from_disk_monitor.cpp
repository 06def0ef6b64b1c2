// COpenFromDisk: the directory monitor that follows a growing day. A local folder is watched by change
// notification, so an idle day costs nothing; where no watch can be had (a network file system, inotify's
// limits) the monitor ticks at the polling interval and every tick rescans.
#include "sources/disk/open_from_disk.h"

#include "platform/com/activation.h"
#include "sources/disk/open_from_disk_internal.h"

#include <QFile>
#include <sys/vfs.h>

#include <chrono>

namespace {

constexpr LONG kMonitorFlags = 9; // file-name and size changes
constexpr LONG kMaxPollingInterval = 60;

} // namespace

void COpenFromDisk::CreateMonitor()
{
    ComPtr<IMonitorDirectory> monitor;
    if (FAILED(platform::createInstance(QStringLiteral("VYK.MonitorDirectory"), monitor))) return;
    ComPtr<CDiskMonitorSink> sink;
    if (FAILED(CDiskMonitorSink::create(sink))) return;
    monitor->put_Deep(0);
    monitor->put_Flags(kMonitorFlags);
    monitor->put_PollingInterval(1);
    sink->Attach([this](CDiskMonitorSink::Event event) { OnMonitorEvent(event); });
    m_monitor = std::move(monitor);
    m_monitorSink = std::move(sink);
}

void COpenFromDisk::SetPollingInterval(LONG seconds)
{
    if (seconds >= 0 && seconds <= kMaxPollingInterval) m_pollingSeconds.store(seconds);
}

void COpenFromDisk::SetChangeNotification(bool on)
{
    Lock state(m_stateLock);
    m_changeNotification = on;
}

void COpenFromDisk::SetInotifyProbe(const InotifyProbeCalls& calls)
{
    Lock state(m_stateLock);
    m_inotifyProbe = &calls;
}

LONG COpenFromDisk::tickSeconds() const
{
    const LONG seconds = m_pollingSeconds.load();
    return seconds > 0 ? seconds : 1;
}

COpenFromDisk::MonitorMode COpenFromDisk::chooseMonitorMode(const QString& folder) const
{
    VYK_ASSERT_HELD(m_stateLock);
    if (!m_changeNotification) return MonitorMode::Polling;
    // A polling interval of 0 asks for change notification wherever the folder lies.
    if (m_pollingSeconds.load() == 0) return MonitorMode::ChangeNotification;
    return CanWatchFolder(QFile::encodeName(folder), *m_inotifyProbe) ? MonitorMode::ChangeNotification
                                                                      : MonitorMode::Polling;
}

void COpenFromDisk::startMonitor()
{
    VYK_ASSERT_HELD(m_stateLock);
    if (m_monitorCookie == 0) {
        ComPtr<IConnectionPointContainer> container;
        ComPtr<IConnectionPoint> point;
        if (SUCCEEDED(m_monitor->QueryInterface(uuidof<IConnectionPointContainer>(), container.putVoid())) &&
            SUCCEEDED(container->FindConnectionPoint(DIID__IMonitorDirectoryEvents, point.put())))
            point->Advise(static_cast<_IMonitorDirectoryEvents*>(m_monitorSink.get()), &m_monitorCookie);
    }
    const QString folder = m_reader.GetFolder();
    const MonitorMode mode = chooseMonitorMode(folder);
    {
        std::lock_guard lock(m_modeMutex);
        m_monitorMode.store(mode);
    }
    m_monitor->put_Directory(folder);
    m_monitor->put_PollingInterval(mode == MonitorMode::ChangeNotification ? 0 : tickSeconds());
    m_monitor->Start();
    m_reader.SetFollowing(true);
}

void COpenFromDisk::stopMonitor()
{
    VYK_ASSERT_HELD(m_stateLock);
    VYK_ASSERT_HELD(m_openLock);
    {
        // After this no failed watch starts polling again.
        std::lock_guard lock(m_modeMutex);
        m_monitorMode.store(MonitorMode::Off);
    }
    if (m_monitorCookie != 0) {
        ComPtr<IConnectionPointContainer> container;
        ComPtr<IConnectionPoint> point;
        if (SUCCEEDED(m_monitor->QueryInterface(uuidof<IConnectionPointContainer>(), container.putVoid())) &&
            SUCCEEDED(container->FindConnectionPoint(DIID__IMonitorDirectoryEvents, point.put())))
            point->Unadvise(m_monitorCookie);
        m_monitorCookie = 0;
    }
    m_monitor->Stop();
    m_reader.FileSet().StopWatching();
    m_reader.SetFollowing(false);
}

void COpenFromDisk::OnMonitorEvent(CDiskMonitorSink::Event event)
{
    switch (event) {
    case CDiskMonitorSink::Event::Started:
        // What changed between the open's listing and the watch: the watch tells only what comes after it.
        if (m_monitorMode.load() == MonitorMode::ChangeNotification) OnDirectoryContentsChanged();
        break;
    case CDiskMonitorSink::Event::Changed:
        OnDirectoryContentsChanged();
        break;
    case CDiskMonitorSink::Event::Failed:
        fallBackToPolling();
        break;
    }
}

void COpenFromDisk::fallBackToPolling()
{
    // On the monitor's worker, whose run has ended: the interval's change only marks it stopped, and Start
    // makes the polling run. stopMonitor takes m_modeMutex before it stops the monitor, so it stops this run.
    std::lock_guard lock(m_modeMutex);
    if (m_monitorMode.load() != MonitorMode::ChangeNotification) return;
    m_monitorMode.store(MonitorMode::Polling);
    m_monitor->put_PollingInterval(tickSeconds());
    m_monitor->Start();
}

bool COpenFromDisk::isOpticalDisc(const QString& folder)
{
    constexpr long kIso9660 = 0x9660;
    constexpr long kUdf = 0x15013346;
    struct statfs info {};
    if (::statfs(QFile::encodeName(folder).constData(), &info) != 0) return false;
    return long(info.f_type) == kIso9660 || long(info.f_type) == kUdf;
}

void COpenFromDisk::SetMonitorCDs(bool on)
{
    Lock state(m_stateLock);
    m_monitorCDs = on;
}

void COpenFromDisk::OnDirectoryContentsChanged()
{
    m_changeThread.store(std::this_thread::get_id());
    LONG oldLength = 0;
    LONG newLength = 0;
    {
        // A change is told once: while another thread holds the open lock (a refresh) it is handled after
        // that thread lets go, unless the monitor is being stopped (the stopping thread holds the lock).
        Lock open(m_openLock, std::defer_lock);
        while (!open.try_lock() && m_monitorMode.load() != MonitorMode::Off)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (open.owns_lock() && m_reader.GetFileCount() > 0) {
            oldLength = m_reader.GetTotalLength();
            m_reader.ScanNewFiles();
            newLength = m_reader.GetTotalLength();
        }
    }
    m_changeThread.store(std::thread::id());
    if (newLength <= oldLength) return;
    m_events.Fire_LengthChanged(m_reader.GetDate().GetDate(), m_reader.GetEndTime(), newLength);
    m_source.FireRange();
    m_reader.RebuildBreaks();
    Variant breaks;
    m_reader.GetBreaks(&breaks);
    m_events.Fire_BreaksChanged(breaks);
    m_events.Fire_DataAvailable(0, newLength);
}
