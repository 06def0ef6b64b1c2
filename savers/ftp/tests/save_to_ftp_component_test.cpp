// The saver as the suite reaches it: a day of PCM, IMA ADPCM and MPEG layer 3 files opened through
// "VYK.AudioManager", cloned and given to "VYK.AudioSaver", whose Save with an "ftp://" destination routes to
// the registered "VYK.SaveToFTP" (past "VYK.SaveToDisk", which refuses it); pyftpdlib's folder then reads
// back through "VYK.OpenFromDisk" as the range, and a second save sends nothing.
#include "interfaces/vyk_error_codes.h"
#include "platform/com/activation.h"
#include "platform/com/class_factory.h"
#include "platform/com/connection_points.h"
#include "shared/time/vyk_date_time.h"
#include "testing/component_registry.h"
#include "testing/pyftpd_server.h"
#include "testing/save_test_support.h"
#include "testing/storegen/store_writer.h"
#include "testing/temp_registry.h"

#include <QCryptographicHash>
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <map>

using namespace save_testing;
using namespace store_fixture;

namespace {

class SaveToFtpComponentTest : public TempRegistryTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        for (auto [library, path] :
             {std::pair{&m_saver, VYK_SAVE_TO_FTP_LIBRARY}, std::pair{&m_diskSaver, VYK_SAVE_TO_DISK_LIBRARY},
              std::pair{&m_ftp, VYK_FTP_LIBRARY}, std::pair{&m_disk, VYK_OPEN_FROM_DISK_LIBRARY},
              std::pair{&m_bags, VYK_PROP_BAGS_LIBRARY}, std::pair{&m_dialogs, VYK_DIALOGS_LIBRARY},
              std::pair{&m_decoder, VYK_MPEG_DECODER_LIBRARY}}) {
            ASSERT_TRUE(library->load(QString::fromUtf8(path)));
            ASSERT_EQ(library->call("DllRegisterServer"), S_OK);
        }
    }
    void TearDown() override
    {
        CoFreeUnusedLibraries();
        for (auto* library : {&m_decoder, &m_dialogs, &m_bags, &m_disk, &m_ftp, &m_diskSaver, &m_saver})
            library->unload();
        CoUninitialize();
    }

private:
    LoadedComponentLibrary m_saver;
    LoadedComponentLibrary m_diskSaver;
    LoadedComponentLibrary m_ftp;
    LoadedComponentLibrary m_disk;
    LoadedComponentLibrary m_bags;
    LoadedComponentLibrary m_dialogs;
    LoadedComponentLibrary m_decoder;
};

std::map<QString, QByteArray> digests(const QString& folder)
{
    std::map<QString, QByteArray> files;
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden)) {
        QFile file(QDir(folder).filePath(name));
        if (file.open(QIODevice::ReadOnly))
            files[name] = QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1);
    }
    return files;
}

} // namespace

TEST_F(SaveToFtpComponentTest, ADayOfThreeFormatsGoesUpThroughTheAudioSaverAndReadsBack)
{
    VYK_REQUIRE_PYFTPD();
    QTemporaryDir source;
    QTemporaryDir root;
    ASSERT_TRUE(QDir(root.path()).mkdir(QStringLiteral("day")));
    const QString location = QStringLiteral("Court 5");
    const FILETIME start = fileTime(2026, 12, 13, 10);
    // PCM, then IMA ADPCM at its end (a boundary), then after a gap of 2 s MPEG layer 3.
    const StoreFormat formats[] = {StoreFormat::pcm(1, 8000, 16), StoreFormat::imaAdpcm(1, 8000),
                                   StoreFormat::mp3(1)};
    for (int i = 0; i < 3; ++i) {
        StoreFile file;
        file.location = location;
        file.start = addMilliseconds(start, i * 4000 + (i == 2 ? 2000 : 0));
        file.format = formats[i];
        file.durationMs = 4000;
        ASSERT_FALSE(writeStoreFile(source.path(), file).isEmpty());
    }
    ftp_test::PyFtpdOptions options;
    options.root = root.path();
    options.anonymous = true;
    options.listWildcards = true;
    ftp_test::PyFtpdServer server(options);
    ASSERT_NE(server.port(), 0) << server.error().toStdString();

    ComPtr<IVYKAudio> manager;
    ASSERT_EQ(platform::createInstance(QStringLiteral("VYK.AudioManager"), manager), S_OK);
    ASSERT_EQ(manager->put_Path(QStringLiteral("file://") + source.path()), S_OK);
    ASSERT_EQ(manager->put_Location(location), S_OK);
    ASSERT_EQ(manager->put_Date(CVykDateTime(start).GetDate()), S_OK);
    ComPtr<IDispatch> opened;
    ASSERT_EQ(manager.as<IVYKSpecifyAudio>()->get_Audio(opened.put()), S_OK);
    ComPtr<IDispatch> clone;
    ASSERT_EQ(opened.as<IClassFactory>()->CreateInstance(nullptr, IID_IDispatch, clone.putVoid()), S_OK);
    ASSERT_TRUE(SUCCEEDED(clone.as<IVYKAudioInfo>()->SetRangePositions(1500, 11000)));
    const QByteArray expected = readRangePcm(clone.as<IVYKAudioInfo>().get());
    ASSERT_FALSE(expected.isEmpty());

    ComPtr<IVYKSaveAudio> saver;
    ASSERT_EQ(platform::createInstance(QStringLiteral("VYK.AudioSaver"), saver), S_OK);
    ComPtr<SaveSink> sink;
    ASSERT_EQ(SaveSink::create(sink), S_OK);
    ComPtr<IConnectionPoint> point;
    ASSERT_EQ(saver.as<IConnectionPointContainer>()->FindConnectionPoint(DIID__DVYKSaveEvents, point.put()),
              S_OK);
    DWORD cookie = 0;
    ASSERT_EQ(point->Advise(static_cast<IDispatch*>(sink.get()), &cookie), S_OK);
    ASSERT_EQ(saver.as<IVYKSpecifyAudio>()->put_Audio(clone.get()), S_OK);
    ASSERT_EQ(saver->put_Path(QStringLiteral("ftp://127.0.0.1:%1/day").arg(server.port())), S_OK);
    const std::vector<DISPID> completed{DISPID_SAVEEVENTS_SAVESTARTED, DISPID_SAVEEVENTS_SAVEPROGRESS,
                                        DISPID_SAVEEVENTS_SAVECOMPLETE};
    ASSERT_EQ(saver->Save(), S_OK);
    ASSERT_TRUE(sink->waitForEnd(60000));
    EXPECT_EQ(dispids(sink->events()), completed);
    std::vector<LONG> upload;
    for (const SaveEvent& event : sink->events())
        if (event.dispid == DISPID_SAVEEVENTS_SAVEPROGRESS && event.value > 50) upload.push_back(event.value);
    EXPECT_EQ(upload, (std::vector<LONG>{58, 66, 74, 82, 90, 98, 100}));

    const QString uploaded = root.filePath(QStringLiteral("day"));
    EXPECT_EQ(QDir(uploaded).entryList(QDir::Files | QDir::Hidden).size(), 3);
    {
        ComPtr<IVYKAudioInfo> saved = openDay(uploaded, location, CVykDateTime(start).GetDate());
        ASSERT_TRUE(saved);
        EXPECT_EQ(readRangePcm(saved.get()), expected);
    }

    // Everything is there: the second save sends nothing.
    const auto before = digests(uploaded);
    sink->clear();
    ASSERT_EQ(saver->Save(), S_OK);
    ASSERT_TRUE(sink->waitForEnd(60000));
    EXPECT_EQ(dispids(sink->events()), completed);
    EXPECT_EQ(digests(uploaded), before);
    point->Unadvise(cookie);
}
