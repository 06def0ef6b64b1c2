// "VYK.AudioManager" and "VYK.AudioSaver" as the suite creates them: by ProgID from the registered
// VykDialogs library, in a temporary registry.
#include "dialogs/tests/audio/audio_test_fixture.h"

#include "platform/com/activation.h"
#include "platform/com/connection_points.h"
#include "platform/kernel/event.h"
#include "platform/kernel/wait.h"
#include "testing/storegen/store_writer.h"

#include <QDir>
#include <QTemporaryDir>

namespace {

using namespace store_fixture;

// The date passed to put_Date, so that the manager looks for the store day the test writes below.
constexpr DATE kOctober9th2002 = 37538.0;

// Appends each save event's name in arrival order to events. SaveComplete also sets ended, so the
// test can wait for the end of a save that goes on after Save returns.
class SaveEventsRecorder
    : public platform::ComObject<SaveEventsRecorder,
                                 platform::DispatchImpl<SaveEventsRecorder, _DVYKSaveEvents>> {
public:
    static const platform::DispatchTable& dispatchTable()
    {
        return DVYKSaveEventsDispatchTable<SaveEventsRecorder>();
    }
    HRESULT SaveStarted() { return add(QStringLiteral("Started")); }
    HRESULT SaveAborted() { return add(QStringLiteral("Aborted")); }
    HRESULT SaveComplete()
    {
        ended.set();
        return add(QStringLiteral("Complete"));
    }
    HRESULT SaveProgress(SHORT percent) { return add(QStringLiteral("Progress(%1)").arg(percent)); }
    HRESULT SaveError(LONG, const QString&, const QString&, LONG) { return add(QStringLiteral("Error")); }
    QStringList events;
    platform::Event ended{true, false};

private:
    HRESULT add(const QString& e)
    {
        events << e;
        return S_OK;
    }
};

class AudioComponentsModuleTest : public AudioComponentsTest {
protected:
    // Loads and registers the three component libraries so that creating by ProgID finds them; if
    // any load or registration fails, the ASSERTs stop SetUp.
    void SetUp() override
    {
        AudioComponentsTest::SetUp();
        for (auto [library, path] :
             {std::pair{&m_dialogs, VYK_DIALOGS_LIBRARY}, std::pair{&m_disk, VYK_OPEN_FROM_DISK_LIBRARY},
              std::pair{&m_monitor, VYK_MONITOR_LIBRARY}}) {
            ASSERT_TRUE(library->load(QString::fromUtf8(path)));
            ASSERT_EQ(library->call("DllRegisterServer"), S_OK);
        }
    }

private:
    // Members, so the libraries stay loaded for the whole test.
    LoadedComponentLibrary m_dialogs;
    LoadedComponentLibrary m_disk;
    LoadedComponentLibrary m_monitor;
};

TEST_F(AudioComponentsModuleTest, TheManagerOpensAStoreDayFoundThroughItsSearchPaths)
{
    // No fake source takes part, so only the registered disk library can open the day.
    onlySources({});
    QTemporaryDir dir;
    // The day folder is placed below the search path as a date folder and then a location folder,
    // the layout the manager tries after the bare search path.
    const QString day = dir.filePath(QStringLiteral("20021009/Court 1"));
    ASSERT_TRUE(QDir().mkpath(day));
    const StoreFormat format = StoreFormat::pcm(1, 8000, 16);
    ASSERT_FALSE(
        writeStoreFile(day, {QStringLiteral("Court 1"), fileTime(2002, 10, 9, 9), format, 1000}).isEmpty());

    ComPtr<IVYKSearchPaths> paths;
    ASSERT_EQ(platform::createInstance(QStringLiteral("VYK.AudioManager"), paths), S_OK);
    // Appends and saves through a first object; resetting it forces the second object to read the
    // saved list.
    paths->Append(QStringLiteral("file://") + dir.path());
    ASSERT_EQ(paths->Save(), S_OK);
    paths.reset();

    ComPtr<IVYKBrowseAudio> manager;
    ASSERT_EQ(platform::createInstance(QStringLiteral("VYK.AudioManager"), manager), S_OK);
    auto audio = manager.as<IVYKAudio>();
    audio->put_Location(QStringLiteral("Court 1"));
    audio->put_Date(kOctober9th2002);
    ComPtr<IDispatch> opened;
    // get_Audio runs the search, because the request has a location and date but no path.
    ASSERT_EQ(manager.as<IVYKSpecifyAudio>()->get_Audio(opened.put()), S_OK);
    LONG length = 0;
    EXPECT_EQ(opened.as<IVYKAudioInfo>()->get_AudioLength(&length), S_OK);
    // The same length the store file was written with.
    EXPECT_EQ(length, 1000);
}

TEST_F(AudioComponentsModuleTest, TheSaverRoutesToTheAcceptingSaverAndRelaysItsEventsInOrder)
{
    // The first fake saver refuses the path, so the request must be routed to the second one.
    fakes::fakeSaverScript(0).acceptsPath = false;
    ComPtr<IVYKSaveAudio> saver;
    ASSERT_EQ(platform::createInstance(QStringLiteral("VYK.AudioSaver"), saver), S_OK);
    ComPtr<SaveEventsRecorder> recorder;
    ASSERT_EQ(SaveEventsRecorder::create(recorder), S_OK);
    ComPtr<IConnectionPoint> point;
    ASSERT_EQ(saver.as<IConnectionPointContainer>()->FindConnectionPoint(DIID__DVYKSaveEvents, point.put()),
              S_OK);
    DWORD cookie = 0;
    // Advise needs the sink interface pointer, hence the cast.
    ASSERT_EQ(point->Advise(static_cast<_DVYKSaveEvents*>(recorder.get()), &cookie), S_OK);

    ComPtr<IDispatch> audio;
    ASSERT_EQ(
        CoCreateInstance(fakes::fakeAudioSourceClsid(0), nullptr, CLSCTX_ALL, IID_IDispatch, audio.putVoid()),
        S_OK);
    ASSERT_EQ(saver.as<IVYKSpecifyAudio>()->put_Audio(audio.get()), S_OK);
    saver->put_Path(QStringLiteral("file:///out"));
    ASSERT_EQ(saver->Save(), S_OK);
    // Waits up to 10000 ms while dispatching messages, so events delivered through the message
    // loop reach the recorder; WAIT_OBJECT_0 means ended was set.
    ASSERT_EQ(platform::pumpingWait({&recorder->ended}, false, 10000, platform::PumpMode::DispatchMessages),
              WAIT_OBJECT_0);
    // The exact order, with no Aborted or Error in between.
    EXPECT_EQ(recorder->events, (QStringList{"Started", "Progress(50)", "Complete"}));
    // The accepting saver was given the request's path as its first call.
    EXPECT_EQ(fakes::fakeSaverCalls(1).front(), QStringLiteral("Path=file:///out"));
    // Unadvise ends the connection before the recorder is released.
    point->Unadvise(cookie);
}

} // namespace
