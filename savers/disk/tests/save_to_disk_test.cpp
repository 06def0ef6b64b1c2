// The save-to-disk saver created directly, with "VYK.OpenFromDisk" registered in a temporary registry: the
// checks of Save, a range saved split at its source files and read back, the overlap check, stopping, and a
// fault at every file-system call of a save.
#include "interfaces/vyk_error_codes.h"
#include "platform/com/activation.h"
#include "platform/com/apartment.h"
#include "platform/kernel/wait.h"
#include "savers/disk/save_to_disk.h"
#include "savers/disk/writer/store_names.h"
#include "savers/disk/writer/store_writer_codes.h"
#include "savers/disk/writer/tests/faulty_file_system.h"
#include "shared/store/velm_file.h"
#include "shared/time/vyk_date_time.h"
#include "testing/component_registry.h"
#include "testing/save_test_support.h"
#include "testing/storegen/store_writer.h"
#include "testing/temp_registry.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <map>
#include <optional>

using namespace save_testing;
using namespace store_fixture;

namespace {

const QString kLocation = QStringLiteral("Court 2");

HRESULT saverError(WORD id)
{
    return MakeVykError(FACILITY_VYK_SAVERS, id);
}

// The files of a folder with their bytes' digest.
std::map<QString, QByteArray> snapshot(const QString& folder)
{
    std::map<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            files[it.fileName()] = QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1);
        else
            files[it.fileName()] = "unreadable";
    }
    return files;
}

class SaveToDiskTest : public TempRegistryTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
        ASSERT_TRUE(m_library.load(QStringLiteral(VYK_OPEN_FROM_DISK_LIBRARY)));
        ASSERT_EQ(m_library.call("DllRegisterServer"), S_OK);
        // Three PCM files of 4 s, 8 kHz mono 16-bit, from 10:00 on, with a gap of 2 s before the third.
        start = fileTime(2026, 12, 13, 10);
        for (int i = 0; i < 3; ++i) {
            StoreFile file;
            file.location = kLocation;
            file.start = addMilliseconds(start, i * 4000 + (i == 2 ? 2000 : 0));
            file.format = StoreFormat::pcm(1, 8000, 16);
            file.durationMs = 4000;
            ASSERT_FALSE(writeStoreFile(source.path(), file).isEmpty());
            starts.push_back(file.start);
        }
        ASSERT_EQ(CSaveToDisk::create(saver), S_OK);
        ASSERT_EQ(SaveSink::create(sink), S_OK);
        ASSERT_NE(adviseDirect(static_cast<IVYKSaveAudio*>(saver.get()), sink.get()), 0u);
    }
    void TearDown() override
    {
        saver.reset();
        sink.reset();
        audio.reset();
        CoFreeUnusedLibraries();
        m_library.unload();
        CoUninitialize();
    }

    // Opens the source day with the range [from, to] ms and gives it to the saver.
    void giveRange(LONG from, LONG to)
    {
        audio = openDay(source.path(), kLocation, CVykDateTime(start).GetDate());
        ASSERT_TRUE(audio);
        ASSERT_TRUE(SUCCEEDED(audio->SetRangePositions(from, to)));
        ASSERT_EQ(saver->put_Audio(audio.get()), S_OK);
        ASSERT_EQ(saver->put_Path(QStringLiteral("file://") + destination.path()), S_OK);
    }
    // Saves and waits for the end; the events.
    std::vector<SaveEvent> saveAndWait()
    {
        sink->clear();
        const HRESULT hr = saver->Save();
        EXPECT_EQ(hr, S_OK) << std::hex << hr;
        if (FAILED(hr)) return {};
        EXPECT_TRUE(sink->waitForEnd());
        return sink->events();
    }
    QStringList destinationFiles() const
    {
        return QDir(destination.path()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    }

    QTemporaryDir source;
    QTemporaryDir destination;
    FILETIME start{};
    std::vector<FILETIME> starts;
    ComPtr<CSaveToDisk> saver;
    ComPtr<SaveSink> sink;
    ComPtr<IVYKAudioInfo> audio;

private:
    LoadedComponentLibrary m_library;
};

// The writer's step of a failed file-system call; none for the calls a save survives.
std::optional<StoreFileStep> writerStep(FaultyFileSystem::Call call)
{
    switch (call) {
    case FaultyFileSystem::Call::Open:
        return StoreFileStep::Open;
    case FaultyFileSystem::Call::Write:
        return StoreFileStep::Write;
    case FaultyFileSystem::Call::Sync:
        return StoreFileStep::Sync;
    case FaultyFileSystem::Call::Link:
        return StoreFileStep::Link;
    default:
        return std::nullopt;
    }
}

const std::vector<DISPID> kCompleted{DISPID_SAVEEVENTS_SAVESTARTED, DISPID_SAVEEVENTS_SAVEPROGRESS,
                                     DISPID_SAVEEVENTS_SAVECOMPLETE};

} // namespace

TEST_F(SaveToDiskTest, SavesTheRangeSplitAtSourceFilesAndReadsBackTheSame)
{
    // From 1 s into the first file to 1 s into the third: crosses a file boundary and the gap.
    giveRange(1000, 11000);
    const QByteArray expected = readRangePcm(audio.get());
    const std::vector<SaveEvent> events = saveAndWait();
    EXPECT_EQ(dispids(events), kCompleted);
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events[events.size() - 2].value, 100);

    const QStringList files = destinationFiles();
    ASSERT_EQ(files.size(), 3) << files.join(QLatin1Char(',')).toStdString();
    for (int i = 1; i < 3; ++i)
        EXPECT_TRUE(files.contains(BuildStoreName(kLocation, starts[size_t(i)], true))) << i;

    ComPtr<IVYKAudioInfo> saved = openDay(destination.path(), kLocation, CVykDateTime(start).GetDate());
    ASSERT_TRUE(saved);
    EXPECT_EQ(readRangePcm(saved.get()), expected);

    // Saving the same range again overlaps what is there.
    sink->clear();
    EXPECT_EQ(saver->Save(), saverError(VYK_AUDIO_EXISTS));
    EXPECT_TRUE(sink->events().empty());
}

TEST_F(SaveToDiskTest, AFileStartingInsideASecondIsNamedByItsFirstSample)
{
    // An IMA ADPCM day (blocks of 256 bytes, about 63 ms) saved in two ranges that meet at 1.5 s: the
    // second save's first file begins with the block that holds 1.5 s, at 5888 bytes into the first file.
    QTemporaryDir adpcm;
    const StoreFormat format = StoreFormat::imaAdpcm(1, 8000);
    for (int i = 0; i < 3; ++i) {
        StoreFile file;
        file.location = kLocation;
        file.start = addMilliseconds(start, i * 4000 + (i == 2 ? 2000 : 0));
        file.format = format;
        file.durationMs = 4000;
        ASSERT_FALSE(writeStoreFile(adpcm.path(), file).isEmpty());
    }
    audio = openDay(adpcm.path(), kLocation, CVykDateTime(start).GetDate());
    ASSERT_TRUE(audio);
    ASSERT_EQ(saver->put_Audio(audio.get()), S_OK);
    ASSERT_EQ(saver->put_Path(QStringLiteral("file://") + destination.path()), S_OK);
    QByteArray expected;
    for (const auto& [from, to] : {std::pair{0, 1500}, std::pair{1500, 11000}}) {
        SCOPED_TRACE(from);
        ASSERT_TRUE(SUCCEEDED(audio->SetRangePositions(from, to)));
        expected += readRangePcm(audio.get());
        ASSERT_EQ(dispids(saveAndWait()), kCompleted);
    }

    const ULONGLONG firstSample = start.value() + 5888ull * 10000000 / format.bytesPerSecond;
    EXPECT_TRUE(
        destinationFiles().contains(BuildStoreName(kLocation, FILETIME::fromValue(firstSample), true)))
        << destinationFiles().join(QLatin1Char(',')).toStdString();
    // The two saves meet without overlapping: the folder reads back as both ranges, sample for sample.
    ComPtr<IVYKAudioInfo> saved = openDay(destination.path(), kLocation, CVykDateTime(start).GetDate());
    ASSERT_TRUE(saved);
    EXPECT_EQ(readRangePcm(saved.get()), expected);
}

TEST_F(SaveToDiskTest, RangeOfZeroLengthFiresOnlyTheFinalProgress)
{
    giveRange(2000, 2000);
    const std::vector<SaveEvent> events = saveAndWait();
    ASSERT_EQ(dispids(events), kCompleted);
    EXPECT_EQ(events.size(), 3u);
    EXPECT_EQ(events[1].value, 100);
}

TEST_F(SaveToDiskTest, SaveChecks)
{
    QTemporaryDir other;
    const QString aFile = other.filePath(QStringLiteral("plain.txt"));
    QFile plain(aFile);
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();

    EXPECT_EQ(saver->Save(), saverError(VYK_NO_AUDIO));
    audio = openDay(source.path(), kLocation, CVykDateTime(start).GetDate());
    ASSERT_EQ(saver->put_Audio(audio.get()), S_OK);
    EXPECT_EQ(saver->Save(), saverError(VYK_NO_SAVE_DESTINATION));
    QString path;
    EXPECT_EQ(saver->get_Path(&path), saverError(VYK_NO_SAVE_DESTINATION));
    SHORT progress = 0;
    EXPECT_EQ(saver->get_Progress(&progress), saverError(VYK_NO_SAVE_IN_PROGRESS));

    struct Case {
        QString path;
        HRESULT put;
        HRESULT save;
    } cases[] = {
        {QStringLiteral("ftp://host/folder"), saverError(VYK_UNSUPPORTED_PROTOCOL),
         saverError(VYK_NO_SAVE_DESTINATION)},
        {QStringLiteral("file://") + other.filePath(QStringLiteral("missing")), S_OK,
         MakeVykError(FACILITY_VYK_SAVERS, ERROR_PATH_NOT_FOUND)},
        {QStringLiteral("file://") + aFile, S_OK, MakeVykError(FACILITY_VYK_SAVERS, ERROR_PATH_NOT_FOUND)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(saver->put_Path(c.path), c.put);
        EXPECT_EQ(saver->Save(), c.save);
    }
    // The scheme in any case; the folder keeps its case and loses trailing separators and blanks.
    ASSERT_EQ(saver->put_Path(QStringLiteral(" FILE://") + destination.path() + QStringLiteral("/ \t\n")),
              S_OK);
    EXPECT_EQ(saver->get_Path(&path), S_OK);
    EXPECT_EQ(path, QStringLiteral("file://") + destination.path());

    EXPECT_EQ(saver->put_Location(QStringLiteral("Court_2")), saverError(VYK_INVALID_LOCATION_NAME));
    EXPECT_EQ(saver->put_Location(QString(29, QLatin1Char('a'))), saverError(VYK_INVALID_LOCATION_NAME));
    EXPECT_EQ(saver->put_Location(QStringLiteral(" Court 3 ")), S_OK);
    QString location;
    EXPECT_EQ(saver->get_Location(&location), S_OK);
    EXPECT_EQ(location, QStringLiteral("Court 3"));

    // A second Save while the first runs.
    platform::Event release(true, false);
    sink->setHandler([&](const SaveEvent& event) {
        if (event.dispid == DISPID_SAVEEVENTS_SAVEPROGRESS) platform::waitForSingle(release, 20000);
    });
    ASSERT_EQ(saver->Save(), S_OK);
    EXPECT_EQ(saver->Save(), saverError(VYK_SAVE_IN_PROGRESS));
    EXPECT_EQ(saver->get_Progress(&progress), S_OK);
    release.set();
    EXPECT_TRUE(sink->waitForEnd());
    sink->setHandler({});
    EXPECT_EQ(dispids(sink->events()), kCompleted);
    EXPECT_EQ(saver->get_Progress(&progress), saverError(VYK_NO_SAVE_IN_PROGRESS));
    EXPECT_EQ(saver->put_Audio(reinterpret_cast<IDispatch*>(static_cast<IVYKSaveAudio*>(saver.get()))),
              saverError(VYK_INVALID_SOURCE));
}

TEST_F(SaveToDiskTest, StopFromAnEventDeletesWhatWasWritten)
{
    giveRange(1000, 11000);
    sink->setHandler([&](const SaveEvent& event) {
        if (event.dispid == DISPID_SAVEEVENTS_SAVEPROGRESS && event.value > 50) saver->Stop();
    });
    const std::vector<SaveEvent> events = saveAndWait();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().dispid, DISPID_SAVEEVENTS_SAVEABORTED);
    for (const SaveEvent& event : events)
        EXPECT_NE(event.dispid, DISPID_SAVEEVENTS_SAVEERROR);
    EXPECT_TRUE(destinationFiles().isEmpty()) << destinationFiles().join(QLatin1Char(',')).toStdString();
}

TEST_F(SaveToDiskTest, StopWhileTheWorkerFinishes)
{
    giveRange(1000, 1500);
    for (int i = 0; i < 1000; ++i) {
        sink->clear();
        ASSERT_EQ(saver->Save(), S_OK) << i;
        ASSERT_EQ(saver->Stop(), S_OK);
        // Stop returns once the worker has ended: its last event is out and the saver is idle.
        const std::vector<SaveEvent> events = sink->events();
        ASSERT_FALSE(events.empty());
        const DISPID last = events.back().dispid;
        ASSERT_TRUE(last == DISPID_SAVEEVENTS_SAVECOMPLETE || last == DISPID_SAVEEVENTS_SAVEABORTED) << i;
        SHORT progress = 0;
        ASSERT_EQ(saver->get_Progress(&progress), saverError(VYK_NO_SAVE_IN_PROGRESS));
        if (last == DISPID_SAVEEVENTS_SAVEABORTED) {
            ASSERT_TRUE(destinationFiles().isEmpty()) << i;
        }
        for (const QString& name : destinationFiles())
            QFile::remove(destination.filePath(name));
    }
}

TEST_F(SaveToDiskTest, ASaveKilledInTheMiddleOfAFileLeavesNoStoreFile)
{
    for (const char* mode : {"unnamed", "hidden"}) {
        SCOPED_TRACE(mode);
        QTemporaryDir into;
        QProcess helper;
        helper.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        helper.start(QStringLiteral(VYK_SAVE_KILL_HELPER),
                     {source.path(), kLocation, QString::number(CVykDateTime(start).GetDate(), 'g', 17),
                      QStringLiteral("1000"), QStringLiteral("11000"), into.path(),
                      QString::fromLatin1(mode)});
        ASSERT_TRUE(helper.waitForStarted(20000));
        // "w": the worker is writing the audio of its first file.
        ASSERT_TRUE(helper.waitForReadyRead(20000)) << helper.exitCode();
        ASSERT_EQ(helper.read(1), QByteArray("w"));
        helper.kill();
        ASSERT_TRUE(helper.waitForFinished(20000));
        EXPECT_EQ(helper.exitStatus(), QProcess::CrashExit);
        // A file system without unnamed files keeps the hidden name, which is no store name.
        for (const QString& name : QDir(into.path()).entryList(QDir::Files | QDir::Hidden | QDir::System)) {
            EXPECT_FALSE(IsStoreFileName(name)) << name.toStdString();
            EXPECT_TRUE(name.startsWith(QLatin1Char('.'))) << name.toStdString();
        }
    }
}

TEST_F(SaveToDiskTest, AFaultAtAnyFileSystemCallLeavesTheDestinationAsItWas)
{
    // The destination already holds a store file of the day and another file.
    StoreFile earlier;
    earlier.location = kLocation;
    earlier.start = addMilliseconds(start, -60000);
    ASSERT_FALSE(writeStoreFile(destination.path(), earlier).isEmpty());
    QFile notes(destination.filePath(QStringLiteral("notes.txt")));
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("kept");
    notes.close();
    const auto before = snapshot(destination.path());
    const auto sourceBefore = snapshot(source.path());

    giveRange(1000, 9000);
    FaultyFileSystem counting;
    saver->setFileSystem(&counting);
    ASSERT_EQ(dispids(saveAndWait()), kCompleted);
    const int calls = counting.calls();
    ASSERT_GT(calls, 5);
    // The files are made durable together, by one sync of their file system before they are named.
    EXPECT_EQ(counting.fileSystemSyncs(), 1);
    EXPECT_EQ(counting.fileSyncs(), 0);
    for (const QString& name : destinationFiles()) {
        if (!before.count(name)) QFile::remove(destination.filePath(name));
    }

    for (const int error : {EIO, ENOSPC, EACCES}) {
        for (int at = 1; at <= calls; ++at) {
            SCOPED_TRACE(testing::Message() << "errno " << error << " at call " << at);
            FaultyFileSystem fs(at, error);
            saver->setFileSystem(&fs);
            const std::vector<SaveEvent> events = saveAndWait();
            ASSERT_FALSE(events.empty());
            const std::optional<StoreFileStep> step = writerStep(fs.failedCall());
            if (step) {
                // A failed writer call ends the save with the writer's code for it.
                ASSERT_EQ(events.back().dispid, DISPID_SAVEEVENTS_SAVEABORTED);
                ASSERT_GE(events.size(), 2u);
                const SaveEvent& failure = events[events.size() - 2];
                EXPECT_EQ(failure.dispid, DISPID_SAVEEVENTS_SAVEERROR);
                EXPECT_EQ(failure.value, LONG(0xE01A0000u | std::uint32_t(StoreWriterCode(*step, error))))
                    << std::hex << failure.value;
                EXPECT_FALSE(failure.text.isEmpty());
                EXPECT_EQ(snapshot(destination.path()), before);
            } else {
                // The free-space query (or nothing) failed: the save goes on.
                EXPECT_EQ(dispids(events), kCompleted);
            }
            EXPECT_EQ(snapshot(source.path()), sourceBefore);
            // Idle, and the next save succeeds.
            saver->setFileSystem(nullptr);
            for (const QString& name : destinationFiles()) {
                if (!before.count(name)) QFile::remove(destination.filePath(name));
            }
            ASSERT_EQ(dispids(saveAndWait()), kCompleted);
            for (const QString& name : destinationFiles()) {
                if (!before.count(name)) QFile::remove(destination.filePath(name));
            }
        }
    }
}
