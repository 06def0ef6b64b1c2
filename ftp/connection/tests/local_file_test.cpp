// The transfer's local file: the three open modes, positions beyond the end, truncating and extending at the
// position, a short write to a full device and a read error.
#include "ftp/connection/local_file.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using ftp::LocalFile;

namespace {

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

TEST(LocalFile, OpenModes)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("f"));
    LocalFile file;
    EXPECT_FALSE(file.open(path, LocalFile::Mode::ReadExisting));     // missing
    EXPECT_FALSE(file.open(dir.path(), LocalFile::Mode::OpenAlways)); // a folder
    EXPECT_FALSE(file.open(QString(), LocalFile::Mode::CreateAlways));

    ASSERT_TRUE(file.open(path, LocalFile::Mode::OpenAlways)); // made
    EXPECT_EQ(file.write("hello", 5), 5);
    ASSERT_TRUE(file.open(path, LocalFile::Mode::OpenAlways)); // kept, at 0
    EXPECT_EQ(file.position(), 0);
    EXPECT_EQ(file.seekToEnd(), 5);
    ASSERT_TRUE(file.open(path, LocalFile::Mode::ReadExisting));
    char buffer[8] = {};
    EXPECT_EQ(file.read(buffer, sizeof buffer), 5);
    EXPECT_EQ(file.read(buffer, sizeof buffer), 0);
    ASSERT_TRUE(file.open(path, LocalFile::Mode::CreateAlways)); // truncated
    EXPECT_EQ(file.size(), 0);
    file.close();
    EXPECT_FALSE(file.isOpen());
    EXPECT_EQ(file.position(), -1);
}

TEST(LocalFile, PositionsBeyondTheEndTruncateAndExtend)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("f"));
    LocalFile file;
    ASSERT_TRUE(file.open(path, LocalFile::Mode::OpenAlways));
    EXPECT_EQ(file.write("abc", 3), 3);
    ASSERT_TRUE(file.seek(6)); // beyond the end: the write fills the gap with zeros
    EXPECT_EQ(file.write("z", 1), 1);
    EXPECT_EQ(contents(path), QByteArray("abc\0\0\0z", 7));
    ASSERT_TRUE(file.seek(2));
    ASSERT_TRUE(file.setEnd()); // truncated at the position
    EXPECT_EQ(contents(path), "ab");
    ASSERT_TRUE(file.seek(4));
    ASSERT_TRUE(file.setEnd()); // extended with zeros
    EXPECT_EQ(contents(path), QByteArray("ab\0\0", 4));
    EXPECT_FALSE(file.seek(-1));
}

TEST(LocalFile, ShortWriteAndReadError)
{
    LocalFile full;
    ASSERT_TRUE(full.open(QStringLiteral("/dev/full"), LocalFile::Mode::CreateAlways));
    EXPECT_EQ(full.write("abc", 3), 0);
    LocalFile memory; // reading our own memory at address 0 fails
    ASSERT_TRUE(memory.open(QStringLiteral("/proc/self/mem"), LocalFile::Mode::ReadExisting));
    char buffer[4];
    EXPECT_EQ(memory.read(buffer, sizeof buffer), -1);
}

} // namespace
