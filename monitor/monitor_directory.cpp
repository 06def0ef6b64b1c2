#include "monitor/monitor_directory.h"

#include "monitor/monitor_errors.h"
#include "platform/base/win_error.h"
#include "platform/com/apartment.h"
#include "platform/com/marshal.h"
#include "platform/kernel/wait.h"

#include <QFile>

#include <sys/stat.h>

namespace {

// Whether `path` names an existing folder (a link to one counts).
bool isExistingFolder(const QString& path)
{
    if (path.isEmpty() || path.contains(QChar(0))) return false;
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

CMonitorDirectory::CMonitorDirectory()
    : m_events(addConnectionPoint(DIID__IMonitorDirectoryEvents)),
      m_relay(std::make_shared<MonitorEventRelay>(m_events))
{
    // Sinks of other apartments are advised as proxies, which answer the events interface as an IDispatch.
    static const bool declared = (platform::declareDispatchInterface(DIID__IMonitorDirectoryEvents), true);
    (void)declared;
}

CMonitorDirectory::~CMonitorDirectory() = default;

void CMonitorDirectory::finalRelease()
{
    Stop();
    // A worker that did not end in time finishes on its own; its events go nowhere from now on.
    m_relay->detach();
    m_events.unadviseAll();
}

void CMonitorDirectory::setSystem(const MonitorSystem& system)
{
    std::lock_guard lock(m_mutex);
    m_system = system;
}

bool CMonitorDirectory::isRunning(const MonitorRun& run) const
{
    VYK_ASSERT_HELD(m_mutex);
    return !run.stop().isSet() && !run.thread->hasEnded();
}

void CMonitorDirectory::waitForWorker(const MonitorRun& run, DWORD waitMs)
{
    // Asked from one of the worker's own events: it ends once the event returns.
    if (run.thread->id() == platform::currentThreadId()) return;
    const auto apartment = platform::Apartment::current();
    if (apartment && apartment->kind() == platform::Apartment::Kind::SingleThreaded)
        platform::pumpingWait({run.thread.get()}, false, waitMs, platform::PumpMode::DispatchMessages);
    else
        platform::waitForSingle(*run.thread, waitMs);
}

template <class T> HRESULT CMonitorDirectory::changeProperty(T& field, const T& value)
{
    {
        std::lock_guard lock(m_mutex);
        if (value == field) return S_OK;
    }
    Stop();
    std::lock_guard lock(m_mutex);
    field = value;
    return S_OK;
}

template <class T, class F> HRESULT CMonitorDirectory::readProperty(T* out, F&& value) const
{
    if (!out) return E_POINTER;
    *out = T();
    std::lock_guard lock(m_mutex);
    *out = value();
    return S_OK;
}

HRESULT CMonitorDirectory::get_Directory(QString* pVal)
{
    return readProperty(pVal, [this] { return m_directory; });
}

HRESULT CMonitorDirectory::put_Directory(const QString& newVal)
{
    if (!isExistingFolder(newVal)) return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
    // Paths are compared exactly: on this system names that differ in case are different folders.
    return changeProperty(m_directory, newVal);
}

HRESULT CMonitorDirectory::get_Flags(LONG* pVal)
{
    return readProperty(pVal, [this] { return m_flags; });
}

HRESULT CMonitorDirectory::put_Flags(LONG newVal)
{
    return changeProperty(m_flags, newVal);
}

HRESULT CMonitorDirectory::get_Deep(LONG* pVal)
{
    return readProperty(pVal, [this] { return m_deep; });
}

HRESULT CMonitorDirectory::put_Deep(LONG newVal)
{
    return changeProperty(m_deep, newVal);
}

HRESULT CMonitorDirectory::get_PollingInterval(LONG* pVal)
{
    return readProperty(pVal, [this] { return LONG(m_intervalMs / 1000); });
}

HRESULT CMonitorDirectory::put_PollingInterval(LONG newVal)
{
    if (newVal < 0 || newVal > 60) return E_INVALIDARG;
    return changeProperty(m_intervalMs, DWORD(newVal) * 1000);
}

HRESULT CMonitorDirectory::Start()
{
    std::unique_lock lock(m_mutex);
    while (m_run) {
        if (isRunning(*m_run)) return S_FALSE;
        if (m_run->thread->hasEnded()) {
            m_run.reset();
            break;
        }
        // Asked to stop and still finishing: one worker at a time, so let it end first.
        const auto finishing = m_run;
        const DWORD waitMs = m_system.stopWaitMs;
        lock.unlock();
        waitForWorker(*finishing, waitMs);
        lock.lock();
        if (m_run == finishing) m_run.reset();
    }

    const MonitorSettings settings{m_directory, m_flags, m_deep, m_intervalMs};
    auto run = std::make_shared<MonitorRun>(settings, m_relay, *m_system.inotify);
    // The worker keeps the library loaded while it runs, even past its object.
    platform::thisModule().lock();
    auto thread = m_system.startThread([run]() mutable {
        const DWORD code = run->run();
        run.reset();
        platform::thisModule().unlock();
        return code;
    });
    if (!thread) {
        platform::thisModule().unlock();
        // Recorded in the object's error map and raised with the class's ProgID as its source.
        return Error(HRESULT_FROM_WIN32(ERROR_MAX_THRDS_REACHED));
    }
    thread->setPriority(platform::ThreadPriority::BelowNormal);
    run->thread = std::move(thread);
    m_run = std::move(run);
    return S_OK;
}

HRESULT CMonitorDirectory::Stop()
{
    std::shared_ptr<MonitorRun> run;
    DWORD waitMs = 0;
    {
        std::lock_guard lock(m_mutex);
        run = m_run;
        waitMs = m_system.stopWaitMs;
    }
    if (!run) return S_OK;
    run->stop().set();
    waitForWorker(*run, waitMs);
    std::lock_guard lock(m_mutex);
    if (m_run == run) m_run.reset();
    return S_OK;
}

HRESULT CMonitorDirectory::IsMonitoring(LONG* pVal)
{
    if (pVal) *pVal = 0;
    std::lock_guard lock(m_mutex);
    if (m_run && isRunning(*m_run)) {
        if (pVal) *pVal = 1;
        return S_OK;
    }
    if (m_run && m_run->thread->hasEnded()) m_run.reset();
    return S_FALSE;
}
