#include "platform/com/apartment.h"
#include "platform/com/tests/apartment_test_support.h"
#include "testing/joined_thread.h"
#include "testing/test_bounds.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <latch>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using platform::Apartment;
using platform::testing::StaThread;
using platform::testing::Watchdog;

namespace {

// Runs `body` on a fresh thread and waits for it.
template <class F> void onFreshThread(F body)
{
    std::thread thread(body);
    thread.join();
}

struct InitCase {
    const char* name;
    DWORD first;
    DWORD second;
    HRESULT secondResult;
};

TEST(ApartmentInit, SecondCallReportsSameOrChangedMode)
{
    const InitCase cases[] = {
        {"sta then sta", COINIT_APARTMENTTHREADED, COINIT_APARTMENTTHREADED, S_FALSE},
        {"mta then mta", COINIT_MULTITHREADED, COINIT_MULTITHREADED, S_FALSE},
        {"sta then mta", COINIT_APARTMENTTHREADED, COINIT_MULTITHREADED, RPC_E_CHANGED_MODE},
        {"mta then sta", COINIT_MULTITHREADED, COINIT_APARTMENTTHREADED, RPC_E_CHANGED_MODE},
        {"extra flags keep the mode", COINIT_APARTMENTTHREADED,
         COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE, S_FALSE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        onFreshThread([&] {
            EXPECT_EQ(CoInitializeEx(nullptr, c.first), S_OK);
            const auto apartment = Apartment::current();
            EXPECT_EQ(CoInitializeEx(nullptr, c.second), c.secondResult);
            EXPECT_EQ(Apartment::current(), apartment);
            if (c.secondResult == S_FALSE) CoUninitialize();
            // Still inside: the first call is not yet balanced.
            EXPECT_EQ(Apartment::current(), apartment);
            CoUninitialize();
            EXPECT_EQ(Apartment::current(), nullptr);
        });
    }
}

TEST(ApartmentInit, RefusesReservedArgumentAndIgnoresUnbalancedUninitialize)
{
    onFreshThread([] {
        int reserved = 0;
        EXPECT_EQ(CoInitializeEx(&reserved, COINIT_MULTITHREADED), E_INVALIDARG);
        EXPECT_EQ(Apartment::current(), nullptr);
        CoUninitialize();
        EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
        EXPECT_EQ(Apartment::current(), Apartment::multiThreaded());
        CoUninitialize();
    });
}

TEST(ApartmentInit, LastUninitializeEndsTheSingleThreadedApartment)
{
    onFreshThread([] {
        ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
        const auto apartment = Apartment::current();
        EXPECT_TRUE(apartment->isConnected());
        CoUninitialize();
        EXPECT_FALSE(apartment->isConnected());
        // A new STA on the same thread is a new apartment.
        ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
        EXPECT_NE(Apartment::current(), apartment);
        CoUninitialize();
    });
}

TEST(ApartmentInit, ThreadEndingInsideItsApartmentEndsIt)
{
    std::shared_ptr<Apartment> apartment;
    onFreshThread([&] {
        ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
        apartment = Apartment::current();
        // No CoUninitialize: the thread just ends.
    });
    ASSERT_TRUE(apartment);
    EXPECT_FALSE(apartment->isConnected());
    EXPECT_EQ(Apartment::runOn(apartment, [] { return S_OK; }), RPC_E_DISCONNECTED);
}

class ApartmentCalls : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        worker = thread.begin();
    }
    void TearDown() override
    {
        thread.stop();
        CoUninitialize();
    }

    Watchdog watchdog{test_bounds::kDeadlock, "apartment call"};
    StaThread thread;
    std::shared_ptr<Apartment> worker;
};

TEST_F(ApartmentCalls, RunOnExecutesOnTheApartmentThreadAndReturnsItsResult)
{
    QThread* ranOn = nullptr;
    EXPECT_EQ(Apartment::runOn(worker,
                               [&] {
                                   ranOn = QThread::currentThread();
                                   return S_FALSE;
                               }),
              S_FALSE);
    EXPECT_EQ(ranOn, thread.qThread());
}

// The apartment's copy of the call is gone when runOn returns: its code may be in a library that the caller
// unloads next (a component library whose last object went), and the apartment's thread must not run it then.
TEST_F(ApartmentCalls, TheApartmentsCopyOfTheCallIsGoneWhenTheCallReturns)
{
    for (int i = 0; i < 300; ++i) {
        const auto token = std::make_shared<int>(0);
        const std::function<HRESULT()> call = [token] { return S_OK; };
        ASSERT_EQ(Apartment::runOn(worker, call), S_OK);
        ASSERT_EQ(token.use_count(), 2) << "run " << i; // this test's and the call's own
    }
}

TEST_F(ApartmentCalls, RunsDirectlyForOwnMultithreadedOrNoApartment)
{
    const std::shared_ptr<Apartment> targets[] = {Apartment::current(), Apartment::multiThreaded(), nullptr};
    for (const auto& target : targets) {
        QThread* ranOn = nullptr;
        EXPECT_EQ(Apartment::runOn(target,
                                   [&] {
                                       ranOn = QThread::currentThread();
                                       return S_OK;
                                   }),
                  S_OK);
        EXPECT_EQ(ranOn, QThread::currentThread());
    }
}

TEST_F(ApartmentCalls, CallBackIntoWaitingCallerDoesNotDeadlock)
{
    const auto mine = Apartment::current();
    QThread* callbackRanOn = nullptr;
    const HRESULT hr = Apartment::runOn(worker, [&] {
        return Apartment::runOn(mine, [&] {
            callbackRanOn = QThread::currentThread();
            return E_ABORT;
        });
    });
    EXPECT_EQ(hr, E_ABORT);
    EXPECT_EQ(callbackRanOn, QThread::currentThread());
}

TEST_F(ApartmentCalls, WaitingCallerKeepsItsQtEventsFlowing)
{
    // The callee finishes only once a timer of the waiting caller's thread has fired.
    std::mutex mutex;
    std::condition_variable fired;
    bool timerRan = false;
    QTimer::singleShot(0, [&] {
        std::lock_guard lock(mutex);
        timerRan = true;
        fired.notify_all();
    });
    EXPECT_EQ(Apartment::runOn(worker,
                               [&] {
                                   std::unique_lock lock(mutex);
                                   return fired.wait_for(lock, test_bounds::kGenerous,
                                                         [&] { return timerRan; })
                                              ? S_OK
                                              : E_ABORT;
                               }),
              S_OK);
}

// An event dispatcher that notes the flags each processEvents call gets and delivers posted events only (no
// timers, no sockets): it shows what a waiting caller lets through.
class FlagNotingDispatcher final : public QAbstractEventDispatcher {
public:
    struct Notes {
        std::mutex mutex;
        std::condition_variable changed;
        std::vector<QEventLoop::ProcessEventsFlags> calls;
    };
    explicit FlagNotingDispatcher(std::shared_ptr<Notes> notes) : m_notes(std::move(notes)) {}

    bool processEvents(QEventLoop::ProcessEventsFlags flags) override
    {
        m_woken = false; // before the note: a wake that follows it must not be lost
        {
            std::lock_guard lock(m_notes->mutex);
            m_notes->calls.push_back(flags);
        }
        m_notes->changed.notify_all();
        QCoreApplication::sendPostedEvents();
        if (flags & QEventLoop::WaitForMoreEvents) {
            std::unique_lock lock(m_wakeMutex);
            m_wake.wait(lock, [this] { return m_woken.load(); });
        }
        return true;
    }
    void wakeUp() override
    {
        {
            std::lock_guard lock(m_wakeMutex);
            m_woken = true;
        }
        m_wake.notify_all();
    }
    void interrupt() override { wakeUp(); }
    void registerSocketNotifier(QSocketNotifier*) override {}
    void unregisterSocketNotifier(QSocketNotifier*) override {}
    void registerTimer(int, qint64, Qt::TimerType, QObject*) override {}
    bool unregisterTimer(int) override { return false; }
    bool unregisterTimers(QObject*) override { return false; }
    QList<TimerInfo> registeredTimers(QObject*) const override { return {}; }
    int remainingTime(int) override { return -1; }

private:
    std::shared_ptr<Notes> m_notes;
    std::mutex m_wakeMutex;
    std::condition_variable m_wake;
    std::atomic<bool> m_woken{false};
};

TEST_F(ApartmentCalls, WaitingCallerHoldsBackUserInput)
{
    // A click or key delivered while a UI thread waits would reach widgets in the middle of its call; it must
    // stay queued until the call is back.
    auto notes = std::make_shared<FlagNotingDispatcher::Notes>();
    HRESULT result = E_FAIL;
    vyk::testing::JoinedThread caller(
        [&] {
            CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
            result = Apartment::runOn(worker, [&] {
                // Return only once the caller is waiting in its dispatcher.
                std::unique_lock lock(notes->mutex);
                return notes->changed.wait_for(lock, test_bounds::kGenerous,
                                               [&] { return !notes->calls.empty(); })
                           ? S_OK
                           : E_FAIL;
            });
            CoUninitialize();
        },
        "caller", [notes] { return new FlagNotingDispatcher(notes); });
    ASSERT_TRUE(caller.join(std::chrono::milliseconds(15000)));
    EXPECT_EQ(result, S_OK);
    std::lock_guard lock(notes->mutex);
    ASSERT_FALSE(notes->calls.empty());
    for (const auto flags : notes->calls)
        EXPECT_TRUE(flags.testFlag(QEventLoop::ExcludeUserInputEvents)) << flags.toInt();
}

TEST_F(ApartmentCalls, TwoApartmentsCallingEachOtherAtOnceBothComplete)
{
    StaThread other;
    const auto second = other.begin();
    std::latch bothInside(2);
    std::atomic<int> done = 0;
    // Each worker calls the other while the other is itself waiting in a call: both must be served.
    auto crossCall = [&](std::shared_ptr<Apartment> from, std::shared_ptr<Apartment> to) {
        return Apartment::runOn(from, [&, to] {
            bothInside.arrive_and_wait();
            return Apartment::runOn(to, [&] {
                ++done;
                return S_OK;
            });
        });
    };
    std::thread a([&] { EXPECT_EQ(crossCall(worker, second), S_OK); });
    std::thread b([&] { EXPECT_EQ(crossCall(second, worker), S_OK); });
    a.join();
    b.join();
    EXPECT_EQ(done, 2);
    other.stop();
}

TEST_F(ApartmentCalls, ExceptionInCallBecomesServerFault)
{
    EXPECT_EQ(Apartment::runOn(worker, []() -> HRESULT { throw std::runtime_error("callee failed"); }),
              RPC_E_SERVERFAULT);
}

TEST_F(ApartmentCalls, EndedApartmentRefusesCallsAtOnce)
{
    thread.stop();
    EXPECT_FALSE(worker->isConnected());
    bool ran = false;
    EXPECT_EQ(Apartment::runOn(worker,
                               [&] {
                                   ran = true;
                                   return S_OK;
                               }),
              RPC_E_DISCONNECTED);
    EXPECT_FALSE(worker->post([&] { ran = true; }));
    EXPECT_FALSE(ran);
}

TEST_F(ApartmentCalls, CallsQueuedWhenApartmentEndsFailAndNeverRun)
{
    std::latch inside(1);
    std::latch release(1);
    std::atomic<bool> queuedRan = false;
    std::atomic<bool> taskRan = false;
    // The worker is busy in a first call that ends by leaving the apartment; a task and a call queue up
    // behind it.
    std::thread busy([&] {
        EXPECT_EQ(Apartment::runOn(worker,
                                   [&] {
                                       inside.count_down();
                                       release.wait();
                                       CoUninitialize();
                                       return S_OK;
                                   }),
                  S_OK);
    });
    inside.wait();
    EXPECT_TRUE(worker->post([&] { taskRan = true; }));
    // The call may be queued before or after the end; either way it fails without running.
    std::thread waiting([&] {
        EXPECT_EQ(Apartment::runOn(worker,
                                   [&] {
                                       queuedRan = true;
                                       return S_OK;
                                   }),
                  RPC_E_DISCONNECTED);
    });
    release.count_down();
    busy.join();
    waiting.join();
    EXPECT_FALSE(worker->isConnected());
    EXPECT_FALSE(queuedRan);
    EXPECT_FALSE(taskRan);
}

TEST(ApartmentHost, CallersRacingItsStartAllGetTheOneHost)
{
    // Runs in a process of its own, so the host is not started yet and every caller meets its start.
    Watchdog watchdog{test_bounds::kDeadlock, "host start"};
    constexpr int callers = 4;
    std::latch go(callers);
    std::vector<std::shared_ptr<Apartment>> hosts(callers);
    std::vector<std::thread> threads;
    for (int i = 0; i < callers; ++i)
        threads.emplace_back([&, i] {
            go.arrive_and_wait();
            hosts[i] = Apartment::host();
        });
    for (auto& thread : threads)
        thread.join();
    for (int i = 0; i < callers; ++i) {
        EXPECT_NE(hosts[i], nullptr) << "caller " << i;
        EXPECT_EQ(hosts[i], hosts[0]) << "caller " << i;
    }
}

TEST(ApartmentHost, HostApartmentIsAnStaOnAThreadOfItsOwn)
{
    const auto host = Apartment::host();
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host->kind(), Apartment::Kind::SingleThreaded);
    EXPECT_EQ(Apartment::host(), host);
    QThread* ranOn = nullptr;
    EXPECT_EQ(Apartment::runOn(host,
                               [&] {
                                   ranOn = QThread::currentThread();
                                   return S_OK;
                               }),
              S_OK);
    EXPECT_EQ(ranOn, host->thread());
    EXPECT_NE(ranOn, QThread::currentThread());
}

// The waiter of a remote call frees its PendingResult as soon as the result is in, while the thread that
// completed it may still be inside complete(): nothing of the freed call may be touched then (seen by
// ThreadSanitizer as a use after free when the notification came after the lock).
TEST(PendingResult, TheWaiterMayFreeItAsSoonAsItIsComplete)
{
    for (int round = 0; round < 300; ++round) {
        std::thread waiter([] {
            auto pending = std::make_unique<platform::PendingResult>();
            std::thread completer([raw = pending.get()] { raw->complete(E_ABORT); });
            EXPECT_EQ(pending->wait(), E_ABORT);
            pending.reset();
            completer.join();
        });
        waiter.join();
    }
}

} // namespace
