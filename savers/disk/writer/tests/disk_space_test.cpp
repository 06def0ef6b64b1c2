/*
 * Checks the free-space query against statvfs of a temporary folder. It also covers the query's
 * codes for missing pointers, a missing folder and a failing file-system call, and what it leaves
 * in the outputs when it fails.
 */
#include "savers/disk/writer/disk_space.h"
#include "savers/disk/writer/tests/faulty_file_system.h"

#include "platform/base/win_error.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

TEST(DiskSpace, FreeAndTotalBytesOfAFolder)
{
    QTemporaryDir dir;
    ULONGLONG freeBytes = 0;
    ULONGLONG totalBytes = 0;
    ASSERT_EQ(GetDiskFreeBytes(dir.path(), &freeBytes, &totalBytes), 0);
    EXPECT_GT(totalBytes, 0u);
    EXPECT_LE(freeBytes, totalBytes);
    struct statvfs info {};
    ASSERT_EQ(::statvfs(dir.path().toLocal8Bit().constData(), &info), 0);
    // The total must equal the fragment count times the fragment size that statvfs reports for the
    // same folder.
    EXPECT_EQ(totalBytes, ULONGLONG(info.f_blocks) * info.f_frsize);

    EXPECT_EQ(GetDiskFreeBytes(dir.path(), nullptr, &totalBytes), VYK_DISK_SPACE_NO_ARGUMENT);
    EXPECT_EQ(GetDiskFreeBytes(dir.path(), &freeBytes, nullptr), VYK_DISK_SPACE_NO_ARGUMENT);
    EXPECT_EQ(GetDiskFreeBytes(dir.filePath(QStringLiteral("missing")), &freeBytes, &totalBytes),
              ERROR_FILE_NOT_FOUND);
    // The failed query on a missing folder has reset the free count to zero.
    EXPECT_EQ(freeBytes, 0u);
    // Fails the first call counted by the faulty file system with EIO. The query must then return
    // a nonzero code and leave the total at zero.
    FaultyFileSystem failing(1, EIO);
    EXPECT_NE(GetDiskFreeBytes(dir.path(), &freeBytes, &totalBytes, &failing), 0);
    EXPECT_EQ(totalBytes, 0u);
}
