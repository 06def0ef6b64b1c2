/*
 * Table-driven tests of a counting semaphore: the bounds that creation checks, what release
 * reports and refuses, and waits that each take one count. A failure must leave
 * ERROR_INVALID_PARAMETER or ERROR_TOO_MANY_POSTS as the last error.
 */
#include "platform/kernel/semaphore.h"

#include "platform/base/win_error.h"
#include "platform/kernel/wait.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

// Creation needs a maximum of at least 1 and an initial count from 0 to the maximum; {2, 1} fails
// because 2 is above 1, and {0, -5} fails on the maximum.
TEST(Semaphore, CreationNeedsAPositiveMaximumAndAnInitialCountWithinIt)
{
    struct Case {
        LONG initial, maximum;
        bool created;
    } cases[] = {{0, 1, true},  {1, 1, true},  {10, 10, true}, {0, 0, false},
                 {1, 0, false}, {2, 1, false}, {-1, 1, false}, {0, -5, false}};
    for (const auto& c : cases) {
        setLastError(0);
        auto semaphore = Semaphore::create(c.initial, c.maximum);
        EXPECT_EQ(semaphore != nullptr, c.created) << c.initial << "/" << c.maximum;
        if (semaphore)
            EXPECT_EQ(semaphore->count(), c.initial);
        else
            EXPECT_EQ(lastError(), DWORD(ERROR_INVALID_PARAMETER));
    }
}

TEST(Semaphore, ReleaseReportsThePreviousCountAndRefusesToPassTheMaximum)
{
    struct Case {
        LONG start, release;
        bool ok;
        DWORD error;
        LONG countAfter;
    } cases[] = {
        {0, 1, true, 0, 1},
        {1, 2, true, 0, 3},
        {2, 2, false, ERROR_TOO_MANY_POSTS, 2}, // past the maximum: nothing changes
        {3, 1, false, ERROR_TOO_MANY_POSTS, 3},
        {1, 0, false, ERROR_INVALID_PARAMETER, 1},
        {1, -1, false, ERROR_INVALID_PARAMETER, 1},
    };
    for (const auto& c : cases) {
        // Every case has a maximum of 3: {1, 2} reaches exactly 3 and succeeds with a previous
        // count of 1, while {2, 2} would reach 4, so it fails and the count stays 2.
        auto semaphore = Semaphore::create(c.start, 3);
        // -7 is a value no case expects, so a success that did not write the previous count shows
        // up.
        LONG previous = -7;
        setLastError(0);
        EXPECT_EQ(semaphore->release(c.release, &previous), c.ok) << c.start << "+" << c.release;
        EXPECT_EQ(semaphore->count(), c.countAfter);
        if (c.ok)
            EXPECT_EQ(previous, c.start);
        else
            EXPECT_EQ(lastError(), c.error);
    }
}

TEST(Semaphore, EachWaitTakesOneCount)
{
    auto semaphore = Semaphore::create(2, 2);
    EXPECT_EQ(waitForSingle(*semaphore, 0), WAIT_OBJECT_0);
    EXPECT_EQ(waitForSingle(*semaphore, 0), WAIT_OBJECT_0);
    // The third wait finds the count at zero and times out without blocking.
    EXPECT_EQ(waitForSingle(*semaphore, 0), WAIT_TIMEOUT);
    EXPECT_EQ(semaphore->count(), 0);
}

} // namespace
