// The folder search of the disk file set over names that the quick byte comparison of the location cannot
// settle: locations outside ASCII in another case, and entries that are not files.
#include "shared/time/vyk_date_time.h"
#include "sources/disk/disk_file_set.h"
#include "testing/storegen/store_writer.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace store_fixture;

namespace {

FILETIME searchedAt(int hour)
{
    return fileTime(2026, 12, 13, hour);
}

} // namespace

TEST(DiskFileSetSearch, LocationsOutsideAsciiAndEntriesThatAreNotFiles)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const StoreFormat format = StoreFormat::pcm(1, 8000, 16);
    const QString upper =
        writeStoreFile(dir.path(), StoreFile{QStringLiteral("ÉCOLE Sud"), searchedAt(9), format});
    const QString lower =
        writeStoreFile(dir.path(), StoreFile{QStringLiteral("école sud"), searchedAt(10), format});
    ASSERT_FALSE(
        writeStoreFile(dir.path(), StoreFile{QStringLiteral("Ecole Sud"), searchedAt(11), format}).isEmpty());
    ASSERT_FALSE(writeStoreFile(dir.path(), StoreFile{QStringLiteral("École Sud2"), searchedAt(12), format})
                     .isEmpty());
    // A folder with a store file's name is no file of the day.
    ASSERT_TRUE(QDir(dir.path()).mkdir(storeFileName(QStringLiteral("École Sud"), searchedAt(13))));

    struct Case {
        QString location;
        std::vector<QString> found;
    };
    const Case cases[] = {
        {QStringLiteral("École Sud"), {QFileInfo(upper).fileName(), QFileInfo(lower).fileName()}},
        {QStringLiteral("ECOLE SUD"), {storeFileName(QStringLiteral("Ecole Sud"), searchedAt(11))}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.location.toStdString());
        CDiskFileSet set;
        set.SetFolder(dir.path());
        set.SetLocation(c.location);
        set.SetDate(CVykFileTime(searchedAt(0)).ToDate());
        ASSERT_EQ(set.ScanFiles(), 0);
        std::vector<QString> names;
        for (int i = 0; i < set.GetCount(); ++i)
            names.push_back(set.GetAt(i)->GetName());
        EXPECT_EQ(names, c.found);
    }
}
