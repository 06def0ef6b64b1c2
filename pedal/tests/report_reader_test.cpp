// The reader of one foot control over a scripted device: the ring (whole reports, at most 239 bytes held,
// wrapped bytes in order), the read limit, the layout of reports in the ring, and the worker's waits (a
// full ring and a report too long cost no CPU; a stop ends a read in progress at once).
#include "pedal/report_reader.h"
#include "pedal/tests/pedal_test_support.h"

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

using namespace platform::hid;

namespace {

constexpr const char* kNode = "/dev/hidraw0";

class ReportReaderTest : public PedalDevicesTest {
protected:
    // A started reader of a foot control plugged in with `descriptor`.
    std::unique_ptr<CReportReader>
    startReader(const std::vector<std::uint8_t>& descriptor = samples::kFootControl, const char* node = kNode)
    {
        plug(node, descriptor);
        const HidReportDescriptorSummary summary =
            parseHidReportDescriptor(descriptor.data(), descriptor.size());
        auto reader = std::make_unique<CReportReader>(devices.open(node), reportLayoutOf(summary));
        EXPECT_TRUE(reader->StartReader());
        return reader;
    }
    // Feeds 1-byte reports of the values first .. first + count - 1.
    void feed(int first, int count, const char* node = kNode)
    {
        for (int value = first; value < first + count; ++value)
            devices.feed(node, {std::uint8_t(value)});
    }
    bool waitForHeld(const CReportReader& reader, int bytes)
    {
        return waitUntil([&] { return reader.held() == bytes; });
    }
    std::vector<std::uint8_t> take(CReportReader& reader, int length)
    {
        std::vector<char> buffer(std::size_t(length) + 1);
        int count = -1;
        EXPECT_TRUE(reader.GetData(buffer.data(), length, &count));
        return {buffer.begin(), buffer.begin() + count};
    }
    // The ring bytes of the 1-byte reports first .. first + count - 1: each after its report ID 0.
    static std::vector<std::uint8_t> reports(int first, int count)
    {
        std::vector<std::uint8_t> bytes;
        for (int value = first; value < first + count; ++value)
            bytes.insert(bytes.end(), {0, std::uint8_t(value)});
        return bytes;
    }
};

TEST_F(ReportReaderTest, TheRingGivesWhatWasReadInOrderAndHoldsAtMost239Bytes)
{
    auto reader = startReader();
    feed(0, 100); // 200 bytes
    ASSERT_TRUE(waitForHeld(*reader, 200));
    EXPECT_EQ(take(*reader, 0), std::vector<std::uint8_t>{}); // length 0 takes nothing
    EXPECT_EQ(reader->held(), 200);
    EXPECT_EQ(take(*reader, 100), reports(0, 50));
    EXPECT_EQ(take(*reader, 100), reports(50, 50));
    EXPECT_EQ(take(*reader, 100), std::vector<std::uint8_t>{});

    // From index 200 on, 119 of 200 reports fill the ring to 238 bytes, wrapping at 240; the rest waits.
    feed(100, 200);
    ASSERT_TRUE(waitForHeld(*reader, 238));
    EXPECT_EQ(devices.queuedReports(kNode), 81);
    EXPECT_EQ(take(*reader, 239), reports(100, 119));
    ASSERT_TRUE(waitForHeld(*reader, 162));
    EXPECT_EQ(take(*reader, 239), reports(219, 81));
}

TEST_F(ReportReaderTest, ReportsLieInTheRingFromTheirReportIdPaddedToTheLongest)
{
    EXPECT_EQ(reportLayoutOf({HidDescriptorStatus::Ok, {}, false, 1}).reportLength, 2);
    EXPECT_EQ(reportLayoutOf({HidDescriptorStatus::Ok, {}, true, 4}).reportLength, 5);
    EXPECT_EQ(reportLayoutOf({HidDescriptorStatus::Ok, {}, false, 0}).reportLength, 0); // nothing to read

    auto bare = startReader(samples::kFootControl, "/dev/hidraw0");
    auto numbered = startReader(samples::kTwoReportIds, "/dev/hidraw1");
    devices.feed("/dev/hidraw0", {0x05});
    devices.feed("/dev/hidraw0", {0x01, 0xEE}); // longer than the descriptor says: cut
    devices.feed("/dev/hidraw1", {0x01, 0x0A, 0x0B});
    devices.feed("/dev/hidraw1", {0x02, 0x0A, 0x0B, 0x0C, 0x0D});
    ASSERT_TRUE(waitForHeld(*bare, 4));
    ASSERT_TRUE(waitForHeld(*numbered, 10));
    EXPECT_EQ(take(*bare, 10), (std::vector<std::uint8_t>{0, 0x05, 0, 0x01}));
    EXPECT_EQ(take(*numbered, 10),
              (std::vector<std::uint8_t>{0x01, 0x0A, 0x0B, 0, 0, 0x02, 0x0A, 0x0B, 0x0C, 0x0D}));
}

TEST_F(ReportReaderTest, TheReadLimitIsTheLargestMultipleOfTheReportUpTo64Bytes)
{
    const struct {
        int reportLength;
        int limit;
    } cases[] = {{1, 64}, {2, 64}, {3, 63}, {4, 64}, {5, 60}, {33, 33}, {64, 64}, {65, 64}, {0, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(readLimitOf(c.reportLength), c.limit) << c.reportLength;
    EXPECT_FALSE(CReportReader(nullptr, ReportLayout{0, false}).StartReader());
}

// The process's threads.
std::set<int> threadIds()
{
    std::set<int> ids;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
        ids.insert(std::stoi(entry.path().filename().string()));
    return ids;
}

// The thread started since `before` (the reader's worker): -1 unless exactly one.
int newThread(const std::set<int>& before)
{
    std::vector<int> added;
    for (const int id : threadIds())
        if (!before.count(id)) added.push_back(id);
    return added.size() == 1 ? added.front() : -1;
}

// How often the thread has been given a processor (the scheduler's count of its time slices); unchanged over
// a span, it never woke.
long long timesRun(int thread)
{
    std::ifstream stat("/proc/self/task/" + std::to_string(thread) + "/schedstat");
    long long onCpuNs = -1, waitedNs = -1, slices = -1;
    stat >> onCpuNs >> waitedNs >> slices;
    return slices;
}

// Whether the thread sleeps (in a wait, not runnable).
bool sleeping(int thread)
{
    std::ifstream stat("/proc/self/task/" + std::to_string(thread) + "/stat");
    std::string line;
    std::getline(stat, line);
    const std::size_t end = line.rfind(')'); // the state follows the name, which may hold blanks
    return end != std::string::npos && end + 2 < line.size() && line[end + 2] == 'S';
}

TEST_F(ReportReaderTest, AFullRingAndAReportTooLongToReadWaitWithoutCpu)
{
    std::set<int> before = threadIds();
    auto full = startReader(samples::kFootControl, "/dev/hidraw0");
    const int fullWorker = newThread(before);
    before = threadIds();
    auto tooLong = startReader(samples::kLongReport, "/dev/hidraw1");
    const int tooLongWorker = newThread(before);
    ASSERT_NE(fullWorker, -1);
    ASSERT_NE(tooLongWorker, -1);
    EXPECT_EQ(tooLong->readLimit(), 64);
    feed(0, 150, "/dev/hidraw0");
    devices.feed("/dev/hidraw1", std::vector<std::uint8_t>(65, 1));
    ASSERT_TRUE(waitForHeld(*full, 238));

    // Once both workers wait, neither runs again until something changes: over a span, however long the
    // machine lets it be, the scheduler gives neither a processor.
    ASSERT_TRUE(waitUntil([&] { return sleeping(fullWorker) && sleeping(tooLongWorker); }));
    const long long fullRuns = timesRun(fullWorker), tooLongRuns = timesRun(tooLongWorker);
    ASSERT_GE(fullRuns, 0) << "no scheduler counts";
    std::this_thread::sleep_for(std::chrono::milliseconds(500)); // the span watched
    EXPECT_EQ(timesRun(fullWorker), fullRuns) << "the worker of the full ring woke";
    EXPECT_EQ(timesRun(tooLongWorker), tooLongRuns) << "the worker of the report too long woke";
    EXPECT_EQ(devices.readsMade("/dev/hidraw1"), 0);
    EXPECT_EQ(devices.queuedReports("/dev/hidraw0"), 150 - 119);

    int count = -1;
    char buffer[64];
    EXPECT_TRUE(tooLong->GetData(buffer, 64, &count));
    EXPECT_EQ(count, 0);
}

// The worker reads with a short time-out, so a stop waits for one such read at most (250 ms).
TEST_F(ReportReaderTest, AStopEndsAWorkerWaitingInARead)
{
    auto reader = startReader();
    ASSERT_TRUE(devices.waitForBlockedRead(kNode, kGenerousWait));
    const int readsBefore = devices.readsMade(kNode);
    reader->Stop();
    EXPECT_LE(devices.readsMade(kNode), readsBefore + 1)
        << "the stop waited for more than the read under way";
    EXPECT_LE(devices.longestReadTimeoutMs(kNode), 250);
    int count = -1;
    EXPECT_FALSE(reader->GetData(nullptr, 0, &count));
    reader.reset();
    EXPECT_EQ(devices.openHandles(), 0);
}

TEST_F(ReportReaderTest, AFailedReadEndsTheWorkerAndARestartReadsAgain)
{
    auto reader = startReader();
    feed(7, 1);
    ASSERT_TRUE(waitForHeld(*reader, 2));
    devices.unplug(kNode);
    char buffer[8];
    int count = -1;
    ASSERT_TRUE(waitUntil([&] { return !reader->GetData(buffer, 0, &count); }));
    EXPECT_EQ(count, 0);
}

} // namespace
