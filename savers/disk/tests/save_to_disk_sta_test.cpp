// The saver used from a single-threaded apartment (the UI thread of the save page): its events reach a sink
// of that thread while Stop waits, and a Stop from inside such an event returns at once.
#include "platform/com/apartment.h"
#include "savers/disk/save_to_disk.h"
#include "shared/time/vyk_date_time.h"
#include "testing/component_registry.h"
#include "testing/save_test_support.h"
#include "testing/storegen/store_writer.h"
#include "testing/temp_registry.h"

#include <QDir>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

using namespace save_testing;
using namespace store_fixture;

namespace {

class SaveToDiskStaTest : public TempRegistryTest {
protected:
    void SetUp() override
    {
        // Apartment-threaded initialisation makes this thread the owner of the marshalled sink, so
        // each of the worker's events has to be delivered through this thread's apartment.
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        ASSERT_TRUE(m_library.load(QStringLiteral(VYK_OPEN_FROM_DISK_LIBRARY)));
        ASSERT_EQ(m_library.call("DllRegisterServer"), S_OK);
        const FILETIME start = fileTime(2026, 12, 13, 10);
        for (int i = 0; i < 2; ++i) {
            StoreFile file;
            file.location = QStringLiteral("Court 2");
            // The second file starts at 4000 ms, where the first one's 4000 ms end, so the day has
            // no gap.
            file.start = addMilliseconds(start, i * 4000);
            file.durationMs = 4000;
            ASSERT_FALSE(writeStoreFile(source.path(), file).isEmpty());
        }
        audio = openDay(source.path(), QStringLiteral("Court 2"), CVykDateTime(start).GetDate());
        ASSERT_TRUE(audio);
        ASSERT_EQ(CSaveToDisk::create(saver), S_OK);
        ASSERT_EQ(SaveSink::create(sink), S_OK);
        // The sink is advised in marshalled form rather than directly, so its calls land on this
        // thread and not on the worker's; a cookie of zero means the advise failed.
        ASSERT_NE(adviseMarshalled(static_cast<IVYKSaveAudio*>(saver.get()), sink.get()), 0u);
        ASSERT_EQ(saver->put_Audio(audio.get()), S_OK);
        ASSERT_EQ(saver->put_Path(QStringLiteral("file://") + destination.path()), S_OK);
    }
    void TearDown() override
    {
        // The COM objects are released before unused libraries are freed and the component library
        // is unloaded, and CoUninitialize comes last, once this thread holds no COM pointer.
        saver.reset();
        sink.reset();
        audio.reset();
        CoFreeUnusedLibraries();
        m_library.unload();
        CoUninitialize();
    }

    QTemporaryDir source;
    QTemporaryDir destination;
    ComPtr<IVYKAudioInfo> audio;
    ComPtr<CSaveToDisk> saver;
    ComPtr<SaveSink> sink;

private:
    LoadedComponentLibrary m_library;
};

} // namespace

TEST_F(SaveToDiskStaTest, StopKeepsTheEventsToThisThreadFlowing)
{
    QThread* const self = QThread::currentThread();
    bool elsewhere = false;
    // The flag becomes true as soon as any event runs on a thread other than the test's, and it
    // stays true after that.
    sink->setHandler([&](const SaveEvent&) { elsewhere = elsewhere || QThread::currentThread() != self; });
    ASSERT_EQ(saver->Save(), S_OK);
    // The worker's first event is on its way to this thread: Stop must let it in to end.
    EXPECT_EQ(saver->Stop(), S_OK);
    // Stop has already returned here, so the recorded list must hold the start event and an end
    // event without any further waiting.
    const std::vector<SaveEvent> events = sink->events();
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events.front().dispid, DISPID_SAVEEVENTS_SAVESTARTED);
    EXPECT_TRUE(events.back().dispid == DISPID_SAVEEVENTS_SAVEABORTED ||
                events.back().dispid == DISPID_SAVEEVENTS_SAVECOMPLETE);
    EXPECT_FALSE(elsewhere);
}

TEST_F(SaveToDiskStaTest, StopFromAnEventOfThisThreadOnlySignals)
{
    // This Stop runs inside a progress event on this thread, so it returns S_OK at once; the end
    // of the save is then collected by waitForEnd.
    sink->setHandler([&](const SaveEvent& event) {
        if (event.dispid == DISPID_SAVEEVENTS_SAVEPROGRESS) {
            EXPECT_EQ(saver->Stop(), S_OK);
        }
    });
    ASSERT_EQ(saver->Save(), S_OK);
    ASSERT_TRUE(sink->waitForEnd());
    EXPECT_EQ(sink->events().back().dispid, DISPID_SAVEEVENTS_SAVEABORTED);
    // An aborted save leaves the destination empty, hidden files included.
    EXPECT_TRUE(QDir(destination.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    // Idle again once the last event is out.
    sink->setHandler({});
    // Clearing the events makes back() refer to the second save.
    sink->clear();
    // This second Save must succeed, which shows that the stop from inside the event left the
    // saver idle.
    ASSERT_EQ(saver->Save(), S_OK);
    ASSERT_TRUE(sink->waitForEnd());
    EXPECT_EQ(sink->events().back().dispid, DISPID_SAVEEVENTS_SAVECOMPLETE);
}
