// The report descriptor reader: what it reads of well-formed descriptors, and that cut or hostile ones are
// refused without a byte read outside them (each case sits in a heap block of its exact size).
#include "platform/hid/hid_report_descriptor.h"
#include "platform/hid/tests/sample_descriptors.h"

#include <gtest/gtest.h>

using namespace platform::hid;

namespace {

// Hands the parser a copy in a heap block that ends at the last byte, since a vector's storage may
// run past its size and would hide an over-read; an empty case still passes a non-null pointer to
// a zero-length block.
HidReportDescriptorSummary parse(const std::vector<std::uint8_t>& bytes)
{
    const auto exact = std::make_unique<std::uint8_t[]>(bytes.size());
    std::copy(bytes.begin(), bytes.end(), exact.get());
    return parseHidReportDescriptor(exact.get(), bytes.size());
}

// The longest report counts only the data bits of input items, rounded up to bytes, without the
// report ID byte: in kTwoReportIds report 2 is 4 x 8 bits, so 4, and the 8-byte feature report is
// not counted; in kFootControl 3 + 5 bits make 1 byte.
TEST(HidReportDescriptor, ReadsUsagesReportIdsAndTheLongestInputReport)
{
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
        std::vector<HidCollectionUsage> collections;
        bool numbered;
        int longest;
    } cases[] = {
        {"foot control without report IDs", samples::kFootControl, {{0x0C, 3}}, false, 1},
        {"two report IDs of different lengths", samples::kTwoReportIds, {{0x0C, 3}}, true, 4},
        {"several collections, a long item", samples::kSeveralCollections, {{0x01, 6}, {0x0C, 3}}, false, 5},
        {"no input reports", samples::kNoInputReports, {{0x0C, 3}}, false, 0},
        {"a report of 65 bytes", samples::kLongReport, {{0x0C, 3}}, false, 65},
        {"empty", {}, {}, false, 0},
        {"a usage after its collection's page",
         {0x09, 0x03, 0x05, 0x0C, 0xA1, 0x01, 0xC0},
         {{0x0C, 3}},
         false,
         0},
    };
    // The last case gives usage 3 before page 0x0C, and the collection still reads as 0x0C:3, the
    // page in effect when the collection opens.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const HidReportDescriptorSummary summary = parse(c.bytes);
        EXPECT_EQ(summary.status, HidDescriptorStatus::Ok);
        EXPECT_EQ(summary.topLevelCollections, c.collections);
        EXPECT_EQ(summary.numberedReports, c.numbered);
        EXPECT_EQ(summary.longestInputReportBytes, c.longest);
    }
}

TEST(HidReportDescriptor, RefusesCutAndHostileDescriptorsWhole)
{
    // Seventeen Push items with no Pop between them, refused as TooDeep.
    std::vector<std::uint8_t> deepPushes;
    for (int i = 0; i < 17; ++i)
        deepPushes.push_back(0xA4);
    // Sixty-five nested collections, none of them closed.
    std::vector<std::uint8_t> deepCollections;
    for (int i = 0; i < 65; ++i)
        deepCollections.insert(deepCollections.end(), {0xA1, 0x02});
    // All-zero bytes, refused for their length alone: one byte over kHidMaxDescriptorSize.
    std::vector<std::uint8_t> tooLong(kHidMaxDescriptorSize + 1, 0x00);
    std::vector<std::uint8_t> longReport;
    // Each group adds 255 x 8 bits, or 255 bytes, to the one input report: 64 groups make 16320
    // bytes, and 65 make 16575.
    for (int i = 0; i < 65; ++i) // 64 fields of 255 x 8 bits fit in 16384 bytes; the 65th does not
        longReport.insert(longReport.end(), {0x75, 0xFF, 0x95, 0x08, 0x81, 0x02});
    // Multi-byte values are little-endian: 0x86 0x00 0x01 is report ID 0x0100, or 256, and 0xFE
    // 0xFF announces a long item of 255 data bytes of which only one is there.
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
        HidDescriptorStatus status;
    } cases[] = {
        {"a 1-byte item cut", {0x05, 0x0C, 0x09}, HidDescriptorStatus::Truncated},
        {"a 4-byte item cut", {0x0B, 0x03, 0x00, 0x0C}, HidDescriptorStatus::Truncated},
        {"a long item's header cut", {0x05, 0x0C, 0xFE, 0x10}, HidDescriptorStatus::Truncated},
        {"a long item's data past the end", {0xFE, 0xFF, 0x10, 0x00}, HidDescriptorStatus::Truncated},
        {"report ID 0", {0x85, 0x00}, HidDescriptorStatus::ValueOutOfRange},
        {"report ID 256", {0x86, 0x00, 0x01}, HidDescriptorStatus::ValueOutOfRange},
        {"report size of 257 bits", {0x76, 0x01, 0x01}, HidDescriptorStatus::ValueOutOfRange},
        {"report count of 4 billion", {0x97, 0xFF, 0xFF, 0xFF, 0xFF}, HidDescriptorStatus::ValueOutOfRange},
        {"a report past 16384 bytes", longReport, HidDescriptorStatus::ValueOutOfRange},
        {"pop without push", {0xB4}, HidDescriptorStatus::ValueOutOfRange},
        {"end without collection", {0xC0}, HidDescriptorStatus::ValueOutOfRange},
        {"pushes nested too deep", deepPushes, HidDescriptorStatus::TooDeep},
        {"collections nested too deep", deepCollections, HidDescriptorStatus::TooDeep},
        {"longer than the kernel takes", tooLong, HidDescriptorStatus::TooLong},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const HidReportDescriptorSummary summary = parse(c.bytes);
        EXPECT_EQ(summary.status, c.status);
        // Refusal is whole: nothing read before the fault, such as the outer collections of
        // deepCollections, is kept.
        EXPECT_TRUE(summary.topLevelCollections.empty());
        EXPECT_EQ(summary.longestInputReportBytes, 0);
    }
}

TEST(HidReportDescriptor, EveryCutOfASampleIsReadOrRefusedInsideItsBytes)
{
    for (const auto* sample :
         {&samples::kFootControl, &samples::kTwoReportIds, &samples::kSeveralCollections}) {
        // Every proper prefix, from empty to one byte short of the whole sample.
        for (std::size_t length = 0; length < sample->size(); ++length) {
            const std::vector<std::uint8_t> cut(sample->begin(), sample->begin() + std::ptrdiff_t(length));
            const HidReportDescriptorSummary summary = parse(cut);
            // The status is not checked, only that no cut reports more than the longest of the
            // whole samples, 5 bytes for kSeveralCollections.
            EXPECT_LE(summary.longestInputReportBytes, 5) << length;
        }
    }
    // A null pointer is expected to read as Ok, even with a length of 10.
    EXPECT_EQ(parseHidReportDescriptor(nullptr, 10).status, HidDescriptorStatus::Ok);
}

} // namespace
