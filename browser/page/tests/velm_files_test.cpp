// The store enumeration: which names it keeps, the two groupings (locations differing in case merge, a
// shortcut is a leaf of its own, day and location order), groups' names and starts, and each grouping built
// once until RemoveAll.
#include "browser/page/velm_files.h"

#include "browser/page/tests/store_names.h"

#include <gtest/gtest.h>

namespace {

// Location is the text before the first "_", so Court_1_... gives Court; a name is kept only with
// a non-empty location, a non-zero start of exactly sixteen digits, and a "." after its last "_".
TEST(StoreNames, KeepsStoreNamesOnly)
{
    struct Case {
        const char* name;
        bool kept;
        const char* location;
        bool shortcut;
    };
    const Case cases[] = {
        {"Court 1_14-12-2026_01DD6B3A5C1E8000.wav", true, "Court 1", false},
        {"Court_1_14_12_2026_01DD6B3A5C1E8000.wav", true, "Court", false}, // location before the first "_"
        {"_14-12-2026_01DD6B3A5C1E8000.wav", false, "", false},            // empty location
        {"Court 1_x_0000000000000000.wav", false, "Court 1", false},       // start 0
        {"Court 1_x_01DD6B3A5C1E80.wav", false, "Court 1", false},         // 14 digits
        {"Court 1_x_01DD6B3A5C1E80001.wav", false, "Court 1", false},      // 17 digits
        {"Court 1_x_01DD6B3A5C1E8000", false, "Court 1", false},           // no "." after the last "_"
        {"Court 1_x_01DD6B3A5C1E8000.VYK", true, "Court 1", true},         // a shortcut in capitals
        {"Court 1_x_01DD6B3A5C1E8000.vyk", true, "Court 1", true},
        {"Court 1.wav", false, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CVelmFiles files;
        const QString path = QStringLiteral("/store/") + QString::fromUtf8(c.name);
        EXPECT_EQ(files.AddFile(path, 100), c.kept ? 1 : 0);
        EXPECT_EQ(files.GetFileCount(), c.kept ? 1 : 0);
        // Checked for rejected names too: the location is found even when the start is what fails.
        EXPECT_EQ(LocationFromName(path), QString::fromUtf8(c.location));
        if (c.kept) {
            EXPECT_EQ(IsShortcutFileName(path), c.shortcut);
        }
    }
}

// A listed file shares the listed name and joins its path only when asked; a name holding a separator is
// taken as AddFile takes a path.
TEST(StoreNames, AListedFileJoinsItsPathWhenAsked)
{
    struct Case {
        const char* folder;
        const char* name;
        int kept;
        const char* path;
        const char* fileName;
        const char* pathFolder; // GetFolder
    };
    // A name holding a separator goes through AddFile with the joined path, so its file name is
    // the part after the last separator and its folder ends in old; a folder of / gives an empty
    // folder.
    const Case cases[] = {
        {"/store", "Court 1_x_01DD6B3A5C1E8000.wav", 1, "/store/Court 1_x_01DD6B3A5C1E8000.wav",
         "Court 1_x_01DD6B3A5C1E8000.wav", "/store"},
        {"/", "Court 1_x_01DD6B3A5C1E8000.wav", 1, "/Court 1_x_01DD6B3A5C1E8000.wav",
         "Court 1_x_01DD6B3A5C1E8000.wav", ""},
        {"/store", "old\\Court 2_x_01DD6B3A5C1E8000.wav", 1, "/store/old\\Court 2_x_01DD6B3A5C1E8000.wav",
         "Court 2_x_01DD6B3A5C1E8000.wav", "/store/old"},
        {"/store", "_x_01DD6B3A5C1E8000.wav", 0, "", "", ""},
        {"/store", "Court 1_x_0000000000000000.wav", 0, "", "", ""},
        {"/store", "notes.txt", 0, "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CVelmFiles files;
        const QString name = QString::fromUtf8(c.name);
        ASSERT_EQ(files.AddListedFile(QString::fromUtf8(c.folder), name, 0), c.kept);
        if (!c.kept) continue;
        const CVelmFile* file = files.GetLocationAt(0)->GetItem(0);
        EXPECT_EQ(file->GetName(), QString::fromUtf8(c.fileName));
        EXPECT_EQ(file->GetStartFileTime().value(), StartTimeFromName(name));
        EXPECT_EQ(file->GetFolder(), QString::fromUtf8(c.pathFolder)); // before anything joined the path
        EXPECT_EQ(file->GetPath(), QString::fromUtf8(c.path));
        // The listed file's start date equals that of a file built from its full path.
        EXPECT_EQ(file->GetStartDate(), CVelmFile(file->GetPath(), 0).GetStartDate());
    }
}

// Six files added out of start order: four of Court 1 in two spellings over two days, one of them
// a shortcut, and two of court 2 in two spellings over two days.
class GroupingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        add(QStringLiteral("court 2"), StartOf(2026, 12, 14, 9));
        add(QStringLiteral("Court 1"), StartOf(2026, 12, 15, 10));
        add(QStringLiteral("Court 1"), StartOf(2026, 12, 14, 11), QStringLiteral("vyk")); // a shortcut
        add(QStringLiteral("COURT 1"), StartOf(2026, 12, 14, 10));
        add(QStringLiteral("Court 1"), StartOf(2026, 12, 14, 12));
        add(QStringLiteral("Court 2"), StartOf(2026, 12, 15, 8));
        // Attached after the adds, which do not sort, so it counts only grouping sorts.
        files.SetCompareCounter(&compares);
    }
    // A failing ASSERT here returns from add only, and the test goes on.
    void add(const QString& location, const FILETIME& start, const QString& extension = QStringLiteral("wav"))
    {
        ASSERT_EQ(files.AddFile(QStringLiteral("/store/") + StoreName(location, start, extension), 1000), 1);
    }

    CVelmFiles files;
    std::size_t compares = 0;
};

// Sorted by case-folded location, then start, Court 1 runs COURT 1 10:00 on the 14th, the 11:00
// shortcut, 12:00, then 10:00 on the 15th; the first spelling names the location, the shortcut
// opens a day of its own, and 12:00 rejoins the 10:00 day past it.
TEST_F(GroupingTest, ByLocationMergesCaseAndMakesAShortcutALeafOfItsOwn)
{
    ASSERT_EQ(files.GetLocationCount(), 2);
    CVelmLocation* first = files.GetLocationAt(0);
    EXPECT_EQ(first->GetName(), QStringLiteral("COURT 1")); // spelled as the first file of the sorted order
    EXPECT_EQ(first->GetCount(), 4);
    EXPECT_EQ(first->GetStart(), 0.0); // it has days
    ASSERT_EQ(first->GetDayCount(), 3);
    EXPECT_EQ(first->GetDayAt(0)->GetCount(), 2); // the 14th: 10:00 and 12:00
    EXPECT_FALSE(first->GetDayAt(0)->IsShortcut());
    EXPECT_TRUE(first->GetDayAt(1)->IsShortcut()); // the 14th again: the shortcut at 11:00
    // A day built without locations is named after its first file's location as that file spells
    // it.
    EXPECT_EQ(first->GetDayAt(1)->GetName(), QStringLiteral("Court 1"));
    EXPECT_TRUE(IsSameDay(first->GetDayAt(1)->GetStart(), first->GetDayAt(0)->GetStart()));
    EXPECT_GT(first->GetDayAt(2)->GetStart(), first->GetDayAt(0)->GetStart()); // days in start order
    EXPECT_EQ(files.GetLocationAt(1)->GetName(), QStringLiteral("court 2"));
    // Indices past either end give null.
    EXPECT_EQ(files.GetLocationAt(2), nullptr);
    EXPECT_EQ(files.GetLocationAt(-1), nullptr);
    EXPECT_EQ(first->GetDayAt(3), nullptr);
}

// Sorted by day, then case-folded location, then start: the 14th holds court 2 at 9:00 and Court
// 1's three files, whose shortcut becomes a location of its own between Court 1 and court 2; on
// the 15th Court 1 comes before Court 2 by name although it starts later.
TEST_F(GroupingTest, ByDayOrdersLocationsAlphabeticallyAndKeepsTheShortcutApart)
{
    ASSERT_EQ(files.GetDayCount(), 2);
    CVelmDay* first = files.GetDayAt(0);
    EXPECT_EQ(first->GetName(), QString()); // a top-level day with locations
    EXPECT_EQ(first->GetCount(), 4);
    ASSERT_EQ(first->GetLocationCount(), 3);
    // Lower-cased so the check holds for either Court 1 spelling.
    EXPECT_EQ(first->GetLocationAt(0)->GetName().toLower(), QStringLiteral("court 1"));
    EXPECT_EQ(first->GetLocationAt(0)->GetCount(), 2);
    EXPECT_TRUE(first->GetLocationAt(1)->IsShortcut());
    EXPECT_EQ(first->GetLocationAt(2)->GetName(), QStringLiteral("court 2"));
    EXPECT_NE(first->GetLocationAt(2)->GetStart(), 0.0); // a location without days starts with its file
    EXPECT_EQ(files.GetDayAt(1)->GetLocationCount(), 2);
    EXPECT_EQ(files.GetDayAt(1)->GetLocationAt(0)->GetName(), QStringLiteral("Court 1"));
    // The locale is not pinned here, so only non-empty text is checked.
    EXPECT_FALSE(first->GetDateText().isEmpty());
}

// The first location query sorts and counts compares; later location queries add none, the day
// grouping sorts on its own once, and RemoveAll drops both groupings with the files, so the next
// query sorts anew.
TEST_F(GroupingTest, EachGroupingIsSortedOnceUntilRemoveAll)
{
    files.GetLocationCount();
    const std::size_t once = compares;
    EXPECT_GT(once, 0u);
    files.GetLocationAt(0);
    files.GetLocationCount();
    EXPECT_EQ(compares, once);
    files.GetDayCount();
    const std::size_t both = compares;
    EXPECT_GT(both, once);
    files.GetLocationCount();
    files.GetDayAt(1);
    EXPECT_EQ(compares, both);

    files.RemoveAll();
    EXPECT_EQ(files.GetLocationCount(), 0);
    add(QStringLiteral("Court 9"), StartOf(2026, 12, 16, 9));
    // Two files, so the new grouping must compare at least once.
    add(QStringLiteral("Court 9"), StartOf(2026, 12, 16, 8));
    ASSERT_EQ(files.GetLocationCount(), 1);
    EXPECT_GT(compares, both);
    EXPECT_EQ(files.GetLocationAt(0)->GetName(), QStringLiteral("Court 9"));
}

TEST(EmptyStore, AnswersNothing)
{
    CVelmFiles files;
    EXPECT_EQ(files.GetLocationCount(), 0);
    EXPECT_EQ(files.GetDayCount(), 0);
    EXPECT_EQ(files.GetLocationAt(0), nullptr);
    EXPECT_EQ(files.GetDayAt(0), nullptr);
    // A null file is ignored and adds nothing.
    files.Add(nullptr);
    EXPECT_EQ(files.GetFileCount(), 0);
}

} // namespace
