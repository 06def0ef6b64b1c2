// The directory monitor's properties, its events in both modes as a sink in the test's apartment sees them,
// its failures, and the lifetime of its worker threads.
#include "monitor/monitor_directory.h"
#include "monitor/monitor_errors.h"
#include "monitor/tests/monitor_test_support.h"
#include "platform/base/win_error.h"
#include "platform/com/apartment.h"
#include "platform/com/error_info.h"
#include "platform/com/tests/apartment_test_support.h"
#include "platform/kernel/timing.h"
#include "platform/kernel/wait.h"
#include "testing/test_bounds.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/inotify.h>

#include <atomic>
#include <cerrno>
#include <functional>

using monitor_testing::EventSink;
using monitor_testing::RecordedEvent;

namespace {

// Bits passed to put_Flags. In notification mode each event reports them back as its value; in
// polling mode events carry 0 instead.
constexpr LONG fileName = 0x1, dirName = 0x2, size = 0x8;

// Succeeds only when the open succeeded and every byte was written; an empty array just creates or
// truncates the file.
bool writeDirectoryFile(const QString& path, const QByteArray& bytes,
                        QIODevice::OpenMode mode = QIODevice::WriteOnly)
{
    QFile file(path);
    return file.open(mode) && file.write(bytes) == bytes.size();
}

// Each test gets a new monitor and a new sink in a single-threaded apartment.
class MonitorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        ASSERT_TRUE(folder.isValid());
        ASSERT_EQ(CMonitorDirectory::create(monitor), S_OK);
        ASSERT_EQ(EventSink::create(sink), S_OK);
    }
    void TearDown() override
    {
        // The monitor is released first because its release stops the worker, which may still fire
        // MonitoringStopped to the sink while COM is initialized.
        monitor.reset();
        sink.reset();
        CoUninitialize();
    }

    // Sets the properties in the order a client does (they stop monitoring when they change).
    void configure(const QString& directory, LONG flags, LONG deep = 0, LONG seconds = 0)
    {
        // An empty directory skips put_Directory, leaving the folder unset. The "no folder set"
        // failure relies on this, since put_Directory refuses an empty string.
        if (!directory.isEmpty()) {
            ASSERT_EQ(monitor->put_Directory(directory), S_OK);
        }
        ASSERT_EQ(monitor->put_Flags(flags), S_OK);
        ASSERT_EQ(monitor->put_Deep(deep), S_OK);
        ASSERT_EQ(monitor->put_PollingInterval(seconds), S_OK);
    }
    // The sink is advised through marshalling, so events reach it on this thread rather than on
    // the worker.
    void subscribe()
    {
        ASSERT_NE(
            monitor_testing::adviseMarshalled(static_cast<IMonitorDirectory*>(monitor.get()), sink.get()),
            0u);
    }
    // The -1 stays if IsMonitoring writes nothing. The HRESULT alone also tells the state: S_FALSE
    // while idle and S_OK while running.
    LONG monitoring()
    {
        LONG value = -1;
        monitor->IsMonitoring(&value);
        return value;
    }
    // Waits through monitor_testing::pumpUntil for IsMonitoring to read 0, and returns false if it
    // never does.
    bool waitUntilIdle()
    {
        return monitor_testing::pumpUntil([&] { return monitoring() == 0; });
    }
    QString path(const QString& name) const { return folder.filePath(name); }

    // Declared first, so it is constructed before and destroyed after the folder, monitor and
    // sink.
    platform::testing::Watchdog watchdog{test_bounds::kDeadlock, "monitor test"};
    QTemporaryDir folder;
    ComPtr<CMonitorDirectory> monitor;
    ComPtr<EventSink> sink;
};

// ---- properties

TEST_F(MonitorTest, PollingIntervalAcceptsZeroToSixtySeconds)
{
    // The cases run in order on one monitor, so stored is what the last accepted put left. After
    // 1, both -1 and 61 are refused and 1 stays; 60 and then 0 are accepted. The range is
    // therefore 0 to 60 inclusive.
    const struct {
        LONG seconds;
        HRESULT result;
        LONG stored;
    } cases[] = {{1, S_OK, 1}, {-1, E_INVALIDARG, 1}, {61, E_INVALIDARG, 1}, {60, S_OK, 60}, {0, S_OK, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(monitor->put_PollingInterval(c.seconds), c.result);
        LONG stored = -1;
        EXPECT_EQ(monitor->get_PollingInterval(&stored), S_OK);
        EXPECT_EQ(stored, c.stored);
    }
}

TEST_F(MonitorTest, DirectoryMustNameAnExistingFolder)
{
    // This file exists, which shows that existence alone is not enough for put_Directory.
    ASSERT_TRUE(writeDirectoryFile(path("plain.wav"), "RIFF"));
    ASSERT_EQ(monitor->put_Directory(folder.path()), S_OK);
    // The refused values are a null string, a missing path, a plain file, and the valid folder
    // followed by a NUL character and more text.
    const QString refused[] = {QString(), path("missing"), path("plain.wav"), folder.path() + QChar(0) + "x"};
    for (const QString& directory : refused) {
        SCOPED_TRACE(directory.toStdString());
        EXPECT_EQ(monitor->put_Directory(directory), VYK_HR(0x80070003));
        QString stored;
        EXPECT_EQ(monitor->get_Directory(&stored), S_OK);
        // Every refusal leaves the folder set before in place.
        EXPECT_EQ(stored, folder.path());
    }
}

TEST_F(MonitorTest, GettersRefuseMissingOutArguments)
{
    EXPECT_EQ(monitor->get_Directory(nullptr), E_POINTER);
    EXPECT_EQ(monitor->get_Flags(nullptr), E_POINTER);
    EXPECT_EQ(monitor->get_Deep(nullptr), E_POINTER);
    EXPECT_EQ(monitor->get_PollingInterval(nullptr), E_POINTER);
    // A missing out argument is not an error here: the call answers S_FALSE because nothing runs.
    EXPECT_EQ(monitor->IsMonitoring(nullptr), S_FALSE);
}

TEST_F(MonitorTest, OnlyAChangedPropertyStopsMonitoring)
{
    // Both folders exist side by side, so the names are treated as different, and "Store" names a
    // real folder.
    ASSERT_TRUE(QDir(folder.path()).mkdir("Store"));
    ASSERT_TRUE(QDir(folder.path()).mkdir("store"));
    // A 60-second polling interval means no tick comes while the cases run.
    configure(path("store"), fileName, 0, 60);
    const struct {
        const char* what;
        std::function<HRESULT()> put;
        LONG monitoringAfter;
    } cases[] = {
        {"same folder", [&] { return monitor->put_Directory(path("store")); }, 1},
        {"same flags", [&] { return monitor->put_Flags(fileName); }, 1},
        {"same deep", [&] { return monitor->put_Deep(0); }, 1},
        {"same interval", [&] { return monitor->put_PollingInterval(60); }, 1},
        {"folder that differs in case", [&] { return monitor->put_Directory(path("Store")); }, 0},
        {"other flags", [&] { return monitor->put_Flags(size); }, 0},
        {"other deep", [&] { return monitor->put_Deep(1); }, 0},
        {"other interval", [&] { return monitor->put_PollingInterval(59); }, 0},
    };
    // Each case starts again. SUCCEEDED also accepts S_FALSE, which Start returns when the
    // previous case left the monitor running.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(SUCCEEDED(monitor->Start()));
        ASSERT_EQ(monitoring(), 1);
        EXPECT_EQ(c.put(), S_OK);
        // Putting an equal value keeps the run going. A different value stops it, even a folder
        // name that differs only in case.
        EXPECT_EQ(monitoring(), c.monitoringAfter);
    }
}

// ---- events in the subscriber's apartment

TEST_F(MonitorTest, NotificationReportsChangesOnTheSubscribersThread)
{
    // This file exists before the run so that the "grown" case appends to it.
    ASSERT_TRUE(writeDirectoryFile(path("grows.wav"), "RIFF"));
    subscribe();
    // The cases share the folder and run in order: "renamed" moves the file that "created" made,
    // and "deleted" removes it.
    const struct {
        const char* what;
        LONG flags;
        std::function<bool()> act;
    } cases[] = {
        {"created", fileName, [&] { return writeDirectoryFile(path("new.wav"), "RIFF"); }},
        {"grown", size, [&] { return writeDirectoryFile(path("grows.wav"), "data", QIODevice::Append); }},
        {"renamed", fileName, [&] { return QFile::rename(path("new.wav"), path("renamed.wav")); }},
        {"deleted", fileName, [&] { return QFile::remove(path("renamed.wav")); }},
        {"folder created", dirName, [&] { return QDir(folder.path()).mkdir("sub"); }},
        {"recording into the store", fileName | size,
         [&] { return writeDirectoryFile(path("rec.wav"), "RIFF"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        configure(folder.path(), c.flags);
        // The sink keeps the events of earlier cases, so this case's events begin at this index.
        const std::size_t first = sink->events().size();
        const int started = sink->count(DISPID_MONITOR_MONITORINGSTARTED);
        ASSERT_EQ(monitor->Start(), S_OK);
        // Waiting for MonitoringStarted ensures the watch exists before the change is made.
        ASSERT_TRUE(sink->waitForCount(DISPID_MONITOR_MONITORINGSTARTED, started + 1));
        const int changed = sink->count(DISPID_MONITOR_DIRECTORYCONTENTSCHANGED);
        ASSERT_TRUE(c.act());
        ASSERT_TRUE(sink->waitForCount(DISPID_MONITOR_DIRECTORYCONTENTSCHANGED, changed + 1));
        ASSERT_EQ(monitor->Stop(), S_OK);
        ASSERT_TRUE(sink->waitFor(
            [&](const auto& events) { return events.back().dispid == DISPID_MONITOR_MONITORINGSTOPPED; }));

        const auto events = sink->events();
        // There must be at least MonitoringStarted, one change and MonitoringStopped.
        ASSERT_GE(events.size(), first + 3);
        EXPECT_EQ(events[first].dispid, DISPID_MONITOR_MONITORINGSTARTED);
        for (std::size_t i = first; i < events.size(); ++i) {
            // Every event between this case's first and the last must be a change; the first is
            // checked as MonitoringStarted above, and the last was waited for as
            // MonitoringStopped.
            if (i > first && i + 1 < events.size()) {
                EXPECT_EQ(events[i].dispid, DISPID_MONITOR_DIRECTORYCONTENTSCHANGED);
            }
            EXPECT_EQ(events[i].thread, QThread::currentThread());
            EXPECT_EQ(events[i].text, folder.path());
            // In notification mode each event carries the monitor's flags as its value and the
            // folder as its text.
            EXPECT_EQ(events[i].value, c.flags);
        }
    }
}

TEST_F(MonitorTest, DeepWatchesSubFoldersThatExistAndThatAppearLater)
{
    // This nested folder exists before the start, so it checks the watches placed on existing sub
    // folders.
    ASSERT_TRUE(QDir(folder.path()).mkpath("a/b"));
    configure(folder.path(), fileName, 1);
    subscribe();
    ASSERT_EQ(monitor->Start(), S_OK);
    ASSERT_TRUE(sink->waitForCount(DISPID_MONITOR_MONITORINGSTARTED, 1));
    ASSERT_TRUE(writeDirectoryFile(path("a/b/deep.wav"), "RIFF"));
    ASSERT_TRUE(sink->waitForCount(DISPID_MONITOR_DIRECTORYCONTENTSCHANGED, 1));
    // A folder made after the start, with a file written into it at once.
    const int changed = sink->count(DISPID_MONITOR_DIRECTORYCONTENTSCHANGED);
    // The filter reports file names only, and a new folder's name is not one. The change awaited
    // next must therefore come from first.wav, written at once into a folder made after the start.
    ASSERT_TRUE(QDir(folder.path()).mkpath("late/day"));
    ASSERT_TRUE(writeDirectoryFile(path("late/day/first.wav"), "RIFF"));
    ASSERT_TRUE(sink->waitForCount(DISPID_MONITOR_DIRECTORYCONTENTSCHANGED, changed + 1));
    const int later = sink->count(DISPID_MONITOR_DIRECTORYCONTENTSCHANGED);
    // A later file in the same new folder shows that the folder is watched from then on.
    ASSERT_TRUE(writeDirectoryFile(path("late/day/second.wav"), "RIFF"));
    EXPECT_TRUE(sink->waitForCount(DISPID_MONITOR_DIRECTORYCONTENTSCHANGED, later + 1));
}

TEST_F(MonitorTest, PollingTicksEveryIntervalWithFlagsZero)
{
    // A 1-second interval selects polling, and the flags are non-zero so the zero value in the
    // events is not inherited from them.
    configure(folder.path(), fileName | size, 0, 1);
    subscribe();
    ASSERT_EQ(monitor->Start(), S_OK);
    ASSERT_TRUE(sink->waitForCount(DISPID_MONITOR_DIRECTORYCONTENTSCHANGED, 2));
    ASSERT_EQ(monitor->Stop(), S_OK);
    ASSERT_TRUE(sink->waitForCount(DISPID_MONITOR_MONITORINGSTOPPED, 1));

    const auto events = sink->events();
    ASSERT_GE(events.size(), 4u);
    EXPECT_EQ(events.front().dispid, DISPID_MONITOR_MONITORINGSTARTED);
    EXPECT_EQ(events.back().dispid, DISPID_MONITOR_MONITORINGSTOPPED);
    for (std::size_t i = 0; i < events.size(); ++i) {
        EXPECT_EQ(events[i].thread, QThread::currentThread());
        EXPECT_EQ(events[i].text, folder.path());
        EXPECT_EQ(events[i].value, 0);
        // Each later tick must follow the event before it by at least 900 ms, the 1 s interval
        // less 100 ms of slack. The first tick, events[1], is not measured against
        // MonitoringStarted.
        if (i >= 2 && events[i].dispid == DISPID_MONITOR_DIRECTORYCONTENTSCHANGED) {
            EXPECT_GE(events[i].tick - events[i - 1].tick, 900u);
        }
    }
}

TEST_F(MonitorTest, StopEndsALongPollingWaitAtOnce)
{
    configure(folder.path(), fileName, 0, 60);
    subscribe();
    ASSERT_EQ(monitor->Start(), S_OK);
    ASSERT_TRUE(sink->waitForCount(DISPID_MONITOR_MONITORINGSTARTED, 1));
    const ULONGLONG asked = platform::tickCount64();
    ASSERT_EQ(monitor->Stop(), S_OK);
    EXPECT_LT(platform::tickCount64() - asked, ULONGLONG(test_bounds::kGenerousMs)); // the wait is 60 s
    EXPECT_EQ(monitoring(), 0);
    ASSERT_TRUE(sink->waitForCount(DISPID_MONITOR_MONITORINGSTOPPED, 1));
    // The 60 s wait never elapsed, so no tick was fired.
    EXPECT_EQ(sink->count(DISPID_MONITOR_DIRECTORYCONTENTSCHANGED), 0);
}

// ---- failures

int noInstances(int)
{
    errno = EMFILE;
    return -1;
}
// The add-watch call fails with ENOSPC, which the monitor is expected to report as
// ERROR_NOT_ENOUGH_QUOTA.
int noWatches(int, const char*, std::uint32_t)
{
    errno = ENOSPC;
    return -1;
}
// The add-watch call fails with EACCES, which the monitor is expected to report as
// ERROR_ACCESS_DENIED.
int deniedWatch(int, const char*, std::uint32_t)
{
    errno = EACCES;
    return -1;
}
// The counter is read on the worker thread and set on the test thread, hence atomic.
std::atomic<int> watchesLeft{0};
int limitedWatches(int fd, const char* path, std::uint32_t mask)
{
    // fetch_sub returns the value before decrementing. With watchesLeft set to 1, the first call
    // sees 1 and adds a real watch; the second sees 0 and fails with ENOSPC.
    if (watchesLeft.fetch_sub(1) > 0) return ::inotify_add_watch(fd, path, mask);
    errno = ENOSPC;
    return -1;
}
// Each table holds the init call first and the add-watch call second, replacing only one of the
// system calls.
const platform::InotifyCalls instanceLimit{&noInstances, platform::systemInotifyCalls().addWatch};
const platform::InotifyCalls watchLimit{platform::systemInotifyCalls().init, &noWatches};
const platform::InotifyCalls accessDenied{platform::systemInotifyCalls().init, &deniedWatch};
const platform::InotifyCalls fewWatches{platform::systemInotifyCalls().init, &limitedWatches};

TEST_F(MonitorTest, NotificationThatCannotBeSetUpReportsOneError)
{
    const struct {
        const char* what;
        std::function<void()> prepare;
        DWORD error;
    } cases[] = {
        {"no folder set", [&] { configure(QString(), fileName); }, ERROR_FILE_NOT_FOUND},
        {"folder removed after it was set",
         [&] {
             configure(path("gone"), fileName);
             QDir(folder.path()).rmdir("gone");
         },
         ERROR_FILE_NOT_FOUND},
        {"folder replaced by a file",
         [&] {
             configure(path("gone"), fileName);
             QDir(folder.path()).rmdir("gone");
             writeDirectoryFile(path("gone"), "RIFF");
         },
         ERROR_DIRECTORY},
        {"empty filter", [&] { configure(folder.path(), 0); }, ERROR_INVALID_PARAMETER},
        {"unknown filter bits", [&] { configure(folder.path(), 0x1001); }, ERROR_INVALID_PARAMETER},
        {"watch limit",
         [&] {
             configure(folder.path(), fileName);
             monitor->setSystem({&watchLimit});
         },
         platform::ERROR_NOT_ENOUGH_QUOTA},
        {"instance limit",
         [&] {
             configure(folder.path(), fileName);
             monitor->setSystem({&instanceLimit});
         },
         ERROR_TOO_MANY_OPEN_FILES},
        {"unreadable folder",
         [&] {
             configure(folder.path(), fileName);
             monitor->setSystem({&accessDenied});
         },
         ERROR_ACCESS_DENIED},
    };
    // Each case restores "gone" as an empty folder and makes a new monitor and sink. The new
    // monitor drops any earlier setSystem override, and the new sink starts from zero events.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // mkpath fails when the previous case left "gone" as a file, so the file's existence is
        // also accepted. The remove and the second mkpath then turn it back into a folder.
        ASSERT_TRUE(QDir(folder.path()).mkpath("gone") || QFile::exists(path("gone")));
        QFile::remove(path("gone"));
        QDir(folder.path()).mkpath("gone");
        ASSERT_EQ(CMonitorDirectory::create(monitor), S_OK);
        ASSERT_EQ(EventSink::create(sink), S_OK);
        subscribe();
        c.prepare();
        // Start itself succeeds; the setup failure arrives asynchronously as a single error event.
        ASSERT_EQ(monitor->Start(), S_OK);
        ASSERT_TRUE(sink->waitForCount(DISPID_MONITOR_MONITORINGERROR, 1));
        EXPECT_TRUE(waitUntilIdle());
        const auto events = sink->events();
        ASSERT_EQ(events.size(), 1u); // neither MonitoringStarted nor MonitoringStopped
        // The value is 0xE00D0000 ORed with the Win32 code, so ERROR_ACCESS_DENIED (5) gives
        // 0xE00D0005.
        EXPECT_EQ(events[0].value, LONG(0xE00D0000u | c.error));
        EXPECT_EQ(events[0].text, MonitorSystemErrorText(c.error));
        EXPECT_FALSE(events[0].text.isEmpty());
        EXPECT_EQ(events[0].thread, QThread::currentThread());
    }
}

TEST_F(MonitorTest, FolderThatGoesAwayWhileWatchedEndsMonitoringWithAnError)
{
    const struct {
        const char* what;
        LONG deep;
        std::function<bool()> act;
    } cases[] = {
        {"removed", 0, [&] { return QDir(path("store")).removeRecursively(); }},
        {"renamed", 0, [&] { return QDir(folder.path()).rename("store", "moved"); }},
        {"removed with its sub-folders", 1, [&] { return QDir(path("store")).removeRecursively(); }},
    };
    // The sink is advised once for all cases, so every count below is taken relative to the counts
    // before the case.
    subscribe();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Removes the "moved" folder a previous renamed case left behind.
        QDir(path("moved")).removeRecursively();
        ASSERT_TRUE(QDir(folder.path()).mkpath("store/day"));
        ASSERT_TRUE(writeDirectoryFile(path("store/day/a.wav"), "RIFF"));
        configure(path("store"), fileName, c.deep);
        const int errors = sink->count(DISPID_MONITOR_MONITORINGERROR);
        const int stopped = sink->count(DISPID_MONITOR_MONITORINGSTOPPED);
        const int started = sink->count(DISPID_MONITOR_MONITORINGSTARTED);
        ASSERT_EQ(monitor->Start(), S_OK);
        ASSERT_TRUE(sink->waitForCount(DISPID_MONITOR_MONITORINGSTARTED, started + 1));
        ASSERT_TRUE(c.act());
        ASSERT_TRUE(sink->waitForCount(DISPID_MONITOR_MONITORINGERROR, errors + 1));
        EXPECT_TRUE(waitUntilIdle());
        // 0xE00D0002 is the error base with code 2, ERROR_FILE_NOT_FOUND.
        EXPECT_EQ(sink->events().back().value, LONG(0xE00D0002u));
        EXPECT_EQ(sink->count(DISPID_MONITOR_MONITORINGERROR), errors + 1);
        // The run ended by an error, so it fired no MonitoringStopped.
        EXPECT_EQ(sink->count(DISPID_MONITOR_MONITORINGSTOPPED), stopped);
        // A new start reports the missing folder again instead of hanging.
        EXPECT_EQ(monitor->Start(), S_OK);
        ASSERT_TRUE(sink->waitForCount(DISPID_MONITOR_MONITORINGERROR, errors + 2));
        EXPECT_TRUE(waitUntilIdle());
    }
}

TEST_F(MonitorTest, WatchLimitReachedByANewSubFolderEndsMonitoringWithAnError)
{
    watchesLeft = 1; // the folder itself
    configure(folder.path(), fileName, 1);
    monitor->setSystem({&fewWatches});
    subscribe();
    ASSERT_EQ(monitor->Start(), S_OK);
    ASSERT_TRUE(sink->waitForCount(DISPID_MONITOR_MONITORINGSTARTED, 1));
    // The new folder needs a second watch, which limitedWatches refuses with ENOSPC.
    ASSERT_TRUE(QDir(folder.path()).mkdir("day"));
    ASSERT_TRUE(sink->waitForCount(DISPID_MONITOR_MONITORINGERROR, 1));
    EXPECT_EQ(sink->events().back().value, LONG(0xE00D0000u | platform::ERROR_NOT_ENOUGH_QUOTA));
    EXPECT_TRUE(waitUntilIdle());
}

// A thread factory that never yields a thread, so Start fails synchronously instead of through an
// event.
std::shared_ptr<platform::Thread> noThread(platform::Thread::Body)
{
    return nullptr;
}

TEST_F(MonitorTest, WorkerThatCannotStartRaisesTheThreadError)
{
    configure(folder.path(), fileName, 0, 1);
    // The system keeps the real inotify calls and replaces only the thread factory.
    monitor->setSystem({&platform::systemInotifyCalls(), &noThread});
    EXPECT_EQ(monitor->Start(), VYK_HR(0x800700A4));
    IErrorInfo* raw = nullptr;
    // Start left its failure as this thread's error info.
    ASSERT_EQ(GetErrorInfo(0, &raw), S_OK);
    auto info = ComPtr<IErrorInfo>::adopt(raw);
    QString description;
    info->GetDescription(&description);
    EXPECT_EQ(description, MonitorSystemErrorText(ERROR_MAX_THRDS_REACHED));
    EXPECT_FALSE(description.isEmpty());
    EXPECT_EQ(monitoring(), 0);
    // The failure is also kept in the object's error records.
    QString recorded;
    // The error records map the same HRESULT to the same text.
    EXPECT_EQ(monitor->ErrorDescription(VYK_HR(0x800700A4), &recorded), S_OK);
    EXPECT_EQ(recorded, description);
}

// ---- worker lifetime

TEST_F(MonitorTest, StartWhileRunningKeepsOneWorker)
{
    configure(folder.path(), fileName, 0, 60);
    // Counted after configure and before Start, so the allowance below is one worker thread.
    const int before = monitor_testing::threadCount();
    ASSERT_EQ(monitor->Start(), S_OK);
    EXPECT_EQ(monitor->Start(), S_FALSE);
    // A refused second Start made no second worker.
    EXPECT_LE(monitor_testing::threadCount(), before + 1);
    EXPECT_EQ(monitor->IsMonitoring(nullptr), S_OK);
    ASSERT_EQ(monitor->Stop(), S_OK);
    // Once the run stops, the thread count returns to at most its earlier level.
    EXPECT_LE(monitor_testing::waitForThreadCount(before), before);
}

TEST_F(MonitorTest, StartStopCyclesLeaveNoThreadBehind)
{
    subscribe();
    configure(folder.path(), fileName, 0, 1);
    ASSERT_EQ(monitor->Start(), S_OK); // lets lazily made threads of the platform appear first
    ASSERT_EQ(monitor->Stop(), S_OK);
    const int before = monitor_testing::threadCount();

    for (int i = 0; i < 60; ++i) {
        // i % 3 cycles through notification, 1-second polling and 60-second polling, and i % 2
        // alternates deep. 60 is the least common multiple of 3, 4 and 5, so each combination of
        // mode, write and ending occurs exactly once.
        const LONG seconds = i % 3 == 0 ? 0 : (i % 3 == 1 ? 1 : 60);
        configure(folder.path(), fileName, i % 2, seconds);
        ASSERT_TRUE(SUCCEEDED(monitor->Start()));
        if (i % 4 == 0) writeDirectoryFile(path("cycle.wav"), "RIFF");
        switch (i % 5) {
        case 0:
            monitor->Stop();
            break;
        case 1: // a property change stops it
            // The interval always changes to a different value, 60 becoming 59 and anything else
            // 60, so the put stops the run.
            monitor->put_PollingInterval(seconds == 60 ? 59 : 60);
            break;
        case 2: // a second start is refused, the release stops it
            EXPECT_EQ(monitor->Start(), S_FALSE);
            // Replacing the ComPtr releases the old monitor, whose release stops its worker. The
            // new monitor needs the sink advised again.
            ASSERT_EQ(CMonitorDirectory::create(monitor), S_OK);
            subscribe();
            break;
        default:
            monitor->Stop();
            // A second Stop on an idle monitor must do nothing harmful.
            monitor->Stop();
            break;
        }
    }
    // Releasing the last monitor stops any run still going.
    monitor.reset();
    EXPECT_LE(monitor_testing::waitForThreadCount(before), before);
    // Every run that started also ended properly.
    EXPECT_TRUE(sink->waitFor([](const auto& events) {
        const auto started = std::count_if(events.begin(), events.end(), [](const auto& e) {
            return e.dispid == DISPID_MONITOR_MONITORINGSTARTED;
        });
        const auto stopped = std::count_if(events.begin(), events.end(), [](const auto& e) {
            return e.dispid == DISPID_MONITOR_MONITORINGSTOPPED;
        });
        return started == stopped;
    }));
    // None of the mode and ending combinations produced an error.
    EXPECT_EQ(sink->count(DISPID_MONITOR_MONITORINGERROR), 0);
}

TEST_F(MonitorTest, ReleaseWhilePollingStopsTheWorkerFirst)
{
    configure(folder.path(), fileName, 0, 60);
    subscribe();
    const int before = monitor_testing::threadCount();
    ASSERT_EQ(monitor->Start(), S_OK);
    ASSERT_TRUE(sink->waitForCount(DISPID_MONITOR_MONITORINGSTARTED, 1));
    const ULONGLONG asked = platform::tickCount64();
    // The release returns only after the worker stopped. MonitoringStopped has reached the sink by
    // then, before any further waiting.
    monitor.reset();
    EXPECT_LT(platform::tickCount64() - asked, ULONGLONG(test_bounds::kGenerousMs)); // the wait is 60 s
    EXPECT_EQ(sink->count(DISPID_MONITOR_MONITORINGSTOPPED), 1);
    EXPECT_LE(monitor_testing::waitForThreadCount(before), before);
}

TEST_F(MonitorTest, StopFromInsideAnEventDoesNotWaitForItself)
{
    // A stop's wait far longer than the bound below, which a stop waiting for itself would sit out.
    MonitorSystem longStopWait;
    // stopWaitMs bounds how long a stop waits for the worker. It is set here to four times the
    // bound that the measured stop must stay under.
    longStopWait.stopWaitMs = 4 * test_bounds::kGenerousMs;
    monitor->setSystem(longStopWait);
    configure(folder.path(), fileName, 0, 1);
    // A direct sink is called on the worker thread, so the handler's Stop runs on the worker
    // itself.
    ASSERT_NE(monitor_testing::adviseDirect(static_cast<IMonitorDirectory*>(monitor.get()), sink.get()), 0u);
    // The value stays at its maximum if the handler never ran, which makes the check below fail.
    std::atomic<ULONGLONG> stopTook{~0ull};
    // The fixture's ComPtr holds the reference; the handler captures only the raw pointer.
    CMonitorDirectory* raw = monitor.get();
    sink->setHandler([&, raw](const RecordedEvent& event) {
        if (event.dispid != DISPID_MONITOR_DIRECTORYCONTENTSCHANGED) return;
        const ULONGLONG asked = platform::tickCount64();
        raw->Stop();
        stopTook = platform::tickCount64() - asked;
    });
    ASSERT_EQ(monitor->Start(), S_OK);
    ASSERT_TRUE(sink->waitForCount(DISPID_MONITOR_MONITORINGSTOPPED, 1));
    EXPECT_LT(stopTook.load(), ULONGLONG(test_bounds::kGenerousMs)); // it waits on nothing
    // The Stop made in the first change ended the run, so only one change was fired.
    EXPECT_EQ(sink->count(DISPID_MONITOR_DIRECTORYCONTENTSCHANGED), 1);
    EXPECT_NE(sink->events().back().thread, QThread::currentThread()); // a direct sink runs on the worker
    EXPECT_TRUE(waitUntilIdle());
}

TEST_F(MonitorTest, LastReleaseFromInsideAnEventIsSafe)
{
    configure(folder.path(), fileName, 0, 1);
    ASSERT_NE(monitor_testing::adviseDirect(static_cast<IMonitorDirectory*>(monitor.get()), sink.get()), 0u);
    const int before = monitor_testing::threadCount();
    ASSERT_EQ(monitor->Start(), S_OK);
    // The only reference moves into a shared pointer owned by the handler, so the monitor's last
    // release happens on the worker during an event.
    auto held = std::make_shared<ComPtr<CMonitorDirectory>>(std::move(monitor));
    sink->setHandler([held](const RecordedEvent& event) {
        if (event.dispid == DISPID_MONITOR_DIRECTORYCONTENTSCHANGED) held->reset(); // the last reference
    });
    ASSERT_TRUE(sink->waitForCount(DISPID_MONITOR_DIRECTORYCONTENTSCHANGED, 1));
    // The worker of the released monitor has ended.
    EXPECT_LE(monitor_testing::waitForThreadCount(before), before);
    // Dropping the handler also drops its hold on the shared pointer.
    sink->setHandler(nullptr);
    // The released object's worker fired nothing more.
    EXPECT_EQ(sink->events().back().dispid, DISPID_MONITOR_DIRECTORYCONTENTSCHANGED);
}

TEST_F(MonitorTest, WorkerHeldUpInASinkPastTheStopWaitNeverTouchesTheReleasedObject)
{
    configure(folder.path(), fileName, 0, 1);
    ASSERT_NE(monitor_testing::adviseDirect(static_cast<IMonitorDirectory*>(monitor.get()), sink.get()), 0u);
    const int before = monitor_testing::threadCount();
    // inEvent tells the test that the sink was entered; gate keeps the sink from returning.
    auto inEvent = std::make_shared<platform::Event>(true, false);
    auto gate = std::make_shared<platform::Event>(true, false);
    sink->setHandler([inEvent, gate](const RecordedEvent& event) {
        if (event.dispid != DISPID_MONITOR_DIRECTORYCONTENTSCHANGED) return;
        inEvent->set();
        platform::waitForSingle(*gate, 4 * test_bounds::kGenerousMs); // a sink that does not return in time
    });
    ASSERT_EQ(monitor->Start(), S_OK);
    ASSERT_EQ(platform::waitForSingle(*inEvent, test_bounds::kGenerousMs), WAIT_OBJECT_0);
    const ULONGLONG asked = platform::tickCount64();
    monitor.reset(); // waits its 5000 ms, then lets the worker finish on its own
    const ULONGLONG took = platform::tickCount64() - asked;
    // The release waited the full stop wait for the worker, less 100 ms of timing slack.
    EXPECT_GE(took, CMonitorDirectory::stopWaitMs - 100);
    EXPECT_LT(took, CMonitorDirectory::stopWaitMs + test_bounds::kGenerousMs); // not as long as the sink
    // Lets the sink return so the late worker can finish. Its monitor has detached the relay, so
    // the events it fires reach no sink.
    gate->set();
    EXPECT_LE(monitor_testing::waitForThreadCount(before), before);
    // The late worker's last event went nowhere.
    EXPECT_EQ(sink->count(DISPID_MONITOR_MONITORINGSTOPPED), 0);
}

} // namespace
