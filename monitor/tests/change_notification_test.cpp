// The change notification's filter: which changes each FILE_NOTIFY_CHANGE_ bit reports, in the folder and
// below it. inotify queues a change before the call that made it returns, so a read right after the change
// sees it.
#include "monitor/change_notification.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace platform;

namespace {

// Reports success only when the open succeeded and every byte was written. An empty array counts
// as fully written, so the same call also just creates or truncates a file.
bool writeFile(const QString& path, const QByteArray& bytes, QIODevice::OpenMode mode = QIODevice::WriteOnly)
{
    QFile file(path);
    return file.open(mode) && file.write(bytes) == bytes.size();
}

// Each case gets a fresh temporary folder holding old.wav, which starts with "RIFF", and an empty
// sub folder. It opens a notification with the case's filter and subtree flag, performs one action
// and checks whether that action alone is reported.
TEST(ChangeNotificationTest, FilterSelectsTheChangesReported)
{
    const struct {
        const char* what;
        DWORD filter;
        bool subtree;
        // Returns whether the file operation itself succeeded, so a failed action aborts the case
        // instead of passing as "not reported".
        std::function<bool(const QDir&)> act;
        // Whether the read right after act must report a change under this filter and subtree
        // setting.
        bool changed;
    } cases[] = {
        {"file created, file names", FILE_NOTIFY_CHANGE_FILE_NAME, false,
         [](const QDir& d) { return writeFile(d.filePath("new.wav"), ""); }, true},
        {"file created, creation", FILE_NOTIFY_CHANGE_CREATION, false,
         [](const QDir& d) { return writeFile(d.filePath("new.wav"), ""); }, true},
        {"file renamed, file names", FILE_NOTIFY_CHANGE_FILE_NAME, false,
         [](const QDir& d) { return QFile::rename(d.filePath("old.wav"), d.filePath("new.wav")); }, true},
        {"folder made, file names", FILE_NOTIFY_CHANGE_FILE_NAME, false,
         [](const QDir& d) { return d.mkdir("day"); }, false},
        {"folder made, folder names", FILE_NOTIFY_CHANGE_DIR_NAME, false,
         [](const QDir& d) { return d.mkdir("day"); }, true},
        {"file deleted, folder names", FILE_NOTIFY_CHANGE_DIR_NAME, false,
         [](const QDir& d) { return QFile::remove(d.filePath("old.wav")); }, false},
        {"file grown, size", FILE_NOTIFY_CHANGE_SIZE, false,
         [](const QDir& d) { return writeFile(d.filePath("old.wav"), "data", QIODevice::Append); }, true},
        {"file grown, last write", FILE_NOTIFY_CHANGE_LAST_WRITE, false,
         [](const QDir& d) { return writeFile(d.filePath("old.wav"), "data", QIODevice::Append); }, true},
        {"file grown, file names", FILE_NOTIFY_CHANGE_FILE_NAME, false,
         [](const QDir& d) { return writeFile(d.filePath("old.wav"), "data", QIODevice::Append); }, false},
        {"permissions changed, attributes", FILE_NOTIFY_CHANGE_ATTRIBUTES, false,
         [](const QDir& d) { return QFile::setPermissions(d.filePath("old.wav"), QFile::ReadOwner); }, true},
        {"permissions changed, size", FILE_NOTIFY_CHANGE_SIZE, false,
         [](const QDir& d) { return QFile::setPermissions(d.filePath("old.wav"), QFile::ReadOwner); }, false},
        {"file read, last access", FILE_NOTIFY_CHANGE_LAST_ACCESS, false,
         [](const QDir& d) {
             // The file is read, not only opened, so the access happens. Comparing the four bytes
             // with "RIFF" confirms the read returned the content written during setup.
             QFile file(d.filePath("old.wav"));
             return file.open(QIODevice::ReadOnly) && file.read(4) == "RIFF";
         },
         true},
        {"file created in a sub-folder, folder only", FILE_NOTIFY_CHANGE_FILE_NAME, false,
         [](const QDir& d) { return writeFile(d.filePath("sub/new.wav"), ""); }, false},
        {"file created in a sub-folder, subtree", FILE_NOTIFY_CHANGE_FILE_NAME, true,
         [](const QDir& d) { return writeFile(d.filePath("sub/new.wav"), ""); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir folder;
        const QDir dir(folder.path());
        // The setup changes happen before open, so they are never in the queue.
        ASSERT_TRUE(writeFile(dir.filePath("old.wav"), "RIFF"));
        ASSERT_TRUE(dir.mkdir("sub"));
        ChangeNotification notification;
        // open returns 0 on success. The path goes in the file system's 8-bit encoding.
        ASSERT_EQ(notification.open(QFile::encodeName(folder.path()), c.subtree, c.filter), 0u);
        // The baseline read must be empty, so any change seen after act comes from act alone.
        EXPECT_FALSE(notification.read().changed);
        ASSERT_TRUE(c.act(dir));
        const ChangeNotification::Changes changes = notification.read();
        EXPECT_EQ(changes.changed, c.changed);
        // An error of 0 separates "not reported" from a read that failed.
        EXPECT_EQ(changes.error, 0u);
    }
}

TEST(ChangeNotificationTest, SubtreeFollowsFoldersMovedInAndOut)
{
    QTemporaryDir outside, folder;
    const QDir dir(folder.path());
    ASSERT_TRUE(QDir(outside.path()).mkpath("day/hour"));
    ChangeNotification notification;
    ASSERT_EQ(notification.open(QFile::encodeName(folder.path()), true, FILE_NOTIFY_CHANGE_FILE_NAME), 0u);

    // A tree moved in is watched from then on.
    ASSERT_TRUE(QDir().rename(outside.filePath("day"), dir.filePath("day")));
    // Drains whatever the move-in queued, so the next read sees only the file written inside the
    // moved tree.
    notification.read();
    ASSERT_TRUE(writeFile(dir.filePath("day/hour/a.wav"), ""));
    EXPECT_TRUE(notification.read().changed);

    // A tree moved out is not.
    ASSERT_TRUE(QDir().rename(dir.filePath("day"), outside.filePath("day")));
    EXPECT_FALSE(notification.read().changed); // a folder's name is not a file name
    // The moved-out tree is no longer watched, so this write must produce neither a change nor an
    // error.
    ASSERT_TRUE(writeFile(outside.filePath("day/hour/b.wav"), ""));
    const auto changes = notification.read();
    EXPECT_FALSE(changes.changed);
    EXPECT_EQ(changes.error, 0u);
}

} // namespace
