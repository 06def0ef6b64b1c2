// ScanNewFiles without listing the folder on every scan: what it finds must be what a listing finds, whether
// it learns new names from inotify or from the folder's times.
#include "shared/time/vyk_date_time.h"
#include "sources/disk/disk_file_set.h"
#include "testing/storegen/store_writer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <functional>
#include <sys/stat.h>

using namespace store_fixture;

namespace {

FILETIME on(int h, int m, int s = 0)
{
    return fileTime(2026, 12, 13, h, m, s);
}

enum class Watch { Names, FolderTimes };

class DiskFileSetWatch : public ::testing::TestWithParam<Watch> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        folder = dir.path() + QStringLiteral("/store");
        ASSERT_TRUE(QDir().mkpath(folder));
        set.SetWatchNames(GetParam() == Watch::Names);
    }
    void open()
    {
        set.SetFolder(folder);
        set.SetLocation(QStringLiteral("Court1"));
        set.SetDate(CVykFileTime(on(0, 0)).ToDate());
        ASSERT_EQ(set.ScanFiles(), 0);
    }
    // Scans from the start of the set's last file, as the monitor's handler does.
    long scan()
    {
        FILETIME since{};
        {
            std::lock_guard lock(set.GetMutex());
            if (set.GetCount() > 0) since = set.GetAt(set.GetCount() - 1)->GetStartTime();
        }
        return set.ScanNewFiles(since);
    }
    // The set holds what a fresh listing of the folder gives: the same files with the same lengths.
    void expectSameAsListing(const char* when)
    {
        CDiskFileSet listed;
        listed.SetFolder(folder);
        listed.SetLocation(QStringLiteral("Court1"));
        listed.SetDate(CVykFileTime(on(0, 0)).ToDate());
        ASSERT_EQ(listed.ScanFiles(), 0) << when;
        ASSERT_EQ(set.GetCount(), listed.GetCount()) << when;
        for (int i = 0; i < set.GetCount(); ++i) {
            EXPECT_EQ(set.GetAt(i)->GetName(), listed.GetAt(i)->GetName()) << when;
            EXPECT_EQ(set.GetAt(i)->GetStartOffset(), listed.GetAt(i)->GetStartOffset()) << when;
        }
        EXPECT_EQ(set.GetTotalLength(), listed.GetTotalLength()) << when;
    }

    QTemporaryDir dir;
    QString folder;
    CDiskFileSet set;
};

} // namespace

INSTANTIATE_TEST_SUITE_P(Watches, DiskFileSetWatch, ::testing::Values(Watch::Names, Watch::FolderTimes),
                         [](const auto& info) {
                             return info.param == Watch::Names ? "Names" : "FolderTimes";
                         });

TEST_P(DiskFileSetWatch, FollowsTheDayWhileOtherLocationsAddFilesOnEveryScan)
{
    StoreFile growing{"Court1", on(10, 0), StoreFormat::pcm(1, 8000, 16), 500};
    growing.unclosed = true;
    const QString path = writeStoreFile(folder, growing);
    writeStoreFile(folder, StoreFile{"Court10", on(9, 0)}); // a look-alike location
    open();
    ASSERT_EQ(scan(), 0);
    const std::uint64_t listingsAtStart = set.GetListingCount();

    const QByteArray second = audioData(growing.format, 100);
    for (int tick = 0; tick < 20; ++tick) {
        // Another location's recorder starts a file every tick; this day's last file grows.
        writeStoreFile(folder, StoreFile{tick % 2 ? "Court10" : "Court2", on(10, 0, tick + 1)});
        ASSERT_TRUE(appendToFile(path, second));
        ASSERT_EQ(scan(), 0);
        expectSameAsListing("growing");
    }
    EXPECT_EQ(set.GetTotalLength(), 500 + 20 * 100);
    if (GetParam() == Watch::Names) {
        EXPECT_EQ(set.GetListingCount(), listingsAtStart);
    }

    // The location's next file starts; the day goes on in it.
    StoreFile next{"Court1", on(10, 1), StoreFormat::pcm(1, 8000, 16), 300};
    next.unclosed = true;
    const QString nextPath = writeStoreFile(folder, next);
    ASSERT_EQ(scan(), 0);
    ASSERT_TRUE(appendToFile(nextPath, second));
    ASSERT_EQ(scan(), 0);
    expectSameAsListing("next file");
    EXPECT_EQ(set.GetCount(), 2);
}

TEST_P(DiskFileSetWatch, NothingChangingCostsNoListing)
{
    writeStoreFile(folder, StoreFile{"Court1", on(10, 0)});
    open();
    ASSERT_EQ(scan(), 0);
    ASSERT_EQ(scan(), 0);
    const std::uint64_t listings = set.GetListingCount();
    for (int tick = 0; tick < 5; ++tick)
        ASSERT_EQ(scan(), 0);
    // The folder's times may be too recent to trust at first; the watch of names never lists again.
    if (GetParam() == Watch::Names) {
        EXPECT_EQ(set.GetListingCount(), listings);
    }
    expectSameAsListing("quiet");
}

TEST_P(DiskFileSetWatch, FirstScanTakesTheOpensListingOfAnUnchangedFolder)
{
    const QString store = QStringLiteral(VYK_UNCHANGED_STORE);
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(store).constData(), &info), 0);
    if (std::time(nullptr) - std::max(info.st_mtim.tv_sec, info.st_ctim.tv_sec) < 3)
        GTEST_SKIP() << "the folder changed moments ago: its times cannot vouch for its names yet";
    const QStringList names = QDir(store).entryList(QDir::Files);
    ASSERT_EQ(names.size(), 1);
    const FILETIME start = FILETIME::fromValue(StartTimeFromName(names[0]));
    CDiskFileSet unchanged;
    unchanged.SetWatchNames(GetParam() == Watch::Names);
    unchanged.SetFolder(store);
    unchanged.SetLocation(QStringLiteral("Court1"));
    unchanged.SetDate(CVykDateTime(start).m_dt);
    ASSERT_EQ(unchanged.ScanFiles(), 0);
    ASSERT_EQ(unchanged.GetListingCount(), 1u);
    for (int tick = 0; tick < 3; ++tick)
        ASSERT_EQ(unchanged.ScanNewFiles(start), 0);
    EXPECT_EQ(unchanged.GetListingCount(), 1u);
    EXPECT_EQ(unchanged.GetCount(), 1);

    // Filled again, the set lists again, and its next first scan takes that listing.
    unchanged.RemoveAll();
    ASSERT_EQ(unchanged.ScanFiles(), 0);
    ASSERT_EQ(unchanged.ScanNewFiles(start), 0);
    EXPECT_EQ(unchanged.GetListingCount(), 2u);
    EXPECT_EQ(unchanged.GetCount(), 1);
}

TEST_P(DiskFileSetWatch, FindsNewFilesHoweverTheyAppear)
{
    struct Case {
        const char* what;
        int minute;
        std::function<bool(const QString&, const StoreFile&)> make;
    };
    const auto renamedFromTmp = [](const QString& in, const StoreFile& file) {
        StoreFile tmp = file;
        tmp.incomplete = true;
        const QString path = writeStoreFile(in, tmp);
        return QFile::rename(path, in + u'/' + storeFileName(file.location, file.start));
    };
    const auto linked = [this](const QString& in, const StoreFile& file) {
        const QString original = writeStoreFile(dir.path(), file);
        return QFile::link(original, in + u'/' + storeFileName(file.location, file.start));
    };
    const auto written = [](const QString& in, const StoreFile& file) {
        return !writeStoreFile(in, file).isEmpty();
    };
    const Case cases[] = {
        {"written in place", 1, written},
        {"renamed from its temporary name", 2, renamedFromTmp},
        {"a symbolic link", 3, linked},
    };
    writeStoreFile(folder, StoreFile{"Court1", on(10, 0)});
    open();
    ASSERT_EQ(scan(), 0);
    for (const Case& c : cases) {
        ASSERT_TRUE(c.make(folder, StoreFile{"Court1", on(10, c.minute)})) << c.what;
        ASSERT_EQ(scan(), 0) << c.what;
        expectSameAsListing(c.what);
        EXPECT_EQ(set.GetCount(), c.minute + 1) << c.what;
    }
}

TEST_P(DiskFileSetWatch, TakesAFileOnceItsHeaderIsWritten)
{
    writeStoreFile(folder, StoreFile{"Court1", on(10, 0)});
    open();
    ASSERT_EQ(scan(), 0);
    // The recorder creates the file and writes its header a moment later; the folder does not change then.
    StoreFile late{"Court1", on(10, 1), StoreFormat::pcm(1, 8000, 16), 1000};
    const QByteArray bytes = storeFileBytes(late);
    late.truncateAt = 0;
    const QString path = writeStoreFile(folder, late);
    ASSERT_EQ(scan(), 0);
    EXPECT_EQ(set.GetCount(), 1);
    for (int tick = 0; tick < 3; ++tick)
        ASSERT_EQ(scan(), 0); // the folder's times become old enough to trust
    ASSERT_TRUE(appendToFile(path, bytes));
    ASSERT_EQ(scan(), 0);
    EXPECT_EQ(set.GetCount(), 2);
    expectSameAsListing("header written");
}

TEST_P(DiskFileSetWatch, AFolderReplacedIsListedAgain)
{
    writeStoreFile(folder, StoreFile{"Court1", on(10, 0)});
    open();
    ASSERT_EQ(scan(), 0);
    // The store is moved away and a new folder of that name holds the day's next file.
    ASSERT_TRUE(QDir().rename(folder, dir.path() + QStringLiteral("/old")));
    ASSERT_TRUE(QDir().mkpath(folder));
    writeStoreFile(folder, StoreFile{"Court1", on(10, 5)});
    ASSERT_EQ(scan(), 0);
    EXPECT_EQ(set.GetCount(), 2);
    EXPECT_EQ(set.GetAt(1)->GetStartTime(), on(10, 5));
}

TEST_P(DiskFileSetWatch, StopWatchingListsAgainOnTheNextScan)
{
    writeStoreFile(folder, StoreFile{"Court1", on(10, 0)});
    open();
    ASSERT_EQ(scan(), 0);
    const std::uint64_t listings = set.GetListingCount();
    set.StopWatching();
    writeStoreFile(folder, StoreFile{"Court1", on(10, 1)});
    ASSERT_EQ(scan(), 0);
    EXPECT_EQ(set.GetListingCount(), listings + 1);
    EXPECT_EQ(set.GetCount(), 2);
}
