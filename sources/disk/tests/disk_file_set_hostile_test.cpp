// Store folders that hold what no recorder writes: pipes and devices named like store files, a vast file of
// zeros, files and folders that cannot be read. Each scan ends within a bounded time with its code; the set
// holds the day's good files or nothing.
#include "shared/store/store_codes.h"
#include "shared/time/vyk_date_time.h"
#include "sources/disk/disk_file_set.h"
#include "testing/storegen/store_writer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <functional>
#include <future>
#include <memory>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace store_fixture;

namespace {

// A scan of a handful of files takes milliseconds; one that reads a device or a vast file does not end in
// this.
constexpr std::chrono::seconds kScanBound{5};

FILETIME hostileAt(int hour)
{
    return fileTime(2026, 12, 13, hour);
}

QString storePath(const QString& folder, int hour)
{
    return folder + QLatin1Char('/') + storeFileName(QStringLiteral("Court1"), hostileAt(hour));
}

// Each arrangement fills the folder and gives the folder text to scan.
using Arrange = QString (*)(const QString& folder);

struct Hostile {
    const char* name;
    Arrange arrange;
    long code;
    int files;                      // files in the set after the scan
    bool needsUnprivileged = false; // root reads and lists whatever it likes
};

QString goodFileBesideAPipe(const QString& folder)
{
    writeStoreFile(folder,
                   StoreFile{QStringLiteral("Court1"), hostileAt(11), StoreFormat::pcm(1, 8000, 16), 2000});
    ::mkfifo(QFile::encodeName(storePath(folder, 10)).constData(), 0600);
    return folder;
}

QString pathAtAPipe(const QString& folder)
{
    const QString pipe = storePath(folder, 10);
    ::mkfifo(QFile::encodeName(pipe).constData(), 0600);
    return pipe;
}

QString pathAtDevZero(const QString&)
{
    return QStringLiteral("/dev/zero");
}

QString goodFileBesideALinkToUrandom(const QString& folder)
{
    writeStoreFile(folder,
                   StoreFile{QStringLiteral("Court1"), hostileAt(11), StoreFormat::pcm(1, 8000, 16), 2000});
    QFile::link(QStringLiteral("/dev/urandom"), storePath(folder, 10));
    return folder;
}

QString goodFileBesideAVastFileOfZeros(const QString& folder)
{
    writeStoreFile(folder,
                   StoreFile{QStringLiteral("Court1"), hostileAt(11), StoreFormat::pcm(1, 8000, 16), 2000});
    const int fd = ::open(QFile::encodeName(storePath(folder, 10)).constData(), O_WRONLY | O_CREAT, 0600);
    // Sparse: the file system keeps no bytes, a reader sees 256 MB of zeros.
    [[maybe_unused]] const int sized = ::ftruncate(fd, off_t(256) << 20);
    ::close(fd);
    return folder;
}

QString goodFileBesideAnUnreadableOne(const QString& folder)
{
    writeStoreFile(folder,
                   StoreFile{QStringLiteral("Court1"), hostileAt(11), StoreFormat::pcm(1, 8000, 16), 2000});
    const QString unreadable = writeStoreFile(
        folder, StoreFile{QStringLiteral("Court1"), hostileAt(10), StoreFormat::pcm(1, 8000, 16), 2000});
    ::chmod(QFile::encodeName(unreadable).constData(), 0);
    return folder;
}

QString folderThatCannotBeListed(const QString& folder)
{
    writeStoreFile(folder,
                   StoreFile{QStringLiteral("Court1"), hostileAt(11), StoreFormat::pcm(1, 8000, 16), 2000});
    // Searchable, so its files could be opened by name, but not readable.
    ::chmod(QFile::encodeName(folder).constData(), S_IWUSR | S_IXUSR);
    return folder;
}

void PrintTo(const Hostile& row, std::ostream* out)
{
    *out << row.name;
}

const Hostile kHostileFolders[] = {
    {"PipeInTheFolder", goodFileBesideAPipe, 0, 1},
    {"PathAtAPipe", pathAtAPipe, MMIOERR_ACCESSDENIED, 0},
    {"PathAtDevZero", pathAtDevZero, MMIOERR_ACCESSDENIED, 0},
    {"LinkToUrandomNamedLikeAStoreFile", goodFileBesideALinkToUrandom, 0, 1},
    {"ZeroFilledFileOf256MB", goodFileBesideAVastFileOfZeros, 0, 1},
    {"UnreadableStoreFile", goodFileBesideAnUnreadableOne, MMIOERR_ACCESSDENIED, 0, true},
    {"FolderThatCannotBeListed", folderThatCannotBeListed, MMIOERR_ACCESSDENIED, 0, true},
};

// Opens each pipe of the folder for writing and closes it again, so that a reader blocked in its open
// sees the end of the pipe.
void releasePipes(const QString& folder)
{
    for (const QString& name : QDir(folder).entryList(QDir::System | QDir::Files)) {
        const int fd = ::open(QFile::encodeName(folder + QLatin1Char('/') + name).constData(),
                              O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) ::close(fd);
    }
}

// Runs one scan of the set on a thread of its own and waits for it hostileAt most kScanBound (twice, after
// the pipes of the folder were released, for a scan that blocked on one): whether it ended in time, with its
// code. A scan that never ends is left to the end of the process, holding its set.
bool scanInTime(const std::shared_ptr<CDiskFileSet>& set, const QString& folder,
                std::function<long(CDiskFileSet&)> scan, long* code)
{
    auto result = std::make_shared<std::promise<long>>();
    std::future<long> scanned = result->get_future();
    std::thread thread([set, result, scan = std::move(scan)] { result->set_value(scan(*set)); });
    const bool inTime = scanned.wait_for(kScanBound) == std::future_status::ready;
    if (!inTime) {
        releasePipes(folder);
        if (scanned.wait_for(kScanBound) != std::future_status::ready) {
            thread.detach();
            ADD_FAILURE() << "the scan did not end";
            return false;
        }
    }
    thread.join();
    *code = scanned.get();
    return inTime;
}

class HostileStoreFolder : public ::testing::TestWithParam<Hostile> {
protected:
    void TearDown() override
    {
        ::chmod(QFile::encodeName(dir.path()).constData(), S_IRWXU);
        for (const QString& name : QDir(dir.path()).entryList(QDir::Files))
            ::chmod(QFile::encodeName(dir.filePath(name)).constData(), S_IRUSR | S_IWUSR);
    }

    QTemporaryDir dir;
};

} // namespace

TEST_P(HostileStoreFolder, ScanEndsInTimeWithItsCode)
{
    const Hostile& row = GetParam();
    if (row.needsUnprivileged && ::geteuid() == 0) GTEST_SKIP() << "file modes do not bind this user";
    ASSERT_TRUE(dir.isValid());
    auto set = std::make_shared<CDiskFileSet>();
    set->SetFolder(row.arrange(dir.path()));
    set->SetLocation(QStringLiteral("Court1"));
    set->SetDate(CVykFileTime(hostileAt(0)).ToDate());

    long code = -1;
    EXPECT_TRUE(scanInTime(
        set, dir.path(), [](CDiskFileSet& scanned) { return scanned.ScanFiles(); }, &code))
        << "the scan took longer than " << kScanBound.count() << " s";
    EXPECT_EQ(code, row.code);
    EXPECT_EQ(set->GetCount(), row.files);
}

INSTANTIATE_TEST_SUITE_P(DiskFileSet, HostileStoreFolder, ::testing::ValuesIn(kHostileFolders),
                         [](const ::testing::TestParamInfo<Hostile>& info) { return info.param.name; });

// A pipe that appears under a store file's name while a day is followed is passed over as well.
TEST(HostileStoreFolderLive, APipeArrivingWhileTheDayIsFollowedIsPassedOver)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    writeStoreFile(dir.path(),
                   StoreFile{QStringLiteral("Court1"), hostileAt(10), StoreFormat::pcm(1, 8000, 16), 2000});
    auto set = std::make_shared<CDiskFileSet>();
    set->SetFolder(dir.path());
    set->SetLocation(QStringLiteral("Court1"));
    set->SetDate(CVykFileTime(hostileAt(0)).ToDate());
    ASSERT_EQ(set->ScanFiles(), 0);
    ASSERT_EQ(::mkfifo(QFile::encodeName(storePath(dir.path(), 11)).constData(), 0600), 0);

    const FILETIME since = set->GetAt(0)->GetStartTime();
    long code = -1;
    EXPECT_TRUE(scanInTime(
        set, dir.path(), [since](CDiskFileSet& scanned) { return scanned.ScanNewFiles(since); }, &code));
    EXPECT_EQ(code, 0);
    EXPECT_EQ(set->GetCount(), 1);
}
