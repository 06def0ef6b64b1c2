// Measuring a leaf: the estimate from names and sizes (equal segments, too few pairs, the 1000 tolerance,
// empty segments), which files are opened, and the information line's text under a pinned locale.
#include "browser/page/leaf_measure.h"

#include "browser/page/tests/store_names.h"

#include <QLocale>
#include <gtest/gtest.h>

namespace {

// FILETIME counts 100-nanosecond ticks, so one millisecond is 10,000 of them.
constexpr ULONGLONG kTicksPerMs = 10000;

// Pins Qt's default locale for its lifetime and, on destruction, puts back the default that was in
// force when it was made.
class LeafDefaultLocale {
public:
    explicit LeafDefaultLocale(const char* name) { QLocale::setDefault(QLocale(QString::fromLatin1(name))); }
    ~LeafDefaultLocale() { QLocale::setDefault(m_saved); }

private:
    QLocale m_saved;
};

FILETIME Plus(const FILETIME& time, ULONGLONG ms)
{
    return FILETIME::fromValue(time.value() + ms * kTicksPerMs);
}

// A leaf of one location's day: files starting every spacing ms, with these sizes.
class Leaf {
public:
    // File i starts i × spacingMs after start, all under Court 1 within one day, so the
    // by-location grouping puts every file in one day.
    Leaf(const std::vector<DWORD>& sizes, ULONGLONG spacingMs)
    {
        for (std::size_t i = 0; i < sizes.size(); ++i)
            m_files.AddFile(QStringLiteral("/store/") +
                                StoreName(QStringLiteral("Court 1"), Plus(start, i * spacingMs)),
                            sizes[i]);
    }
    // Asking for it builds the by-location grouping, which keeps the day's files in start order.
    const CEnumFiles& get() { return *m_files.GetLocationAt(0)->GetDayAt(0); }
    FILETIME lastStart() { return get().GetItem(get().GetCount() - 1)->GetStartFileTime(); }

    const FILETIME start = StartOf(2026, 12, 14, 10);

private:
    CVelmFiles m_files;
};

// Equal segments 60000 ms apart give 4 × 60000 = 240000 ms and a range end one spacing past the
// last start; a half-size last segment adds half a spacing, 3 × 60000 + 30000 = 210000. With no
// estimate the total is 0 and the end falls 150000 ms past the last start.
TEST(EstimateLeafDuration, Table)
{
    struct Case {
        const char* what;
        std::vector<DWORD> sizes;
        ULONGLONG total;        // ms
        ULONGLONG lastDuration; // ms after the last start that ends the range
    };
    const Case cases[] = {
        {"four equal segments", {480000, 480000, 480000, 480000}, 240000, 60000},
        {"two segments: no estimate", {480000, 480000}, 0, 150000},
        {"sizes within the tolerance join", {480000, 480500, 480900, 480000}, 239886, 59928},
        {"sizes beyond the tolerance stay apart", {480000, 482000, 484000, 486000}, 0, 150000},
        {"empty segments are no estimate", {0, 0, 0, 0}, 0, 150000},
        {"a half-written last segment", {480000, 480000, 480000, 240000}, 210000, 30000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Leaf leaf(c.sizes, 60000);
        // Left at zero so the estimate fills it in.
        FILETIME rangeEnd{};
        EXPECT_EQ(EstimateLeafDuration(leaf.get(), rangeEnd), c.total);
        EXPECT_EQ(rangeEnd, Plus(leaf.lastStart(), c.lastDuration));
    }
}

TEST(EstimateLeafDuration, KeepsARangeEndAlreadyFound)
{
    Leaf leaf({480000, 480000, 480000, 480000}, 60000);
    const FILETIME found = Plus(leaf.start, 1000);
    FILETIME rangeEnd = found;
    EXPECT_EQ(EstimateLeafDuration(leaf.get(), rangeEnd), 240000u);
    EXPECT_EQ(rangeEnd, found);
}

// The opener counts calls and returns no audio; without an estimate the last file is opened and
// then every file, so two files give 1 + 2 and four give 1 + 4.
TEST(MeasureLeafAudio, OpensOnlyTheLastFileWhenTheEstimateHolds)
{
    struct Case {
        std::vector<DWORD> sizes;
        int opened;
    };
    const Case cases[] = {
        {{480000, 480000, 480000, 480000}, 1}, // the last file, for the range end
        {{480000, 480000}, 3},                 // and then every file
        {{0, 0, 0, 0}, 5},
    };
    for (const Case& c : cases) {
        Leaf leaf(c.sizes, 60000);
        int opened = 0;
        FILETIME rangeEnd{};
        MeasureLeafAudio(leaf.get(), rangeEnd, [&](const CVelmFile&) {
            ++opened;
            return std::unique_ptr<CVelmAudio>();
        });
        EXPECT_EQ(opened, c.opened) << c.sizes.size() << " segments";
    }
}

TEST(LeafInfoText, DescribesTheRangeAndTheAudioInHoursAndMinutes)
{
    // Pinned so the expected time text does not depend on the machine's locale.
    LeafDefaultLocale german("de_DE");
    const FILETIME start = StartOf(2026, 12, 14, 10);
    const FILETIME twoHours = Plus(start, 2 * 3600000);
    struct Case {
        ULONGLONG totalMs;
        FILETIME end;
        const char* text;
    };
    // 61 min 1 s shows as 1:02, so a started minute counts whole; a total longer than the range is
    // cut to it; a zero total leaves out the audio sentence.
    const Case cases[] = {
        {61 * 60000 + 1000, twoHours,
         "Range: 10:00:00 -> 12:00:00.\nContains approx 1:02 (hrs/mins) of audio. "},
        {60 * 60000, twoHours, "Range: 10:00:00 -> 12:00:00.\nContains approx 1:00 (hrs/mins) of audio. "},
        {3 * 3600000, Plus(start, 3600000), // cut to the span
         "Range: 10:00:00 -> 11:00:00.\nContains approx 1:00 (hrs/mins) of audio. "},
        {0, twoHours, "Range: 10:00:00 -> 12:00:00.\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LeafInfoText(false, start, c.end, c.totalMs), QString::fromUtf8(c.text));
    // A shortcut gets only its start; the end and total are not shown.
    EXPECT_EQ(LeafInfoText(true, start, {}, 0), QStringLiteral("Audio Shortcut.\nRange Start: 10:00:00"));
}

} // namespace
