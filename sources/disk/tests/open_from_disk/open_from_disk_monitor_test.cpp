// How the disk audio object follows a growing day through the registered directory monitor: a local folder
// by change notification, so growth and new files arrive without a tick; polling where no watch can be set
// (the inotify limits, provoked through the object's probe) or once a watch has ended.
#include "sources/disk/open_from_disk.h"

#include "platform/com/apartment.h"
#include "platform/com/connection_points.h"
#include "shared/time/vyk_date_time.h"
#include "sources/disk/tests/open_from_disk/audio_event_log.h"
#include "sources/disk/tests/open_from_disk/monitor_registered_test.h"
#include "testing/storegen/store_writer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>

using namespace store_fixture;
using open_from_disk_testing::CEventLog;
using MonitorMode = COpenFromDisk::MonitorMode;

namespace {

const QString kMonitoredLocation = QStringLiteral("Court 3");
const StoreFormat kFormat = StoreFormat::pcm(1, 8000, 16);

FILETIME monitoredAt(int h, int m, int s)
{
    return fileTime(2026, 12, 13, h, m, s);
}

class OpenFromDiskMonitorTest : public MonitorRegisteredTest {
protected:
    void SetUp() override
    {
        MonitorRegisteredTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(dir.isValid());
        folder = dir.path() + QStringLiteral("/store");
        ASSERT_TRUE(QDir().mkpath(folder));
        StoreFile live{kMonitoredLocation, monitoredAt(9, 0, 0), kFormat, 1000};
        live.unclosed = true;
        growing = writeStoreFile(folder, live);
        ASSERT_FALSE(growing.isEmpty());
        ASSERT_EQ(COpenFromDisk::create(object), S_OK);
        ASSERT_NE(object->Monitor(), nullptr) << "the directory monitor was not made";
        ASSERT_EQ(CEventLog::create(log), S_OK);
        ComPtr<IConnectionPointContainer> container;
        ASSERT_EQ(object->QueryInterface(uuidof<IConnectionPointContainer>(), container.putVoid()), S_OK);
        ASSERT_EQ(container->FindConnectionPoint(DIID__DVYKAudioEvents, m_point.put()), S_OK);
        ASSERT_EQ(m_point->Advise(static_cast<_DVYKAudioEvents*>(log.get()), &m_cookie), S_OK);
    }

    void TearDown() override
    {
        if (object) {
            object->CloseAudio();
            if (m_point) m_point->Unadvise(m_cookie);
            m_point.reset();
            object.reset();
        }
        MonitorRegisteredTest::TearDown();
    }

    // Opens the day monitored; a tick would come only after `pollingSeconds`.
    void openMonitored(LONG pollingSeconds)
    {
        object->SetPollingInterval(pollingSeconds);
        ASSERT_EQ(object->put_Path(QStringLiteral("file://") + folder), S_OK);
        ASSERT_EQ(object->put_Location(kMonitoredLocation), S_OK);
        ASSERT_EQ(object->put_Date(CVykDateTime(monitoredAt(12, 0, 0)).GetDate()), S_OK);
        ASSERT_EQ(object->put_Monitoring(1), E_FAIL); // starts with the opening
        ASSERT_EQ(object->OpenAudio(), S_OK);
    }

    bool lengthBecomes(LONG length)
    {
        const QString text = QString::number(length);
        return log->waitUntil(DISPID_AUDIOEVENTS_LENGTHCHANGED, [&](const QString& v) { return v == text; });
    }

    LONG monitorInterval()
    {
        LONG seconds = -1;
        object->Monitor()->get_PollingInterval(&seconds);
        return seconds;
    }

    QTemporaryDir dir;
    QString folder;
    QString growing;
    ComPtr<COpenFromDisk> object;
    ComPtr<CEventLog> log;

private:
    ComPtr<IConnectionPoint> m_point;
    DWORD m_cookie = 0;
};

// With a tick a minute away, the growth of the last file and a file renamed into the folder arrive
// monitoredAt once (the event log's bound is 30 s): the monitor waits on the folder's changes, not on a
// clock.
TEST_F(OpenFromDiskMonitorTest, ALocalFolderIsFollowedByChangeNotification)
{
    openMonitored(60);
    EXPECT_EQ(object->GetMonitorMode(), MonitorMode::ChangeNotification);
    EXPECT_EQ(monitorInterval(), 0);

    ASSERT_TRUE(appendToFile(growing, audioData(kFormat, 500)));
    EXPECT_TRUE(lengthBecomes(1500));

    // A whole file written beside the folder and renamed in, as a recorder names a finished file.
    QTemporaryDir side;
    ASSERT_TRUE(side.isValid());
    const QString written =
        writeStoreFile(side.path(), StoreFile{kMonitoredLocation, monitoredAt(9, 1, 0), kFormat, 2000});
    ASSERT_FALSE(written.isEmpty());
    ASSERT_TRUE(QFile::rename(written, folder + u'/' + QFileInfo(written).fileName()));
    EXPECT_TRUE(lengthBecomes(1500 + 2000));

    EXPECT_EQ(object->put_Monitoring(0), S_OK);
    EXPECT_EQ(object->GetMonitorMode(), MonitorMode::Off);
}

int failedInit(int)
{
    errno = EMFILE; // the per-user limit of inotify instances
    return -1;
}

int failedWatch(int, const char*, std::uint32_t)
{
    errno = ENOSPC; // the per-user limit of watches
    return -1;
}

int realInit(int flags)
{
    return systemInotifyProbeCalls().init(flags);
}

// Where no watch can be set the monitor ticks monitoredAt the polling interval, and the growth still arrives.
TEST_F(OpenFromDiskMonitorTest, WithoutAWatchTheMonitorTicks)
{
    static const InotifyProbeCalls noInstance{&failedInit, systemInotifyProbeCalls().addWatch};
    static const InotifyProbeCalls noWatch{&realInit, &failedWatch};
    const struct {
        const char* name;
        const InotifyProbeCalls& calls;
    } cases[] = {{"instance limit", noInstance}, {"watch limit", noWatch}};
    LONG length = 1000;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        object->SetInotifyProbe(c.calls);
        if (object->GetMonitorMode() == MonitorMode::Off) {
            openMonitored(1);
        } else {
            ASSERT_EQ(object->put_Monitoring(0), S_OK);
            ASSERT_EQ(object->put_Monitoring(1), S_OK);
        }
        EXPECT_EQ(object->GetMonitorMode(), MonitorMode::Polling);
        EXPECT_EQ(monitorInterval(), 1);
        length += 500;
        ASSERT_TRUE(appendToFile(growing, audioData(kFormat, 500)));
        EXPECT_TRUE(lengthBecomes(length));
    }
}

// A watch that ends (its folder moved away and another put in its place) gives way to polling, which finds
// the new folder's growth; stopping the monitor then stops the polling run too.
TEST_F(OpenFromDiskMonitorTest, AnEndedWatchGivesWayToPolling)
{
    openMonitored(1);
    ASSERT_EQ(object->GetMonitorMode(), MonitorMode::ChangeNotification);
    // A growth seen shows the watch set (the monitor starts it on its own thread).
    ASSERT_TRUE(appendToFile(growing, audioData(kFormat, 200)));
    ASSERT_TRUE(lengthBecomes(1200));
    const QString moved = dir.path() + QStringLiteral("/moved");
    ASSERT_TRUE(QDir().rename(folder, moved));
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(QFile::copy(moved + u'/' + QFileInfo(growing).fileName(), growing));
    ASSERT_TRUE(appendToFile(growing, audioData(kFormat, 700)));
    EXPECT_TRUE(lengthBecomes(1900));
    // The watch's last changes may have found that growth before it ended; what comes after is the ticks'.
    ASSERT_TRUE(appendToFile(growing, audioData(kFormat, 300)));
    EXPECT_TRUE(lengthBecomes(2200));
    EXPECT_EQ(object->GetMonitorMode(), MonitorMode::Polling);
    EXPECT_EQ(monitorInterval(), 1);

    EXPECT_EQ(object->put_Monitoring(0), S_OK);
    LONG running = 1;
    object->Monitor()->IsMonitoring(&running);
    EXPECT_EQ(running, 0);
}

} // namespace
