// The report descriptor reader: see hid_report_descriptor.h. Item layout as the HID class definition gives
// it: a prefix byte (size code in bits 0-1, type in bits 2-3, tag in bits 4-7) and 0, 1, 2 or 4 data bytes
// (little endian); the prefix 0xFE starts a long item (data size, tag, data), which carries nothing read
// here.
#include "platform/hid/hid_report_descriptor.h"

#include <algorithm>
#include <array>
#include <optional>

namespace platform::hid {

namespace {

// A long item's prefix; long items are skipped whole.
constexpr std::uint8_t kLongItemPrefix = 0xFE;

// Type 3 is reserved, and `read` ignores such items.
enum ItemType : std::uint8_t { kMainItem = 0, kGlobalItem = 1, kLocalItem = 2 };

enum MainTag : std::uint8_t { kInput = 0x8, kCollection = 0xA, kEndCollection = 0xC };
enum GlobalTag : std::uint8_t {
    kUsagePage = 0x0,
    kReportSize = 0x7,
    kReportId = 0x8,
    kReportCount = 0x9,
    kPush = 0xA,
    kPop = 0xB
};
enum LocalTag : std::uint8_t { kUsage = 0x0 };

// The kernel's limits.
constexpr std::uint32_t kMaxReportSizeBits = 256;
// Together with the 256-bit size limit, the largest product is 256 × 12288 = 3,145,728 bits, which
// fits easily in the 64-bit per-ID totals.
constexpr std::uint32_t kMaxReportCount = 12288;
constexpr std::uint64_t kMaxReportBits = 16384 * 8;
constexpr std::size_t kMaxPushDepth = 16;
constexpr int kMaxCollectionDepth = 64;

// The global state that Push saves and Pop restores; the report ID is part of it.
struct GlobalState {
    std::uint16_t usagePage = 0;
    std::uint32_t reportSize = 0;
    std::uint32_t reportCount = 0;
    std::uint8_t reportId = 0;
};

struct Item {
    std::uint8_t type = 0;
    std::uint8_t tag = 0;
    std::uint8_t dataSize = 0;
    std::uint32_t value = 0;
};

// Reads the descriptor in one pass, item by item; the first item with a status other than Ok ends
// the whole read.
class DescriptorReader {
public:
    DescriptorReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    HidReportDescriptorSummary read();

private:
    // The next short item at the position, after skipping long items; nullopt at the end.
    std::optional<Item> nextItem();
    HidDescriptorStatus main(const Item& item);
    HidDescriptorStatus global(const Item& item);
    void local(const Item& item);

    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t position_ = 0;
    // Set when an item's data runs past the end; `read` then refuses the descriptor.
    bool truncated_ = false;

    GlobalState global_;
    std::vector<GlobalState> pushed_;
    // The first usage of the current main item: the value and whether it names its own page (4 bytes).
    std::optional<std::uint32_t> firstUsage_;
    bool firstUsageExtended_ = false;
    int depth_ = 0;
    // Input bits summed per report ID, where index 0 holds unnumbered reports.
    std::array<std::uint64_t, 256> inputBits_{};
    HidReportDescriptorSummary summary_;
};

std::optional<Item> DescriptorReader::nextItem()
{
    while (position_ < size_) {
        const std::uint8_t prefix = data_[position_];
        if (prefix == kLongItemPrefix) {
            // A long item needs prefix, size and tag bytes plus its data; the subtractions are
            // ordered so they cannot wrap. For example, `FE 02 tt d d` skips 5 bytes.
            if (size_ - position_ < 3 || size_ - position_ - 3 < data_[position_ + 1]) break;
            position_ += 3 + std::size_t(data_[position_ + 1]);
            continue;
        }
        const std::uint8_t sizeCode = prefix & 3;
        // Size code 3 means 4 data bytes. For example, prefix `0x75` gives size 1, type 1 (global)
        // and tag 7, which is Report Size with one data byte.
        const std::size_t dataSize = sizeCode == 3 ? 4 : sizeCode;
        // `position_ < size_` holds here, so `size_ - position_ - 1` cannot wrap.
        if (size_ - position_ - 1 < dataSize) break;
        Item item{std::uint8_t((prefix >> 2) & 3), std::uint8_t(prefix >> 4), std::uint8_t(dataSize), 0};
        for (std::size_t i = 0; i < dataSize; ++i)
            item.value |= std::uint32_t(data_[position_ + 1 + i]) << (8 * i);
        position_ += 1 + dataSize;
        return item;
    }
    // True only when a break left bytes unread; a clean end leaves it false.
    truncated_ = position_ < size_;
    return std::nullopt;
}

HidDescriptorStatus DescriptorReader::main(const Item& item)
{
    HidDescriptorStatus status = HidDescriptorStatus::Ok;
    if (item.tag == kInput) {
        std::uint64_t& bits = inputBits_[global_.reportId];
        // Every Input item adds size × count to its report ID's total. For example, Report Size 8
        // with Report Count 4 adds 32 bits.
        bits += std::uint64_t(global_.reportSize) * global_.reportCount;
        if (bits > kMaxReportBits) status = HidDescriptorStatus::ValueOutOfRange;
    } else if (item.tag == kCollection) {
        if (depth_ == 0) {
            const std::uint32_t usage = firstUsage_.value_or(0);
            // A 4-byte usage carries its own page in the high half: `0x000C0001` gives page
            // `0x000C` and usage `0x0001`. A shorter usage takes the current Usage Page instead.
            const auto page = firstUsageExtended_ ? std::uint16_t(usage >> 16) : global_.usagePage;
            summary_.topLevelCollections.push_back({page, std::uint16_t(usage & 0xFFFF)});
        }
        // Depth is raised before the check, so the 65th nested Collection fails.
        if (++depth_ > kMaxCollectionDepth) status = HidDescriptorStatus::TooDeep;
    } else if (item.tag == kEndCollection) {
        // An End Collection at depth 0 returns an error, so `read` stops before the negative depth
        // could matter.
        if (depth_ == 0) status = HidDescriptorStatus::ValueOutOfRange;
        --depth_;
    }
    // Runs after every main item, Output and Feature included, so the next Collection's usage
    // comes only from its own local items.
    firstUsage_.reset(); // local items end with their main item
    return status;
}

HidDescriptorStatus DescriptorReader::global(const Item& item)
{
    switch (item.tag) {
    case kUsagePage:
        global_.usagePage = std::uint16_t(item.value);
        break;
    case kReportSize:
        if (item.value > kMaxReportSizeBits) return HidDescriptorStatus::ValueOutOfRange;
        global_.reportSize = item.value;
        break;
    case kReportCount:
        if (item.value > kMaxReportCount) return HidDescriptorStatus::ValueOutOfRange;
        global_.reportCount = item.value;
        break;
    case kReportId:
        // Report ID 0 is reserved, and an ID must fit the 256-entry table.
        if (item.value == 0 || item.value > 255) return HidDescriptorStatus::ValueOutOfRange;
        global_.reportId = std::uint8_t(item.value);
        // A single Report ID item anywhere marks every report as numbered.
        summary_.numberedReports = true;
        break;
    case kPush:
        // At most 16 saved states, which keeps `pushed_` bounded.
        if (pushed_.size() == kMaxPushDepth) return HidDescriptorStatus::TooDeep;
        pushed_.push_back(global_);
        break;
    case kPop:
        if (pushed_.empty()) return HidDescriptorStatus::ValueOutOfRange;
        global_ = pushed_.back();
        pushed_.pop_back();
        break;
    default:
        break;
    }
    return HidDescriptorStatus::Ok;
}

void DescriptorReader::local(const Item& item)
{
    // Keeps only the first Usage before a main item; other local tags, such as usage ranges, are
    // ignored.
    if (item.tag != kUsage || firstUsage_) return;
    firstUsage_ = item.value;
    firstUsageExtended_ = item.dataSize == 4;
}

HidReportDescriptorSummary DescriptorReader::read()
{
    // A descriptor that is too long is refused before any item is read.
    if (size_ > kHidMaxDescriptorSize) return {HidDescriptorStatus::TooLong, {}, false, 0};
    while (const std::optional<Item> item = nextItem()) {
        HidDescriptorStatus status = HidDescriptorStatus::Ok;
        if (item->type == kMainItem)
            status = main(*item);
        else if (item->type == kGlobalItem)
            status = global(*item);
        else if (item->type == kLocalItem)
            local(*item);
        if (status != HidDescriptorStatus::Ok) return {status, {}, false, 0};
    }
    if (truncated_) return {HidDescriptorStatus::Truncated, {}, false, 0};
    // The maximum over all report IDs; it is 0 when there is no Input item.
    const std::uint64_t longestBits = *std::max_element(inputBits_.begin(), inputBits_.end());
    // Rounds bits up to whole bytes: 12 bits gives 2.
    summary_.longestInputReportBytes = int((longestBits + 7) / 8);
    return summary_;
}

} // namespace

HidReportDescriptorSummary parseHidReportDescriptor(const std::uint8_t* data, std::size_t size)
{
    // Null data is read as an empty descriptor, which gives status Ok and an empty summary.
    if (data == nullptr) size = 0;
    return DescriptorReader(data, size).read();
}

} // namespace platform::hid
