// The web audio source as the suite reaches it, with the real components registered in a registry of the
// test's own: "VYK.AudioManager" opens an "ftp://" day on pyftpdlib (a user with a password, throttled so the
// day downloads over seconds) through its category walk, which picks "VYK.OpenFromWeb"; the day reads and
// plays on "VYK.WavePlayer" as "VYK.OpenFromDisk" gives the server's folder; a file growing on the server
// lengthens the audio; a shortcut saved and loaded into a new object reopens the day.
#include "interfaces/vyk_audio.h"
#include "interfaces/vyk_bag.h"
#include "interfaces/vyk_dialogs.h"
#include "interfaces/vyk_player.h"
#include "interfaces/vyk_services.h"
#include "platform/com/activation.h"
#include "platform/com/apartment.h"
#include "platform/com/connection_points.h"
#include "platform/com/marshal.h"
#include "platform/com/persistence.h"
#include "platform/media/wave_out.h"
#include "platform/registry/registry_key.h"
#include "platform/registry/registry_value.h"
#include "shared/errors/error_text.h"
#include "shared/registration/registry_names.h"
#include "shared/time/vyk_date_time.h"
#include "sources/web/open_from_web.h"
#include "sources/web/tests/open_from_web_fixture.h"
#include "testing/component_registry.h"
#include "testing/memory_bag.h"
#include "testing/pyftpd_server.h"
#include "testing/save_test_support.h"
#include "testing/storegen/store_writer.h"

#include <QDir>
#include <QFile>

#include <cstring>

using namespace store_fixture;
using web_object_test::CWebEventLog;

namespace {

const QString kLocation = QStringLiteral("Court 5");
constexpr int kThrottle = 24000; // bytes per second: the day takes about four seconds

// Records the dispids of the player's events and the first argument of each.
class PlayerLog final : public platform::ComObject<PlayerLog, _DVYKPlayerEvents, IAgileObject> {
public:
    HRESULT GetTypeInfoCount(UINT* count) override { return *count = 0, S_OK; }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, const QString*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID dispid, REFIID, LCID, WORD, DISPPARAMS*, Variant*, EXCEPINFO*, UINT*) override
    {
        if (dispid == DISPID_PLAYEREVENTS_PLAYPOSITION && onPosition) onPosition();
        std::lock_guard lock(m_mutex);
        m_events.push_back(dispid);
        m_changed.notify_all();
        return S_OK;
    }
    bool waitFor(DISPID dispid)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(60), [&] {
            return std::find(m_events.begin(), m_events.end(), dispid) != m_events.end();
        });
    }
    std::vector<DISPID> events()
    {
        std::lock_guard lock(m_mutex);
        return m_events;
    }
    // Runs on the delivery thread at every PlayPosition.
    std::function<void()> onPosition;

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<DISPID> m_events;
};

class OpenFromWebEndToEnd : public TempRegistryTest {
protected:
    void SetUp() override
    {
        // The audio manager is apartment-threaded: made on this thread, it is no proxy.
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        for (const char* path :
             {VYK_OPEN_FROM_WEB_LIBRARY, VYK_OPEN_FROM_DISK_LIBRARY, VYK_FTP_LIBRARY, VYK_DIALOGS_LIBRARY,
              VYK_PROP_BAGS_LIBRARY, VYK_MPEG_DECODER_LIBRARY, VYK_WAVE_PLAYER_LIBRARY}) {
            LoadedComponentLibrary& library = m_libraries.emplace_back();
            ASSERT_TRUE(library.load(QString::fromUtf8(path)));
            ASSERT_EQ(library.call("DllRegisterServer"), S_OK);
        }
        ASSERT_TRUE(m_root.isValid() && m_capture.isValid());
        ASSERT_TRUE(QDir(m_root.path()).mkdir(QStringLiteral("rec")));
        // PCM, then IMA ADPCM at its end (a boundary), then after a gap of 2 s MPEG layer 3 and a PCM file
        // still being written (its header gives no sizes).
        const StoreFormat formats[] = {StoreFormat::pcm(1, 8000, 16), StoreFormat::imaAdpcm(1, 8000),
                                       StoreFormat::mp3(1), StoreFormat::pcm(1, 8000, 16)};
        for (int i = 0; i < 4; ++i) {
            StoreFile file;
            file.location = kLocation;
            file.start = addMilliseconds(kStart, i * 4000 + (i >= 2 ? 2000 : 0));
            file.format = formats[i];
            file.durationMs = 4000;
            file.unclosed = i == 3;
            const QString written = writeStoreFile(folder(), file);
            ASSERT_FALSE(written.isEmpty());
            m_last = written;
        }
    }
    void TearDown() override
    {
        platform::setWaveOutDeviceName("");
        m_server.reset();
        CoFreeUnusedLibraries();
        m_libraries.clear();
        CoUninitialize();
    }
    QString folder() const { return m_root.filePath(QStringLiteral("rec")); }
    DATE day() const { return CVykDateTime(kStart).GetDate(); }
    // pyftpdlib with a user who has a password.
    void startServer()
    {
        ftp_test::PyFtpdOptions options;
        options.root = m_root.path();
        options.users = {QStringLiteral("anna:s3cret")};
        options.listWildcards = true;
        options.restInAscii = true;
        options.throttleBytesPerSecond = kThrottle;
        m_server = std::make_unique<ftp_test::PyFtpdServer>(options);
        ASSERT_NE(m_server->port(), 0) << m_server->error().toStdString();
    }
    QString ftpPath() const
    {
        return QStringLiteral("ftp://anna:s3cret@127.0.0.1:%1/rec").arg(m_server->port());
    }
    // The day opened through the audio manager's category walk; the manager first loads `settings` when
    // given, as the panel hands it its own.
    ComPtr<IVYKAudioInfo> openThroughManager(const QString& path, IPropertyBag* settings = nullptr)
    {
        ComPtr<IVYKAudio> manager;
        EXPECT_EQ(platform::createInstance(QStringLiteral("VYK.AudioManager"), manager), S_OK);
        if (!manager) return {};
        if (settings) {
            EXPECT_EQ(manager.as<IPersistPropertyBag>()->Load(settings, nullptr), S_OK);
        }
        EXPECT_EQ(manager->put_Path(path), S_OK);
        EXPECT_EQ(manager->put_Location(kLocation), S_OK);
        EXPECT_EQ(manager->put_Date(day()), S_OK);
        ComPtr<IDispatch> opened;
        EXPECT_EQ(manager.as<IVYKSpecifyAudio>()->get_Audio(opened.put()), S_OK);
        return opened ? opened.as<IVYKAudioInfo>() : ComPtr<IVYKAudioInfo>();
    }
    static CLSID classOf(IUnknown* audio)
    {
        ComPtr<IPersistPropertyBag> persist;
        CLSID clsid{};
        if (SUCCEEDED(audio->QueryInterface(IPersistPropertyBag::iid, persist.putVoid())))
            persist->GetClassID(&clsid);
        return clsid;
    }
    // Waits until every byte of the range has arrived; when it does not, what the source and the server say.
    ::testing::AssertionResult rangeArrives(IVYKAudioInfo* audio) const
    {
        const bool arrived = web_test::waitUntil(
            [&] {
                SHORT all = 0;
                return SUCCEEDED(audio->get_RangeAvailable(&all)) && all;
            },
            60000);
        if (arrived) return ::testing::AssertionSuccess();
        QStringList lines;
        ComPtr<IVYKSystemInfo> system;
        Variant info;
        if (SUCCEEDED(audio->QueryInterface(IVYKSystemInfo::iid, system.putVoid())) &&
            SUCCEEDED(system->get_SystemInfo(&info)))
            for (ULONG i = 0; info.parray() && i < info.parray()->count(); ++i)
                lines << info.parray()->data<QString>()[i];
        return ::testing::AssertionFailure()
               << "the range did not arrive within 60 s\nthe source:\n"
               << lines.join(u'\n').toStdString() << "\nthe server's log (its end):\n"
               << (m_server ? m_server->logTail().toStdString() : std::string());
    }
    // Plays the audio's range on "VYK.WavePlayer" to the file-fast capture; the captured bytes. `onPosition`
    // runs at every PlayPosition.
    QByteArray play(IVYKAudioInfo* audio, const QString& name, std::function<void()> onPosition = {})
    {
        const QString capture = m_capture.filePath(name);
        platform::setWaveOutDeviceName("file-fast:" + capture.toStdString());
        ComPtr<DVYKPlayer> player;
        EXPECT_EQ(platform::createInstance(QStringLiteral("VYK.WavePlayer"), player), S_OK);
        if (!player) return {};
        ComPtr<PlayerLog> log;
        EXPECT_EQ(PlayerLog::create(log), S_OK);
        log->onPosition = std::move(onPosition);
        ComPtr<IConnectionPoint> point;
        EXPECT_EQ(
            player.as<IConnectionPointContainer>()->FindConnectionPoint(DIID__DVYKPlayerEvents, point.put()),
            S_OK);
        DWORD cookie = 0;
        EXPECT_EQ(point->Advise(static_cast<IDispatch*>(log.get()), &cookie), S_OK);
        ComPtr<IDispatch> dispatch;
        EXPECT_EQ(audio->QueryInterface(IID_IDispatch, dispatch.putVoid()), S_OK);
        EXPECT_EQ(player->put_Audio(dispatch.get()), S_OK);
        EXPECT_EQ(player->put_MasterVolume(255), S_OK);
        EXPECT_EQ(player->Play(), S_OK);
        EXPECT_TRUE(log->waitFor(DISPID_PLAYEREVENTS_PLAYPAUSED));
        EXPECT_EQ(player->put_Audio(nullptr), S_OK);
        EXPECT_EQ(point->Unadvise(cookie), S_OK);
        const std::vector<DISPID> events = log->events();
        EXPECT_EQ(std::count(events.begin(), events.end(), DISPID_PLAYEREVENTS_PLAYERERROR), 0);
        QFile file(capture);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll().mid(44);
    }
    // Appends a second of PCM to the file still being written on the server.
    void growLastFile()
    {
        QFile last(m_last);
        ASSERT_TRUE(last.open(QIODevice::Append));
        ASSERT_EQ(last.write(QByteArray(16000, '\x11')), 16000);
    }

    const FILETIME kStart = fileTime(2026, 12, 13, 10);

    std::unique_ptr<ftp_test::PyFtpdServer> m_server;
    QTemporaryDir m_capture; // the player's captures and the shortcuts saved

private:
    std::vector<LoadedComponentLibrary> m_libraries;
    QTemporaryDir m_root;
    QString m_last;
};

// The walk picks the web source for an ftp:// path; read over its range and played while the day still
// arrives, it gives what the disk source gives for the server's folder.
TEST_F(OpenFromWebEndToEnd, TheManagerOpensTheDayThatReadsAndPlaysAsTheDiskSource)
{
    VYK_REQUIRE_PYFTPD();
    ASSERT_NO_FATAL_FAILURE(startServer());
    ComPtr<IVYKAudioInfo> web = openThroughManager(ftpPath());
    ASSERT_TRUE(web);
    EXPECT_EQ(classOf(web.get()), CLSID_OpenFromWeb);
    QString shown;
    ASSERT_EQ(web->get_Path(&shown), S_OK);
    EXPECT_FALSE(shown.contains(QStringLiteral("s3cret"))) << shown.toStdString();
    ComPtr<IVYKAudioInfo> disk = openThroughManager(QStringLiteral("file://") + folder());
    ASSERT_TRUE(disk);
    EXPECT_EQ(classOf(disk.get()), makeGuid("A69E70E0-8501-11D3-A454-00104B116793"));

    // Played at once: the first blocks are heard before the whole day has arrived.
    std::atomic<int> heardBeforeAll{-1};
    const QByteArray webPlayed = play(web.get(), QStringLiteral("web.wav"), [&] {
        if (heardBeforeAll.load() != -1) return;
        SHORT all = 0;
        web->get_RangeAvailable(&all);
        heardBeforeAll.store(all ? 0 : 1);
    });
    EXPECT_EQ(heardBeforeAll.load(), 1);
    const QByteArray diskPlayed = play(disk.get(), QStringLiteral("disk.wav"));
    ASSERT_FALSE(diskPlayed.isEmpty());
    EXPECT_TRUE(webPlayed == diskPlayed) << webPlayed.size() << " " << diskPlayed.size();

    // A range read decoded.
    ASSERT_TRUE(SUCCEEDED(web->SetRangePositions(1500, 11000)));
    ASSERT_TRUE(SUCCEEDED(disk->SetRangePositions(1500, 11000)));
    ASSERT_TRUE(rangeArrives(web.get()));
    const QByteArray expected = save_testing::readRangePcm(disk.get());
    ASSERT_FALSE(expected.isEmpty());
    EXPECT_TRUE(save_testing::readRangePcm(web.get()) == expected);
}

// "Use Passive FTP" where a user sets it, in the sub-section "OpenFromWeb" of the player panel's audio
// manager settings, reaches the source that the manager opens: the day opens in either mode and the system
// information tells which.
TEST_F(OpenFromWebEndToEnd, TheFtpConnectionModeIsTheUsersSetting)
{
    VYK_REQUIRE_PYFTPD();
    ASSERT_NO_FATAL_FAILURE(startServer());
    const QString panel =
        QString::fromLatin1(RegNames::VelmRoot.data(), qsizetype(RegNames::VelmRoot.size())) +
        QStringLiteral("\\PlayerPanel");
    struct Case {
        DWORD stored;
        const char* shown;
    };
    const Case cases[] = {{0, "FTP Connection\tActive"}, {1, "FTP Connection\tPassive"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        platform::RegistryKey key;
        ASSERT_EQ(key.create(HKEY_CURRENT_USER, panel + QStringLiteral("\\AudioManager\\OpenFromWeb")),
                  ERROR_SUCCESS);
        ASSERT_EQ(
            key.setValue(QStringLiteral("Use Passive FTP"), platform::RegistryValue::fromDword(c.stored)),
            ERROR_SUCCESS);
        ComPtr<IVYKRegistryBag> settings;
        ASSERT_EQ(platform::createInstance(QStringLiteral("VYK.RegistryBag"), settings), S_OK);
        ASSERT_EQ(settings->put_BaseKey(LONG(HKEY_CURRENT_USER)), S_OK);
        ASSERT_EQ(settings->put_Section(panel), S_OK);
        ComPtr<IVYKAudioInfo> web = openThroughManager(ftpPath(), settings.as<IPropertyBag>().get());
        ASSERT_TRUE(web);
        Variant info;
        ASSERT_EQ(web.as<IVYKSystemInfo>()->get_SystemInfo(&info), S_OK);
        QStringList lines;
        for (ULONG i = 0; info.parray() && i < info.parray()->count(); ++i)
            lines << info.parray()->data<QString>()[i];
        EXPECT_EQ(lines.filter(QStringLiteral("FTP Connection\t")), QStringList{QString::fromUtf8(c.shown)});
    }
}

TEST_F(OpenFromWebEndToEnd, AFileGrowingOnTheServerLengthensTheAudio)
{
    VYK_REQUIRE_PYFTPD();
    ASSERT_NO_FATAL_FAILURE(startServer());
    ComPtr<IVYKAudioInfo> web;
    ASSERT_EQ(platform::createInstance(QStringLiteral("VYK.OpenFromWeb"), web), S_OK);
    ComPtr<CWebEventLog> log;
    ASSERT_EQ(CWebEventLog::create(log), S_OK);
    ComPtr<IConnectionPoint> point;
    ASSERT_EQ(web.as<IConnectionPointContainer>()->FindConnectionPoint(DIID__DVYKAudioEvents, point.put()),
              S_OK);
    DWORD cookie = 0;
    ASSERT_EQ(point->Advise(static_cast<_DVYKAudioEvents*>(log.get()), &cookie), S_OK);
    ASSERT_EQ(web->put_Path(ftpPath()), S_OK);
    ASSERT_EQ(web->put_Location(kLocation), S_OK);
    ASSERT_EQ(web->put_Date(day()), S_OK);
    ASSERT_EQ(web->put_Monitoring(1), S_OK);
    ASSERT_TRUE(rangeArrives(web.get()));
    LONG before = 0;
    ASSERT_EQ(web->get_AudioLength(&before), S_OK);
    ASSERT_NO_FATAL_FAILURE(growLastFile());
    ASSERT_EQ(web->RefreshAudio(), S_OK);
    const QString grown = QStringLiteral("2|%1").arg(before + 1000);
    ASSERT_TRUE(log->waitFor(grown)) << log->events().join(u' ').toStdString();
    point->Unadvise(cookie);
}

TEST_F(OpenFromWebEndToEnd, AShortcutReopensTheDayInANewObject)
{
    VYK_REQUIRE_PYFTPD();
    ASSERT_NO_FATAL_FAILURE(startServer());
    ComPtr<IVYKAudioInfo> web = openThroughManager(ftpPath());
    ASSERT_TRUE(web);
    ASSERT_TRUE(SUCCEEDED(web->SetRangePositions(2000, 9000)));
    ComPtr<MemoryBag> shortcut;
    ASSERT_EQ(MemoryBag::create(shortcut), S_OK);
    shortcut->flags = VYK_SHORTCUT;
    ASSERT_EQ(web.as<IPersistPropertyBag>()->Save(shortcut.get(), TRUE, TRUE), S_OK);

    ComPtr<IVYKAudioInfo> loaded;
    ASSERT_EQ(platform::createInstance(QStringLiteral("VYK.OpenFromWeb"), loaded), S_OK);
    ASSERT_EQ(loaded.as<IPersistPropertyBag>()->Load(shortcut.get(), nullptr), S_OK);
    LONG files = 0, length = 0, expectedLength = 0, start = 0;
    ASSERT_EQ(loaded.as<IVYKAudioFiles>()->get_FileCount(&files), S_OK);
    EXPECT_EQ(files, 4);
    ASSERT_EQ(loaded->get_AudioLength(&length), S_OK);
    ASSERT_EQ(web->get_AudioLength(&expectedLength), S_OK);
    EXPECT_EQ(length, expectedLength);
    ASSERT_EQ(loaded->get_RangeStartPosition(&start), S_OK);
    EXPECT_EQ(start, 2000);
    ASSERT_TRUE(rangeArrives(loaded.get()));
}

// A day that needs a password reopens from every copy of its description the audio manager takes, as the
// panel opens them: a shortcut the audio saver wrote (the password enciphered beside the path, which shows
// none), and the description of the audio object itself; the copy logs on and reads the range.
TEST_F(OpenFromWebEndToEnd, EveryCopyOfAPasswordDaysDescriptionLogsOnThroughTheManager)
{
    VYK_REQUIRE_PYFTPD();
    ASSERT_NO_FATAL_FAILURE(startServer());
    ComPtr<IVYKAudioInfo> web = openThroughManager(ftpPath());
    ASSERT_TRUE(web);
    ASSERT_TRUE(SUCCEEDED(web->SetRangePositions(2000, 9000)));

    // The shortcut as a user saves it.
    ComPtr<IVYKSaveAudio> saver;
    ASSERT_EQ(platform::createInstance(QStringLiteral("VYK.AudioSaver"), saver), S_OK);
    ASSERT_EQ(saver->put_Path(QStringLiteral("file://") + m_capture.path()), S_OK);
    ComPtr<IDispatch> audio;
    ASSERT_EQ(web->QueryInterface(IID_IDispatch, audio.putVoid()), S_OK);
    ASSERT_EQ(saver.as<IVYKSpecifyAudio>()->put_Audio(audio.get()), S_OK);
    QString file;
    ASSERT_EQ(saver.as<DVYKAudioSaver>()->SaveAsShortcut(&file), S_OK);
    QFile written(file);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray text = written.readAll();
    EXPECT_FALSE(text.contains("s3cret")) << text.toStdString();
    EXPECT_TRUE(text.contains("Password")) << text.toStdString();

    const struct {
        const char* name;
        std::function<void(IVYKAudio* manager)> describe;
    } copies[] = {
        {"a shortcut loaded",
         [&](IVYKAudio* manager) {
             ComPtr<IVYKFileBag> shortcut;
             ASSERT_EQ(platform::createInstance(QStringLiteral("VYK.FileBag"), shortcut), S_OK);
             ASSERT_EQ(shortcut->put_File(file), S_OK);
             ASSERT_EQ(ComPtr<IVYKAudio>(manager).as<IPersistPropertyBag>()->Load(
                           shortcut.as<IPropertyBag>().get(), nullptr),
                       S_OK);
         }},
        {"the audio object's own description",
         [&](IVYKAudio* manager) {
             ASSERT_EQ(ComPtr<IVYKAudio>(manager).as<IVYKSpecifyAudio>()->put_Audio(audio.get()), S_OK);
         }},
    };
    for (const auto& copy : copies) {
        SCOPED_TRACE(copy.name);
        ComPtr<IVYKAudio> manager;
        ASSERT_EQ(platform::createInstance(QStringLiteral("VYK.AudioManager"), manager), S_OK);
        ASSERT_NO_FATAL_FAILURE(copy.describe(manager.get()));
        QString path;
        ASSERT_EQ(manager->get_Path(&path), S_OK);
        EXPECT_FALSE(path.contains(QStringLiteral("s3cret"))) << path.toStdString();
        ComPtr<IDispatch> opened;
        const HRESULT hr = manager.as<IVYKSpecifyAudio>()->get_Audio(opened.put());
        if (hr != S_OK) {
            ADD_FAILURE() << GetObjectErrorText(hr, manager.get()).toStdString() << "\n"
                          << m_server->logTail(600).toStdString();
            continue;
        }
        ComPtr<IVYKAudioInfo> reopened = opened.as<IVYKAudioInfo>();
        ASSERT_TRUE(reopened);
        LONG start = 0, end = 0;
        ASSERT_EQ(reopened->get_RangeStartPosition(&start), S_OK);
        ASSERT_EQ(reopened->get_RangeEndPosition(&end), S_OK);
        EXPECT_EQ(start, 2000);
        ASSERT_TRUE(rangeArrives(reopened.get()));
        const QByteArray read = save_testing::readRangePcm(reopened.get());
        ASSERT_FALSE(read.isEmpty());
        // The end came as a time, which takes in its whole second: the original read over the same positions.
        ASSERT_TRUE(SUCCEEDED(web->SetRangePositions(start, end)));
        ASSERT_TRUE(rangeArrives(web.get()));
        EXPECT_TRUE(read == save_testing::readRangePcm(web.get()));
        ASSERT_TRUE(SUCCEEDED(web->SetRangePositions(2000, 9000)));
    }
}

} // namespace
