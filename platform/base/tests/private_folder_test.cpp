// The suite's own folders are made for their owner alone whatever the umask; what is there already stays as
// it is.
#include "platform/base/private_folder.h"

#include "platform/base/win_error.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// Gives the permission bits, including setuid, setgid and sticky, or all ones when stat fails; all
// ones never matches the modes expected.
mode_t modeOf(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : mode_t(-1);
}

LONG make(const QString& path)
{
    return platform::makePrivateFolders(QFile::encodeName(path).toStdString());
}

} // namespace

TEST(PrivateFolderTest, EveryFolderMadeIsTheOwnersAloneWhateverTheUmask)
{
    // Under umask 0277, mkdir with 0700 would leave 0400. In that case only the fchmod after the
    // mkdir can give 0700.
    for (const mode_t mask : {mode_t(0), mode_t(022), mode_t(0277)}) {
        SCOPED_TRACE(mask);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        // Set to 0755 so that the check at 759 shows a folder that was there already keeps its
        // mode.
        ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
        const mode_t previous = ::umask(mask);
        // The doubled and trailing slashes add no part to make, so exactly the three folders below
        // are expected.
        const LONG made = make(dir.filePath(QStringLiteral("config/vyk-velm//registry/")));
        ::umask(previous);
        ASSERT_EQ(made, ERROR_SUCCESS);
        for (const char* folder : {"config", "config/vyk-velm", "config/vyk-velm/registry"})
            EXPECT_EQ(modeOf(dir.filePath(QLatin1String(folder))), 0700u) << folder;
        EXPECT_EQ(modeOf(dir.path()), 0755u); // there already
    }
}

TEST(PrivateFolderTest, WhatIsThereStaysAndAFileOnThePathFails)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString shared = dir.filePath(QStringLiteral("shared"));
    ASSERT_TRUE(QDir().mkdir(shared));
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 0755), 0);
    // A link to a folder is followed, as any path through it is.
    ASSERT_TRUE(QFile::link(shared, dir.filePath(QStringLiteral("link"))));
    // With umask 0, the 0700 checked at 783 can only come from makePrivateFolders itself.
    const mode_t previous = ::umask(0);
    EXPECT_EQ(make(shared), ERROR_SUCCESS);
    // The path through the link makes inner inside shared, which is where 783 looks for it.
    EXPECT_EQ(make(dir.filePath(QStringLiteral("link/inner"))), ERROR_SUCCESS);
    QFile file(dir.filePath(QStringLiteral("file")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_EQ(make(file.fileName()), ERROR_DIRECTORY);
    // Here the file is the first part of the path that is not a folder, so the part before inner
    // already fails.
    EXPECT_EQ(make(dir.filePath(QStringLiteral("file/inner"))), ERROR_DIRECTORY);
    EXPECT_EQ(make(QString()), ERROR_PATH_NOT_FOUND);
    ::umask(previous);
    EXPECT_EQ(modeOf(shared), 0755u);
    EXPECT_EQ(modeOf(dir.filePath(QStringLiteral("shared/inner"))), 0700u);
}
