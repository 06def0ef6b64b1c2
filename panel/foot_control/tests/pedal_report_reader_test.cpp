// The foot control's reports: the report length, the pedal codes, and reads that stay aligned.
#include "panel/foot_control/pedal_report_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

namespace {

// One report of `length` bytes whose second byte holds `pedals`; the other bytes are noise that a misaligned
// read would take for pedals.
std::string report(int length, unsigned char pedals)
{
    // Filling with 0xFF means a misaligned read sees all three pedal bits set and decodes code 3,
    // which the expected codes would not match.
    std::string bytes(std::size_t(length), char(0xFF));
    bytes[1] = char(pedals);
    return bytes;
}

std::string reports(int length, unsigned char pedals, int count)
{
    std::string bytes;
    for (int i = 0; i < count; ++i)
        bytes += report(length, pedals);
    return bytes;
}

// Plays the library's side: each read returns the bytes pending, at most as many as asked and as `chunks`
// says.
struct ReadLog {
    std::vector<unsigned> codes;
    std::vector<int> sizesAsked;
};

// readSize() is asked and logged before every read. Each read copies the least of the chunk, the
// size asked and the bytes left, and only reads that change the pedal bits add a code.
ReadLog readAll(PedalReportReader& reader, const std::string& pending, const std::vector<int>& chunks)
{
    ReadLog log;
    std::size_t offset = 0;
    for (const int chunk : chunks) {
        const int size = reader.readSize();
        log.sizesAsked.push_back(size);
        const int length = std::min({chunk, size, int(pending.size() - offset)});
        std::memcpy(reader.readBuffer(), pending.data() + offset, std::size_t(length));
        offset += std::size_t(length);
        if (const auto code = reader.take(length)) log.codes.push_back(*code);
    }
    return log;
}

TEST(PedalReportReader, TheFirstTellingReadDecidesTheReportLength)
{
    const struct {
        std::vector<int> readLengths;
        int expected;
    } cases[] = {
        {{6}, 0}, {{12, 48}, 0}, {{4}, 2},    {{2}, 2},    {{9}, 3},    {{3}, 3},
        {{7}, 0}, {{5, 1}, 0},   {{6, 4}, 2}, {{6, 9}, 3}, {{4, 9}, 2}, {{9, 4}, 3},
    };
    for (const auto& c : cases) {
        PedalReportReader reader;
        for (const int length : c.readLengths) {
            // Zeroed bytes leave the pedal bits unchanged, so only the report length is tested.
            // For {6, 4}, the 6 leaves the length open and the 4 decides 2; for {4, 9}, the 4
            // decides it and the 9 no longer changes it.
            std::memset(reader.readBuffer(), 0, std::size_t(length));
            reader.take(length);
        }
        EXPECT_EQ(reader.reportLength(), c.expected) << ::testing::PrintToString(c.readLengths);
    }
}

TEST(PedalReportReader, CodesOfThePedalBits)
{
    const struct {
        bool bit0, bit1, bit2;
        unsigned expected;
    } cases[] = {
        {false, false, false, 0}, {true, false, false, 1}, {false, false, true, 2}, {false, true, false, 3},
        {true, true, false, 3},   {false, true, true, 3},  {true, false, true, 3},  {true, true, true, 3},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PedalReportReader::codeOfBits(c.bit0, c.bit1, c.bit2), c.expected)
            << c.bit0 << c.bit1 << c.bit2;
}

struct ReadCase {
    const char* name;
    std::string pending;
    std::vector<int> chunks;
    std::vector<unsigned> expectedCodes;
    std::vector<int> expectedSizes;
};

// Lets gtest print a case by its name rather than its bytes.
void PrintTo(const ReadCase& c, std::ostream* os)
{
    *os << c.name;
}

class PedalReads : public ::testing::TestWithParam<ReadCase> {};

// Each case gives the bytes pending, the chunks the library hands out, the codes expected in order
// and the size asked before each read.
TEST_P(PedalReads, DecodeTheLastWholeReportOfEachRead)
{
    PedalReportReader reader;
    const ReadLog log = readAll(reader, GetParam().pending, GetParam().chunks);
    EXPECT_EQ(log.codes, GetParam().expectedCodes);
    EXPECT_EQ(log.sizesAsked, GetParam().expectedSizes);
}

// In SixtyPending, the 3-byte read decides length 3 with the pedals unchanged at 0. The 100-byte
// chunk is then cut to 48, so 16 reports of pedal 1 give code 1, and the last 12 bytes give code
// 2. In APartialReport, the 4-byte read keeps 1 byte, so the next size asked is 47, and the 2
// bytes then complete the report of pedal 4.
INSTANTIATE_TEST_SUITE_P(
    Cases, PedalReads,
    ::testing::Values(
        // 60 bytes pending after the length is decided: read as 48 and 12, never split.
        ReadCase{"SixtyPendingBytesOfThreeByteReports",
                 report(3, 0) + reports(3, 1, 16) + reports(3, 4, 4),
                 {3, 100, 100},
                 {1, 2},
                 {48, 48, 48}},
        ReadCase{"TwoByteReportsUseTheSecondByte",
                 report(2, 1) + report(2, 4) + report(2, 6),
                 {2, 2, 2},
                 {1, 2, 3},
                 {48, 48, 48}},
        ReadCase{"AFirstReadOfSixBytesIsSkipped", reports(3, 1, 2) + report(3, 2), {6, 3}, {3}, {48, 48}},
        ReadCase{"APartialReportIsCompletedByTheNextRead",
                 report(3, 0) + report(3, 1) + report(3, 4),
                 {3, 4, 2},
                 {1, 2},
                 {48, 48, 47}},
        ReadCase{"ARepeatedStatePostsNothing",
                 report(3, 1) + report(3, 1) + report(3, 0),
                 {3, 3, 3},
                 {1, 0},
                 {48, 48, 48}},
        ReadCase{"AReadShorterThanAReportWaits", report(2, 0) + report(2, 4), {2, 1, 1}, {2}, {48, 48, 47}}),
    [](const ::testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

TEST(PedalReportReader, ADroppedPartialReportRealignsOnTheNextRead)
{
    PedalReportReader reader;
    readAll(reader, report(3, 0) + "\x01", {3, 1});
    // Without the drop, the kept byte would be taken as a report's first byte, and the pedals
    // would be read from this report's first byte, 0xFF, giving code 3 instead of 1.
    reader.dropPartialReport();
    EXPECT_EQ(readAll(reader, report(3, 1), {3}).codes, std::vector<unsigned>{1});
}

} // namespace
