// VykDiskBrowser registered with the real components: its registration, and the audio manager's browse frame
// showing the page offscreen, a day or a shortcut picked on it, and the audio opened from the choice.
#include "browser/disk/tests/disk_browser_fixture.h"

#include "interfaces/vyk_categories.h"
#include "interfaces/vyk_dialogs.h"
#include "platform/com/task_memory.h"
#include "platform/registry/registry_key.h"
#include "platform/registry/registry_value.h"
#include "shared/convert/vyk_audio_data.h"
#include "shared/errors/error_text.h"
#include "shared/registration/category_registration.h"
#include "testing/pyftpd_server.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

namespace {

using platform::RegistryKey;
using platform::RegistryValue;

const QString kClassKey = QStringLiteral("CLSID\\") + CLSID_DiskBrowser.toString();
const QString kCategoryKey = QStringLiteral("Component Categories\\{17054630-82C3-11D3-A454-00104B116793}");

bool ClassesKeyExists(const QString& path)
{
    return RegistryKey().open(HKEY_CLASSES_ROOT, path) == ERROR_SUCCESS;
}

class DiskBrowserComponentTest : public DiskBrowserTest {
protected:
    void SetUp() override
    {
        DiskBrowserTest::SetUp();
        ASSERT_TRUE(m_library.load(QStringLiteral(VYK_DISK_BROWSER_LIBRARY)));
        ASSERT_EQ(m_library.call("DllRegisterServer"), S_OK);
    }
    HRESULT Entry(const char* name) const { return m_library.call(name); }

    // Runs BrowseAudio; once the page lists its folder, `pick` chooses a leaf of the store tree and Open is
    // pressed.
    HRESULT Browse(IVYKAudio* manager, const std::function<bool(QTreeWidget*)>& pick, IDispatch** audio)
    {
        QTimer poll;
        int tries = 0;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            for (QWidget* window : QApplication::topLevelWidgets()) {
                auto* store = window->isVisible() ? window->findChild<QTreeWidget*>() : nullptr;
                if (!store || store->topLevelItemCount() == 0 || !pick(store)) continue;
                for (auto* button : window->findChildren<QPushButton*>())
                    if (button->text() == QStringLiteral("&Open")) button->click();
                poll.stop();
                return;
            }
            if (++tries > 500) { // give up: close whatever shows
                poll.stop();
                for (QWidget* window : QApplication::topLevelWidgets())
                    if (window->isVisible()) window->close();
            }
        });
        poll.start(10);
        auto browse = ComPtr<IVYKAudio>(manager).as<IVYKBrowseAudio>();
        EXPECT_TRUE(browse);
        return browse ? browse->BrowseAudio(0, 0, 0, QStringLiteral("Open Audio"), audio) : E_NOINTERFACE;
    }

private:
    LoadedComponentLibrary m_library;
};

// The decoded PCM from the position to the end of the range.
QByteArray ReadToEnd(IVYKProvideAudio* provider)
{
    WAVEFORMATEX pcm{};
    pcm.wFormatTag = VYK_OUTPUT_PCM;
    EXPECT_EQ(provider->SetOutputFormat(&pcm), S_OK);
    QByteArray read;
    for (int i = 0; i < 1000; ++i) {
        VYKAUDIODATA data;
        WAVEFORMATEX* blockFormat = nullptr;
        LONG position = 0;
        if (FAILED(provider->ReadAudio(&data, &blockFormat, &position))) break;
        for (DWORD b = 0; b < data.dwCount; ++b)
            read.append(reinterpret_cast<const char*>(data.pBuffers[b].pBuffer),
                        int(data.pBuffers[b].dwSize));
        FreeAudioData(data);
        CoTaskMemFree(blockFormat);
    }
    return read;
}

TEST_F(DiskBrowserComponentTest, RegistersItsClassInTheCategoryAndWithdrawsIt)
{
    CLSID clsid{};
    ASSERT_EQ(CLSIDFromProgID(QStringLiteral("VYK.DiskBrowser"), &clsid), S_OK);
    EXPECT_EQ(clsid, CLSID_DiskBrowser);
    ASSERT_EQ(CLSIDFromProgID(QStringLiteral("VYK.DiskBrowser.1"), &clsid), S_OK);
    EXPECT_EQ(clsid, CLSID_DiskBrowser);
    RegistryKey server;
    ASSERT_EQ(server.open(HKEY_CLASSES_ROOT, kClassKey + QStringLiteral("\\InprocServer32")), ERROR_SUCCESS);
    RegistryValue model;
    EXPECT_EQ(server.queryValue(QStringLiteral("ThreadingModel"), model), ERROR_SUCCESS);
    EXPECT_EQ(model.toString(), QStringLiteral("Apartment"));
    EXPECT_TRUE(ClassesKeyExists(kCategoryKey));
    EXPECT_TRUE(ClassesKeyExists(kClassKey + QStringLiteral("\\Implemented Categories\\") +
                                 QStringLiteral("{17054630-82C3-11D3-A454-00104B116793}")));

    ASSERT_EQ(Entry("DllUnregisterServer"), S_OK);
    EXPECT_FALSE(ClassesKeyExists(kClassKey));
    EXPECT_EQ(CLSIDFromProgID(QStringLiteral("VYK.DiskBrowser"), &clsid), CO_E_CLASSSTRING);
}

// The category stays for the other browser pages; the last page to leave takes it along, as the sources and
// savers do with theirs.
TEST_F(DiskBrowserComponentTest, UnregistrationKeepsTheCategoryOnlyWhileAnotherPageImplementsIt)
{
    const CLSID otherPage = makeGuid("5D1E2F30-4A5B-4C6D-8E9F-0A1B2C3D4E5F");
    const QString description = QStringLiteral("VYK Audio Browser Page");
    for (const bool another : {true, false}) {
        SCOPED_TRACE(another ? "another page implements it" : "the last page");
        ASSERT_EQ(Entry("DllRegisterServer"), S_OK);
        if (another) {
            ASSERT_EQ(
                RegisterComponentCategory(CATID_VYKAudioBrowserPage, description, TRUE, FALSE, otherPage),
                S_OK);
        }
        ASSERT_EQ(Entry("DllUnregisterServer"), S_OK);
        EXPECT_FALSE(ClassesKeyExists(kClassKey));
        EXPECT_EQ(ClassesKeyExists(kCategoryKey), another);
        if (another)
            RegisterComponentCategory(CATID_VYKAudioBrowserPage, description, FALSE, FALSE, otherPage);
    }
}

TEST_F(DiskBrowserComponentTest, BrowseAudioOpensTheDayPickedOnThePage)
{
    ComPtr<IVYKAudio> manager;
    ASSERT_EQ(platform::createInstance(QStringLiteral("VYK.AudioManager"), manager), S_OK);
    ASSERT_EQ(manager->put_Path(QStringLiteral("file://") + store.path()), S_OK); // the folder shown first
    ComPtr<IDispatch> audio;
    ASSERT_EQ(Browse(
                  manager.get(),
                  [](QTreeWidget* tree) {
                      QTreeWidgetItem* court1 = tree->topLevelItem(0);
                      if (court1->text(0) != QStringLiteral("Court 1") || court1->childCount() != 1)
                          return false;
                      tree->setCurrentItem(court1->child(0));
                      return true;
                  },
                  audio.put()),
              S_OK);
    auto provider = audio.as<IVYKProvideAudio>();
    ASSERT_TRUE(provider);
    const store_fixture::StoreFormat format = store_fixture::StoreFormat::pcm(1, 8000, 16);
    const QByteArray minute = store_fixture::audioData(format, 60000);
    const QByteArray read = ReadToEnd(provider.get());
    EXPECT_EQ(read.size(), 2 * minute.size()); // Court 1's two files of that day, not Court 2's
    EXPECT_EQ(read, minute + minute);
}

TEST_F(DiskBrowserComponentTest, BrowseAudioOpensTheRangeOfAShortcutTheDiskObjectSaved)
{
    const DATE day = DateOf(store_fixture::fileTime(2026, 12, 14));
    const DATE start = DateOf(store_fixture::fileTime(2026, 12, 14, 9, 0, 30));
    const DATE end = DateOf(store_fixture::fileTime(2026, 12, 14, 9, 1, 30));
    ASSERT_FALSE(WriteShortcut(store.path(), day, start, end).isEmpty());
    ComPtr<IVYKAudio> manager;
    ASSERT_EQ(platform::createInstance(QStringLiteral("VYK.AudioManager"), manager), S_OK);
    ASSERT_EQ(manager->put_Path(QStringLiteral("file://") + store.path()), S_OK);
    ComPtr<IDispatch> audio;
    ASSERT_EQ(Browse(
                  manager.get(),
                  [](QTreeWidget* tree) {
                      QTreeWidgetItem* court1 = tree->topLevelItem(0);
                      for (int i = 0; i < court1->childCount(); ++i) {
                          tree->setCurrentItem(court1->child(i));
                          for (auto* label : tree->window()->findChildren<QLabel*>())
                              if (label->text().startsWith(QStringLiteral("Audio Shortcut."))) return true;
                      }
                      return false;
                  },
                  audio.put()),
              S_OK);
    auto opened = audio.as<IVYKAudio>();
    ASSERT_TRUE(opened);
    DATE value = 0;
    EXPECT_EQ(opened->get_RangeStart(&value), S_OK);
    EXPECT_NEAR(value, start, 1e-7);
    EXPECT_EQ(opened->get_RangeEnd(&value), S_OK);
    EXPECT_NEAR(value, end, 1e-7);
    auto provider = audio.as<IVYKProvideAudio>();
    ASSERT_TRUE(provider);
    // The range's minute (read in whole blocks), not the day's two.
    const qsizetype minute =
        store_fixture::audioData(store_fixture::StoreFormat::pcm(1, 8000, 16), 60000).size();
    const qsizetype read = ReadToEnd(provider.get()).size();
    EXPECT_GE(read, minute);
    EXPECT_LT(read, minute + minute / 10);
}

// A shortcut of a day on a server that needs a password (the password enciphered beside the path, which
// shows none), picked in the Open Audio list: the audio opens from the server, logged on.
TEST_F(DiskBrowserComponentTest, BrowseAudioOpensAShortcutOfADayOnAServerThatNeedsAPassword)
{
    VYK_REQUIRE_PYFTPD();
    LoadedComponentLibrary web, ftp;
    for (auto [library, path] :
         {std::pair{&web, VYK_OPEN_FROM_WEB_LIBRARY}, std::pair{&ftp, VYK_FTP_LIBRARY}}) {
        ASSERT_TRUE(library->load(QString::fromUtf8(path)));
        ASSERT_EQ(library->call("DllRegisterServer"), S_OK);
    }
    // Court 7's day, on the server only.
    ASSERT_TRUE(QDir(store.path()).mkdir(QStringLiteral("rec")));
    store_fixture::StoreFile file;
    file.location = QStringLiteral("Court 7");
    file.start = store_fixture::fileTime(2026, 12, 14, 11, 0);
    file.durationMs = 3000;
    ASSERT_FALSE(store_fixture::writeStoreFile(store.path() + QStringLiteral("/rec"), file).isEmpty());
    ftp_test::PyFtpdOptions options;
    options.root = store.path();
    options.users = {QStringLiteral("anna:s3cret")};
    options.listWildcards = true;
    options.restInAscii = true;
    ftp_test::PyFtpdServer server(options);
    ASSERT_NE(server.port(), 0) << server.error().toStdString();

    // Its shortcut as a user saves it, in the folder the page shows.
    ComPtr<IVYKAudioInfo> day;
    ASSERT_EQ(platform::createInstance(QStringLiteral("VYK.OpenFromWeb"), day), S_OK);
    ASSERT_EQ(day->put_Path(QStringLiteral("ftp://anna:s3cret@127.0.0.1:%1/rec").arg(server.port())), S_OK);
    ASSERT_EQ(day->put_Location(QStringLiteral("Court 7")), S_OK);
    ASSERT_EQ(day->put_Date(DateOf(store_fixture::fileTime(2026, 12, 14))), S_OK);
    ASSERT_EQ(day->OpenAudio(), S_OK) << server.logTail().toStdString();
    ComPtr<IVYKSaveAudio> saver;
    ASSERT_EQ(platform::createInstance(QStringLiteral("VYK.AudioSaver"), saver), S_OK);
    ASSERT_EQ(saver->put_Path(QStringLiteral("file://") + store.path()), S_OK);
    ComPtr<IDispatch> dispatch;
    ASSERT_EQ(day->QueryInterface(IID_IDispatch, dispatch.putVoid()), S_OK);
    ASSERT_EQ(saver.as<IVYKSpecifyAudio>()->put_Audio(dispatch.get()), S_OK);
    QString shortcut;
    ASSERT_EQ(saver.as<DVYKAudioSaver>()->SaveAsShortcut(&shortcut), S_OK);
    saver.reset();
    dispatch.reset();
    day.reset();

    ComPtr<IVYKAudio> manager;
    ASSERT_EQ(platform::createInstance(QStringLiteral("VYK.AudioManager"), manager), S_OK);
    ASSERT_EQ(manager->put_Path(QStringLiteral("file://") + store.path()), S_OK);
    ComPtr<IDispatch> audio;
    const HRESULT hr = Browse(
        manager.get(),
        [](QTreeWidget* tree) {
            const auto found = tree->findItems(QStringLiteral("Court 7"), Qt::MatchExactly);
            if (found.size() != 1 || found.front()->childCount() != 1) return false;
            tree->setCurrentItem(found.front()->child(0));
            return true;
        },
        audio.put());
    ASSERT_EQ(hr, S_OK) << GetObjectErrorText(hr, manager.get()).toStdString() << "\n"
                        << server.logTail().toStdString();
    auto provider = audio.as<IVYKProvideAudio>();
    ASSERT_TRUE(provider);
    EXPECT_EQ(ReadToEnd(provider.get()),
              store_fixture::audioData(store_fixture::StoreFormat::pcm(1, 8000, 16), 3000));
}

} // namespace
