// Sessions written into image files with the disc tool, no burner: the probe of a blank and a written image,
// the root listing, a second session that sees the first's files, the MD5 check and extraction, and sessions
// that fail (a name already on the disc, a missing file, a drive that is not there) leaving the image as it
// was.
#include "platform/shell/disc_session.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>

using namespace platform::shell;

namespace {

// An unreadable file reads as empty, so the digest of a missing image is the digest of no bytes.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray digestOf(const QString& path)
{
    return QCryptographicHash::hash(readAll(path), QCryptographicHash::Md5);
}

// Sorted so that comparisons do not depend on the order the tool lists entries in.
QStringList namesOf(const std::vector<DiscEntry>& entries)
{
    QStringList names;
    for (const DiscEntry& entry : entries)
        names << entry.name;
    names.sort();
    return names;
}

class DiscSessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The image file is not created here; the path is registered as the only image drive, and
        // the first probe expects it to be blank.
        ASSERT_TRUE(work.isValid());
        drive = {work.filePath(QStringLiteral("disc.iso")), true};
        setImageDrivesForTesting({drive.devicePath});
    }
    // The hook is process-wide, so it is cleared after each test.
    void TearDown() override { setImageDrivesForTesting({}); }

    // A staging folder with the given files (relative paths) holding their names as content.
    QString stage(const QString& folder, const QStringList& files)
    {
        const QString root = work.filePath(folder);
        for (const QString& file : files) {
            const QString path = root + u'/' + file;
            // section(u'/', 0, -2) drops the last part: ".../s1/day/b.vyk" gives ".../s1/day".
            QDir().mkpath(path.section(u'/', 0, -2));
            QFile out(path);
            // EXPECT rather than ASSERT: gtest's ASSERT needs a function that returns void.
            EXPECT_TRUE(out.open(QIODevice::WriteOnly));
            // Content is the file's name, a newline and 3000 "x", more than one 2048-byte block.
            // The checksum test finds "day/b.vyk\n" through this content.
            out.write(file.toUtf8() + "\n" + QByteArray(3000, 'x'));
        }
        // Creates the root even when no files are given.
        QDir().mkpath(root);
        return root;
    }
    QString extraFile(const QString& name, const QByteArray& content)
    {
        const QString path = work.filePath(QStringLiteral("extra/") + name);
        // All extra files share one folder, so a second call with the same name replaces the first
        // file.
        QDir().mkpath(work.filePath(QStringLiteral("extra")));
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(content);
        return path;
    }
    // The first session: two files and a sub-folder into /REC/2026, "autorun.inf" into the root.
    void writeFirstSession()
    {
        // The staged files go under /REC/2026 and the extra files go into the disc root, as the
        // listings in the tests expect.
        const SessionPlan plan{
            stage(QStringLiteral("s1"), {QStringLiteral("a.vyk"), QStringLiteral("day/b.vyk")}),
            QStringLiteral("/REC/2026"),
            {extraFile(QStringLiteral("autorun.inf"), "[autorun]\n")}};
        const DiscStatus status = writeSession(drive, plan);
        ASSERT_TRUE(status.ok()) << status.message.toStdString();
    }

    QTemporaryDir work;
    OpticalDrive drive;
};

TEST_F(DiscSessionTest, ABlankImageIsBlankWithRoomAndListsNothing)
{
    const MediaProbe probe = probeMedia(drive);
    EXPECT_EQ(probe.state, MediaState::Blank) << probe.status.message.toStdString();
    EXPECT_TRUE(probe.status.ok());
    EXPECT_GT(probe.freeBytes, 0u);

    // A blank disc's root lists as present but empty, not as a failure.
    const auto root = listDiscFolder(drive, QStringLiteral("/"));
    ASSERT_TRUE(root.has_value());
    EXPECT_TRUE(root->empty());
}

TEST_F(DiscSessionTest, AWrittenImageIsAppendableAndListsItsRoot)
{
    writeFirstSession();

    const MediaProbe probe = probeMedia(drive);
    EXPECT_EQ(probe.state, MediaState::Appendable);
    EXPECT_GT(probe.freeBytes, 0u);

    const auto root = listDiscFolder(drive, QStringLiteral("/"));
    ASSERT_TRUE(root.has_value());
    EXPECT_EQ(namesOf(*root), (QStringList{QStringLiteral("REC"), QStringLiteral("autorun.inf")}));
    // Only REC is a folder, so this checks that the "d" mode was parsed.
    const auto rec = std::find_if(root->begin(), root->end(), [](const DiscEntry& e) { return e.folder; });
    ASSERT_NE(rec, root->end());
    EXPECT_EQ(rec->name, QStringLiteral("REC"));

    const auto folder = listDiscFolder(drive, QStringLiteral("/REC/2026"));
    ASSERT_TRUE(folder.has_value());
    EXPECT_EQ(namesOf(*folder), (QStringList{QStringLiteral("a.vyk"), QStringLiteral("day")}));

    const DiscStatus checked = checkDiscChecksums(drive);
    EXPECT_TRUE(checked.ok()) << checked.message.toStdString();
    const QString out = work.filePath(QStringLiteral("out"));
    // Extracting /REC/2026 puts its contents directly in out, so out/day/b.vyk must match the
    // staged copy.
    ASSERT_TRUE(extractFromDisc(drive, QStringLiteral("/REC/2026"), out).ok());
    EXPECT_EQ(readAll(out + QStringLiteral("/day/b.vyk")),
              readAll(work.filePath(QStringLiteral("s1/day/b.vyk"))));
}

TEST_F(DiscSessionTest, ASecondSessionKeepsTheFirstsFilesAndAddsItsOwn)
{
    writeFirstSession();
    // This uses the same disc folder as the first session, so the listings must show both
    // sessions' files together.
    const SessionPlan second{
        stage(QStringLiteral("s2"), {QStringLiteral("c.vyk"), QStringLiteral("day/d.vyk")}),
        QStringLiteral("/REC/2026"),
        {}};
    const DiscStatus status = writeSession(drive, second);
    ASSERT_TRUE(status.ok()) << status.message.toStdString();

    const auto folder = listDiscFolder(drive, QStringLiteral("/REC/2026"));
    ASSERT_TRUE(folder.has_value());
    EXPECT_EQ(namesOf(*folder),
              (QStringList{QStringLiteral("a.vyk"), QStringLiteral("c.vyk"), QStringLiteral("day")}));
    const auto day = listDiscFolder(drive, QStringLiteral("/REC/2026/day"));
    ASSERT_TRUE(day.has_value());
    EXPECT_EQ(namesOf(*day), (QStringList{QStringLiteral("b.vyk"), QStringLiteral("d.vyk")}));

    // Checksums of the first session's files survive the second.
    const DiscStatus checked = checkDiscChecksums(drive);
    EXPECT_TRUE(checked.ok()) << checked.message.toStdString();
    const QString out = work.filePath(QStringLiteral("out"));
    // Extracting /REC puts 2026 under out, so files from both sessions are read from out/2026.
    ASSERT_TRUE(extractFromDisc(drive, QStringLiteral("/REC"), out).ok());
    EXPECT_EQ(readAll(out + QStringLiteral("/2026/a.vyk")),
              readAll(work.filePath(QStringLiteral("s1/a.vyk"))));
    EXPECT_EQ(readAll(out + QStringLiteral("/2026/day/d.vyk")),
              readAll(work.filePath(QStringLiteral("s2/day/d.vyk"))));
}

TEST_F(DiscSessionTest, PathsWithBlanksQuotesAndPatternCharactersAreTakenLiterally)
{
    // "s[1]*" as a pattern would also name "s1"; taken literally only its own file arrives.
    const QString odd = QStringLiteral("it's [1] *?.vyk");
    const QString staging = stage(QStringLiteral("s[1]*"), {odd});
    stage(QStringLiteral("s1"), {QStringLiteral("other.vyk")});
    // The disc folder holds a blank and a star; the staged name holds a quote, brackets, a star
    // and a question mark. The listings must return each one unchanged.
    const SessionPlan plan{staging, QStringLiteral("/A B*"), {}};
    const DiscStatus status = writeSession(drive, plan);
    ASSERT_TRUE(status.ok()) << status.message.toStdString();
    const auto root = listDiscFolder(drive, QStringLiteral("/"));
    ASSERT_TRUE(root.has_value());
    EXPECT_EQ(namesOf(*root), QStringList{QStringLiteral("A B*")});
    const auto folder = listDiscFolder(drive, QStringLiteral("/A B*"));
    ASSERT_TRUE(folder.has_value());
    EXPECT_EQ(namesOf(*folder), QStringList{odd});
}

TEST_F(DiscSessionTest, AFailedSessionLeavesTheImageAsItWas)
{
    writeFirstSession();
    const QByteArray before = digestOf(drive.devicePath);
    const QString fresh = stage(QStringLiteral("s3"), {QStringLiteral("new.vyk")});
    // After the first session day/b.vyk is already in /REC/2026, so this plan clashes by name.
    // fresh holds only a new name, so the other cases fail because of their root files or their
    // source.
    const QString clash =
        stage(QStringLiteral("s4"), {QStringLiteral("new2.vyk"), QStringLiteral("day/b.vyk")});
    struct Case {
        const char* name;
        SessionPlan plan;
        DiscError code;
    } const cases[] = {
        {"a staged name already in the folder",
         {clash, QStringLiteral("/REC/2026"), {}},
         DiscError::NameOnDisc},
        {"a root file already in the root",
         {fresh, QStringLiteral("/REC/2026"), {extraFile(QStringLiteral("autorun.inf"), "other\n")}},
         DiscError::NameOnDisc},
        {"a root file that is missing",
         {fresh, QStringLiteral("/REC/2026"), {work.filePath(QStringLiteral("extra/missing.ico"))}},
         DiscError::SourceUnreadable},
        {"a staging folder that is missing",
         {work.filePath(QStringLiteral("gone")), QStringLiteral("/REC/2026"), {}},
         DiscError::SourceUnreadable},
    };
    // Every case runs against the same image, so any change to it would show in the digest checks.
    for (const Case& c : cases) {
        const DiscStatus status = writeSession(drive, c.plan);
        EXPECT_EQ(status.code, c.code) << c.name;
        EXPECT_FALSE(status.message.isEmpty()) << c.name;
        EXPECT_EQ(digestOf(drive.devicePath), before) << c.name;
    }
    // After all the failures the folder still holds only the first session's entries.
    const auto folder = listDiscFolder(drive, QStringLiteral("/REC/2026"));
    ASSERT_TRUE(folder.has_value());
    EXPECT_EQ(namesOf(*folder), (QStringList{QStringLiteral("a.vyk"), QStringLiteral("day")}));
}

TEST_F(DiscSessionTest, AnImageThatCannotBeReachedIsNotReady)
{
    // The image lies in folders that do not exist. It is not registered through the hook, because
    // these calls take the drive directly.
    const OpticalDrive absent{work.filePath(QStringLiteral("no/such/folder/disc.iso")), true};
    const MediaProbe probe = probeMedia(absent);
    EXPECT_EQ(probe.state, MediaState::NotReady);
    EXPECT_EQ(probe.status.code, DiscError::DriveNotReady);
    EXPECT_FALSE(probe.status.message.isEmpty());

    const SessionPlan plan{stage(QStringLiteral("s1"), {QStringLiteral("a.vyk")}), QStringLiteral("/"), {}};
    EXPECT_EQ(writeSession(absent, plan).code, DiscError::DriveNotReady);
    DiscStatus status;
    // listDiscFolder reports the failure through the status pointer.
    EXPECT_FALSE(listDiscFolder(absent, QStringLiteral("/"), &status).has_value());
    EXPECT_EQ(status.code, DiscError::DriveNotReady);
}

TEST_F(DiscSessionTest, TheChecksumCheckFindsAChangedFile)
{
    writeFirstSession();
    QByteArray image = readAll(drive.devicePath);
    // b.vyk's staged content begins with "day/b.vyk\n"; the first place it occurs in the image is
    // changed.
    const qsizetype at = image.indexOf("day/b.vyk\n");
    ASSERT_GE(at, 0);
    // Changing one byte and writing the file back whole keeps the image's size but breaks that
    // file's checksum.
    image[at] = 'X';
    QFile file(drive.devicePath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(image);
    file.close();

    const DiscStatus status = checkDiscChecksums(drive);
    EXPECT_EQ(status.code, DiscError::ChecksumMismatch) << status.message.toStdString();
}

} // namespace
