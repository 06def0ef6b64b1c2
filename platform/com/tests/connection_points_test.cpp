/*
 * Exercises connection points. A source object adds one point for each outgoing IID and fires
 * events through it, and sinks built on DispatchImpl or a vtable interface advise and record what
 * reaches them. The tests cover cookies, snapshot enumerators, the point's hold on its object,
 * unadvising from inside an event, and firing while another thread advises. They also check that a
 * sink advised from an STA thread is called and released on that thread, through the dispatch
 * table matching the point's IID.
 */
#include "platform/com/apartment.h"
#include "platform/com/com_object.h"
#include "platform/com/connection_points.h"
#include "platform/com/dispatch.h"
#include "platform/com/marshal.h"
#include "platform/com/tests/apartment_test_support.h"
#include "testing/test_bounds.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// The outgoing dispatch interface of the source.
struct DTickEvents : IDispatch {
    VYK_DECLARE_IID("9C8B7A60-1111-4D2E-9F30-AABBCCDDEE01")
};
struct ISource : IUnknown {
    VYK_DECLARE_IID("9C8B7A60-1111-4D2E-9F30-AABBCCDDEE02")
};
struct DOtherEvents : IDispatch {
    VYK_DECLARE_IID("9C8B7A60-1111-4D2E-9F30-AABBCCDDEE03")
};

// The DISPID under which every sink table in this file takes the Tick event.
constexpr DISPID idTick = 1;

// The constructor adds the tick point and keeps a pointer to it, so tests can fire on it directly.
// destroyed counts destructions across all Source objects and is reset by the test that reads it.
class Source : public platform::ComObject<Source, ISource, platform::ConnectionPointContainer> {
public:
    static inline std::atomic<int> destroyed{0};
    Source() { m_ticks = &addConnectionPoint(DTickEvents::iid); }
    ~Source() override { ++destroyed; }
    platform::ConnectionPoint* m_ticks;
};

// Tick records value and text as one string, then unadvises itself with m_cookie when
// m_unadviseFrom is set. The mutex is needed because the concurrency test fires from another
// thread while this thread reads seen().
class Sink : public platform::ComObject<Sink, platform::DispatchImpl<Sink, DTickEvents>> {
public:
    HRESULT Tick(LONG value, const QString& text)
    {
        std::lock_guard lock(m_mutex);
        m_seen.push_back(QString::number(value) + text);
        if (m_unadviseFrom) m_unadviseFrom->Unadvise(m_cookie);
        return S_OK;
    }
    static const platform::DispatchTable& dispatchTable()
    {
        static const platform::DispatchTable table{
            platform::dispatchMethod<&Sink::Tick>("Tick", idTick, {{VT_I4}, {VT_BSTR}})};
        return table;
    }
    // Returns a copy taken under the lock, so the caller never reads the vector while a firing
    // thread appends to it.
    std::vector<QString> seen()
    {
        std::lock_guard lock(m_mutex);
        return m_seen;
    }

    IConnectionPoint* m_unadviseFrom = nullptr;
    DWORD m_cookie = 0;

private:
    std::mutex m_mutex;
    std::vector<QString> m_seen;
};

// A point with its own delivery bookkeeping, as asynchronous event points have.
class CountingPoint : public platform::ConnectionPoint {
public:
    CountingPoint(IConnectionPointContainer& container, REFIID iid, int* unadvised)
        : ConnectionPoint(container, iid), m_unadvised(unadvised)
    {
    }
    // Counts only successful unadvises, so a second unadvise of the same cookie leaves the count
    // at 1.
    HRESULT Unadvise(DWORD cookie) override
    {
        const HRESULT hr = ConnectionPoint::Unadvise(cookie);
        if (SUCCEEDED(hr)) ++*m_unadvised;
        return hr;
    }

private:
    int* m_unadvised;
};

class CustomSource : public platform::ComObject<CustomSource, ISource, platform::ConnectionPointContainer> {
public:
    // The point type and its extra constructor argument are passed to addConnectionPoint, which
    // builds a CountingPoint in place of a plain point.
    CustomSource() { m_point = &addConnectionPoint<CountingPoint>(DTickEvents::iid, &unadvised); }
    int unadvised = 0;
    CountingPoint* m_point;
};

// Answers only IUnknown: cannot be a sink.
class Stranger : public platform::ComObject<Stranger, ISource> {};

// AddRef then Release leaves the count as it was, and Release's return value reports it. For
// example, an advised sink held by a point and by one ComPtr reads 2.
template <class T> ULONG refs(T* p)
{
    p->AddRef();
    return p->Release();
}

// Each test gets a fresh source and its tick point, found through the container interface as a
// client would find it.
class ConnectionPointsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(Source::create(m_source), S_OK);
        ComPtr<IConnectionPointContainer> container;
        ASSERT_EQ(m_source->QueryInterface(container.put()), S_OK);
        ASSERT_EQ(container->FindConnectionPoint(DTickEvents::iid, m_point.put()), S_OK);
    }
    static ComPtr<Sink> newSink()
    {
        ComPtr<Sink> sink;
        EXPECT_EQ(Sink::create(sink), S_OK);
        return sink;
    }

    ComPtr<Source> m_source;
    ComPtr<IConnectionPoint> m_point;
};

TEST_F(ConnectionPointsTest, ContainerFindsItsPointsAndPointsKnowTheirContainer)
{
    ComPtr<IConnectionPointContainer> container;
    ASSERT_EQ(m_source->QueryInterface(container.put()), S_OK);
    ComPtr<IConnectionPoint> none;
    // An IID with no point gives CONNECT_E_NOCONNECTION and leaves the out pointer empty.
    EXPECT_EQ(container->FindConnectionPoint(DOtherEvents::iid, none.put()), CONNECT_E_NOCONNECTION);
    EXPECT_FALSE(none);

    IID iid;
    ASSERT_EQ(m_point->GetConnectionInterface(&iid), S_OK);
    EXPECT_EQ(iid, DTickEvents::iid);
    ComPtr<IConnectionPointContainer> back;
    ASSERT_EQ(m_point->GetConnectionPointContainer(back.put()), S_OK);
    EXPECT_EQ(back.get(), container.get());

    ComPtr<IEnumConnectionPoints> points;
    ASSERT_EQ(container->EnumConnectionPoints(points.put()), S_OK);
    ComPtr<IConnectionPoint> first;
    ULONG fetched = 0;
    // The source has one point, so the second Next fetches nothing and returns S_FALSE.
    EXPECT_EQ(points->Next(1, first.put(), &fetched), S_OK);
    EXPECT_EQ(first.get(), m_point.get());
    EXPECT_EQ(points->Next(1, first.put(), &fetched), S_FALSE);
    EXPECT_EQ(fetched, 0u);
}

// The point holds a reference to the source, so dropping the last ComPtr to the source does not
// destroy it; only releasing the point does.
TEST_F(ConnectionPointsTest, APointKeepsItsObjectAlive)
{
    Source::destroyed = 0;
    m_source.reset();
    EXPECT_EQ(Source::destroyed, 0);
    m_point.reset();
    EXPECT_EQ(Source::destroyed, 1);
}

// Cookies are nonzero, distinct, and not handed out again after an unadvise. The point holds a
// reference on each advised sink. Unadvise with an old, unknown, zero or already used cookie
// fails. A sink that lacks the event interface is refused with its cookie set to 0, and a null
// sink gives E_POINTER.
TEST_F(ConnectionPointsTest, CookiesCountUpAndAreNeverReused)
{
    auto a = newSink(), b = newSink();
    DWORD first = 0, second = 0, third = 0;
    ASSERT_EQ(m_point->Advise(a.get(), &first), S_OK);
    ASSERT_EQ(m_point->Advise(b.get(), &second), S_OK);
    EXPECT_NE(first, 0u);
    EXPECT_NE(first, second);
    EXPECT_EQ(refs(a.get()), 2u) << "the point holds the sink";
    ASSERT_EQ(m_point->Unadvise(first), S_OK);
    EXPECT_EQ(refs(a.get()), 1u);
    ASSERT_EQ(m_point->Advise(a.get(), &third), S_OK);
    EXPECT_NE(third, first);
    EXPECT_NE(third, second);

    struct Row {
        const char* name;
        DWORD cookie;
        HRESULT hr;
    };
    for (const Row& row :
         {Row{"already unadvised", first, CONNECT_E_NOCONNECTION},
          Row{"never handed out", 0xBEEF, CONNECT_E_NOCONNECTION}, Row{"zero", 0, CONNECT_E_NOCONNECTION},
          Row{"advised", second, S_OK}, Row{"twice", second, CONNECT_E_NOCONNECTION}})
        EXPECT_EQ(m_point->Unadvise(row.cookie), row.hr) << row.name;

    ComPtr<Stranger> stranger;
    ASSERT_EQ(Stranger::create(stranger), S_OK);
    DWORD cookie = 77;
    EXPECT_EQ(m_point->Advise(stranger.get(), &cookie), CONNECT_E_CANNOTCONNECT);
    EXPECT_EQ(cookie, 0u);
    EXPECT_EQ(m_point->Advise(nullptr, &cookie), E_POINTER);
}

TEST_F(ConnectionPointsTest, EventsReachEverySinkInAdviseOrder)
{
    auto a = newSink(), b = newSink();
    DWORD ca = 0, cb = 0;
    m_point->Advise(static_cast<DTickEvents*>(a.get()), &ca);
    m_point->Advise(static_cast<DTickEvents*>(b.get()), &cb);
    // Both sinks receive 5s. After a is unadvised, only b receives 6t.
    EXPECT_EQ(m_source->m_ticks->fireEvent(idTick, 5, QStringLiteral("s")), S_OK);
    m_point->Unadvise(ca);
    EXPECT_EQ(m_source->m_ticks->fireEvent(idTick, 6, QStringLiteral("t")), S_OK);
    EXPECT_EQ(a->seen(), std::vector<QString>({QStringLiteral("5s")}));
    EXPECT_EQ(b->seen(), std::vector<QString>({QStringLiteral("5s"), QStringLiteral("6t")}));
    EXPECT_EQ(m_source->m_ticks->fireEvent(idTick, 1), DISP_E_BADPARAMCOUNT)
        << "a sink's failure is reported";
}

TEST_F(ConnectionPointsTest, ASinkMayUnadviseFromInsideItsEvent)
{
    auto sink = newSink();
    ASSERT_EQ(m_point->Advise(sink.get(), &sink->m_cookie), S_OK);
    sink->m_unadviseFrom = m_point.get();
    // The sink removes itself while the point is delivering to it. Firing still succeeds, and no
    // sink is left afterwards.
    EXPECT_EQ(m_source->m_ticks->fireEvent(idTick, 1, QStringLiteral("x")), S_OK);
    EXPECT_FALSE(m_source->m_ticks->hasSinks());
    sink->m_unadviseFrom = nullptr;
}

TEST_F(ConnectionPointsTest, EnumeratorsWalkASnapshot)
{
    std::vector<ComPtr<Sink>> sinks{newSink(), newSink(), newSink()};
    std::vector<DWORD> cookies(3);
    for (int i = 0; i < 3; ++i)
        m_point->Advise(sinks[i].get(), &cookies[i]);

    ComPtr<IEnumConnections> connections;
    ASSERT_EQ(m_point->EnumConnections(connections.put()), S_OK);
    // Unadvised after the enumerator was made, so the enumerator still lists this cookie first.
    m_point->Unadvise(cookies[0]); // the enumerator already has its snapshot

    CONNECTDATA data[4];
    ULONG fetched = 0;
    ASSERT_EQ(connections->Next(2, data, &fetched), S_OK);
    EXPECT_EQ(fetched, 2u);
    EXPECT_EQ(data[0].dwCookie, cookies[0]);
    EXPECT_EQ(data[1].dwCookie, cookies[1]);
    // Each CONNECTDATA carries a reference that the caller must release.
    for (ULONG i = 0; i < fetched; ++i)
        data[i].pUnk->Release();

    ComPtr<IEnumConnections> clone;
    ASSERT_EQ(connections->Clone(clone.put()), S_OK);
    // Only one connection is left after position 2, so skipping 2 returns S_FALSE, and the next
    // fetch gets nothing.
    EXPECT_EQ(connections->Skip(2), S_FALSE);
    EXPECT_EQ(connections->Next(1, data, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 0u);
    EXPECT_EQ(connections->Next(2, data, nullptr), E_POINTER) << "a count above one needs pcFetched";

    // The clone was made at position 2, so asking for 4 fetches only the third cookie and returns
    // S_FALSE.
    ASSERT_EQ(clone->Next(4, data, &fetched), S_FALSE) << "the clone continues from the same place";
    ASSERT_EQ(fetched, 1u);
    EXPECT_EQ(data[0].dwCookie, cookies[2]);
    data[0].pUnk->Release();
    ASSERT_EQ(clone->Reset(), S_OK);
    // A count of 1 may pass a null pcFetched.
    ASSERT_EQ(clone->Next(1, data, nullptr), S_OK);
    EXPECT_EQ(data[0].dwCookie, cookies[0]);
    data[0].pUnk->Release();
}

TEST(ConnectionPoints, DerivedPointsKeepTheSinkListAndAddTheirOwnWork)
{
    ComPtr<CustomSource> source;
    ASSERT_EQ(CustomSource::create(source), S_OK);
    ComPtr<IConnectionPoint> point;
    ASSERT_EQ(source->FindConnectionPoint(DTickEvents::iid, point.put()), S_OK);
    EXPECT_EQ(point.get(), source->m_point);
    ComPtr<Sink> sink;
    ASSERT_EQ(Sink::create(sink), S_OK);
    DWORD cookie = 0;
    ASSERT_EQ(point->Advise(sink.get(), &cookie), S_OK);
    // connections() pairs each cookie with its sink, so the derived point shares the base point's
    // sink list.
    const auto connections = source->m_point->connections();
    ASSERT_EQ(connections.size(), 1u);
    EXPECT_EQ(connections[0].first, cookie);
    EXPECT_EQ(point->Unadvise(cookie), S_OK);
    EXPECT_EQ(point->Unadvise(cookie), CONNECT_E_NOCONNECTION);
    EXPECT_EQ(source->unadvised, 1);
}

// One thread keeps firing while this thread advises and unadvises 300 short-lived sinks. The
// steady sink must keep receiving events throughout, and its cookie must still unadvise.
TEST_F(ConnectionPointsTest, FiringWhileAnotherThreadAdvisesAndUnadvises)
{
    auto steady = newSink();
    DWORD steadyCookie = 0;
    m_point->Advise(steady.get(), &steadyCookie);

    std::atomic<bool> stop{false};
    std::atomic<int> fired{0};
    std::thread firer([&] {
        while (!stop.load()) {
            m_source->m_ticks->fireEvent(idTick, 1, QString());
            ++fired;
        }
    });
    for (int i = 0; i < 300; ++i) {
        auto transient = newSink();
        DWORD cookie = 0;
        ASSERT_EQ(m_point->Advise(transient.get(), &cookie), S_OK);
        ASSERT_EQ(m_point->Unadvise(cookie), S_OK);
    }
    // Let the firing thread run at least a few rounds before stopping it.
    const auto deadline = std::chrono::steady_clock::now() + test_bounds::kGenerous;
    // Waits for at least 5 rounds, bounded by kGenerous, so the count check below is not decided
    // by how the threads were scheduled.
    while (fired.load() < 5 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    stop = true;
    firer.join();
    EXPECT_GE(steady->seen().size(), 5u);
    EXPECT_EQ(m_point->Unadvise(steadyCookie), S_OK);
}

// Records the thread each event arrives on.
class ThreadSink : public platform::ComObject<ThreadSink, platform::DispatchImpl<ThreadSink, DTickEvents>> {
public:
    // Records the calling thread under the lock, because firing can happen on another thread.
    HRESULT Tick(LONG, const QString&)
    {
        std::lock_guard lock(m_mutex);
        m_threads.push_back(QThread::currentThread());
        return S_OK;
    }
    static const platform::DispatchTable& dispatchTable()
    {
        static const platform::DispatchTable table{
            platform::dispatchMethod<&ThreadSink::Tick>("Tick", idTick, {{VT_I4}, {VT_BSTR}})};
        return table;
    }
    std::vector<QThread*> threads()
    {
        std::lock_guard lock(m_mutex);
        return m_threads;
    }

private:
    std::mutex m_mutex;
    std::vector<QThread*> m_threads;
};

// The sink is advised from this STA thread and fired from another thread. The event must arrive on
// this thread while this thread pumps its event loop, and the firing thread's fireEvent must still
// return S_OK.
TEST_F(ConnectionPointsTest, ASinkFromAnApartmentThreadIsCalledOnThatThreadWhoeverFires)
{
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    {
        ComPtr<ThreadSink> sink;
        ASSERT_EQ(ThreadSink::create(sink), S_OK);
        DWORD cookie = 0;
        ASSERT_EQ(m_point->Advise(sink.get(), &cookie), S_OK);

        std::atomic<bool> done{false};
        HRESULT fired = E_FAIL;
        std::thread firer([&] {
            fired = m_source->m_ticks->fireEvent(idTick, 7, QString("x"));
            done = true;
            // Wakes the main thread's dispatcher, so processEvents returns at once instead of
            // waiting out its 50 ms.
            if (auto* dispatcher = QAbstractEventDispatcher::instance(QCoreApplication::instance()->thread()))
                dispatcher->wakeUp();
        });
        const auto deadline = std::chrono::steady_clock::now() + test_bounds::kGenerous;
        while (!done.load() && std::chrono::steady_clock::now() < deadline)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
        firer.join();
        EXPECT_EQ(fired, S_OK);
        const auto threads = sink->threads();
        ASSERT_EQ(threads.size(), 1u);
        EXPECT_EQ(threads[0], QThread::currentThread());
        EXPECT_EQ(m_point->Unadvise(cookie), S_OK);
    }
    CoUninitialize();
}

// A vtable outgoing interface, and a source with a point for it.
struct ITickSink : IUnknown {
    VYK_DECLARE_IID("9C8B7A60-1111-4D2E-9F30-AABBCCDDEE04")
    virtual HRESULT Ticked(LONG value) = 0;
};

class VtableSource : public platform::ComObject<VtableSource, ISource, platform::ConnectionPointContainer> {
public:
    // A point for a vtable interface, where events are delivered by calling the interface's
    // methods rather than through fireEvent.
    VtableSource() { m_ticks = &addConnectionPoint(ITickSink::iid); }
    platform::ConnectionPoint* m_ticks;
};

// A sink of the vtable interface whose own IDispatch is another interface's; records where it is called.
class VtableSink
    : public platform::ComObject<VtableSink, platform::DispatchImpl<VtableSink, DOtherEvents>, ITickSink> {
public:
    // Optional out pointer through which the destructor reports the thread it ran on.
    explicit VtableSink(std::atomic<QThread*>* destroyedOn = nullptr) : m_destroyedOn(destroyedOn) {}
    ~VtableSink() override
    {
        if (m_destroyedOn) *m_destroyedOn = QThread::currentThread();
    }
    static const platform::DispatchTable& dispatchTable()
    {
        // An empty table: this sink takes no dispatch events, only ITickSink calls.
        static const platform::DispatchTable table{};
        return table;
    }
    HRESULT Ticked(LONG value) override
    {
        std::lock_guard lock(m_mutex);
        m_calls.emplace_back(value, QThread::currentThread());
        return S_OK;
    }
    std::vector<std::pair<LONG, QThread*>> calls()
    {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }

private:
    std::atomic<QThread*>* m_destroyedOn;
    std::mutex m_mutex;
    std::vector<std::pair<LONG, QThread*>> m_calls;
};

// Runs `work` on another thread while this thread (an apartment) takes the calls it makes here.
void runElsewhereWhileTakingCalls(const std::function<void()>& work)
{
    std::atomic<bool> done{false};
    std::thread other([&] {
        // After work sets done, the dispatcher is woken so the loop below sees done without
        // waiting out a full 50 ms slice.
        work();
        done = true;
        if (auto* dispatcher = QAbstractEventDispatcher::instance(QCoreApplication::instance()->thread()))
            dispatcher->wakeUp();
    });
    const auto deadline = std::chrono::steady_clock::now() + test_bounds::kGenerous;
    // This thread keeps processing events until work finishes or the deadline passes, so calls
    // that work makes into this apartment can be served.
    while (!done.load() && std::chrono::steady_clock::now() < deadline)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    other.join();
}

TEST(ConnectionPoints, AVtableSinkOfAnApartmentIsKeptAsItsOwnInterfaceAndCalledThere)
{
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    {
        ComPtr<VtableSource> source;
        ASSERT_EQ(VtableSource::create(source), S_OK);
        ComPtr<VtableSink> sink;
        ASSERT_EQ(VtableSink::create(sink), S_OK);
        DWORD cookie = 0;
        ASSERT_EQ(source->m_ticks->Advise(static_cast<ITickSink*>(sink.get()), &cookie), S_OK);
        const auto connections = source->m_ticks->connections();
        ASSERT_EQ(connections.size(), 1u);
        // The connection keeps the ITickSink pointer that was advised, as IUnknown, and not
        // another interface of the sink.
        EXPECT_EQ(connections[0].second.unknown(),
                  static_cast<IUnknown*>(static_cast<ITickSink*>(sink.get())));

        HRESULT fired = E_FAIL;
        runElsewhereWhileTakingCalls([&] {
            // Each sink is called from the other thread through call<ITickSink>, and the call must
            // run on this thread with the value 9.
            for (const platform::ConnectionSink& each : source->m_ticks->sinks())
                fired = each.call<ITickSink>([](ITickSink* tick) { return tick->Ticked(9); });
        });
        EXPECT_EQ(fired, S_OK);
        const auto calls = sink->calls();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0], std::make_pair(LONG(9), QThread::currentThread()));
        EXPECT_EQ(source->m_ticks->Unadvise(cookie), S_OK);
    }
    CoUninitialize();
}

TEST(ConnectionPoints, AVtableSinkIsReleasedInItsSubscribersApartment)
{
    platform::testing::Watchdog watchdog{test_bounds::kDeadlock, "vtable sink release"};
    platform::testing::StaThread subscriber;
    const auto apartment = subscriber.begin();
    ComPtr<VtableSource> source;
    ASSERT_EQ(VtableSource::create(source), S_OK);
    std::atomic<QThread*> destroyedOn = nullptr;
    DWORD cookie = 0;
    // The sink is created and advised inside the subscriber apartment. Its local ComPtr is
    // released when the lambda ends, which leaves the point holding the last reference.
    ASSERT_EQ(platform::Apartment::runOn(apartment,
                                         [&] {
                                             ComPtr<VtableSink> sink;
                                             RETURN_IF_FAILED(VtableSink::create(sink, &destroyedOn));
                                             return source->m_ticks->Advise(
                                                 static_cast<ITickSink*>(sink.get()), &cookie);
                                         }),
              S_OK);
    // Unadvised from this thread, yet the sink's destructor must run on the subscriber's thread.
    ASSERT_EQ(source->m_ticks->Unadvise(cookie), S_OK);
    // A call queued after the release runs after it.
    ASSERT_EQ(platform::Apartment::runOn(apartment, [] { return S_OK; }), S_OK);
    EXPECT_EQ(destroyedOn.load(), subscriber.qThread());
    subscriber.stop();
}

// Event interfaces of a sink whose own IDispatch is another interface: each member 1 names its table.
struct DDeclaredEvents : IDispatch {
    VYK_DECLARE_IID("9C8B7A60-1111-4D2E-9F30-AABBCCDDEE05")
    using BaseInterface = IDispatch;
};

// One Tick entry with no parameters that records Table. Each Table value instantiates its own
// static table, so the recorded number shows which table received the event.
template <class Owner, int Table> const platform::DispatchTable& namingTable()
{
    static const platform::DispatchTable table{
        {QStringLiteral("Tick"),
         idTick,
         platform::MemberKind::Method,
         {},
         VT_EMPTY,
         [](void* self, Variant*, UINT, Variant*) {
             static_cast<Owner*>(self)->record(Table);
             return S_OK;
         }},
    };
    return table;
}

// The primary IDispatch is DOtherEvents with table 0, DTickEvents uses table 1 and DDeclaredEvents
// uses table 2.
class ManyTableSink
    : public platform::ComObject<
          ManyTableSink, platform::DispatchImpl<ManyTableSink, DOtherEvents>,
          platform::SecondaryDispatch<ManyTableSink, DTickEvents, &namingTable<ManyTableSink, 1>>,
          platform::SecondaryDispatch<ManyTableSink, DDeclaredEvents, &namingTable<ManyTableSink, 2>>> {
public:
    static const platform::DispatchTable& dispatchTable() { return namingTable<ManyTableSink, 0>(); }
    void record(int table)
    {
        std::lock_guard lock(m_mutex);
        m_calls.emplace_back(table, QThread::currentThread());
    }
    std::vector<std::pair<int, QThread*>> calls()
    {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }

private:
    std::mutex m_mutex;
    std::vector<std::pair<int, QThread*>> m_calls;
};

class EventsSource : public platform::ComObject<EventsSource, ISource, platform::ConnectionPointContainer> {
public:
    // The source has one point for the IDispatch-derived event interface and one for the declared
    // one.
    EventsSource()
    {
        addConnectionPoint(DTickEvents::iid);
        addConnectionPoint(DDeclaredEvents::iid);
    }
};

TEST(ConnectionPoints, AnEventReachesItsInterfacesTableOnTheSubscribersThread)
{
    // Declared before firing, so that the case for DDeclaredEvents is expected to reach table 2.
    platform::declareDispatchInterface(DDeclaredEvents::iid);
    struct Case {
        const char* name;
        const IID& iid;
        int table;
    };
    const Case cases[] = {
        {"an interface derived from IDispatch", DTickEvents::iid, 1},
        {"a declared dispatch interface", DDeclaredEvents::iid, 2},
    };
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ComPtr<EventsSource> source;
        ASSERT_EQ(EventsSource::create(source), S_OK);
        ComPtr<ManyTableSink> sink;
        ASSERT_EQ(ManyTableSink::create(sink), S_OK);
        platform::ConnectionPoint* point = source->connectionPoint(c.iid);
        DWORD cookie = 0;
        // Advised through the DOtherEvents pointer, yet the event must land in the table of the
        // point's IID, on this thread.
        ASSERT_EQ(point->Advise(static_cast<DOtherEvents*>(sink.get()), &cookie), S_OK);
        HRESULT fired = E_FAIL;
        runElsewhereWhileTakingCalls([&] { fired = point->fireEvent(idTick); });
        EXPECT_EQ(fired, S_OK);
        EXPECT_EQ(sink->calls(),
                  (std::vector<std::pair<int, QThread*>>{{c.table, QThread::currentThread()}}));
        EXPECT_EQ(point->Unadvise(cookie), S_OK);
    }
    CoUninitialize();
}

} // namespace
