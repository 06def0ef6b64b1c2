/*
 * Tests a named event that several holders and processes share by name: creating versus opening,
 * manual and auto reset, turning any name into one file inside the folder, sets and waits that
 * cross process boundaries, the limit on holders, and the name being freed when its last holder
 * closes or is killed. Other processes are runs of a helper program beside the test binary, given
 * a command word ("hold", "wait", "set", "signal") and the event name. They answer through a
 * printed line or their exit code. Tests that count released waits call waitForWaiters before any
 * set, so every set finds its waits already blocked. The same kSignalCases table drives both the
 * in-process run and the cross-process run.
 */
#include "platform/kernel/named_event.h"

#include "platform/base/win_error.h"
#include "platform/kernel/event.h"
#include "platform/kernel/tests/kernel_test_support.h"
#include "platform/kernel/wait.h"
#include "testing/spawned_process.h"
#include "testing/test_bounds.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <thread>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <vector>

using namespace platform;

namespace {

// Names unique to this run, so that parallel test programs do not meet.
std::string uniqueName(const std::string& base)
{
    // The counter is atomic so that threads calling at once still get distinct numbers, and the
    // pid keeps apart separate runs; the third call from pid 4242 with "create" gives
    // "VYKKernelTest-4242-3-create".
    static std::atomic<int> counter{0};
    return "VYKKernelTest-" + std::to_string(::getpid()) + "-" + std::to_string(++counter) + "-" + base;
}

QString helperPath()
{
    // The helper binary must be built into the same folder as this test program.
    return QCoreApplication::applicationDirPath() + "/kernel_named_event_helper";
}

// The helper program, started beside this process (testing/spawned_process.h).
class Helper : public SpawnedProcess {
public:
    explicit Helper(const QStringList& arguments) : SpawnedProcess(helperPath(), arguments) {}
};

// Runs the helper to its end and returns its exit code (-1 when it could not run, was killed or took 20 s).
int runHelper(const QStringList& arguments)
{
    Helper helper(arguments);
    // A helper that failed to start gives -1 without waiting on it.
    return helper.started() ? helper.finish(20000) : -1;
}

// Waits blocked on an event wait 20 s; a released one returns long before.
constexpr int kReleasedWithinS = 10;

// Waits blocked on an event from threads of this process, half of them through a second holder.
class WaitsHere {
public:
    // The second holder is opened by the same name, so the waits go through two separate holders:
    // with count 3 they run on the event, the second holder, the event. std::launch::async puts
    // each wait on its own thread so that all of them block at once.
    WaitsHere(NamedEvent& event, int count) : second_(NamedEvent::open(event.name()))
    {
        for (int i = 0; i < count; ++i) {
            NamedEvent* holder = i % 2 ? second_.get() : &event;
            waits_.push_back(std::async(std::launch::async, [holder] { return holder->wait(20000); }));
        }
    }
    // How many were released, well before their own time-out, whose last look could hide a missed wake.
    int released()
    {
        // Futures are checked one after another, each for up to 10 s, so a full miss of n waits
        // can take about n times 10 s.
        int count = 0;
        for (auto& wait : waits_) {
            if (wait.wait_for(std::chrono::seconds(kReleasedWithinS)) == std::future_status::ready)
                count += wait.get() == WAIT_OBJECT_0 ? 1 : 0;
        }
        // Destroying a future from std::async blocks until its task ends, so a wait that was never
        // released holds this call up to its own 20 s time-out.
        waits_.clear();
        return count;
    }

private:
    std::unique_ptr<NamedEvent> second_;
    std::vector<std::future<DWORD>> waits_;
};

// Waits blocked on an event in helper processes.
class WaitsElsewhere {
public:
    // Each helper waits up to 20 s on the name; as the cross-process test reads them, exit code 0
    // means the wait took the event.
    WaitsElsewhere(const std::string& name, int count)
    {
        for (int i = 0; i < count; ++i) {
            processes_.push_back(
                std::make_unique<Helper>(QStringList{"wait", QString::fromStdString(name), "20000"}));
        }
    }
    int released()
    {
        int count = 0;
        // Any other exit code, or no end within 10 s, counts as not released.
        for (auto& process : processes_)
            count += process->finish(kReleasedWithinS * 1000) == 0 ? 1 : 0;
        return count;
    }

private:
    std::vector<std::unique_ptr<Helper>> processes_;
};

// What the sets and resets of a case do to the waits blocked on the event at that moment.
struct SignalCase {
    const char* name;
    bool manualReset;
    int waits;
    const char* actions; // 's' set, 'r' reset, once all waits are blocked
    bool setAfter;       // the state once the released waits have taken it
};
// Auto reset, two waits, "ss": each set releases one wait and the event ends unset. Auto reset,
// one wait, "ss": the first set goes to the wait, the second finds none and stays. Manual reset,
// "sr": the set must release both waits even though the reset comes right after it.
const SignalCase kSignalCases[] = {
    {"AutoResetSetTwiceReleasesTwoWaits", false, 2, "ss", false},
    {"AutoResetSetWithoutWaitLeftStaysSignalled", false, 1, "ss", true},
    {"ManualResetSetAndResetReleasesEveryWait", true, 2, "sr", false},
};

// Any letter other than 's' resets.
void perform(NamedEvent& event, const char* actions)
{
    for (; *actions; ++actions)
        *actions == 's' ? event.set() : event.reset();
}

TEST(NamedEvent, CreateTellsWhetherItExistedAndOpenNeedsAHolder)
{
    const std::string name = uniqueName("create");
    // Cleared first, so the check below cannot pass on a value left by earlier code.
    setLastError(0);
    EXPECT_FALSE(NamedEvent::open(name));
    EXPECT_EQ(lastError(), DWORD(ERROR_FILE_NOT_FOUND));

    auto first = NamedEvent::create(name, true, false);
    ASSERT_TRUE(first);
    EXPECT_FALSE(first->alreadyExisted());
    EXPECT_EQ(lastError(), DWORD(ERROR_SUCCESS));

    // The kind and state passed here are the opposite of the creator's, so the checks below show
    // that they are ignored for an existing name.
    auto second = NamedEvent::create(name, false, true);
    ASSERT_TRUE(second);
    EXPECT_TRUE(second->alreadyExisted());
    EXPECT_EQ(lastError(), DWORD(ERROR_ALREADY_EXISTS));
    EXPECT_TRUE(second->isManualReset()) << "the creator's kind holds";
    EXPECT_FALSE(second->isSet()) << "the creator's state holds";

    auto opened = NamedEvent::open(name);
    ASSERT_TRUE(opened);
    first.reset();
    second.reset();
    // The holder opened here is a temporary that closes at once, which leaves opened as the only
    // holder.
    EXPECT_TRUE(NamedEvent::open(name)) << "still held by one";
    opened.reset();
    EXPECT_FALSE(NamedEvent::open(name)) << "free once the last holder has closed it";
    // Once the last holder is gone, create makes a fresh event rather than finding the old one.
    auto again = NamedEvent::create(name, true, false);
    ASSERT_TRUE(again);
    EXPECT_FALSE(again->alreadyExisted());
}

TEST(NamedEvent, ManualResetStaysSetAutoResetIsConsumedOnce)
{
    auto manual = NamedEvent::create(uniqueName("manual"), true, false);
    auto automatic = NamedEvent::create(uniqueName("auto"), false, true);
    ASSERT_TRUE(manual && automatic);
    // A zero time-out only polls; a 20 ms time-out blocks briefly and still finds the event unset.
    EXPECT_EQ(manual->wait(0), WAIT_TIMEOUT);
    EXPECT_EQ(manual->wait(20), WAIT_TIMEOUT);
    manual->set();
    EXPECT_EQ(manual->wait(0), WAIT_OBJECT_0);
    EXPECT_EQ(manual->wait(0), WAIT_OBJECT_0);
    manual->reset();
    EXPECT_FALSE(manual->isSet());

    // The automatic event was created set; a wait through a second holder takes it, so the
    // creator's own wait then finds it unset, which shows the state is shared.
    auto other = NamedEvent::open(automatic->name());
    ASSERT_TRUE(other);
    EXPECT_EQ(other->wait(0), WAIT_OBJECT_0);
    EXPECT_EQ(automatic->wait(0), WAIT_TIMEOUT);
    automatic->set();
    EXPECT_EQ(automatic->wait(100), WAIT_OBJECT_0);
}

// Names come from outside: whatever they hold, they stay one file inside the folder, and different names
// stay different.
TEST(NamedEvent, NamesCannotLeaveTheFolderOrCollide)
{
    const std::string base = uniqueName("n");
    // The names hold separators, dot segments, an encoded slash, a trailing slash, non-ASCII
    // bytes, a newline, wildcards and a backslash; each must create a new event, so no two of
    // them, nor any earlier name, map onto the same file.
    const std::string names[] = {base + "/../../escape", base + "/..", "../" + base,
                                 base + "%2F",           base + "/",   base + " \xC3\xA9\n*?",
                                 base + "\\Global"};
    std::vector<std::unique_ptr<NamedEvent>> held;
    for (const auto& name : names) {
        auto event = NamedEvent::create(name, true, false);
        ASSERT_TRUE(event) << name;
        EXPECT_FALSE(event->alreadyExisted()) << name;
        held.push_back(std::move(event));
    }
    QDir folder(QString::fromStdString(NamedEvent::folder()));
    // Neither a path one level above the folder nor the base name beside it may have been made,
    // and every entry in the folder must be a plain file, never a subfolder.
    EXPECT_FALSE(QFileInfo::exists(folder.absoluteFilePath("../escape")));
    EXPECT_FALSE(QFileInfo::exists(folder.absoluteFilePath("../" + QString::fromStdString(base))));
    for (const auto& entry : folder.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
        EXPECT_TRUE(entry.isFile()) << entry.fileName().toStdString();

    setLastError(0);
    // An empty name is refused with ERROR_INVALID_NAME; a 300-character name made only of
    // separators is refused as too long.
    EXPECT_FALSE(NamedEvent::create("", true, false));
    EXPECT_EQ(lastError(), DWORD(ERROR_INVALID_NAME));
    EXPECT_FALSE(NamedEvent::create(std::string(300, '/'), true, false));
    EXPECT_EQ(lastError(), DWORD(ERROR_FILENAME_EXCED_RANGE));
}

// "hold" prints "created" once it holds the event and keeps holding until its input is closed.
// "wait" with a 0 ms time-out exits 1 on an unset event and 0 on a set one, and "set" exits 2 when
// no event has that name.
TEST(NamedEvent, AnotherProcessSeesTheNameAndTheState)
{
    const std::string name = uniqueName("cross");
    Helper holder({"hold", QString::fromStdString(name)});
    ASSERT_EQ(holder.readLine(10000), "created");
    auto mine = NamedEvent::create(name, true, false);
    ASSERT_TRUE(mine);
    EXPECT_TRUE(mine->alreadyExisted());

    // Set here, seen there; set there, seen here.
    EXPECT_EQ(runHelper({"wait", QString::fromStdString(name), "0"}), 1);
    // The event is manual reset, so it stays set for the helper's wait.
    mine->set();
    EXPECT_EQ(runHelper({"wait", QString::fromStdString(name), "5000"}), 0);
    mine->reset();
    EXPECT_EQ(runHelper({"set", QString::fromStdString(name)}), 0);
    EXPECT_EQ(mine->wait(5000), WAIT_OBJECT_0);

    // Closing its input lets the hold helper close its holder and exit 0; the event lives on
    // because this process still holds it.
    holder.closeInput();
    ASSERT_EQ(holder.finish(10000), 0);
    EXPECT_EQ(runHelper({"set", QString::fromStdString(name)}), 0) << "still held by this process";
    mine.reset();
    EXPECT_EQ(runHelper({"set", QString::fromStdString(name)}), 2) << "gone with its last holder";
}

TEST(NamedEvent, WaiterInAnotherProcessWakesWhenSet)
{
    const std::string name = uniqueName("wake");
    auto mine = NamedEvent::create(name, true, false);
    ASSERT_TRUE(mine);
    Helper waiter({"wait", QString::fromStdString(name), "20000"});
    ASSERT_TRUE(waiter.started());
    mine->set();
    EXPECT_EQ(waiter.finish(20000), 0);
}

TEST(NamedEvent, EverySetReachesTheWaitsBlockedAtThatMoment)
{
    // The watchdog is given the deadlock bound for the whole loop of cases.
    kernel_test::Watchdog watchdog(test_bounds::kDeadlockMs);
    for (const SignalCase& c : kSignalCases) {
        SCOPED_TRACE(c.name);
        auto event = NamedEvent::create(uniqueName(c.name), c.manualReset, false);
        ASSERT_TRUE(event);
        WaitsHere waits(*event, c.waits);
        // Sets are made only once this many waits are blocked (or 10 s pass); a set made earlier
        // could stay in an auto-reset event for a later wait and change the counts.
        ASSERT_TRUE(event->waitForWaiters(unsigned(c.waits), 10000));
        perform(*event, c.actions);
        EXPECT_EQ(waits.released(), c.waits);
        EXPECT_EQ(event->isSet(), c.setAfter);
    }
}

// The same, with the waits in other processes, and with the sets and resets made by another process.
TEST(NamedEvent, EverySetReachesTheWaitsBlockedInOtherProcesses)
{
    // Each case runs twice: helper processes wait while this process signals, then threads here
    // wait while a "signal" helper makes the sets and resets.
    for (const SignalCase& c : kSignalCases) {
        SCOPED_TRACE(c.name);
        auto event = NamedEvent::create(uniqueName(c.name), c.manualReset, false);
        ASSERT_TRUE(event);
        {
            // The inner block ends the helper waits before the second pass begins.
            WaitsElsewhere waits(event->name(), c.waits);
            ASSERT_TRUE(event->waitForWaiters(unsigned(c.waits), 10000));
            perform(*event, c.actions);
            EXPECT_EQ(waits.released(), c.waits) << "waits elsewhere";
            EXPECT_EQ(event->isSet(), c.setAfter) << "waits elsewhere";
        }
        // The second case leaves the event set, so it is reset before the waits here start.
        event->reset();
        WaitsHere waits(*event, c.waits);
        // The helper is given the name, the number of waits and the action letters, and must exit
        // 0.
        EXPECT_EQ(runHelper({"signal", QString::fromStdString(event->name()), QString::number(c.waits),
                             QString::fromLatin1(c.actions)}),
                  0);
        EXPECT_EQ(waits.released(), c.waits) << "setter elsewhere";
        EXPECT_EQ(event->isSet(), c.setAfter) << "setter elsewhere";
    }
}

// A wait whose process was killed leaves no claim behind: the next set stays for the next wait.
TEST(NamedEvent, AWaitKilledWhileBlockedTakesNoSet)
{
    // Auto reset and unset, so a set with no live wait must stay in the event.
    auto event = NamedEvent::create(uniqueName("killedwait"), false, false);
    ASSERT_TRUE(event);
    Helper waiter({"wait", QString::fromStdString(event->name()), "20000"});
    ASSERT_TRUE(event->waitForWaiters(1, 10000));
    // A killed process reports -1 from finish, as the check below expects.
    waiter.kill();
    ASSERT_EQ(waiter.finish(10000), -1); // ended by the signal
    event->set();
    EXPECT_TRUE(event->isSet());
    // A fresh helper's zero-time-out wait must find the set that the killed wait did not take.
    EXPECT_EQ(runHelper({"wait", QString::fromStdString(event->name()), "0"}), 0);
}

TEST(NamedEvent, WaitForMultipleTakesANamedEventBesideAnEvent)
{
    kernel_test::Watchdog watchdog(test_bounds::kDeadlockMs);
    auto named = NamedEvent::create(uniqueName("multiple"), false, false);
    ASSERT_TRUE(named);
    const QString name = QString::fromStdString(named->name());
    // A manual-reset event, unset, that lives only in this process.
    Event plain(true, false);

    // Any: another process sets the named event.
    auto any = std::async(std::launch::async, [&] {
        // waitForMultiple returns WAIT_OBJECT_0 plus the position of the object that released it;
        // the named event is second here, hence WAIT_OBJECT_0 + 1 below.
        return waitForMultiple({&plain, named.get()}, false, 20000);
    });
    // The wait is blocked before the helper sets, so the auto-reset set goes to this wait.
    ASSERT_TRUE(named->waitForWaiters(1, 10000));
    EXPECT_EQ(runHelper({"set", name}), 0);
    ASSERT_EQ(any.wait_for(std::chrono::seconds(kReleasedWithinS)), std::future_status::ready);
    EXPECT_EQ(any.get(), WAIT_OBJECT_0 + 1);
    EXPECT_FALSE(named->isSet()) << "taken by the wait";

    // All: the named event alone does not release it; with the plain one both are taken.
    auto all = std::async(std::launch::async, [&] {
        return waitForMultiple({named.get(), &plain}, true, 20000);
    });
    // No waitForWaiters here: if the set comes before the wait blocks, the named event stays set
    // until both objects are ready, and the result is the same.
    EXPECT_EQ(runHelper({"set", name}), 0);
    // 50 ms with only the named event set must leave the wait-all blocked.
    EXPECT_EQ(all.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    plain.set();
    ASSERT_EQ(all.wait_for(std::chrono::seconds(kReleasedWithinS)), std::future_status::ready);
    // A wait-all returns WAIT_OBJECT_0 and takes the auto-reset named event; the manual plain
    // event stays set.
    EXPECT_EQ(all.get(), WAIT_OBJECT_0);
    EXPECT_FALSE(named->isSet()) << "taken by the wait";
}

TEST(NamedEvent, PumpingWaitWakesWhenAnotherProcessSets)
{
    kernel_test::Watchdog watchdog(test_bounds::kDeadlockMs);
    auto named = NamedEvent::create(uniqueName("pumping"), true, false);
    ASSERT_TRUE(named);
    // The helper sets and at once resets a manual event, so the pumping wait must wake on the set
    // itself, not on a state it sees later.
    Helper setter({"signal", QString::fromStdString(named->name()), "1", "sr"});
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(pumpingWait({named.get()}, false, 20000, PumpMode::DispatchMessages), WAIT_OBJECT_0);
    // Under 10 s shows that the wait woke on the set rather than at its 20 s time-out.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(kReleasedWithinS));
    EXPECT_EQ(setter.finish(20000), 0);
}

// Each holder takes an entry in the shared state; closing gives it back.
TEST(NamedEvent, HoldersOfANameAreLimitedAndClosingMakesRoom)
{
    auto first = NamedEvent::create(uniqueName("holders"), false, false);
    ASSERT_TRUE(first);
    std::vector<std::unique_ptr<NamedEvent>> holders;
    // The creator counts as one holder, so the loop fills the rest: with a limit of 8 it opens 7
    // more.
    for (unsigned i = 1; i < NamedEvent::kMaxHolders; ++i) {
        holders.push_back(NamedEvent::open(first->name()));
        ASSERT_TRUE(holders.back()) << i;
    }
    setLastError(0);
    // One holder past the limit is refused with ERROR_TOO_MANY_OPEN_FILES.
    EXPECT_FALSE(NamedEvent::open(first->name()));
    EXPECT_EQ(lastError(), DWORD(ERROR_TOO_MANY_OPEN_FILES));
    // Closing one holder frees its entry for the next open.
    holders.pop_back();
    auto another = NamedEvent::open(first->name());
    ASSERT_TRUE(another);
    // The newcomer's entry counts its waits like any other.
    auto wait = std::async(std::launch::async, [&] { return another->wait(20000); });
    ASSERT_TRUE(first->waitForWaiters(1, 10000));
    first->set();
    ASSERT_EQ(wait.wait_for(std::chrono::seconds(kReleasedWithinS)), std::future_status::ready);
    EXPECT_EQ(wait.get(), WAIT_OBJECT_0);
    // The auto-reset set was taken by the newcomer's wait, so the event is unset again.
    EXPECT_FALSE(first->isSet());
}

TEST(NamedEvent, AHolderKilledOutrightFreesTheName)
{
    const std::string name = uniqueName("killed");
    Helper holder({"hold", QString::fromStdString(name)});
    ASSERT_EQ(holder.readLine(10000), "created");
    EXPECT_TRUE(NamedEvent::open(name));
    // The killed holder never closes its event, yet the name must be free afterwards.
    holder.kill(); // SIGKILL: no chance to close anything
    ASSERT_EQ(holder.finish(10000), -1);
    EXPECT_FALSE(NamedEvent::open(name));
    auto event = NamedEvent::create(name, true, false);
    ASSERT_TRUE(event);
    EXPECT_FALSE(event->alreadyExisted());
}

TEST(NamedEvent, ProcessesStartingTogetherAgreeOnOneCreator)
{
    // Five rounds, each on a new name, since one round may not meet the race.
    for (int round = 0; round < 5; ++round) {
        const std::string name = uniqueName("race");
        Helper a({"hold", QString::fromStdString(name)}), b({"hold", QString::fromStdString(name)});
        const std::string first = a.readLine(10000), second = b.readLine(10000);
        // Exactly one of the two helpers started together may report that it created the event.
        EXPECT_EQ(int(first == "created") + int(second == "created"), 1) << first << " " << second;
        a.closeInput();
        b.closeInput();
        EXPECT_EQ(a.finish(10000), 0);
        EXPECT_EQ(b.finish(10000), 0);
    }
}

} // namespace
