/*
 * Tests that the bounded file reader refuses named pipes, devices, directories and files past a
 * byte limit without reading them, and that an INI file past its limit is neither read nor
 * rewritten. HostileFileTest gives each test its own temporary directory, and writeBytes fills a
 * file there. Each read in the first test runs on its own thread with a 30-second wait, so a read
 * stuck on a pipe shows up as a failure instead of hanging the whole suite.
 */
#include "platform/registry/file_io.h"
#include "platform/registry/file_limits.h"

#include "platform/base/win_error.h"
#include "platform/registry/ini_file.h"

#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <future>

namespace {

using namespace std::chrono_literals;

class HostileFileTest : public ::testing::Test {
protected:
    QString path(const char* name) const { return m_dir.filePath(QString::fromLatin1(name)); }
    void writeBytes(const char* name, const QByteArray& bytes)
    {
        QFile file(path(name));
        // Truncate makes the file hold exactly these bytes, which the size checks below rely on.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }

    QTemporaryDir m_dir;
};

} // namespace

// Settings and shortcut files come from places others can write: a pipe, a device or a huge file is refused
// at once, unread, and a file at the limit is read whole.
TEST_F(HostileFileTest, OnlyRegularFilesWithinTheLimitAreRead)
{
    // The boundary is exact: 4096 bytes are read whole, and 4097 bytes are refused with nothing
    // returned.
    constexpr qint64 limit = 4096;
    writeBytes("at-limit.ini", QByteArray(limit, 'a'));
    writeBytes("past-limit.ini", QByteArray(limit + 1, 'a'));
    ASSERT_EQ(::mkfifo(QFile::encodeName(path("pipe.vyk")).constData(), 0600), 0);
    // Links to character devices must be refused like the pipe. A read of /dev/zero would never
    // end, so the check has to judge what the link leads to.
    ASSERT_EQ(::symlink("/dev/zero", QFile::encodeName(path("zero.vyk")).constData()), 0);
    ASSERT_EQ(::symlink("/dev/null", QFile::encodeName(path("null.vyk")).constData()), 0);
    struct Case {
        const char* name;
        LONG expected;
        qsizetype bytes;
    };
    // A refused file leaves the buffer empty, so every failing case expects 0 bytes. "." is the
    // temporary directory itself.
    const Case cases[] = {
        {"at-limit.ini", ERROR_SUCCESS, limit}, {"past-limit.ini", ERROR_FILE_TOO_LARGE, 0},
        {"pipe.vyk", ERROR_BAD_FILE_TYPE, 0},   {"zero.vyk", ERROR_BAD_FILE_TYPE, 0},
        {"null.vyk", ERROR_BAD_FILE_TYPE, 0},   {"missing.ini", ERROR_FILE_NOT_FOUND, 0},
        {".", ERROR_ACCESS_DENIED, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = path(c.name);
        // std::launch::async forces a separate thread. A blocking open of the FIFO then stalls
        // only that thread and not the test.
        auto read = std::async(std::launch::async, [file] {
            QByteArray data;
            const LONG rc = platform::readFileWithin(file, data, limit);
            return std::make_pair(rc, data.size());
        });
        if (read.wait_for(30s) != std::future_status::ready) {
            ADD_FAILURE() << "the read blocked";
            // Lets a reader blocked on the pipe go: a writer comes and goes.
            const int writer = ::open(QFile::encodeName(file).constData(), O_WRONLY | O_NONBLOCK);
            if (writer >= 0) ::close(writer);
        }
        // get() waits for the reader either way. After the writer has released a blocked read, its
        // result is still checked against the case.
        const auto [rc, size] = read.get();
        EXPECT_EQ(rc, c.expected);
        EXPECT_EQ(size, c.bytes);
    }
}

TEST_F(HostileFileTest, AnIniFilePastItsLimitReadsAsNothingAndIsNotRewritten)
{
    // The header adds 12 bytes, so the file is that much past kMaxIniFileBytes.
    QByteArray big = "[VYK]\nA=1\nB=";
    big += QByteArray(platform::kMaxIniFileBytes, 'x');
    writeBytes("big.ini", big);
    platform::IniSnapshot snapshot;
    EXPECT_EQ(snapshot.read(path("big.ini")), ERROR_FILE_TOO_LARGE);
    // A file that is too large reads as nothing at all, even the "A=1" line at its start.
    EXPECT_FALSE(snapshot.value(QStringLiteral("VYK"), QStringLiteral("A")).has_value());
    // A rewrite built from that empty read would drop the file's content, so the write is refused
    // with the same error.
    EXPECT_EQ(platform::IniFile(path("big.ini"))
                  .write(QStringLiteral("VYK"), QStringLiteral("C"), QStringLiteral("2")),
              ERROR_FILE_TOO_LARGE);
    QFile file(path("big.ini"));
    EXPECT_EQ(file.size(), big.size());
}
