// The audio manager's search of the search paths (order, Cancel, held-back input), and a generated store
// day opened through the real disk source: by its path, and found through a search path.
#include "dialogs/audio_manager_codes.h"
#include "dialogs/tests/audio/audio_test_fixture.h"

#include "interfaces/vyk_audio.h"
#include "platform/com/task_memory.h"
#include "shared/convert/vyk_audio_data.h"
#include "testing/memory_bag.h"
#include "testing/storegen/store_writer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <QPushButton>
#include <QTemporaryDir>

namespace {

using namespace store_fixture;

constexpr DATE kOctober9th2002 = 37538.0;
const QString kCourt = QStringLiteral("Court 1");
// The fakes return this code to say "not here", so the manager goes on to the next candidate.
const HRESULT kFilesNotFound = MakeVykError(FACILITY_VYK_OPEN_FROM_DISK, VYK_FILES_NOT_FOUND);

// Finds the Searching window by the object name Create gives it; hidden windows do not count, so a
// closed window gives null.
QWidget* searchingWindow()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QStringLiteral("SearchingForAudio") && w->isVisible()) return w;
    return nullptr;
}

// Posts a click, as the window system delivers one, to the middle of a button.
void postClick(QAbstractButton* button)
{
    // The events are posted, not sent, so they wait in the queue until the manager's PumpEvents
    // runs and pass through its input filter.
    const QPointF at = QRectF(button->rect()).center();
    const QPointF global = button->mapToGlobal(at);
    QCoreApplication::postEvent(button, new QMouseEvent(QEvent::MouseButtonPress, at, global, Qt::LeftButton,
                                                        Qt::LeftButton, Qt::NoModifier));
    QCoreApplication::postEvent(button, new QMouseEvent(QEvent::MouseButtonRelease, at, global,
                                                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
}

QStringList attemptedPaths(int slot)
{
    QStringList paths;
    // The paths the fake source was asked to open, in order.
    for (const fakes::FakeOpenAttempt& a : fakes::fakeOpenAttempts(slot))
        paths << a.path;
    return paths;
}

using AudioManagerSearchTest = AudioComponentsTest;

TEST_F(AudioManagerSearchTest, NotFoundAtItsPathTheAudioIsSoughtInEachSearchPathThenItsDayFolder)
{
    onlySources({0});
    const QString found = QStringLiteral("file:///second/20021009/Court 1");
    fakes::fakeAudioSourceScript(0).open = [&](const fakes::FakeOpenAttempt& a) {
        return a.path == found ? S_OK : kFilesNotFound;
    };
    auto manager = makeManager();
    manager->Append(QStringLiteral("file:///first"));
    manager->Append(QStringLiteral("file:///second"));
    manager->put_Path(QStringLiteral("file:///D/Rec"));
    manager->put_Location(kCourt);
    manager->put_Date(kOctober9th2002);
    ComPtr<IDispatch> audio;
    EXPECT_EQ(manager->get_Audio(audio.put()), S_OK);
    EXPECT_TRUE(audio);
    // The request's own path comes first. Then each search path is tried bare, followed by its
    // date and location folder. The second search path's day folder succeeds, which ends the
    // search, so nothing after it is tried.
    EXPECT_EQ(attemptedPaths(0), (QStringList{"file:///D/Rec", "file:///first",
                                              "file:///first/20021009/Court 1", "file:///second", found}));
    // The Searching window is closed once the search ends.
    EXPECT_EQ(searchingWindow(), nullptr);
}

// The logon that goes with the request's path (a shortcut's enciphered "Password", or the one of the object
// the request was copied from) reaches the source that opens that path, never a search path's server; a path
// put afterwards has none.
TEST_F(AudioManagerSearchTest, TheLogonOfTheRequestsPathGoesWithItAloneNeverToASearchPath)
{
    const QString path = QStringLiteral("ftp://anna@store.example/rec");
    const QString elsewhere = QStringLiteral("ftp://other.example/rec");
    // An opaque logon text; the test checks only where it is passed.
    const QString logon = QStringLiteral("00112233445566778899aabbccddeeff");
    // Resets the fakes and makes every open fail, so every candidate is tried and recorded.
    const auto nothingFound = [] {
        fakes::resetFakeAudioSources();
        onlySources({0});
        fakes::fakeAudioSourceScript(0).open = [](const fakes::FakeOpenAttempt&) { return kFilesNotFound; };
    };
    nothingFound();
    // Each attempt as path, a space, then its logon; an empty logon leaves a trailing space.
    const auto logons = [] {
        QStringList seen;
        for (const fakes::FakeOpenAttempt& a : fakes::fakeOpenAttempts(0))
            seen << a.path + u' ' + a.logon;
        return seen;
    };
    auto manager = makeManager();
    manager->Append(elsewhere);
    ComPtr<MemoryBag> shortcut;
    ASSERT_EQ(MemoryBag::create(shortcut), S_OK);
    // Marks the bag as a shortcut, whose Password Load takes as the logon of its Path.
    shortcut->flags = VYK_SHORTCUT;
    shortcut->bag.values = {{QStringLiteral("Path"), Variant(path)},
                            {QStringLiteral("Password"), Variant(logon)},
                            {QStringLiteral("Location"), Variant(kCourt)},
                            {QStringLiteral("Date"), Variant::fromDate(kOctober9th2002)}};
    const auto open = [&] {
        ComPtr<IDispatch> audio;
        EXPECT_EQ(manager->get_Audio(audio.put()), AUDIOMANAGER_E_NOT_FOUND);
    };

    ASSERT_EQ(manager->Load(shortcut.get(), nullptr), S_OK);
    open();
    // Only the request's path carries the logon; the search path and its day folder get none.
    EXPECT_EQ(logons(), (QStringList{path + u' ' + logon, elsewhere + u' ',
                                     elsewhere + QStringLiteral("/20021009/Court 1 ")}));

    nothingFound();
    ASSERT_EQ(manager->Load(shortcut.get(), nullptr), S_OK);
    // A path put after Load replaces the one the logon belonged to, so the first attempt has an
    // empty logon.
    manager->put_Path(QStringLiteral("ftp://anna@elsewhere.example/rec"));
    open();
    ASSERT_FALSE(logons().isEmpty());
    EXPECT_EQ(logons().front(), QStringLiteral("ftp://anna@elsewhere.example/rec "));

    // A copy of an object's request takes the logon of the object's path with it.
    nothingFound();
    ComPtr<IVYKAudioInfo> holder;
    ASSERT_EQ(CoCreateInstance(fakes::fakeAudioSourceClsid(0), nullptr, CLSCTX_ALL, IVYKAudioInfo::iid,
                               holder.putVoid()),
              S_OK);
    holder->put_Path(path);
    holder->put_Location(kCourt);
    holder->put_Date(kOctober9th2002);
    // The holder takes the logon for its path; put_Audio copies its request to the manager
    // together with that logon.
    ASSERT_EQ(holder.as<IVYKPathLogon>()->TakePathLogon(logon), S_OK);
    ASSERT_EQ(manager->put_Audio(holder.as<IDispatch>().get()), S_OK);
    open();
    ASSERT_FALSE(logons().isEmpty());
    EXPECT_EQ(logons().front(), path + u' ' + logon);
}

TEST_F(AudioManagerSearchTest, ALocationThatCannotNameAFolderSearchesOnlyThePaths)
{
    onlySources({0});
    fakes::fakeAudioSourceScript(0).open = [](const fakes::FakeOpenAttempt&) { return kFilesNotFound; };
    auto manager = makeManager();
    manager->Append(QStringLiteral("file:///first"));
    // A location that cannot name a folder, so no day folder is built from it.
    manager->put_Location(QStringLiteral("../etc"));
    manager->put_Date(kOctober9th2002);
    ComPtr<IDispatch> audio;
    EXPECT_EQ(manager->get_Audio(audio.put()), AUDIOMANAGER_E_NOT_FOUND);
    // Only the bare search path is tried.
    EXPECT_EQ(attemptedPaths(0), QStringList{"file:///first"});
}

TEST_F(AudioManagerSearchTest, CancelStopsAfterThePathBeingTriedAndOtherWindowsHearNoInput)
{
    onlySources({0});
    QPushButton other(QStringLiteral("Elsewhere"));
    other.show();
    bool otherClicked = false;
    QObject::connect(&other, &QPushButton::clicked, [&] { otherClicked = true; });
    // While the first path is being opened, the test queues a click on Cancel and one on the other
    // window. Both are delivered when the manager pumps events: Cancel sets the flag, and the
    // other click is dropped by the input filter.
    fakes::fakeAudioSourceScript(0).open = [&](const fakes::FakeOpenAttempt& a) {
        if (a.path == QStringLiteral("file:///first")) {
            QWidget* window = searchingWindow();
            EXPECT_TRUE(window);
            if (window) {
                const auto buttons = window->findChildren<QAbstractButton*>();
                EXPECT_EQ(buttons.size(), 1);
                if (!buttons.isEmpty()) postClick(buttons.first());
            }
            postClick(&other);
        }
        return kFilesNotFound;
    };
    auto manager = makeManager();
    manager->Append(QStringLiteral("file:///first"));
    manager->Append(QStringLiteral("file:///second"));
    manager->put_Location(kCourt);
    manager->put_Date(kOctober9th2002);
    ComPtr<IDispatch> audio;
    EXPECT_EQ(manager->get_Audio(audio.put()), AUDIOMANAGER_E_NOT_FOUND);
    // The second search path is never tried after Cancel.
    EXPECT_EQ(attemptedPaths(0), QStringList{"file:///first"});
    EXPECT_FALSE(otherClicked);
    EXPECT_EQ(searchingWindow(), nullptr);
}

TEST_F(AudioManagerSearchTest, WithoutSearchPathsTheWindowOpensAndClosesAndTheAudioIsNotFound)
{
    onlySources({0});
    struct ShowWatch : QObject {
        bool shown = false;
        // Notes the Show event of the Searching window and returns false, so it never blocks an
        // event.
        bool eventFilter(QObject* o, QEvent* e) override
        {
            if (e->type() == QEvent::Show && o->objectName() == QStringLiteral("SearchingForAudio"))
                shown = true;
            return false;
        }
    } watch;
    qApp->installEventFilter(&watch);
    auto manager = makeManager();
    manager->put_Location(kCourt);
    manager->put_Date(kOctober9th2002);
    ComPtr<IDispatch> audio;
    EXPECT_EQ(manager->get_Audio(audio.put()), AUDIOMANAGER_E_NOT_FOUND);
    qApp->removeEventFilter(&watch);
    // The window is shown even with nothing to search, then closed.
    EXPECT_TRUE(watch.shown);
    EXPECT_EQ(searchingWindow(), nullptr);
    // No open attempt, since neither a request path nor a search path was set.
    EXPECT_TRUE(fakes::fakeOpenAttempts(0).empty());
}

// ---- a real store day through the disk source

class AudioManagerDiskTest : public AudioComponentsTest {
protected:
    void SetUp() override
    {
        AudioComponentsTest::SetUp();
        // No fake source takes part, so the day is opened by the real disk library.
        onlySources({});
        for (auto [library, path] :
             {std::pair{&m_disk, VYK_OPEN_FROM_DISK_LIBRARY}, std::pair{&m_monitor, VYK_MONITOR_LIBRARY}}) {
            ASSERT_TRUE(library->load(QString::fromUtf8(path)));
            ASSERT_EQ(library->call("DllRegisterServer"), S_OK);
        }
    }

    // Two files of a day of "Court 1" in `folder`; their PCM.
    static QByteArray writeDay(const QString& folder)
    {
        // Writes the two files in order; the returned PCM is their audio joined in that order,
        // which is what reading the whole day should produce.
        EXPECT_TRUE(QDir().mkpath(folder));
        const StoreFormat format = StoreFormat::pcm(1, 8000, 16);
        const StoreFile files[] = {{kCourt, fileTime(2002, 10, 9, 9, 0, 0), format, 2000},
                                   {kCourt, fileTime(2002, 10, 9, 9, 0, 2), format, 1000}};
        for (const StoreFile& f : files)
            EXPECT_FALSE(writeStoreFile(folder, f).isEmpty());
        return audioData(format, 2000) + audioData(format, 1000);
    }

    // Asks for PCM output, seeks to the start and reads until a read fails. It collects every
    // buffer and frees each read's data and format, since they belong to the caller.
    static QByteArray readAllPcm(IDispatch* audio)
    {
        ComPtr<IVYKProvideAudio> provider;
        EXPECT_EQ(audio->QueryInterface(IID_IVYKProvideAudio, provider.putVoid()), S_OK);
        if (!provider) return {};
        WAVEFORMATEX pcm{};
        pcm.wFormatTag = VYK_OUTPUT_PCM;
        EXPECT_EQ(provider->SetOutputFormat(&pcm), S_OK);
        EXPECT_TRUE(SUCCEEDED(provider->Seek(0)));
        QByteArray read;
        HRESULT hr = S_OK;
        // The cap of 1000 reads stops a read that would never end.
        for (int i = 0; i < 1000 && SUCCEEDED(hr); ++i) {
            VYKAUDIODATA data;
            WAVEFORMATEX* format = nullptr;
            LONG position = 0;
            hr = provider->ReadAudio(&data, &format, &position);
            if (FAILED(hr)) break;
            for (DWORD b = 0; b < data.dwCount; ++b)
                read.append(reinterpret_cast<const char*>(data.pBuffers[b].pBuffer),
                            int(data.pBuffers[b].dwSize));
            FreeAudioData(data);
            CoTaskMemFree(format);
        }
        // The loop must end on the end-of-range status, not on another error or on the cap.
        EXPECT_TRUE(IsAudioStatus(hr, VYK_END_OF_RANGE)) << std::hex << hr;
        return read;
    }

private:
    LoadedComponentLibrary m_disk;
    LoadedComponentLibrary m_monitor;
};

TEST_F(AudioManagerDiskTest, AStoreDayOpensByPathLocationAndDate)
{
    QTemporaryDir dir;
    const QByteArray pcm = writeDay(dir.path());
    auto manager = makeManager();
    // Opens the day at its own path.
    manager->put_Path(QStringLiteral("file://") + dir.path());
    manager->put_Location(kCourt);
    manager->put_Date(kOctober9th2002);
    ComPtr<IDispatch> audio;
    ASSERT_EQ(manager->get_Audio(audio.put()), S_OK);
    EXPECT_TRUE(readAllPcm(audio.get()) == pcm);
}

TEST_F(AudioManagerDiskTest, AStoreDayIsFoundThroughASearchPathsDayFolder)
{
    QTemporaryDir dir;
    const QByteArray pcm = writeDay(dir.filePath(QStringLiteral("20021009/Court 1")));
    {
        auto setup = makeManager();
        setup->Append(QStringLiteral("file://") + dir.path());
        ASSERT_EQ(setup->Save(), S_OK);
    }
    auto manager = makeManager(); // the search paths survive into a new object
    // A path where no store exists, so the day can only be found through the saved search path's
    // day folder.
    manager->put_Path(QStringLiteral("file://") + dir.filePath(QStringLiteral("moved")));
    manager->put_Location(kCourt);
    manager->put_Date(kOctober9th2002);
    ComPtr<IDispatch> audio;
    ASSERT_EQ(manager->get_Audio(audio.put()), S_OK);
    ComPtr<IVYKAudio> description = audio.as<IVYKAudio>();
    QString path;
    description->get_Path(&path);
    // The opened audio reports the folder where it was found, not the request's path.
    EXPECT_EQ(path, QStringLiteral("file://") + dir.filePath(QStringLiteral("20021009/Court 1")));
    EXPECT_TRUE(readAllPcm(audio.get()) == pcm);
}

} // namespace
