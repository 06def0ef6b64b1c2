// Writes the seed corpus of the HID report descriptor entry: the descriptors the tests use (a foot control,
// report IDs, several collections with a long item, Push and Pop) and cut or hostile forms of them.
// Usage: make_hid_descriptor_corpus <folder>
#include "platform/hid/tests/sample_descriptors.h"

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

using namespace platform::hid;

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_hid_descriptor_corpus <folder>\n");
        return 2;
    }
    std::vector<std::uint8_t> cut = samples::kTwoReportIds;
    cut.resize(cut.size() - 2);
    const std::vector<std::pair<const char*, std::vector<std::uint8_t>>> seeds = {
        {"foot_control", samples::kFootControl},
        {"other_usage_page", samples::kOtherUsagePage},
        {"two_report_ids", samples::kTwoReportIds},
        {"several_collections", samples::kSeveralCollections},
        {"no_input_reports", samples::kNoInputReports},
        {"long_report", samples::kLongReport},
        {"cut_item", cut},
        {"long_item_past_end", {0x05, 0x0C, 0xFE, 0xFF, 0x10, 0x00}},
        {"report_id_zero", {0x05, 0x0C, 0x09, 0x03, 0xA1, 0x01, 0x85, 0x00, 0xC0}},
        {"huge_count", {0x75, 0xFF, 0x97, 0xFF, 0xFF, 0xFF, 0xFF, 0x81, 0x02}},
        {"pop_without_push", {0xB4, 0xA4, 0xB4, 0xB4}},
        {"end_without_collection", {0xC0, 0xA1, 0x01}},
        {"collection_without_data", {0xA0}},
    };
    for (const auto& [name, bytes] : seeds) {
        const std::string path = std::string(argv[1]) + "/" + name;
        std::FILE* out = std::fopen(path.c_str(), "wb");
        if (out == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size()) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
        std::fclose(out);
    }
    return 0;
}
