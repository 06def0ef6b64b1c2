// Saves onto an image file that stands in for an optical drive, written and read back with the disc tool:
// two saves give two sessions (the AutoRun files and the first range, then the second range alone), whose
// files pass the MD5 check and decode to the saved ranges; a stopped save and a failed session leave the
// image as it was; an AutoRun name already in the root sends the audio alone.
#include "interfaces/vyk_error_codes.h"
#include "platform/registry/registry_key.h"
#include "platform/shell/disc_session.h"
#include "savers/disk/autorun_component.h"
#include "savers/disk/disc_save.h"
#include "savers/disk/save_to_disk.h"
#include "savers/disk/save_to_disk_strings.h"
#include "savers/disk/writer/store_names.h"
#include "shared/time/vyk_date_time.h"
#include "testing/component_registry.h"
#include "testing/save_test_support.h"
#include "testing/storegen/store_writer.h"
#include "testing/temp_registry.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace save_testing;
using namespace store_fixture;
using namespace platform::shell;

namespace {

const QString kLocation = QStringLiteral("Court 4");
constexpr DWORD kSaveBoundMs = 240000;

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(path.section(QLatin1Char('/'), 0, -2));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// The system's answers, with the disc's free bytes capped.
class CappedDiscProbe : public DiscProbe {
public:
    MediaProbe probeMedia(const OpticalDrive& drive) override
    {
        MediaProbe media = DiscProbe::probeMedia(drive);
        media.freeBytes = std::min<std::uint64_t>(media.freeBytes, freeBytes);
        return media;
    }

    std::uint64_t freeBytes = 0;
};

class SaveToDiscTest : public TempRegistryTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
        ASSERT_TRUE(m_library.load(QStringLiteral(VYK_OPEN_FROM_DISK_LIBRARY)));
        ASSERT_EQ(m_library.call("DllRegisterServer"), S_OK);
        // Three PCM files of 4 s, 8 kHz mono 16-bit, from 10:00 on, with a gap of 2 s before the third.
        start = fileTime(2026, 12, 14, 10);
        for (int i = 0; i < 3; ++i) {
            StoreFile file;
            file.location = kLocation;
            file.start = addMilliseconds(start, i * 4000 + (i == 2 ? 2000 : 0));
            file.format = StoreFormat::pcm(1, 8000, 16);
            file.durationMs = 4000;
            ASSERT_FALSE(writeStoreFile(source.path(), file).isEmpty());
        }
        image = {work.filePath(QStringLiteral("disc.iso")), true};
        setImageDrivesForTesting({image.devicePath});
        // Staging folders go below a folder of this test's own.
        m_tmpdir = qgetenv("TMPDIR");
        QDir().mkpath(stagingParent());
        qputenv("TMPDIR", stagingParent().toLocal8Bit());

        ASSERT_EQ(CSaveToDisk::create(saver), S_OK);
        ASSERT_EQ(SaveSink::create(sink), S_OK);
        ASSERT_NE(adviseDirect(static_cast<IVYKSaveAudio*>(saver.get()), sink.get()), 0u);
    }
    void TearDown() override
    {
        saver.reset();
        sink.reset();
        audio.reset();
        if (m_tmpdir.isEmpty())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", m_tmpdir);
        setImageDrivesForTesting({});
        CoFreeUnusedLibraries();
        m_library.unload();
        CoUninitialize();
    }

    QString stagingParent() const { return work.filePath(QStringLiteral("tmp")); }
    QString autoRun(const QString& name) const
    {
        return installation.filePath(QStringLiteral("AutoRun/") + name);
    }

    // The installation's AutoRun folder: two files and a sub-folder with a file.
    void install()
    {
        nameInstallation(installation.path());
        writeFile(autoRun(QStringLiteral("autorun.inf")), "[autorun]\nopen=start.htm\n");
        writeFile(autoRun(QStringLiteral("start.htm")), "<html></html>\n");
        writeFile(autoRun(QStringLiteral("art/logo.bin")), QByteArray(5000, '\x5A'));
    }

    static void nameInstallation(const QString& folder)
    {
        platform::RegistryKey key;
        ASSERT_EQ(key.create(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\VYK\\VYK Velm\\2.0")),
                  ERROR_SUCCESS);
        ASSERT_EQ(key.setValue(QStringLiteral("LastInstallationDirectory"),
                               platform::RegistryValue::fromString(folder)),
                  ERROR_SUCCESS);
    }

    // Opens the source day with the range [from, to] ms (positions run on across the gap: the third file is
    // 8000-12000), gives it to the saver with the disc folder /REC;
    // the range's PCM.
    QByteArray giveRange(LONG from, LONG to)
    {
        audio = openDay(source.path(), kLocation, CVykDateTime(start).GetDate());
        EXPECT_TRUE(audio);
        if (!audio) return {};
        EXPECT_TRUE(SUCCEEDED(audio->SetRangePositions(from, to)));
        EXPECT_EQ(saver->put_Audio(audio.get()), S_OK);
        EXPECT_EQ(saver->put_Path(QStringLiteral("file://") + image.devicePath + QStringLiteral("/REC")),
                  S_OK);
        return readRangePcm(audio.get());
    }
    std::vector<SaveEvent> saveAndWait()
    {
        sink->clear();
        const HRESULT hr = saver->Save();
        EXPECT_EQ(hr, S_OK) << std::hex << hr;
        if (FAILED(hr)) return {};
        // A save onto a disc runs the disc tool up to seven times (probes, listings, the session), each of
        // which takes up to 10 s on a loaded machine: the bound stays under the test's own time-out.
        EXPECT_TRUE(sink->waitForEnd(kSaveBoundMs));
        return sink->events();
    }

    // The number of sessions on the image.
    int sessionCount() const
    {
        const DiscToolRun run =
            runDiscTool({QStringLiteral("-indev"), image.toolAddress(), QStringLiteral("-toc")}, 60000);
        return int(run.output.count(
            QRegularExpression(QStringLiteral("^ISO session\\s*:"), QRegularExpression::MultilineOption)));
    }
    // The sorted names of a folder as a session left it.
    QStringList namesInSession(int session, const QString& folder) const
    {
        const DiscToolRun run =
            runDiscTool({QStringLiteral("-load"), QStringLiteral("session"), QString::number(session),
                         QStringLiteral("-indev"), image.toolAddress(), QStringLiteral("-lsl"), folder},
                        60000);
        EXPECT_TRUE(statusOfRun(run).ok()) << run.errors.toStdString();
        QStringList names;
        for (const DiscEntry& entry : parseLongListing(run.output))
            names << entry.name;
        names.sort();
        return names;
    }
    QByteArray imageDigest() const
    {
        return QCryptographicHash::hash(readAll(image.devicePath), QCryptographicHash::Sha1);
    }
    bool stagingLeft() const
    {
        return !QDir(stagingParent())
                    .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)
                    .isEmpty();
    }

    QTemporaryDir source;
    QTemporaryDir work;
    QTemporaryDir installation;
    FILETIME start{};
    OpticalDrive image;
    ComPtr<CSaveToDisk> saver;
    ComPtr<SaveSink> sink;
    ComPtr<IVYKAudioInfo> audio;

private:
    LoadedComponentLibrary m_library;
    QByteArray m_tmpdir;
};

const std::vector<DISPID> kCompleted{DISPID_SAVEEVENTS_SAVESTARTED, DISPID_SAVEEVENTS_SAVEPROGRESS,
                                     DISPID_SAVEEVENTS_SAVECOMPLETE};

HRESULT saverCode(LONG code)
{
    return SaveToDiskError(code);
}

} // namespace

TEST_F(SaveToDiscTest, TwoSavesGiveTwoSessionsThatReadBackAsTheSavedRanges)
{
    install();
    const QByteArray first = giveRange(0, 5000);
    ASSERT_EQ(dispids(saveAndWait()), kCompleted);
    EXPECT_FALSE(stagingLeft());
    const QByteArray second = giveRange(8000, 11000);
    ASSERT_EQ(dispids(saveAndWait()), kCompleted);
    EXPECT_FALSE(stagingLeft());

    ASSERT_EQ(sessionCount(), 2);
    const QStringList root{QStringLiteral("REC"), QStringLiteral("art"), QStringLiteral("autorun.inf"),
                           QStringLiteral("start.htm")};
    EXPECT_EQ(namesInSession(1, QStringLiteral("/")), root);
    EXPECT_EQ(namesInSession(2, QStringLiteral("/")), root);
    // The first range is two files (split at the source's second file); the second adds one.
    const QStringList firstFiles = namesInSession(1, QStringLiteral("/REC"));
    ASSERT_EQ(firstFiles.size(), 2) << firstFiles.join(QLatin1Char(',')).toStdString();
    QStringList added = namesInSession(2, QStringLiteral("/REC"));
    for (const QString& name : firstFiles)
        EXPECT_TRUE(added.removeOne(name)) << name.toStdString();
    EXPECT_EQ(added, QStringList{BuildStoreName(kLocation, addMilliseconds(start, 10000), true)});

    const DiscStatus checked = checkDiscChecksums(image);
    EXPECT_TRUE(checked.ok()) << checked.message.toStdString();
    const QString out = work.filePath(QStringLiteral("out"));
    ASSERT_TRUE(extractFromDisc(image, QStringLiteral("/"), out).ok());
    EXPECT_EQ(readAll(out + QStringLiteral("/art/logo.bin")),
              readAll(autoRun(QStringLiteral("art/logo.bin"))));
    EXPECT_EQ(readAll(out + QStringLiteral("/autorun.inf")), readAll(autoRun(QStringLiteral("autorun.inf"))));

    // The disc's day is the two ranges, one after the other across the gap between them.
    ComPtr<IVYKAudioInfo> saved =
        openDay(out + QStringLiteral("/REC"), kLocation, CVykDateTime(start).GetDate());
    ASSERT_TRUE(saved);
    EXPECT_FALSE(first.isEmpty());
    EXPECT_FALSE(second.isEmpty());
    EXPECT_EQ(readRangePcm(saved.get()), first + second);
    saved->CloseAudio();
}

TEST_F(SaveToDiscTest, TheBuiltAutoRunFolderGoesOnTheFirstSaveAndTheDiscTakesLaterSaves)
{
    // The build's own folder: its "autorun.inf" marks the disc as done for the saves after the first.
    nameInstallation(QStringLiteral(VYK_BUILT_INSTALLATION));
    giveRange(0, 5000);
    std::vector<SaveEvent> events = saveAndWait();
    ASSERT_EQ(dispids(events), kCompleted) << describe(events);
    giveRange(8000, 11000);
    events = saveAndWait();
    ASSERT_EQ(dispids(events), kCompleted) << describe(events);
    QStringList root = QDir(QStringLiteral(VYK_BUILT_INSTALLATION "/AutoRun")).entryList(QDir::Files);
    ASSERT_TRUE(root.contains(QStringLiteral("autorun.inf")));
    root.append(QStringLiteral("REC"));
    root.sort();
    EXPECT_EQ(namesInSession(1, QStringLiteral("/")), root);
    EXPECT_EQ(namesInSession(2, QStringLiteral("/")), root);
    EXPECT_EQ(namesInSession(2, QStringLiteral("/REC")).size(), 3);
}

TEST_F(SaveToDiscTest, AStoppedSaveAndAFailedSessionLeaveTheImageAsItWas)
{
    install();
    giveRange(0, 5000);
    ASSERT_EQ(dispids(saveAndWait()), kCompleted);
    const QByteArray before = imageDigest();

    // Stopped at its first progress, before any session.
    giveRange(5000, 11000);
    sink->setHandler([&](const SaveEvent& event) {
        if (event.dispid == DISPID_SAVEEVENTS_SAVEPROGRESS && event.value < 100) saver->Stop();
    });
    std::vector<SaveEvent> events = saveAndWait();
    sink->setHandler({});
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().dispid, DISPID_SAVEEVENTS_SAVEABORTED);
    for (const SaveEvent& event : events)
        EXPECT_NE(event.dispid, DISPID_SAVEEVENTS_SAVEERROR);
    EXPECT_EQ(imageDigest(), before);
    EXPECT_FALSE(stagingLeft());

    // The first range again: its names are on the disc, so the session fails and writes nothing.
    giveRange(0, 5000);
    events = saveAndWait();
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events.back().dispid, DISPID_SAVEEVENTS_SAVEABORTED);
    const SaveEvent& failure = events[events.size() - 2];
    EXPECT_EQ(failure.dispid, DISPID_SAVEEVENTS_SAVEERROR);
    EXPECT_EQ(failure.value, saverCode(VYK_DISC_NAME_TAKEN));
    EXPECT_FALSE(failure.text.isEmpty());
    for (const SaveEvent& event : events)
        EXPECT_FALSE(event.dispid == DISPID_SAVEEVENTS_SAVEPROGRESS && event.value == 100);
    EXPECT_EQ(imageDigest(), before);
    EXPECT_FALSE(stagingLeft());
    EXPECT_EQ(sessionCount(), 1);
}

TEST_F(SaveToDiscTest, AnAutoRunNameInTheRootAlreadySendsTheAudioAlone)
{
    install();
    // A disc whose root holds "start.htm" but no "autorun.inf".
    const QString empty = work.filePath(QStringLiteral("empty"));
    QDir().mkpath(empty);
    const QString page = work.filePath(QStringLiteral("other/start.htm"));
    writeFile(page, "<html>other</html>\n");
    ASSERT_TRUE(writeSession(image, {empty, QStringLiteral("/"), {page}}).ok());

    giveRange(0, 5000);
    const std::vector<SaveEvent> events = saveAndWait();
    ASSERT_EQ(dispids(events),
              (std::vector<DISPID>{DISPID_SAVEEVENTS_SAVESTARTED, DISPID_SAVEEVENTS_SAVEPROGRESS,
                                   DISPID_SAVEEVENTS_SAVEERROR, DISPID_SAVEEVENTS_SAVECOMPLETE}));
    const SaveEvent& failure = events[events.size() - 2];
    EXPECT_EQ(failure.value, saverCode(VYK_SAVE_AUTORUN_FAILED));
    EXPECT_EQ(failure.text, SaveToDiskErrorText(saverCode(VYK_SAVE_AUTORUN_FAILED)));
    EXPECT_EQ(events[events.size() - 3].value, 100);

    EXPECT_EQ(sessionCount(), 2);
    EXPECT_EQ(namesInSession(2, QStringLiteral("/")),
              (QStringList{QStringLiteral("REC"), QStringLiteral("start.htm")}));
    EXPECT_EQ(namesInSession(2, QStringLiteral("/REC")).size(), 2);
    EXPECT_FALSE(stagingLeft());
}

TEST_F(SaveToDiscTest, ADiscDestinationWithoutAReadyDriveIsRefused)
{
    // The drive list holds an image whose folder does not exist: it cannot be acquired.
    const OpticalDrive missing{work.filePath(QStringLiteral("gone/disc.iso")), true};
    setImageDrivesForTesting({missing.devicePath});
    audio = openDay(source.path(), kLocation, CVykDateTime(start).GetDate());
    ASSERT_TRUE(audio);
    ASSERT_EQ(saver->put_Audio(audio.get()), S_OK);
    ASSERT_EQ(saver->put_Path(QStringLiteral("file://") + missing.devicePath), S_OK);
    sink->clear();
    EXPECT_EQ(saver->Save(), saverCode(VYK_DISC_NOT_READY));
    EXPECT_TRUE(sink->events().empty());
}

TEST_F(SaveToDiscTest, TheDiscMustHoldTheRangeAndATargetAlsoTheAutoRunFilesAndTheMargin)
{
    install();
    giveRange(0, 5000);
    LONG rangeBytes = 0;
    ASSERT_EQ(audio->get_RangeBytes(&rangeBytes), S_OK);
    ULONGLONG autoRunBytes = 0;
    const CVYKAutoRunComponent component(image.devicePath);
    for (const AutoRunFile& file : component.files())
        autoRunBytes += file.size;
    ASSERT_GT(autoRunBytes, 5000u);
    const ULONGLONG needed = ULONGLONG(rangeBytes) + autoRunBytes + VYK_AUTORUN_MARGIN_BYTES;
    CappedDiscProbe probe;
    saver->setDiscProbe(&probe);

    // Short of the range itself: refused by Save.
    probe.freeBytes = ULONGLONG(rangeBytes) - 1;
    sink->clear();
    EXPECT_EQ(saver->Save(), SaveToDiskError(VYK_SAVE_DISK_FULL_ID));
    EXPECT_TRUE(sink->events().empty());

    // Room for the range but exactly what a target needs, not more: the worker ends before writing.
    probe.freeBytes = needed;
    const std::vector<SaveEvent> events = saveAndWait();
    EXPECT_EQ(dispids(events),
              (std::vector<DISPID>{DISPID_SAVEEVENTS_SAVESTARTED, DISPID_SAVEEVENTS_SAVEERROR,
                                   DISPID_SAVEEVENTS_SAVEABORTED}));
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[1].value, SaveToDiskError(VYK_SAVE_AUTORUN_FAILED));
    EXPECT_FALSE(QFile::exists(image.devicePath)); // the blank image was never written
    EXPECT_FALSE(stagingLeft());

    probe.freeBytes = needed + 1;
    EXPECT_EQ(dispids(saveAndWait()), kCompleted);
    EXPECT_EQ(sessionCount(), 1);
    saver->setDiscProbe(nullptr);
}
