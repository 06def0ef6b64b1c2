/*
 * Tests CAsyncEvents, an asynchronous connection point that turns each firing into a queued record
 * and gives every subscriber a delivery thread of its own, through CTestSource, which owns one
 * such point. CTestSink records each call, with its arguments and thread, under a mutex and
 * signals through a condition variable. It can hold calls at a gate to keep its delivery thread
 * busy, answer with a chosen HRESULT, or unsubscribe from inside an event. The tests cover
 * ordering and priority, dropping sinks that answer as gone, unadvise from outside and from inside
 * a call, bounded teardown with hung local and remote sinks, concurrent firing, and sinks on a
 * pumping UI thread.
 */
#include "platform/com/activation.h"
#include "platform/com/apartment.h"
#include "platform/com/class_factory.h"
#include "platform/com/com_object.h"
#include "platform/com/local_server.h"
#include "platform/com/local_server_internal.h"
#include "platform/com/remote_connection.h"
#include "platform/com/tests/apartment_test_support.h"
#include "platform/kernel/event.h"
#include "platform/kernel/thread.h"
#include "platform/kernel/timing.h"
#include "platform/kernel/wait.h"
#include "shared/events/async_events.h"
#include "shared/events/tests/two_faced_sink.h"
#include "testing/test_bounds.h"

#include <QAbstractEventDispatcher>
#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>
#include <vector>

namespace {

struct DTestEvents : IDispatch {
    VYK_DECLARE_IID("{7D3F6A10-2B4C-4E8D-9F01-A1B2C3D4E5F6}")
    using BaseInterface = IDispatch;
};
// CAsyncEvents takes the IID as a pointer template argument, so it needs a named constexpr object.
constexpr IID kTestEventsIid = DTestEvents::iid;

constexpr DWORD kEventsWatchdogMs = 30000;

// While it lives, a teardown waits twice a generous bound for delivery threads: one that sits out that wait
// where it must not goes past the bound.
class LongStopWait {
public:
    // Stop waits are set process-wide, so the copy operations are deleted to leave exactly one
    // object that restores the setting.
    LongStopWait() { setDeliveryThreadStopMs(2 * test_bounds::kGenerousMs); }
    ~LongStopWait() { setDeliveryThreadStopMs(0); }
    LongStopWait(const LongStopWait&) = delete;
    LongStopWait& operator=(const LongStopWait&) = delete;
};

// A source with one asynchronous event point.
class CTestSource : public platform::ComObject<CTestSource, AsyncConnectionPointContainer> {
public:
    // Registers the point with the container, so FindConnectionPoint and EnumConnectionPoints can
    // return it.
    CTestSource() { AddEventPoint(events); }
    CAsyncEvents<CTestSource, &kTestEventsIid> events{*this};
};

// A sink that records what arrives and on which thread; it can hold its first calls at a gate, answer with a
// given result, or unsubscribe from inside an event.
class CTestSink : public platform::ComObject<CTestSink, DTestEvents> {
public:
    struct Call {
        DISPID dispid;
        std::vector<Variant> args;
        DWORD thread;
        int blocks = 0; // the times the calling thread's event loop had gone to sleep before this call
    };

    HRESULT GetTypeInfoCount(UINT* count) override
    {
        *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, const QString*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID dispid, REFIID, LCID, WORD, DISPPARAMS* params, Variant*, EXCEPINFO*,
                   UINT*) override
    {
        {
            std::unique_lock lock(mutex);
            // `blocks` is read at call time, so calls made within one wake of the event loop carry
            // the same count.
            Call call{dispid, {}, platform::currentThreadId(), blocks};
            for (UINT i = 0; i < params->cArgs; ++i)
                call.args.push_back(params->rgvarg[i]);
            calls.push_back(std::move(call));
            // Checked for equality after the push. With the default target of 0, `reached` is
            // therefore never set.
            if (calls.size() == target) reached.set();
            changed.notify_all();
            // The call is recorded before it waits here, so waitForCalls(1) returns while the
            // delivery thread is still inside Invoke. The wait also releases the mutex, so
            // openGate and snapshot can proceed.
            if (holdAtGate) changed.wait(lock, [&] { return !holdAtGate; });
        }
        // Runs after the mutex is released, so the test thread can keep reading calls while
        // Unadvise works.
        if (unadviseOn == dispid && point) {
            unadviseResult = point->Unadvise(cookie);
            unadvised.set();
        }
        return answer;
    }

    // Waits until `count` calls have arrived; false after the watchdog's time.
    bool waitForCalls(std::size_t count)
    {
        std::unique_lock lock(mutex);
        // Returns the predicate's value: false when fewer than `count` calls have come within the
        // watchdog's time.
        return changed.wait_for(lock, std::chrono::milliseconds(kEventsWatchdogMs),
                                [&] { return calls.size() >= count; });
    }
    void openGate()
    {
        std::lock_guard lock(mutex);
        holdAtGate = false;
        changed.notify_all();
    }
    std::vector<Call> snapshot()
    {
        std::lock_guard lock(mutex);
        // Returns a copy, so the caller can inspect calls without holding the lock while
        // deliveries go on.
        return calls;
    }

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Call> calls;
    bool holdAtGate = false;
    std::size_t target = 0;
    platform::Event reached{true, false};
    // Set by the test thread and read on a delivery thread.
    std::atomic<HRESULT> answer{S_OK};
    std::atomic<int> blocks{0};
    DISPID unadviseOn = -1;
    // Used only when a call's DISPID equals unadviseOn.
    IConnectionPoint* point = nullptr;
    DWORD cookie = 0;
    std::atomic<HRESULT> unadviseResult{E_FAIL};
    platform::Event unadvised{true, false};
};

class AsyncEventsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(CTestSource::create(source), S_OK);
        ASSERT_EQ(CTestSink::create(sink), S_OK);
    }
    DWORD advise(CTestSink* target)
    {
        DWORD cookie = 0;
        // EXPECT is used rather than ASSERT, because gtest's ASSERT cannot appear in a function
        // that returns a value.
        EXPECT_EQ(source->events.Advise(static_cast<DTestEvents*>(target), &cookie), S_OK);
        return cookie;
    }
    ComPtr<CTestSource> source;
    ComPtr<CTestSink> sink;
};

TEST_F(AsyncEventsTest, FiringWithoutSubscribersStartsNothing)
{
    // With no subscribers, firing succeeds and starts no thread.
    EXPECT_EQ(source->events.FireEvent(1, true, std::int32_t(5)), S_OK);
    EXPECT_EQ(source->events.DeliveryThreadCount(), 0u);
}

TEST_F(AsyncEventsTest, PointIsFoundThroughItsContainer)
{
    ComPtr<IConnectionPoint> point;
    ASSERT_EQ(source->FindConnectionPoint(kTestEventsIid, point.put()), S_OK);
    EXPECT_EQ(point.get(), static_cast<IConnectionPoint*>(&source->events));
    // An IID with no point gives CONNECT_E_NOCONNECTION.
    EXPECT_EQ(source->FindConnectionPoint(IID_IDispatch, point.put()), CONNECT_E_NOCONNECTION);
    ComPtr<IEnumConnectionPoints> points;
    ASSERT_EQ(source->EnumConnectionPoints(points.put()), S_OK);
    IConnectionPoint* found[2] = {};
    ULONG fetched = 0;
    // Asking for two points when there is one gives S_FALSE with one fetched. That pointer is
    // released afterwards.
    EXPECT_EQ(points->Next(2, found, &fetched), S_FALSE);
    ASSERT_EQ(fetched, 1u);
    found[0]->Release();
}

TEST_F(AsyncEventsTest, EventsArriveInOrderOnTheSinksOwnThreadWithTheirArguments)
{
    advise(sink.get());
    Variant text(QStringLiteral("first"));
    // Both arguments arrive in the same order, rgvarg[0] being the int 2.
    const Variant args[] = {Variant(std::int32_t(2)), text}; // Invoke order: the last argument first
    EXPECT_EQ(source->events.PostEvent(7, 2, args, TRUE), S_OK);
    // The call still shows "first", so the queued record holds the argument as it was when posted.
    text = Variant(QStringLiteral("changed after firing"));
    EXPECT_EQ(source->events.FireEvent(8, true), S_OK);
    ASSERT_TRUE(sink->waitForCalls(2));
    const auto calls = sink->snapshot();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].dispid, 7);
    ASSERT_EQ(calls[0].args.size(), 2u);
    EXPECT_EQ(calls[0].args[0].lVal(), 2);
    EXPECT_EQ(calls[0].args[1].bstrVal(), QStringLiteral("first"));
    EXPECT_EQ(calls[1].dispid, 8);
    EXPECT_NE(calls[0].thread, platform::currentThreadId());
    // Both events came on one thread that is not the firing thread.
    EXPECT_EQ(calls[0].thread, calls[1].thread);
    EXPECT_EQ(source->events.DeliveryThreadCount(), 1u);
}

TEST_F(AsyncEventsTest, LowPriorityWaitsBehindNormalEvents)
{
    advise(sink.get());
    // Holds event 1 at the gate so that events 2 to 5 all queue behind it. Once the gate opens,
    // the normal ones, 3 and 5, run before the low ones, 2 and 4, while each kind keeps its firing
    // order.
    sink->holdAtGate = true;
    source->events.FireEvent(1, true);
    ASSERT_TRUE(sink->waitForCalls(1));
    source->events.FireEvent(2, false);
    source->events.FireEvent(3, true);
    source->events.FireEvent(4, false);
    source->events.FireEvent(5, true);
    sink->openGate();
    ASSERT_TRUE(sink->waitForCalls(5));
    std::vector<DISPID> order;
    for (const auto& call : sink->snapshot())
        order.push_back(call.dispid);
    EXPECT_EQ(order, (std::vector<DISPID>{1, 3, 5, 2, 4}));
}

TEST_F(AsyncEventsTest, GoneSinkIsUnsubscribedByTheNextFiring)
{
    // Each of these four answers counts as a gone sink.
    for (HRESULT gone :
         {RPC_E_DISCONNECTED, CO_E_OBJNOTCONNECTED, VYK_E_SINK_THREAD_ENDED, VYK_E_CALL_FAILED}) {
        ComPtr<CTestSink> dead;
        ASSERT_EQ(CTestSink::create(dead), S_OK);
        dead->answer = gone;
        const DWORD cookie = advise(dead.get());
        EXPECT_EQ(source->events.FireEvent(1, true), S_OK);
        ASSERT_TRUE(dead->waitForCalls(1));
        // The thread ends itself; the firing after that finds it ended.
        ASSERT_TRUE(source->events.WaitForDeliveryThreadEnd(cookie, kEventsWatchdogMs));
        EXPECT_EQ(source->events.FireEvent(2, true), CO_S_NOTALLINTERFACES) << std::hex << gone;
        EXPECT_FALSE(source->events.HasSinks());
        EXPECT_EQ(source->events.Unadvise(cookie), CONNECT_E_NOCONNECTION);
        EXPECT_EQ(source->events.FireEvent(3, true), S_OK);
        EXPECT_EQ(dead->snapshot().size(), 1u);
    }
}

TEST_F(AsyncEventsTest, UnadviseOfAnUnknownCookieStopsNothing)
{
    const DWORD cookie = advise(sink.get());
    source->events.FireEvent(1, true);
    ASSERT_TRUE(sink->waitForCalls(1));
    // An unknown cookie leaves the running thread alone. The real cookie ends the thread before
    // Unadvise returns, as the count of 0 shows.
    EXPECT_EQ(source->events.Unadvise(cookie + 100), CONNECT_E_NOCONNECTION);
    EXPECT_EQ(source->events.DeliveryThreadCount(), 1u);
    EXPECT_EQ(source->events.Unadvise(cookie), S_OK);
    EXPECT_EQ(source->events.DeliveryThreadCount(), 0u);
    EXPECT_EQ(source->events.FireEvent(2, true), S_OK);
    EXPECT_EQ(sink->snapshot().size(), 1u);
}

TEST_F(AsyncEventsTest, UnadviseFromInsideAnEventDoesNotWaitForItself)
{
    sink->point = &source->events;
    // The sink unsubscribes from its own delivery thread during event 2. If Unadvise waited for
    // that thread to end, it would wait for itself.
    sink->unadviseOn = 2;
    sink->cookie = advise(sink.get());
    // The first call waits at the gate until the third is queued: fired after the unadvise, it would be
    // dropped rightly.
    sink->holdAtGate = true;
    source->events.FireEvent(1, true);
    ASSERT_TRUE(sink->waitForCalls(1));
    source->events.FireEvent(2, true);
    source->events.FireEvent(3, true); // waiting already: still delivered before the thread ends
    sink->openGate();
    // `unadvised` is set only after Unadvise has returned from inside the call.
    ASSERT_EQ(platform::waitForSingle(sink->unadvised, kEventsWatchdogMs), WAIT_OBJECT_0);
    EXPECT_EQ(sink->unadviseResult.load(), S_OK);
    ASSERT_TRUE(sink->waitForCalls(3));
    // Once the queue is drained, the subscription is gone and firing reaches no sink.
    EXPECT_EQ(source->events.FireEvent(4, true), S_OK);
    EXPECT_FALSE(source->events.HasSinks());
}

TEST_F(AsyncEventsTest, TeardownWithAHungSinkReturnsWithinItsTime)
{
    advise(sink.get());
    sink->holdAtGate = true;
    source->events.FireEvent(1, true);
    ASSERT_TRUE(sink->waitForCalls(1));
    const DWORD start = platform::tickCount();
    // The thread is stuck at the gate, so the stop waits its full time and then gives the thread
    // up. For a stop time of S ms, the time spent must lie between S - 100 and S + kGenerousMs.
    source->events.StopDeliveryThreads();
    const DWORD spent = platform::tickCount() - start;
    EXPECT_GE(spent, kDeliveryThreadStopMs - 100);
    EXPECT_LT(spent, kDeliveryThreadStopMs + test_bounds::kGenerousMs); // not for as long as the sink hangs
    EXPECT_EQ(source->events.DeliveryThreadCount(), 0u);
    // The subscription stays: the next event starts a new thread.
    sink->openGate();
    EXPECT_EQ(source->events.FireEvent(2, true), S_OK);
    ASSERT_TRUE(sink->waitForCalls(2));
}

TEST_F(AsyncEventsTest, ManyFiringThreadsKeepEachThreadsOrderAndOneThreadPerSink)
{
    ComPtr<CTestSink> second;
    ASSERT_EQ(CTestSink::create(second), S_OK);
    advise(sink.get());
    advise(second.get());
    constexpr int kFirers = 4;
    // Four firers send 300 events each, and every fifth event (i % 5 == 0) is low priority. The
    // DISPID is the firer's index, so each sink can tell the firers apart.
    constexpr int kEvents = 300;
    std::atomic<bool> stop{false};
    // Subscribers come and go meanwhile.
    std::thread churn([&] {
        while (!stop) {
            ComPtr<CTestSink> passing;
            CTestSink::create(passing);
            DWORD cookie = 0;
            if (SUCCEEDED(source->events.Advise(static_cast<DTestEvents*>(passing.get()), &cookie)))
                source->events.Unadvise(cookie);
        }
    });
    std::vector<std::thread> firers;
    for (int f = 0; f < kFirers; ++f)
        firers.emplace_back([&, f] {
            for (int i = 0; i < kEvents; ++i)
                source->events.FireEvent(f, i % 5 != 0, std::int32_t(i));
        });
    for (auto& firer : firers)
        firer.join();
    stop = true;
    churn.join();
    for (CTestSink* target : {sink.get(), second.get()}) {
        ASSERT_TRUE(target->waitForCalls(kFirers * kEvents));
        const auto calls = target->snapshot();
        EXPECT_EQ(calls.size(), std::size_t(kFirers * kEvents));
        // The last i seen per firer and priority, starting at -1 so that i = 0 passes. Normal and
        // low events may interleave, but each kind of one firer must rise. For example, firer 2's
        // event 10 is low and is checked against lastLow[2].
        int lastNormal[kFirers], lastLow[kFirers];
        std::fill(std::begin(lastNormal), std::end(lastNormal), -1);
        std::fill(std::begin(lastLow), std::end(lastLow), -1);
        for (const auto& call : calls) {
            // Every call to one sink came on the same thread.
            EXPECT_EQ(call.thread, calls.front().thread);
            const int i = call.args.at(0).lVal();
            int& last = i % 5 != 0 ? lastNormal[call.dispid] : lastLow[call.dispid];
            EXPECT_GT(i, last) << "firer " << call.dispid;
            last = i;
        }
    }
    EXPECT_EQ(source->events.DeliveryThreadCount(), 2u);
}

TEST_F(AsyncEventsTest, SinkOfTheUiThreadIsCalledOnIt)
{
    // Makes this thread a single-threaded apartment, so the sink made in SetUp, on this thread, is
    // called here.
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    constexpr int kEvents = 20;
    sink->target = kEvents;
    advise(sink.get());
    std::thread firer([&] {
        for (int i = 0; i < kEvents; ++i)
            source->events.FireEvent(1, true, std::int32_t(i));
    });
    // The UI thread's calls flow while it waits for every event to arrive.
    EXPECT_EQ(platform::pumpingWait({&sink->reached}, false, kEventsWatchdogMs,
                                    platform::PumpMode::DispatchMessages),
              WAIT_OBJECT_0);
    firer.join();
    const auto calls = sink->snapshot();
    ASSERT_EQ(calls.size(), std::size_t(kEvents));
    for (int i = 0; i < kEvents; ++i) {
        EXPECT_EQ(calls[i].thread, platform::currentThreadId());
        // The twenty events arrive in firing order, all on this thread.
        EXPECT_EQ(calls[i].args.at(0).lVal(), i);
    }
    // Ends the delivery thread while the apartment is still initialized.
    source->events.StopDeliveryThreads();
    CoUninitialize();
}

TEST_F(AsyncEventsTest, EventsFiredTogetherReachASinkOfTheUiThreadInOneWake)
{
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    // Counts each time this thread's event loop is about to sleep, and the count is stamped onto
    // every call.
    const QMetaObject::Connection counting =
        QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock,
                         [this] { ++sink->blocks; });
    constexpr int kEvents = 5;
    sink->target = kEvents;
    advise(sink.get());
    for (int i = 0; i < kEvents; ++i)
        source->events.FireEvent(1, i % 2 == 0, std::int32_t(i));
    ASSERT_EQ(platform::pumpingWait({&sink->reached}, false, kEventsWatchdogMs,
                                    platform::PumpMode::DispatchMessages),
              WAIT_OBJECT_0);
    QObject::disconnect(counting);
    const auto calls = sink->snapshot();
    ASSERT_EQ(calls.size(), std::size_t(kEvents));
    // Normal events before low ones, each kind in the order fired, all in the one wake.
    const int order[kEvents] = {0, 2, 4, 1, 3};
    for (int i = 0; i < kEvents; ++i) {
        EXPECT_EQ(calls[i].args.at(0).lVal(), order[i]);
        EXPECT_EQ(calls[i].thread, platform::currentThreadId());
        EXPECT_EQ(calls[i].blocks, calls[0].blocks) << "call " << i << " needed a wake of its own";
    }
    source->events.StopDeliveryThreads();
    CoUninitialize();
}

TEST_F(AsyncEventsTest, UnsubscribingOnTheUiThreadLetsItsPendingCallFinish)
{
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    // Lengthens the stop wait so that an Unadvise that waited for the blocked thread would go past
    // kGenerousMs.
    const LongStopWait longStopWait;
    const DWORD cookie = advise(sink.get());
    EXPECT_EQ(source->events.FireEvent(1, true), S_OK);
    // The delivery thread's call waits for this thread, which waits for the delivery thread to end.
    const DWORD start = platform::tickCount();
    // No message wait happens here, yet the call arrives on this thread during Unadvise. Unadvise
    // therefore lets the pending call run while it waits for the thread to end.
    EXPECT_EQ(source->events.Unadvise(cookie), S_OK);
    EXPECT_LT(platform::tickCount() - start, DWORD(test_bounds::kGenerousMs));
    ASSERT_EQ(sink->snapshot().size(), 1u);
    EXPECT_EQ(sink->snapshot()[0].thread, platform::currentThreadId());
    CoUninitialize();
}

using CTestEventsTwoFacedSink = two_faced::Sink<DTestEvents, 1>;

TEST_F(AsyncEventsTest, SinkOfTheUiThreadWhoseOwnDispatchIsAnotherGetsEventsThroughTheEventInterface)
{
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    {
        ComPtr<CTestEventsTwoFacedSink> twoFaced;
        ASSERT_EQ(CTestEventsTwoFacedSink::create(twoFaced), S_OK);
        DWORD cookie = 0;
        ASSERT_EQ(source->events.Advise(twoFaced->ownFace(), &cookie), S_OK);
        EXPECT_EQ(source->events.FireEvent(1, true), S_OK);
        EXPECT_EQ(platform::pumpingWait({&twoFaced->reached}, false, kEventsWatchdogMs,
                                        platform::PumpMode::DispatchMessages),
                  WAIT_OBJECT_0);
        // 1 means the event arrived through the DTestEvents face, not through the own IDispatch.
        EXPECT_EQ(twoFaced->answeredBy.load(), 1);
        EXPECT_EQ(twoFaced->calledOn.load(), platform::currentThreadId());
        EXPECT_EQ(source->events.Unadvise(cookie), S_OK);
    }
    CoUninitialize();
}

// Hands out one sink made beforehand.
class OneSinkFactory final : public platform::ComObject<OneSinkFactory, IClassFactory> {
public:
    IUnknown* sink = nullptr;
    HRESULT CreateInstance(IUnknown*, REFIID riid, void** ppv) override
    {
        // Every request gets the same sink, whatever the outer object.
        return sink->QueryInterface(riid, ppv);
    }
    HRESULT LockServer(BOOL) override { return S_OK; }
};

// A sink in another process that never answers (reached here over the local server's socket, as another
// process reaches it): the owner's teardown does not wait for it, and the delivery gives it up.
TEST_F(AsyncEventsTest, TeardownDoesNotWaitForARemoteSinkThatNeverAnswers)
{
    constexpr CLSID sinkClsid = makeGuid("{7D3F6A11-2B4C-4E8D-9F01-A1B2C3D4E5F6}");
    QTemporaryDir runtime;
    // Points the local server's runtime directory at a fresh temporary one. The variable is unset
    // at the end.
    qputenv("VYK_COM_RUNTIME_DIR", QFile::encodeName(runtime.filePath(QStringLiteral("run"))));
    platform::testing::StaThread server;
    const auto apartment = server.begin();
    DWORD registration = 0;
    // Registers the class object on the server's apartment thread, so the remote side of the sink
    // is served there.
    ASSERT_EQ(platform::Apartment::runOn(apartment,
                                         [&]() -> HRESULT {
                                             ComPtr<OneSinkFactory> factory;
                                             RETURN_IF_FAILED(OneSinkFactory::create(factory));
                                             factory->sink = static_cast<DTestEvents*>(sink.get());
                                             return CoRegisterClassObject(sinkClsid, factory.get(),
                                                                          CLSCTX_LOCAL_SERVER,
                                                                          REGCLS_MULTIPLEUSE, &registration);
                                         }),
              S_OK);
    ComPtr<IDispatch> remote;
    // Creates the object through the endpoint's socket, so `remote` is a proxy whose calls cross
    // that connection.
    ASSERT_EQ(platform::detail::requestOverEndpoint(platform::detail::connectToEndpoint(sinkClsid),
                                                    platform::wire::CallKind::CreateInstance, sinkClsid,
                                                    IID_IDispatch, remote.putVoid()),
              S_OK);
    DWORD cookie = 0;
    ASSERT_EQ(source->events.Advise(remote.get(), &cookie), S_OK);
    // The server thread takes the call and waits at the gate.
    sink->holdAtGate = true; // its thread takes the call and never answers
    source->events.FireEvent(1, true);
    ASSERT_TRUE(sink->waitForCalls(1));

    // The stop wait is now twice kGenerousMs, so returning within kGenerousMs shows the teardown
    // did not wait for this thread at all.
    const LongStopWait longStopWait;
    const DWORD start = platform::tickCount();
    source->events.StopDeliveryThreads();
    EXPECT_LT(platform::tickCount() - start, DWORD(test_bounds::kGenerousMs));

    // Cleanup in this order: release the server thread, unsubscribe, drop the proxy, revoke the
    // class, wait up to 10 s for each connection to close, then stop the server.
    sink->openGate();
    source->events.Unadvise(cookie);
    remote.reset();
    EXPECT_EQ(CoRevokeClassObject(registration), S_OK);
    platform::remote::forEachConnection(
        [](platform::remote::Connection& connection) { EXPECT_TRUE(connection.waitClosed(10000)); });
    server.stop();
    qunsetenv("VYK_COM_RUNTIME_DIR");
}

} // namespace
