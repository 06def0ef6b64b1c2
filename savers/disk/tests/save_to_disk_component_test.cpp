// The saver as the suite reaches it: a day opened through "VYK.AudioManager", cloned and given to
// "VYK.AudioSaver", whose Save with a folder routes to the registered "VYK.SaveToDisk"; the folder then reads
// back through "VYK.OpenFromDisk" as the range, one file per source file, for PCM, IMA ADPCM and MPEG layer 3
// days (decoded through the registered MPEG decoder).
#include "interfaces/vyk_error_codes.h"
#include "platform/com/activation.h"
#include "platform/com/apartment.h"
#include "platform/com/class_factory.h"
#include "platform/com/connection_points.h"
#include "savers/disk/writer/store_names.h"
#include "shared/time/vyk_date_time.h"
#include "testing/component_registry.h"
#include "testing/save_test_support.h"
#include "testing/storegen/store_writer.h"
#include "testing/temp_registry.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace save_testing;
using namespace store_fixture;

namespace {

class SaveToDiskComponentTest : public TempRegistryTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        for (auto [library, path] :
             {std::pair{&m_saver, VYK_SAVE_TO_DISK_LIBRARY}, std::pair{&m_disk, VYK_OPEN_FROM_DISK_LIBRARY},
              std::pair{&m_bags, VYK_PROP_BAGS_LIBRARY}, std::pair{&m_dialogs, VYK_DIALOGS_LIBRARY},
              std::pair{&m_decoder, VYK_MPEG_DECODER_LIBRARY}}) {
            ASSERT_TRUE(library->load(QString::fromUtf8(path)));
            ASSERT_EQ(library->call("DllRegisterServer"), S_OK);
        }
    }
    void TearDown() override
    {
        CoFreeUnusedLibraries();
        m_decoder.unload();
        m_dialogs.unload();
        m_bags.unload();
        m_saver.unload();
        m_disk.unload();
        CoUninitialize();
    }

private:
    LoadedComponentLibrary m_saver;
    LoadedComponentLibrary m_disk;
    LoadedComponentLibrary m_bags;
    LoadedComponentLibrary m_dialogs;
    LoadedComponentLibrary m_decoder;
};

} // namespace

TEST_F(SaveToDiskComponentTest, ARangeSavedThroughTheAudioSaverReadsBackOneFilePerSourceFile)
{
    // The range starts at 1.5 s, inside a second: the source's seek lands on the byte of 1.5 s aligned down
    // to the format's block (IMA ADPCM 23 blocks of 256 bytes, MPEG 62 frames of 384), where the first file
    // begins.
    const struct {
        const char* what;
        StoreFormat format;
        ULONGLONG firstByte;
    } days[] = {{"PCM", StoreFormat::pcm(1, 8000, 16), 24000},
                {"IMA ADPCM", StoreFormat::imaAdpcm(1, 8000), 5888},
                {"MPEG layer 3", StoreFormat::mp3(1), 23808}};
    for (const auto& day : days) {
        SCOPED_TRACE(day.what);
        QTemporaryDir source;
        QTemporaryDir destination;
        const QString location = QStringLiteral("Court 5");
        const FILETIME start = fileTime(2026, 12, 13, 10);
        std::vector<FILETIME> starts;
        // Two files back to back, then a gap of 2 s before the third.
        for (int i = 0; i < 3; ++i) {
            StoreFile file;
            file.location = location;
            file.start = addMilliseconds(start, i * 4000 + (i == 2 ? 2000 : 0));
            file.format = day.format;
            file.durationMs = 4000;
            ASSERT_FALSE(writeStoreFile(source.path(), file).isEmpty());
            starts.push_back(file.start);
        }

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
        ASSERT_EQ(
            saver.as<IConnectionPointContainer>()->FindConnectionPoint(DIID__DVYKSaveEvents, point.put()),
            S_OK);
        DWORD cookie = 0;
        ASSERT_EQ(point->Advise(static_cast<IDispatch*>(sink.get()), &cookie), S_OK);
        ASSERT_EQ(saver.as<IVYKSpecifyAudio>()->put_Audio(clone.get()), S_OK);
        ASSERT_EQ(saver->put_Path(QStringLiteral("file://") + destination.path()), S_OK);
        ASSERT_EQ(saver->Save(), S_OK);
        ASSERT_TRUE(sink->waitForEnd());
        EXPECT_EQ(dispids(sink->events()),
                  (std::vector<DISPID>{DISPID_SAVEEVENTS_SAVESTARTED, DISPID_SAVEEVENTS_SAVEPROGRESS,
                                       DISPID_SAVEEVENTS_SAVECOMPLETE}));

        const QStringList files = QDir(destination.path()).entryList(QDir::Files | QDir::Hidden);
        ASSERT_EQ(files.size(), 3) << files.join(QLatin1Char(',')).toStdString();
        const FILETIME first =
            FILETIME::fromValue(start.value() + day.firstByte * 10000000 / day.format.bytesPerSecond);
        EXPECT_TRUE(files.contains(BuildStoreName(location, first, true)));
        for (int i = 1; i < 3; ++i)
            EXPECT_TRUE(files.contains(BuildStoreName(location, starts[size_t(i)], true))) << i;
        ComPtr<IVYKAudioInfo> saved = openDay(destination.path(), location, CVykDateTime(start).GetDate());
        ASSERT_TRUE(saved);
        EXPECT_EQ(readRangePcm(saved.get()), expected);

        // The same range again overlaps what is there now.
        sink->clear();
        EXPECT_EQ(saver->Save(), MakeVykError(FACILITY_VYK_SAVERS, VYK_AUDIO_EXISTS));
        point->Unadvise(cookie);
    }
}
