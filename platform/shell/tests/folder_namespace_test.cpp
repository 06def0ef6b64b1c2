// The folder namespace: the two roots and what Computer and Network hold, sub-folders listed by readdir
// (dot-folders out, links to folders in, sorted by display name), file searches by case-blind wildcards, and
// the exact path compare with its "/rec" against "/records" trap.
#include "platform/shell/folder_namespace.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>

using namespace platform::shell;

namespace {

// Collects the display names in entry order, so a whole listing compares as one QStringList and a
// wrong order fails the check.
QStringList namesOf(const std::vector<FolderEntry>& entries)
{
    QStringList names;
    for (const FolderEntry& e : entries)
        names << e.displayName;
    return names;
}

// Leaves an empty file. ASSERT_TRUE in a void helper returns only from the helper, so a failed
// open lets the calling test go on.
void touch(const QString& path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

TEST(FolderNamespace, ComputerHoldsHomeLocalMountsAndRootNetworkHoldsNetworkMounts)
{
    // Four mountinfo lines: ext4 at "/" and "/data", proc at "/proc", cifs at "/mnt/court". The
    // checks below expect proc in neither list and cifs only under Network.
    const QString table = QStringLiteral("1 0 8:2 / / rw - ext4 /dev/sda2 rw\n"
                                         "2 1 8:3 / /data rw - ext4 /dev/sda3 rw\n"
                                         "3 1 0:9 / /proc rw - proc proc rw\n"
                                         "4 1 0:50 / /mnt/court rw - cifs //server/court rw\n");
    // The probe's two other sources name a folder that does not exist, so the table alone is
    // available.
    const FolderNamespace space(
        MountProbe({table, QStringLiteral("/nonexistent"), QStringLiteral("/nonexistent")}),
        QStringLiteral("/home/ann"));
    // roots() is static and takes no probe. It gives Computer first, then Network, and Computer's
    // path is empty.
    const auto roots = FolderNamespace::roots();
    ASSERT_EQ(roots.size(), 2u);
    EXPECT_EQ(roots[0].root, FolderRoot::Computer);
    EXPECT_EQ(roots[1].root, FolderRoot::Network);
    EXPECT_TRUE(roots[0].path.isEmpty());
    // The home path comes first, then "/data" ahead of "/".
    EXPECT_EQ(namesOf(space.rootChildren(FolderRoot::Computer)), QStringList({"/home/ann", "/data", "/"}));
    EXPECT_EQ(namesOf(space.rootChildren(FolderRoot::Network)), QStringList({"/mnt/court"}));

    // Only the table is given; a table with no network file system leaves Network empty.
    const FolderNamespace withoutNetwork(MountProbe({QStringLiteral("1 0 8:2 / / rw - ext4 /dev/sda2 rw\n")}),
                                         QStringLiteral("/home/ann"));
    EXPECT_TRUE(withoutNetwork.rootChildren(FolderRoot::Network).empty());
}

TEST(FolderNamespace, ListsSubFoldersSortedWithoutDotFoldersAndFiles)
{
    QTemporaryDir dir;
    QDir root(dir.path());
    // "Alpha" and "alpha" differ only in case, ".hidden" must be left out, "Court 1" holds a
    // space, and the name starting with Ö must sort after the ASCII names.
    for (const char* name : {"beta", "Alpha", "alpha", ".hidden", "Court 1", "\u00d6lberg"})
        root.mkdir(QString::fromUtf8(name));
    touch(root.filePath(QStringLiteral("file.wav")));
    // The link to a folder must be listed as a folder. The link to a file must be listed only
    // among the files.
    QFile::link(root.filePath(QStringLiteral("beta")), root.filePath(QStringLiteral("link to beta")));
    QFile::link(root.filePath(QStringLiteral("file.wav")), root.filePath(QStringLiteral("link to file")));

    const auto folders = FolderNamespace::listSubFolders(dir.path());
    ASSERT_TRUE(folders);
    EXPECT_EQ(namesOf(*folders), QStringList({"Alpha", "alpha", "beta", "Court 1", "link to beta",
                                              QString::fromUtf8("\u00d6lberg")}));
    // Each entry's path is the listed folder joined to the name with "/".
    EXPECT_EQ(folders->front().path, dir.path() + QStringLiteral("/Alpha"));
    // A folder that does not exist gives an empty optional rather than an empty list.
    EXPECT_FALSE(FolderNamespace::listSubFolders(dir.filePath(QStringLiteral("missing"))));
    EXPECT_EQ(FolderNamespace::listSubFolderNames(dir.path()),
              std::vector<QString>(
                  {"Alpha", "alpha", "beta", "Court 1", "link to beta", QString::fromUtf8("\u00d6lberg")}));

    // The file order is not part of the contract, so the names are sorted before comparing.
    auto files = FolderNamespace::listFileNames(dir.path());
    ASSERT_TRUE(files);
    std::sort(files->begin(), files->end());
    EXPECT_EQ(*files, std::vector<QString>({"file.wav", "link to file"})); // regular files, links followed
}

// The sort folds each name once into a byte key; its order must be the compare's, also past the key's first
// sixteen bytes, for characters beyond ASCII and for names equal without regard to case.
TEST(FolderNamespace, FolderNameSortKeepsTheCaseBlindOrder)
{
    // The list has case-only twins, long names that share more than sixteen bytes of prefix,
    // characters beyond ASCII and outside the BMP, and the empty name.
    const QStringList given = {"beta",
                               "Alpha",
                               "alpha",
                               "ALPHA",
                               "Court 10",
                               "Court 9",
                               "court 1",
                               "Äpfel",
                               "äpfel",
                               "Zebra",
                               "ẞig",
                               "ßig",
                               "Σίσυφος",
                               "σίσυφος",
                               "日本",
                               "a",
                               "",
                               "Recording of the north hall 2",
                               "recording of the north hall 10",
                               "Recording of the north hall",
                               "Recording of the north hall 1 copy",
                               "Recordings",
                               "record\u00e9",
                               "ab",
                               "a\u0100",
                               "a\uffff",
                               "a\U0001F600",
                               "\U0001F600",
                               "_under",
                               "~tilde"};
    std::vector<QString> names;
    for (const QString& name : given)
        names.push_back(name);
    // Builds the expected order with the pairwise compare. Reversing the input first means the
    // check holds only if sortFolderNames places every pair as folderNameLess does, whatever the
    // input position.
    std::vector<QString> expected = names;
    std::stable_sort(expected.begin(), expected.end(), folderNameLess);
    std::reverse(names.begin(), names.end());
    sortFolderNames(names);
    EXPECT_EQ(names, expected);

    // A single name is the smallest input with something to sort and must come back unchanged.
    std::vector<QString> one = {QStringLiteral("only")};
    sortFolderNames(one);
    EXPECT_EQ(one, std::vector<QString>({QStringLiteral("only")}));
}

TEST(FolderNamespace, FileSearchMatchesWildcardsWithoutRegardToCase)
{
    QTemporaryDir dir;
    QDir root(dir.path());
    // Only the two ".wav" files with two underscores should match, whatever the extension's case.
    // "a_b.wav" has one underscore, and the other names end differently.
    for (const char* name : {"Court 1_x_01C.wav", "Court 1_x_01C.WAV", "Court 1_x_01C.vyk", "noise.wav",
                             "a_b.wav", "Court 2_x_0.tmp"})
        touch(root.filePath(QString::fromUtf8(name)));
    // A folder whose name matches the pattern must not appear, because only files are searched.
    root.mkdir(QStringLiteral("Folder_a_b.wav"));

    // Results come back in no promised order, so the names are sorted before the compare.
    const auto files = FolderNamespace::listFiles(dir.path(), {QStringLiteral("*_*_*.wav")});
    ASSERT_TRUE(files);
    QStringList names;
    for (const FoundFile& f : *files)
        names << f.name;
    names.sort();
    EXPECT_EQ(names, QStringList({"Court 1_x_01C.WAV", "Court 1_x_01C.wav"}));
}

TEST(FolderNamespace, WildcardsTable)
{
    struct Case {
        const char* name;
        const char* pattern;
        bool matches;
    };
    // "__.wav" shows that each star may match nothing. The ".bak" case shows that the pattern must
    // cover the whole name. "*" matches the empty name, and "?" matches exactly one character.
    const Case cases[] = {
        {"a_b_c.wav", "*_*_*.wav", true},
        {"A_B_C.WaV", "*_*_*.wav", true},
        {"a_b.wav", "*_*_*.wav", false},
        {"a_b_c.wav.bak", "*_*_*.wav", false},
        {"__.wav", "*_*_*.wav", true},
        {"x", "?", true},
        {"", "*", true},
        {"xy", "?", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(matchesWildcard(QString::fromUtf8(c.name), QString::fromUtf8(c.pattern)), c.matches)
            << c.name << " " << c.pattern;
}

TEST(FolderNamespace, PathCompareTable)
{
    struct Case {
        const char* target;
        const char* folder;
        int result;
    };
    // The result is 0 for the same folder, 1 for a path inside it, and -1 otherwise. A trailing
    // slash on the target is ignored. "/rec" and "/records" are unrelated in both directions, and
    // the compare is case-sensitive. "/" holds every absolute path, but not the empty one.
    const Case cases[] = {
        {"/records", "/records", 0},
        {"/records/", "/records", 0},
        {"/records/a/b", "/records", 1},
        {"/records", "/rec", -1},
        {"/rec", "/records", -1},
        {"/Records", "/records", -1},
        {"/home/ann", "/", 1},
        {"/", "/", 0},
        {"", "/", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(comparePathToFolder(QString::fromUtf8(c.target), QString::fromUtf8(c.folder)), c.result)
            << c.target << " against " << c.folder;
}

} // namespace
