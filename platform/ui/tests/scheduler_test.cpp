// Timers by id per owner: the manual scheduler tests use, and the default's bookkeeping (set, restart,
// kill, gone with the owner) without waiting for any timer.
#include "platform/ui/scheduler.h"
#include "testing/manual_scheduler.h"

#include <gtest/gtest.h>

#include <memory>

using platform::ui::scheduler;

namespace {

TEST(ManualScheduler, TimersFireInTimeOrderAndRepeatUntilKilled)
{
    ManualScheduler manual;
    // While installed, scheduler() returns the manual scheduler, so the callbacks' now() reads
    // manual time.
    ScopedScheduler installed(manual);
    QObject owner;
    std::vector<std::pair<int, std::int64_t>> fired;
    // Ids are per owner. 2000 repeats every 500 ms and 2001 every 1200 ms.
    scheduler().setTimer(&owner, 2000, 500, [&] { fired.emplace_back(2000, scheduler().now()); });
    scheduler().setTimer(&owner, 2001, 1200, [&] { fired.emplace_back(2001, scheduler().now()); });

    manual.advance(499);
    EXPECT_TRUE(fired.empty());
    // Time reaches 1500. Due times 500, 1000, 1200 and 1500 fire in time order, not grouped by
    // timer.
    manual.advance(1001);
    EXPECT_EQ(fired, (std::vector<std::pair<int, std::int64_t>>{
                         {2000, 500}, {2000, 1000}, {2001, 1200}, {2000, 1500}}));
    EXPECT_EQ(manual.now(), 1500);

    EXPECT_TRUE(scheduler().killTimer(&owner, 2000));
    // The second kill finds no timer and returns false.
    EXPECT_FALSE(scheduler().killTimer(&owner, 2000));
    manual.advance(1000);
    // Advancing to 2500 fires 2001 once more, at 2400.
    EXPECT_EQ(fired.back(), (std::pair<int, std::int64_t>{2001, 2400}));
}

TEST(ManualScheduler, SettingARunningIdRestartsItWithTheNewInterval)
{
    ManualScheduler manual;
    QObject owner;
    int first = 0;
    int second = 0;
    // Calls go straight to the manual scheduler, with nothing installed.
    manual.setTimer(&owner, 1, 300, [&] { ++first; });
    manual.advance(200);
    manual.setTimer(&owner, 1, 300, [&] { ++second; });
    // Setting id 1 again replaced the callback and restarted the count from 200, so the next fire
    // is due at 500.
    manual.advance(200); // the first would have fired at 300
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 0);
    manual.advance(100);
    EXPECT_EQ(second, 1);
    EXPECT_EQ(manual.intervalOf(&owner, 1), 300);
}

TEST(ManualScheduler, ATimerMayKillItselfAndDiesWithItsOwner)
{
    ManualScheduler manual;
    QObject owner;
    int once = 0;
    manual.setTimer(&owner, 12345, 100, [&] {
        ++once;
        // Killing from inside its own callback stops it after one fire instead of ten over 1000
        // ms.
        manual.killTimer(&owner, 12345);
    });
    manual.advance(1000);
    EXPECT_EQ(once, 1);

    int ticks = 0;
    {
        QObject shortLived;
        manual.setTimer(&shortLived, 1, 100, [&] { ++ticks; });
        // shortLived's destruction at the end of the block removes its timer, so nothing fires and
        // the count drops to 0.
        EXPECT_EQ(manual.activeTimerCount(), 1);
    }
    manual.advance(1000);
    EXPECT_EQ(ticks, 0);
    EXPECT_EQ(manual.activeTimerCount(), 0);
}

TEST(DefaultScheduler, KeepsTimersPerOwnerAndIdUntilKilledOrTheOwnerGoes)
{
    QObject first;
    auto second = std::make_unique<QObject>();
    scheduler().setTimer(&first, 1, 3000, [] {});
    scheduler().setTimer(second.get(), 1, 3000, [] {});
    scheduler().setTimer(&first, 1, 5000, [] {}); // restarts, does not add
    // One child after two sets on the same owner and id shows the restart reused the timer instead
    // of adding one.
    EXPECT_EQ(first.findChildren<QObject*>().size(), 1);
    EXPECT_TRUE(scheduler().isTimerActive(&first, 1));
    EXPECT_FALSE(scheduler().isTimerActive(&first, 2));

    EXPECT_TRUE(scheduler().killTimer(&first, 1));
    EXPECT_FALSE(scheduler().isTimerActive(&first, 1));
    EXPECT_FALSE(scheduler().killTimer(&first, 1));

    const QObject* gone = second.get();
    second.reset();
    // Deleting the owner ends its timers, so a query by the old pointer answers false.
    EXPECT_FALSE(scheduler().isTimerActive(gone, 1));

    const std::int64_t before = scheduler().now();
    // now() never goes backwards between calls.
    EXPECT_GE(scheduler().now(), before);
}

} // namespace
