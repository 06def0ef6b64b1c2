// What an upload does with each spool file against the remote listing: whole names only, case aside, and a
// file of another size is an older copy to replace; a plain listing of the folder sifted for the location.
#include "savers/ftp/remote_compare.h"

#include <gtest/gtest.h>

namespace {

const QString kName = QStringLiteral("Room1_20261213100000_01dd8ae8b71a9000.wav");

TEST(RemoteCompare, VerdictPerSpoolFile)
{
    struct Case {
        const char* what;
        std::vector<RemoteFile> listed;
        RemoteVerdict verdict;
    } cases[] = {
        {"absent", {}, RemoteVerdict::Send},
        {"equal", {{kName, 1000}}, RemoteVerdict::Skip},
        {"equal in another case", {{kName.toUpper(), 1000}}, RemoteVerdict::Skip},
        {"another size", {{kName, 999}}, RemoteVerdict::Replace},
        {"a name inside ours", {{kName.mid(4), 1000}}, RemoteVerdict::Send},
        {"a name that holds ours", {{QStringLiteral("x") + kName, 1000}}, RemoteVerdict::Send},
        {"ours among others", {{QStringLiteral("a.wav"), 1}, {kName, 1000}}, RemoteVerdict::Skip},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<RemoteVerdict> verdicts =
            CompareRemoteFiles({{QStringLiteral("/spool/") + kName, kName, 1000}}, c.listed);
        ASSERT_EQ(verdicts.size(), 1u);
        EXPECT_EQ(verdicts[0], c.verdict);
    }
}

TEST(RemoteCompare, AShorterLocationIsAnotherFile)
{
    // "m1_..." is inside "Room1_..." but names the files of another location.
    const QString ours = QStringLiteral("Room1_20261213100000_01dd8ae8b71a9000.wav");
    const QString theirs = QStringLiteral("m1_20261213100000_01dd8ae8b71a9000.wav");
    EXPECT_EQ(CompareRemoteFiles({{ours, ours, 10}}, {{theirs, 10}}),
              std::vector<RemoteVerdict>{RemoteVerdict::Send});
    EXPECT_EQ(CompareRemoteFiles({{theirs, theirs, 10}}, {{ours, 99}}),
              std::vector<RemoteVerdict>{RemoteVerdict::Send});
}

TEST(RemoteCompare, ListingPatternOfALocation)
{
    EXPECT_EQ(RemotePattern(QStringLiteral("Room 1"), false), QStringLiteral("Room?1*.wav"));
    EXPECT_EQ(RemotePattern(QStringLiteral("Room 1"), true), QStringLiteral("Room?1*.WAV"));
}

// A folder's plain listing keeps what the location's patterns would have listed, case aside.
TEST(RemoteCompare, FilesOfALocationInAPlainListing)
{
    const std::vector<RemoteFile> listed{
        {QStringLiteral("Room 1_20261213100000_01dd8ae8b71a9000.wav"), 1},
        {QStringLiteral("ROOM 1_20261213100000_01dd8ae8b71a9000.WAV"), 2},
        {QStringLiteral("Room-1_20261213100000_01dd8ae8b71a9000.wav"), 3}, // the blank is any character
        {QStringLiteral("Room1_20261213100000_01dd8ae8b71a9000.wav"), 4},  // another location
        {QStringLiteral("Room 1_20261213100000_01dd8ae8b71a9000.txt"), 5},
        {QStringLiteral(".vyk-upload-0011223344556677"), 6},
        {QStringLiteral("Room 1.wav"), 7},
        {QStringLiteral("Room"), 8},
    };
    std::vector<qint64> kept;
    for (const RemoteFile& file : FilesOfLocation(listed, QStringLiteral("Room 1")))
        kept.push_back(file.size);
    EXPECT_EQ(kept, (std::vector<qint64>{1, 2, 3, 7}));
}

} // namespace
