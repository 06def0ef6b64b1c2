/*
 * Checks the list of byte ranges still to arrive, each a half-open [from, to). Add keeps the list
 * sorted, joins ranges that overlap or touch, and drops empty or reversed ones. Remove cuts an
 * arrived range out of every range, splitting a range it lies inside. Overlaps and IsEmpty read
 * the result.
 */
#include "shared/store/missing_data.h"

#include <gtest/gtest.h>

using Ranges = std::vector<MissingRange>;

TEST(MissingData, AddedRangesJoinWithoutLosingBytes)
{
    const struct {
        const char* name;
        Ranges added;
        Ranges expected;
    } rows[] = {
        {"apart, sorted", {{200, 300}, {0, 100}}, {{0, 100}, {200, 300}}},
        {"same start, longer first", {{100, 500}, {100, 200}}, {{100, 500}}},
        {"same start, shorter first", {{100, 200}, {100, 500}}, {{100, 500}}},
        {"overlapping", {{0, 150}, {100, 300}}, {{0, 300}}},
        {"touching", {{0, 100}, {100, 200}}, {{0, 200}}},
        {"bridging three", {{0, 10}, {20, 30}, {40, 50}, {5, 45}}, {{0, 50}}},
        {"inside", {{0, 100}, {10, 20}}, {{0, 100}}},
        {"empty", {{50, 50}, {60, 40}}, {}},
    };
    for (const auto& row : rows) {
        CMissingData missing;
        for (const MissingRange& r : row.added)
            missing.Add(r.from, r.to);
        EXPECT_EQ(missing.Ranges(), row.expected) << row.name;
    }
}

TEST(MissingData, RemovingTakesBytesOutOfEveryRange)
{
    const struct {
        const char* name;
        Ranges before;
        MissingRange removed;
        Ranges expected;
    } rows[] = {
        {"middle splits", {{0, 300}}, {100, 200}, {{0, 100}, {200, 300}}},
        {"front", {{0, 300}}, {0, 100}, {{100, 300}}},
        {"tail", {{0, 300}}, {200, 400}, {{0, 200}}},
        {"a whole range inside the arrival", {{100, 200}, {300, 400}}, {50, 250}, {{300, 400}}},
        {"across two", {{0, 100}, {200, 300}}, {50, 250}, {{0, 50}, {250, 300}}},
        {"nothing", {{0, 100}}, {100, 200}, {{0, 100}}},
    };
    for (const auto& row : rows) {
        CMissingData missing;
        for (const MissingRange& r : row.before)
            missing.Add(r.from, r.to);
        missing.Remove(row.removed.from, row.removed.to);
        EXPECT_EQ(missing.Ranges(), row.expected) << row.name;
    }

    CMissingData missing;
    missing.Add(100, 200);
    EXPECT_TRUE(missing.Overlaps(150, 160));
    EXPECT_TRUE(missing.Overlaps(0, 101));
    // With ends excluded, [0,100) does not reach byte 100, while [0,101) does.
    EXPECT_FALSE(missing.Overlaps(0, 100));
    EXPECT_FALSE(missing.Overlaps(200, 300));
    missing.Remove(0, 1000);
    EXPECT_TRUE(missing.IsEmpty());
}
