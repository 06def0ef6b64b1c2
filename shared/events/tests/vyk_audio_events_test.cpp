/*
 * Tests CAsyncProxy_DVYKAudioEvents, whose Fire_ methods queue the audio events for asynchronous
 * delivery, against a sink served by VYKAudioEventsDispatchTable. The sink's Invoke copies the raw
 * DISPPARAMS and passes them to the base DispatchImpl, which decodes them into a call of the
 * matching typed handler. The handler formats its arguments into `typed`, and Invoke then files
 * the call under the mutex and may hold at a gate. The tests check each event's DISPID, argument
 * types and order, that DataAvailable waits behind normal events, delivery to a sink marshalled
 * from another apartment, and firing with no sinks.
 */
#include "platform/com/com_object.h"
#include "platform/com/marshal.h"
#include "platform/com/variant.h"
#include "platform/kernel/event.h"
#include "platform/kernel/thread.h"
#include "platform/kernel/wait.h"
#include "shared/events/vyk_audio_events.h"

#include <QStringList>
#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr auto kWatchdog = std::chrono::seconds(30);

class CAudioSource : public platform::ComObject<CAudioSource, AsyncConnectionPointContainer> {
public:
    CAudioSource() { AddEventPoint(events); }
    // The point is registered with its container, so it can be found through it.
    CAsyncProxy_DVYKAudioEvents<CAudioSource> events{*this};
};

// A sink served by the events' member table; it records every Invoke as it arrives (the arguments as
// DISPPARAMS holds them) and what the typed handlers received. It can hold its first call at a gate.
class CAudioSink
    : public platform::ComObject<CAudioSink, platform::DispatchImpl<CAudioSink, _DVYKAudioEvents>> {
public:
    using Base = platform::DispatchImpl<CAudioSink, _DVYKAudioEvents>;
    struct Call {
        DISPID dispid;
        std::vector<Variant> raw; // rgvarg as given: the last argument first
        DWORD thread;
        HRESULT result = E_FAIL;
        QString typed; // what the handler received, in natural order
    };

    static const platform::DispatchTable& dispatchTable()
    {
        return VYKAudioEventsDispatchTable<CAudioSink>();
    }

    HRESULT Invoke(DISPID dispid, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params, Variant* result,
                   EXCEPINFO* excepInfo, UINT* argErr) override
    {
        // The result starts as E_FAIL and is then replaced by whatever the base Invoke returns.
        Call call{dispid, {}, platform::currentThreadId(), E_FAIL, {}};
        for (UINT i = 0; i < params->cArgs; ++i)
            call.raw.push_back(params->rgvarg[i]);
        // Cleared first, so an event no handler takes leaves an empty string, not the previous
        // call's text.
        typed.clear();
        call.result = Base::Invoke(dispid, riid, lcid, flags, params, result, excepInfo, argErr);
        call.typed = typed;
        std::unique_lock lock(mutex);
        calls.push_back(std::move(call));
        changed.notify_all();
        // This Invoke always answers S_OK, and the base result is kept only in the record.
        if (holdAtGate) changed.wait(lock, [&] { return !holdAtGate; });
        return S_OK;
    }

    HRESULT Opened(const QString& path, const QString& location, DATE date, const QString& name)
    {
        return note(path, location, date, name);
    }
    HRESULT LengthChanged(DATE start, DATE end, LONG length) { return note(start, end, length); }
    HRESULT RangeChanged(LONG start, LONG end, DATE rangeStart, DATE rangeEnd)
    {
        return note(start, end, rangeStart, rangeEnd);
    }
    HRESULT BreaksChanged(const Variant& breaks)
    {
        // A non-array argument gives an empty string. The elements are read as VT_I4 and joined by
        // commas, for example "0,5000,9000".
        QStringList values;
        if (breaks.isArray()) {
            for (LONG i = 0; i < LONG(breaks.parray()->count()); ++i) {
                Variant v;
                breaks.parray()->getElement(i, &v);
                values << QString::number(v.lVal());
            }
        }
        return note(values.join(QLatin1Char(',')));
    }
    HRESULT DataAvailable(LONG start, LONG end) { return note(start, end); }
    HRESULT StatusMessage(SHORT kind, const QString& text, const QString& helpFile, LONG context)
    {
        return note(kind, text, helpFile, context);
    }
    HRESULT Closed() { return note(); }

    bool waitForCalls(std::size_t count)
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, kWatchdog, [&] { return calls.size() >= count; });
    }
    void openGate()
    {
        std::lock_guard lock(mutex);
        holdAtGate = false;
        changed.notify_all();
    }

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Call> calls;
    bool holdAtGate = false;

private:
    static QString text(const QString& v) { return v; }
    // DATE is a double, so dates use this overload. Twelve significant digits print 46000.25 and
    // 46000.3 exactly as written.
    static QString text(double v) { return QString::number(v, 'g', 12); }
    static QString text(LONG v) { return QString::number(v); }
    static QString text(SHORT v) { return QString::number(v); }
    template <class... A> HRESULT note(const A&... args)
    {
        // With no arguments the list is empty and `typed` becomes "", as for Closed.
        QStringList parts{text(args)...};
        typed = parts.join(QLatin1Char('|'));
        return S_OK;
    }
    QString typed; // the delivery thread's only
};

// The events of one change, fired while the sink is busy with an earlier one: all arrive on the sink's
// delivery thread with their DISPIDs and arguments (reversed in DISPPARAMS, of their declared types), in
// the order fired, except that DataAvailable comes after the normal ones that were waiting with it.
TEST(AudioEvents, FireSevenEventsToASinkOnItsOwnThread)
{
    ComPtr<CAudioSource> source;
    ComPtr<CAudioSink> sink;
    ASSERT_EQ(CAudioSource::create(source), S_OK);
    ASSERT_EQ(CAudioSink::create(sink), S_OK);
    // The first call waits at the gate, so the other six queue behind it.
    sink->holdAtGate = true;
    DWORD cookie = 0;
    ASSERT_EQ(source->events.Advise(static_cast<_DVYKAudioEvents*>(sink.get()), &cookie), S_OK);

    platform::SafeArray breaks(VT_I4, 3);
    breaks.putElement(0, Variant(LONG(0)));
    breaks.putElement(1, Variant(LONG(5000)));
    breaks.putElement(2, Variant(LONG(9000)));

    ASSERT_EQ(source->events.Fire_Closed(), S_OK); // held at the gate
    ASSERT_TRUE(sink->waitForCalls(1));
    // Fired first of the six but delivered last, because DataAvailable is low priority.
    EXPECT_EQ(source->events.Fire_DataAvailable(100, 900), S_OK);
    EXPECT_EQ(source->events.Fire_Opened("file:///rec", "Main", 46000.25, "Main 14/12"), S_OK);
    EXPECT_EQ(source->events.Fire_LengthChanged(46000.25, 46000.5, 9000), S_OK);
    EXPECT_EQ(source->events.Fire_RangeChanged(100, 900, 46000.3, 46000.4), S_OK);
    EXPECT_EQ(source->events.Fire_BreaksChanged(Variant(breaks)), S_OK);
    EXPECT_EQ(source->events.Fire_StatusMessage(VYK_STATUS_ERROR, "Lost", "Play.hlp", 77), S_OK);
    sink->openGate();
    ASSERT_TRUE(sink->waitForCalls(7));

    struct Expected {
        DISPID dispid;
        std::vector<VARTYPE> raw; // as DISPPARAMS holds them: the last argument first
        const char* typed;
    };
    // Each raw list is the declared types reversed. For example, LengthChanged(DATE, DATE, LONG)
    // arrives as {VT_I4, VT_DATE, VT_DATE}, and StatusMessage's SHORT kind ends up as the last
    // element, VT_I2.
    const Expected expected[] = {
        {DISPID_AUDIOEVENTS_CLOSED, {}, ""},
        {DISPID_AUDIOEVENTS_OPENED,
         {VT_BSTR, VT_DATE, VT_BSTR, VT_BSTR},
         "file:///rec|Main|46000.25|Main 14/12"},
        {DISPID_AUDIOEVENTS_LENGTHCHANGED, {VT_I4, VT_DATE, VT_DATE}, "46000.25|46000.5|9000"},
        {DISPID_AUDIOEVENTS_RANGECHANGED, {VT_DATE, VT_DATE, VT_I4, VT_I4}, "100|900|46000.3|46000.4"},
        {DISPID_AUDIOEVENTS_BREAKSCHANGED, {VARTYPE(VT_ARRAY | VT_I4)}, "0,5000,9000"},
        {DISPID_AUDIOEVENTS_STATUSMESSAGE, {VT_I4, VT_BSTR, VT_BSTR, VT_I2}, "2|Lost|Play.hlp|77"},
        {DISPID_AUDIOEVENTS_DATAAVAILABLE, {VT_I4, VT_I4}, "100|900"}, // low priority: after the others
    };
    std::lock_guard lock(sink->mutex);
    ASSERT_EQ(sink->calls.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        const auto& call = sink->calls[i];
        EXPECT_EQ(call.dispid, expected[i].dispid);
        std::vector<VARTYPE> types;
        for (const Variant& v : call.raw)
            types.push_back(v.vt());
        EXPECT_EQ(types, expected[i].raw);
        EXPECT_EQ(call.result, S_OK) << "the member table takes the event as fired";
        EXPECT_EQ(call.typed.toStdString(), expected[i].typed);
        EXPECT_NE(call.thread, platform::currentThreadId());
        EXPECT_EQ(call.thread, sink->calls[0].thread);
    }
    // The first argument is the last in DISPPARAMS.
    EXPECT_EQ(sink->calls[1].raw[3].bstrVal(), QStringLiteral("file:///rec"));
    // calls[6] is DataAvailable, so its first argument, 100, sits at index 1.
    EXPECT_EQ(sink->calls[6].raw[1].lVal(), 100);
}

// A sink of a single-threaded apartment handed to the object as a proxy (as a UI page passes its sink
// through another component) is advised and called on its own thread.
TEST(AudioEvents, SinkAdvisedAsAProxyIsCalledOnItsApartment)
{
    ComPtr<CAudioSource> source;
    ASSERT_EQ(CAudioSource::create(source), S_OK);
    platform::Event marshalled(true, false);
    platform::Event done(true, false);
    platform::InterfaceStream* stream = nullptr;
    ComPtr<CAudioSink> sink;
    DWORD sinkThread = 0;
    // The sink lives in this single-threaded apartment, which pumps messages until `done`, so
    // calls marshalled into it can run.
    std::thread apartment([&] {
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        sinkThread = platform::currentThreadId();
        CAudioSink::create(sink);
        CoMarshalInterThreadInterfaceInStream(IID_IDispatch, static_cast<_DVYKAudioEvents*>(sink.get()),
                                              &stream);
        marshalled.set();
        platform::pumpingWait({&done}, false, 30000, platform::PumpMode::DispatchMessages);
        CoUninitialize();
    });
    ASSERT_EQ(platform::waitForSingle(marshalled, 30000), WAIT_OBJECT_0);
    ComPtr<IDispatch> proxy;
    ASSERT_EQ(CoGetInterfaceAndReleaseStream(stream, IID_IDispatch, proxy.putVoid()), S_OK);
    // Confirms the point is given a proxy and not the object itself.
    ASSERT_TRUE(platform::isProxy(proxy.get()));
    DWORD cookie = 0;
    const HRESULT advised = source->events.Advise(proxy.get(), &cookie);
    EXPECT_EQ(advised, S_OK);
    EXPECT_EQ(source->events.Fire_DataAvailable(0, 250), S_OK);
    // Computed before cleanup, and asserted only after the thread is joined. An early return would
    // leave the std::thread joinable, and its destructor would then call std::terminate.
    const bool arrived = SUCCEEDED(advised) && sink->waitForCalls(1);
    source->events.Unadvise(cookie);
    // The proxy is released while the apartment thread is still running.
    proxy = nullptr;
    done.set();
    apartment.join();
    ASSERT_TRUE(arrived);
    EXPECT_EQ(sink->calls[0].dispid, DISPID_AUDIOEVENTS_DATAAVAILABLE);
    EXPECT_EQ(sink->calls[0].thread, sinkThread);
    // The sink is released only after its apartment thread has ended.
    sink = nullptr;
}

TEST(AudioEvents, FiringWithoutSinksSucceeds)
{
    ComPtr<CAudioSource> source;
    ASSERT_EQ(CAudioSource::create(source), S_OK);
    EXPECT_EQ(source->events.Fire_DataAvailable(0, 1), S_OK);
    EXPECT_EQ(source->events.Fire_Closed(), S_OK);
    IID iid{};
    // Reports the audio events' IID as the interface of the point.
    ASSERT_EQ(source->events.GetConnectionInterface(&iid), S_OK);
    EXPECT_EQ(iid, DIID__DVYKAudioEvents);
}

} // namespace
