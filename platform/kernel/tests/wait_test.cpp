#include "platform/kernel/event.h"
#include "platform/kernel/mutex.h"
#include "platform/kernel/semaphore.h"
#include "platform/kernel/thread.h"
#include "platform/kernel/wait.h"

#include "platform/base/win_error.h"
#include "platform/kernel/kernel_internal.h"
#include "platform/kernel/tests/kernel_test_support.h"
#include "testing/test_bounds.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace platform;

namespace {

enum class Kind {
    ManualSet,
    ManualUnset,
    AutoSet,
    AutoUnset,
    SemaphoreOne, // count 1 of 2
    SemaphoreZero,
    MutexFree,
    MutexHeldElsewhere,
    MutexAbandoned,
    ThreadEnded,
    ThreadRunning,
};

// One object of a case, with whatever keeps it in its state.
struct Fixture {
    std::shared_ptr<Waitable> object;
    std::shared_ptr<Event> event;
    std::shared_ptr<Semaphore> semaphore;
    std::shared_ptr<Mutex> mutex;
    std::shared_ptr<Thread> thread;
    std::shared_ptr<Event> letGo; // ends the helper thread

    // Whether another thread could take the object now.
    bool available() const
    {
        if (event) return event->isSet();
        if (semaphore) return semaphore->count() > 0;
        if (mutex) return mutex->ownerThreadId() == 0;
        return thread->hasEnded();
    }
    ~Fixture()
    {
        if (letGo) letGo->set();
        if (thread) waitForSingle(*thread, 5000);
    }
};

std::unique_ptr<Fixture> make(Kind kind)
{
    auto f = std::make_unique<Fixture>();
    auto holdingThread = [&](bool takeMutex) {
        f->letGo = Event::create(true, false);
        auto ready = Event::create(true, false);
        f->thread = Thread::start([mutex = f->mutex, letGo = f->letGo, ready, takeMutex]() -> DWORD {
            if (takeMutex) waitForSingle(*mutex, INFINITE);
            ready->set();
            waitForSingle(*letGo, INFINITE);
            if (takeMutex) mutex->release();
            return 0;
        });
        waitForSingle(*ready, 5000);
    };
    switch (kind) {
    case Kind::ManualSet:
    case Kind::ManualUnset:
    case Kind::AutoSet:
    case Kind::AutoUnset:
        f->event = Event::create(kind == Kind::ManualSet || kind == Kind::ManualUnset,
                                 kind == Kind::ManualSet || kind == Kind::AutoSet);
        f->object = f->event;
        break;
    case Kind::SemaphoreOne:
    case Kind::SemaphoreZero:
        f->semaphore = Semaphore::create(kind == Kind::SemaphoreOne ? 1 : 0, 2);
        f->object = f->semaphore;
        break;
    case Kind::MutexFree:
        f->mutex = Mutex::create();
        f->object = f->mutex;
        break;
    case Kind::MutexHeldElsewhere:
        f->mutex = Mutex::create();
        f->object = f->mutex;
        holdingThread(true);
        break;
    case Kind::MutexAbandoned: {
        f->mutex = Mutex::create();
        f->object = f->mutex;
        auto owner = Thread::start([mutex = f->mutex]() -> DWORD { return waitForSingle(*mutex, 0); });
        waitForSingle(*owner, 5000);
        break;
    }
    case Kind::ThreadEnded:
        f->thread = Thread::start([]() -> DWORD { return 7; });
        f->object = f->thread;
        waitForSingle(*f->thread, 5000);
        break;
    case Kind::ThreadRunning:
        holdingThread(false);
        f->object = f->thread;
        break;
    }
    return f;
}

struct WaitCase {
    const char* name;
    std::vector<Kind> objects;
    bool waitAll;
    DWORD timeoutMs;
    DWORD expected;
    std::vector<bool> availableAfter;
};

void PrintTo(const WaitCase& c, std::ostream* os)
{
    *os << c.name;
}

class WaitSemantics : public ::testing::TestWithParam<WaitCase> {};

TEST_P(WaitSemantics, ResultAndWhatWasTaken)
{
    const WaitCase& c = GetParam();
    std::vector<std::unique_ptr<Fixture>> fixtures;
    std::vector<Waitable*> objects;
    for (Kind kind : c.objects) {
        fixtures.push_back(make(kind));
        objects.push_back(fixtures.back()->object.get());
    }
    EXPECT_EQ(waitForMultiple(objects, c.waitAll, c.timeoutMs), c.expected);
    for (std::size_t i = 0; i < fixtures.size(); ++i)
        EXPECT_EQ(fixtures[i]->available(), c.availableAfter[i]) << "object " << i;
    // A mutex taken by the wait is owned by this thread; give it back.
    for (auto& f : fixtures) {
        if (f->mutex && f->mutex->ownerThreadId() == currentThreadId()) {
            while (f->mutex->recursionCount() > 0)
                f->mutex->release();
        }
    }
}

using K = Kind;
const WaitCase kWaitCases[] = {
    {"ManualEventStaysSet", {K::ManualSet}, false, 0, WAIT_OBJECT_0, {true}},
    {"AutoEventIsConsumed", {K::AutoSet}, false, 0, WAIT_OBJECT_0, {false}},
    {"UnsetEventTimesOutAtZero", {K::ManualUnset}, false, 0, WAIT_TIMEOUT, {false}},
    {"UnsetEventTimesOutFinite", {K::AutoUnset}, false, 20, WAIT_TIMEOUT, {false}},
    {"SemaphoreTakesOneCount", {K::SemaphoreOne}, false, 0, WAIT_OBJECT_0, {false}},
    {"EmptySemaphoreTimesOut", {K::SemaphoreZero}, false, 20, WAIT_TIMEOUT, {false}},
    {"AnyTakesOnlyTheLowestSignalled",
     {K::ManualUnset, K::AutoSet, K::SemaphoreOne},
     false,
     0,
     WAIT_OBJECT_0 + 1,
     {false, false, true}},
    {"AllWithOneMissingTakesNothing",
     {K::AutoSet, K::SemaphoreOne, K::ManualUnset},
     true,
     20,
     WAIT_TIMEOUT,
     {true, true, false}},
    {"AllTakesEveryObject",
     {K::MutexFree, K::SemaphoreOne, K::AutoSet},
     true,
     0,
     WAIT_OBJECT_0,
     {false, false, false}},
    {"AllWithMutexHeldElsewhereTakesNothing",
     {K::SemaphoreOne, K::MutexHeldElsewhere, K::AutoSet},
     true,
     20,
     WAIT_TIMEOUT,
     {true, false, true}},
    {"MutexHeldElsewhereTimesOut", {K::MutexHeldElsewhere}, false, 20, WAIT_TIMEOUT, {false}},
    {"AbandonedMutexInAny",
     {K::ManualUnset, K::MutexAbandoned},
     false,
     0,
     WAIT_ABANDONED_0 + 1,
     {false, false}},
    {"AbandonedMutexInAll", {K::AutoSet, K::MutexAbandoned}, true, 0, WAIT_ABANDONED_0 + 1, {false, false}},
    {"EndedThreadIsSignalled", {K::ThreadEnded}, false, 0, WAIT_OBJECT_0, {true}},
    {"RunningThreadTimesOut", {K::ThreadRunning}, false, 20, WAIT_TIMEOUT, {false}},
};

INSTANTIATE_TEST_SUITE_P(Cases, WaitSemantics, ::testing::ValuesIn(kWaitCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WaitArguments, InvalidListsFail)
{
    Event a(true, true);
    std::vector<Waitable*> none;
    std::vector<Waitable*> tooMany(MAXIMUM_WAIT_OBJECTS + 1, &a);
    struct Case {
        std::vector<Waitable*> objects;
        bool waitAll;
        DWORD error;
    } cases[] = {
        {none, false, ERROR_INVALID_PARAMETER},
        {tooMany, false, ERROR_INVALID_PARAMETER},
        {{&a, nullptr}, false, ERROR_INVALID_HANDLE},
        {{&a, &a}, true, ERROR_INVALID_PARAMETER},
    };
    for (auto& c : cases) {
        setLastError(0);
        EXPECT_EQ(waitForMultiple(c.objects, c.waitAll, 0), WAIT_FAILED);
        EXPECT_EQ(lastError(), DWORD(c.error));
    }
    EXPECT_EQ(waitForMultiple({&a, &a}, false, 0),
              WAIT_OBJECT_0); // the same object twice is fine in a wait-any
}

TEST(WaitTiming, FiniteTimeOutWaitsAboutThatLong)
{
    Event never(true, false);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(waitForSingle(never, 50), WAIT_TIMEOUT);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_GE(elapsed, std::chrono::milliseconds(49));
    EXPECT_LT(elapsed, test_bounds::kGenerous); // not seconds for milliseconds, nor forever
}

TEST(WaitWakeups, SetReleasesAnInfiniteWaiter)
{
    kernel_test::Watchdog watchdog(test_bounds::kDeadlockMs);
    Event event(false, false);
    auto waiter = Thread::start([&]() -> DWORD { return waitForSingle(event, INFINITE); });
    event.set();
    ASSERT_EQ(waitForSingle(*waiter, 10000), WAIT_OBJECT_0);
    EXPECT_EQ(waiter->exitCode(), WAIT_OBJECT_0);
    EXPECT_FALSE(event.isSet());
}

namespace {

// Threads that each wait on `object` without a time-out; once this returns, all of them block in the wait.
std::vector<std::shared_ptr<Thread>> blockedWaiters(Waitable& object, int count)
{
    std::vector<std::shared_ptr<Thread>> threads;
    for (int i = 0; i < count; ++i)
        threads.push_back(Thread::start([&object]() -> DWORD { return waitForSingle(object, INFINITE); }));
    EXPECT_TRUE(kernel_test::waitUntil([&] { return object.blockedWaitCount() == std::size_t(count); }));
    return threads;
}

// How many of the threads have ended, each with its wait satisfied.
int endedWaiters(const std::vector<std::shared_ptr<Thread>>& threads)
{
    int ended = 0;
    for (const auto& thread : threads) {
        if (waitForSingle(*thread, 0) == WAIT_OBJECT_0) {
            EXPECT_EQ(thread->exitCode(), WAIT_OBJECT_0);
            ++ended;
        }
    }
    return ended;
}

// Waits until `released` of the threads have ended and the others block in their wait again (a wake makes
// every waiter look); false when that did not come.
bool settled(Waitable& object, const std::vector<std::shared_ptr<Thread>>& threads, int released)
{
    return kernel_test::waitUntil([&] {
        return endedWaiters(threads) == released &&
               object.blockedWaitCount() == threads.size() - std::size_t(released);
    });
}

// Signals `object` for each waiter still blocked and waits until all have ended.
void letTheRestGo(const std::function<void()>& releaseOne,
                  const std::vector<std::shared_ptr<Thread>>& threads)
{
    for (int left = int(threads.size()) - endedWaiters(threads); left > 0; --left)
        releaseOne();
    for (const auto& thread : threads)
        ASSERT_EQ(waitForSingle(*thread, test_bounds::kGenerousMs), WAIT_OBJECT_0);
}

} // namespace

// Only released waiters consume: one auto-reset set releases one of two waiters, a semaphore release of
// two counts releases two of three; the others stay blocked.
TEST(WaitWakeups, ConsumingObjectsReleaseOnlyAsManyWaitersAsTheyHave)
{
    kernel_test::Watchdog watchdog(test_bounds::kDeadlockMs);
    struct Case {
        std::shared_ptr<Waitable> object;
        std::function<void()> signal;
        std::function<void()> releaseOne;
        int waiters;
        int released;
    };
    auto event = Event::create(false, false);
    auto semaphore = Semaphore::create(0, 5);
    Case cases[] = {
        {event, [&] { event->set(); }, [&] { event->set(); }, 2, 1},
        {semaphore, [&] { semaphore->release(2); }, [&] { semaphore->release(); }, 3, 2},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.waiters);
        const auto threads = blockedWaiters(*c.object, c.waiters);
        c.signal();
        EXPECT_TRUE(settled(*c.object, threads, c.released)) << endedWaiters(threads) << " ended";
        EXPECT_FALSE(event->isSet());
        EXPECT_EQ(semaphore->count(), 0);
        letTheRestGo(c.releaseOne, threads);
    }
    EXPECT_FALSE(event->isSet());
    EXPECT_EQ(semaphore->count(), 0);
}

// Auto-reset sets made one after another reach as many blocked waiters as there were sets; sets with nobody
// blocked do not add up.
TEST(WaitWakeups, QuickAutoResetSetsReleaseOneBlockedWaiterEach)
{
    kernel_test::Watchdog watchdog(test_bounds::kDeadlockMs);
    struct Case {
        int waiters;
        int sets;
        int released;
    };
    const Case cases[] = {
        {2, 2, 2}, {3, 2, 2},
        {3, 3, 3}, {1, 2, 1}, // the second set finds nobody else blocked: the event stays set
        {1, 3, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.waiters << " waiters, " << c.sets << " sets");
        Event event(false, false);
        const auto threads = blockedWaiters(event, c.waiters);
        for (int i = 0; i < c.sets; ++i)
            event.set();
        EXPECT_TRUE(settled(event, threads, c.released)) << endedWaiters(threads) << " ended";
        // What is left pending is at most one set, and only when sets outnumbered the waiters.
        EXPECT_EQ(waitForSingle(event, 0), c.sets > c.waiters ? WAIT_OBJECT_0 : WAIT_TIMEOUT);
        EXPECT_EQ(waitForSingle(event, 0), WAIT_TIMEOUT);
        letTheRestGo([&] { event.set(); }, threads);
    }
}

namespace {

// A waitable object of the test's own, signalled under the kernel lock as the kernel's objects are.
class Flag : public Waitable {
public:
    void raiseLocked()
    {
        raised_ = true;
        wakeWaitersLocked();
    }

protected:
    bool isSignaledFor(DWORD) const override { return raised_; }
    bool acquire(DWORD) override { return false; }

private:
    bool raised_ = false;
};

// A thread's state letter and voluntary context switches, from /proc.
std::pair<char, long> threadSleeps(int tid)
{
    char state = '?';
    long switches = -1;
    std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    if (const auto close = text.rfind(')'); close != std::string::npos && close + 2 < text.size())
        state = text[close + 2];
    std::ifstream status("/proc/self/task/" + std::to_string(tid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0) switches = std::stol(line.substr(24));
    return {state, switches};
}

} // namespace

// A blocked thread is woken once its waker has let the kernel's lock go, not while the waker holds it: woken
// into the held lock, it would only sleep on the lock in turn (a second sleep per wake, on a busy machine
// for most wakes). The waker here keeps the lock for a while after the wake: the waiter must not stir.
TEST(WaitWakeups, AWaiterIsWokenOnlyOnceItsWakerHasLetTheLockGo)
{
    kernel_test::Watchdog watchdog(test_bounds::kDeadlockMs);
    Flag flag;
    std::atomic<int> tid{0};
    std::atomic<DWORD> result{WAIT_FAILED};
    std::thread waiter([&] {
        tid = int(::gettid());
        result = waitForSingle(flag, 30000);
    });
    // Registered and asleep (a registered waiter runs only on its way into the sleep).
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while ((flag.blockedWaitCount() == 0 || tid == 0 || threadSleeps(tid).first != 'S') &&
           std::chrono::steady_clock::now() < bound)
        std::this_thread::yield();
    const long before = threadSleeps(tid).second;
    long during = before;
    {
        std::lock_guard lock(detail::kernelLock());
        flag.raiseLocked();
        const auto window = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
        while (during == before && std::chrono::steady_clock::now() < window) {
            std::this_thread::yield();
            during = threadSleeps(tid).second;
        }
    }
    waiter.join();
    EXPECT_EQ(result, WAIT_OBJECT_0);
    EXPECT_EQ(during, before) << "the waiter woke and slept again while its waker held the lock";
}

// A wait-all blocked on a held mutex must not sit on the semaphore count meanwhile.
TEST(WaitAll, HoldsNothingWhileWaitingForTheRest)
{
    kernel_test::Watchdog watchdog(test_bounds::kDeadlockMs);
    auto mutex = Mutex::create();
    auto semaphore = Semaphore::create(1, 1);
    auto mutexTaken = Event::create(true, false);
    auto letGo = Event::create(true, false);
    auto owner = Thread::start([&]() -> DWORD {
        waitForSingle(*mutex, INFINITE);
        mutexTaken->set();
        waitForSingle(*letGo, INFINITE);
        mutex->release();
        return 0;
    });
    ASSERT_EQ(waitForSingle(*mutexTaken, 5000), WAIT_OBJECT_0);
    auto allWaiter = Thread::start([&]() -> DWORD {
        const DWORD result = waitForMultiple({mutex.get(), semaphore.get()}, true, 10000);
        mutex->release();
        semaphore->release();
        return result;
    });
    // Meanwhile the count stays free for others, again and again.
    for (int i = 0; i < 20; ++i) {
        ASSERT_EQ(waitForSingle(*semaphore, 1000), WAIT_OBJECT_0);
        ASSERT_TRUE(semaphore->release());
    }
    EXPECT_EQ(waitForSingle(*allWaiter, 0), WAIT_TIMEOUT);
    letGo->set();
    ASSERT_EQ(waitForSingle(*allWaiter, 10000), WAIT_OBJECT_0);
    EXPECT_EQ(allWaiter->exitCode(), WAIT_OBJECT_0);
    EXPECT_EQ(semaphore->count(), 1);
    waitForSingle(*owner, 5000);
}

// The player's pattern under stress: workers wait on {state mutex, buffer semaphore, run event} together
// while other threads take semaphore counts alone and a toggler turns the run event on and off.
TEST(WaitAll, MutexSemaphoreAndEventAreTakenTogetherUnderStress)
{
    kernel_test::Watchdog watchdog(test_bounds::kDeadlockMs);
    constexpr int kWorkers = 4, kStealers = 2, kRounds = 300, kSlots = 2;
    auto mutex = Mutex::create();
    auto seats = Semaphore::create(kSlots, kSlots);
    auto run = Event::create(true, true);
    auto stop = Event::create(true, false);
    std::atomic<int> inside{0}, failures{0}, steps{0};

    std::vector<std::shared_ptr<Thread>> workers;
    for (int w = 0; w < kWorkers; ++w) {
        workers.push_back(Thread::start([&]() -> DWORD {
            for (int i = 0; i < kRounds; ++i) {
                if (waitForMultiple({mutex.get(), seats.get(), run.get()}, true, 20000) != WAIT_OBJECT_0) {
                    ++failures;
                    return 1;
                }
                if (++inside != 1) ++failures;
                ++steps;
                --inside;
                if (!mutex->release() || !seats->release()) ++failures;
            }
            return 0;
        }));
    }
    std::vector<std::shared_ptr<Thread>> helpers;
    for (int s = 0; s < kStealers; ++s) {
        helpers.push_back(Thread::start([&]() -> DWORD {
            while (waitForSingle(*stop, 0) == WAIT_TIMEOUT) {
                if (waitForMultiple({seats.get(), stop.get()}, false, 1000) == WAIT_OBJECT_0 &&
                    !seats->release())
                    ++failures;
            }
            return 0;
        }));
    }
    helpers.push_back(Thread::start([&]() -> DWORD {
        while (waitForSingle(*stop, 0) == WAIT_TIMEOUT) {
            run->reset();
            std::this_thread::yield();
            run->set();
        }
        return 0;
    }));
    for (auto& t : workers)
        ASSERT_EQ(waitForSingle(*t, 60000), WAIT_OBJECT_0);
    stop->set();
    run->set();
    for (auto& t : helpers)
        ASSERT_EQ(waitForSingle(*t, 10000), WAIT_OBJECT_0);
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(steps.load(), kWorkers * kRounds);
    EXPECT_EQ(seats->count(), kSlots);
    EXPECT_EQ(mutex->ownerThreadId(), 0u);
}

} // namespace
