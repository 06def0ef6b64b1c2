#include "shared/time/vyk_date_time.h"
#include "sources/disk/disk_file_set.h"
#include "testing/storegen/store_writer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace store_fixture;

namespace {

FILETIME on(int day, int h, int m, int s = 0)
{
    return fileTime(2026, 12, day, h, m, s);
}

DATE dayOf(int day)
{
    return CVykFileTime(on(day, 0, 0)).ToDate();
}

class DiskFileSet : public ::testing::Test {
protected:
    QString write(const QString& location, const FILETIME& start, DWORD ms = 2000,
                  const StoreFormat& format = StoreFormat::pcm(1, 8000, 16))
    {
        return writeStoreFile(dir.path(), StoreFile{location, start, format, ms});
    }
    void specify(const QString& location, int day)
    {
        set.SetFolder(dir.path());
        set.SetLocation(location);
        set.SetDate(dayOf(day));
    }
    std::vector<QString> names() const
    {
        std::vector<QString> list;
        for (int i = 0; i < set.GetCount(); ++i)
            list.push_back(set.GetAt(i)->GetName());
        return list;
    }

    QTemporaryDir dir;
    CDiskFileSet set;
};

} // namespace

TEST(DiskFileSetPattern, WildcardsMatchWithoutRegardToCase)
{
    struct Case {
        const char* name;
        const char* pattern;
        bool match;
    } cases[] = {
        {"Court1_13-12-2026_01DD.wav", "Court1_*_*.wav", true},
        {"court1_13-12-2026_01DD.WAV", "Court1_*_*.wav", true},
        {"Court12_13-12-2026_01DD.wav", "Court1_*_*.wav", false},
        {"Court1_13-12-2026.wav", "Court1_*_*.wav", false},
        {"Court1_13-12-2026_01DD.tmp", "Court1_*_*.wav", false},
        {"Court1__.wav", "Court1_*_*.wav", true},
        {"ab", "a?", true},
        {"a", "a?", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StoreDayRule::MatchesPattern(QString::fromUtf8(c.name), QString::fromUtf8(c.pattern)),
                  c.match)
            << c.name << " " << c.pattern;
}

TEST_F(DiskFileSet, FindsTheFilesOfOneLocationAndDayInStartOrder)
{
    const QString second = write("Court1", on(13, 11, 0));
    const QString first = write("court1", on(13, 10, 0)); // another recorder's spelling
    write("Court1", on(14, 10, 0));                       // next day
    write("Court12", on(13, 10, 30));                     // another location
    QFile other(dir.filePath("Court1_notes_x.wav"));      // no start in its name
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write("not a wave");
    other.close();

    specify("Court1", 13);
    ASSERT_EQ(set.ScanFiles(), 0);
    ASSERT_EQ(names(), (std::vector<QString>{QFileInfo(first).fileName(), QFileInfo(second).fileName()}));
    EXPECT_EQ(set.GetAt(1)->GetStartOffset(), set.GetAt(0)->GetEndOffset());
    EXPECT_EQ(set.GetTotalLength(), 4000);
}

TEST_F(DiskFileSet, ScanCodes)
{
    write("Court1", on(13, 10, 0));
    struct Case {
        const char* what;
        QString folder;
        QString location;
        int day;
        long code;
    } cases[] = {
        {"no folder", QString(), "Court1", 13, VYK_NO_AUDIO},
        {"no location", dir.path(), QString(), 13, VYK_NO_AUDIO},
        {"no day", dir.path(), "Court1", 0, VYK_NO_AUDIO},
        {"missing folder", dir.filePath("gone"), "Court1", 13, VYK_PATH_NOT_FOUND},
        {"no file of the day", dir.path(), "Court1", 15, VYK_FILES_NOT_FOUND},
        {"no file of the location", dir.path(), "Court2", 13, VYK_FILES_NOT_FOUND},
    };
    for (const Case& c : cases) {
        CDiskFileSet scan;
        scan.SetFolder(c.folder);
        scan.SetLocation(c.location);
        if (c.day) scan.SetDate(dayOf(c.day));
        EXPECT_EQ(scan.ScanFiles(), c.code) << c.what;
        EXPECT_EQ(scan.GetCount(), 0) << c.what;
    }
}

TEST_F(DiskFileSet, PassesOverAFileThatCannotBeRead)
{
    const QString good = write("Court1", on(13, 11, 0));
    QFile bad(dir.filePath(storeFileName("Court1", on(13, 10, 0))));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("RIFX garbage that is no wave file");
    bad.close();

    specify("Court1", 13);
    EXPECT_EQ(set.ScanFiles(), 0);
    EXPECT_EQ(names(), (std::vector<QString>{QFileInfo(good).fileName()}));

    // Alone, its code is the result.
    QFile::remove(good);
    CDiskFileSet only;
    only.SetFolder(dir.path());
    only.SetLocation("Court1");
    only.SetDate(dayOf(13));
    const long code = only.ScanFiles();
    EXPECT_NE(code, 0);
    EXPECT_NE(code, VYK_FILES_NOT_FOUND);
}

TEST_F(DiskFileSet, APathOfOneFileLoadsThatFileAlone)
{
    write("Court1", on(13, 9, 0));
    const QString path = write("Court1", on(13, 10, 0), 3000);
    const QString renamed = dir.filePath("Any Name.wav");
    ASSERT_TRUE(QFile::rename(path, renamed));

    set.SetFolder(renamed);
    set.SetLocation("Court1");
    set.SetDate(dayOf(13));
    ASSERT_TRUE(set.PathIsFile());
    EXPECT_FALSE(set.FolderExists());
    ASSERT_EQ(set.ScanFiles(), 0);
    EXPECT_TRUE(set.GetFolderMode());
    EXPECT_TRUE(set.GetLocation().isEmpty());
    ASSERT_EQ(set.GetCount(), 1);
    EXPECT_EQ(set.GetAt(0)->GetPath(), renamed);
    EXPECT_EQ(set.GetTotalLength(), 3000);
    EXPECT_FALSE(set.IsVelmFormat(true));
}

TEST_F(DiskFileSet, ScanNewFilesAddsLaterFilesOfTheDayAndFollowsAGrowingFile)
{
    const FILETIME first = on(13, 10, 0);
    StoreFile growing{"Court1", first, StoreFormat::pcm(1, 8000, 16), 1000};
    const QString path = writeStoreFile(dir.path(), growing);
    specify("Court1", 13);
    ASSERT_EQ(set.ScanFiles(), 0);
    ASSERT_EQ(set.GetTotalLength(), 1000);

    // The recording grows by one second.
    ASSERT_TRUE(appendToFile(path, audioData(growing.format, 1000)));
    EXPECT_EQ(set.ScanNewFiles(first), 0);
    EXPECT_EQ(set.GetTotalLength(), 2000);

    write("Court1", on(13, 10, 5), 1000);
    write("Court1", on(14, 0, 0), 1000); // next day: not this set's
    write("Court1", on(13, 9, 0), 1000); // earlier than since
    EXPECT_EQ(set.ScanNewFiles(first), 0);
    ASSERT_EQ(set.GetCount(), 2);
    EXPECT_EQ(set.GetAt(1)->GetStartTime(), on(13, 10, 5));
    EXPECT_EQ(set.GetTotalLength(), 3000);

    CDiskFileSet unspecified;
    EXPECT_EQ(unspecified.ScanNewFiles(first), VYK_NO_AUDIO);
    QDir(dir.path()).removeRecursively();
    EXPECT_EQ(set.ScanNewFiles(first), VYK_PATH_NOT_FOUND);
    EXPECT_EQ(set.GetCount(), 2);
}

TEST_F(DiskFileSet, ALargeDayIsReadWholeInStartOrder)
{
    // Enough files for the day's headers to be read by several threads; a damaged file and a pipe under a
    // store file's name lie in different threads' runs.
    constexpr int kFiles = 1030, kDamaged = 600, kPipe = 1000;
    std::vector<QString> expected;
    for (int i = 0; i < kFiles; ++i) {
        const FILETIME start = addMilliseconds(on(13, 0, 0), LONGLONG(i) * 10000);
        const QString name = storeFileName("Court1", start);
        if (i == kDamaged) {
            QFile bad(dir.filePath(name));
            ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
            bad.write("RIFX garbage that is no wave file");
        } else if (i == kPipe) {
            ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath(name)).constData(), 0600), 0);
        } else {
            write("Court1", start, 100);
            expected.push_back(name);
        }
    }

    specify("Court1", 13);
    ASSERT_EQ(set.ScanFiles(), 0);
    ASSERT_EQ(names(), expected);
    for (int i = 1; i < set.GetCount(); ++i)
        ASSERT_EQ(set.GetAt(i)->GetStartOffset(), set.GetAt(i - 1)->GetEndOffset()) << i;
    EXPECT_EQ(set.GetTotalLength(), LONG(expected.size()) * 100);
}
