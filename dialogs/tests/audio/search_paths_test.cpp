// The audio manager's path rules and its list of search paths.
#include "dialogs/search_paths.h"
#include "shared/store/velm_file.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace dialogs;

namespace {

// 9 October 2002.
constexpr DATE kOctober9th2002 = 37538.0;

TEST(SearchPathRules, TheFileSchemeMatchesInAnyCaseAndThePathExactly)
{
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    const Case cases[] = {
        {"file:///rec", "FILE:///rec", true},   {"File:///rec", "file:///rec", true},
        {"file:///Rec", "file:///rec", false},  {"file:///rec", "/rec", false},
        {"ftp://host/a", "ftp://host/a", true}, {"FTP://host/a", "ftp://host/a", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sameSearchPath(QString::fromUtf8(c.a), QString::fromUtf8(c.b)), c.same)
            << c.a << " vs " << c.b;
}

TEST(SearchPathRules, TheSubPathJoinsPathDayAndLocation)
{
    EXPECT_EQ(searchSubPath(QStringLiteral("file:///rec"), kOctober9th2002, QStringLiteral("Court 1")),
              QStringLiteral("file:///rec/20021009/Court 1"));
    EXPECT_EQ(
        searchSubPath(QStringLiteral("file:///rec/"), kOctober9th2002 + 0.75, QStringLiteral("Court 1")),
        QStringLiteral("file:///rec/20021009/Court 1"));
    EXPECT_EQ(searchSubPath(QStringLiteral("file:///%1"), kOctober9th2002, QStringLiteral("%2")),
              QStringLiteral("file:///%1/20021009/%2"));
}

TEST(SearchPathRules, ALocationThatCannotNameAFolderSkipsTheSubPath)
{
    for (const QString& location : {QStringLiteral(""), QStringLiteral("."), QStringLiteral(".."),
                                    QStringLiteral("a/b"), QStringLiteral("../x"), QStringLiteral("a\\b"),
                                    QString(QChar(0)) + QStringLiteral("x"), QStringLiteral("a\nb")}) {
        EXPECT_FALSE(IsFolderLocation(location)) << location.toStdString();
        EXPECT_FALSE(searchSubPath(QStringLiteral("file:///rec"), kOctober9th2002, location))
            << location.toStdString();
    }
    EXPECT_TRUE(IsFolderLocation(QStringLiteral("Court 1..2")));
}

TEST(SearchPathRules, AnExistingFileIsRecognisedWithoutLowerCasingItsPath)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("Day.VYK"));
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.close();
    EXPECT_TRUE(namesExistingFile(QStringLiteral("FILE://") + file));
    EXPECT_TRUE(namesExistingFile(QStringLiteral("  ") + file + QStringLiteral(" ")));
    EXPECT_FALSE(namesExistingFile(dir.filePath(QStringLiteral("day.vyk"))));
    EXPECT_FALSE(namesExistingFile(QStringLiteral("file://") + dir.path()));
    EXPECT_FALSE(namesExistingFile(QString()));
}

TEST(SearchPathList, AppendMovesADuplicateToTheEndInTheNewCaseOfItsScheme)
{
    SearchPathList list;
    list.append(QStringLiteral("file:///a"));
    list.append(QStringLiteral("file:///b"));
    list.append(QStringLiteral("FILE:///a"));
    EXPECT_EQ(list.paths(), (QStringList{QStringLiteral("file:///b"), QStringLiteral("FILE:///a")}));
    list.append(QStringLiteral("file:///A")); // another folder on Linux
    EXPECT_EQ(list.count(), 3);
}

TEST(SearchPathList, InsertRemovesTheDuplicateFirstAndPlacesByTheNewCount)
{
    struct Case {
        int index;
        bool inserted;
        QStringList expected;
    };
    const Case cases[] = {
        {0, true, {QStringLiteral("x"), QStringLiteral("a"), QStringLiteral("b")}},
        {1, true, {QStringLiteral("a"), QStringLiteral("x"), QStringLiteral("b")}},
        {2, true, {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("x")}},
        {9, true, {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("x")}},
        {-1,
         false,
         {QStringLiteral("a"), QStringLiteral("b")}}, // the removal stays although the insert is refused
    };
    for (const Case& c : cases) {
        SearchPathList list;
        for (const QString& p : {QStringLiteral("a"), QStringLiteral("x"), QStringLiteral("b")})
            list.append(p);
        EXPECT_EQ(list.insert(c.index, QStringLiteral("x")), c.inserted) << c.index;
        EXPECT_EQ(list.paths(), c.expected) << c.index;
    }
}

} // namespace
