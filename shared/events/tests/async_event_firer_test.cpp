/*
 * Tests CAsyncEventFirer, which delivers events to the subscribers of a plain platform
 * ConnectionPoint on delivery threads, and PackEventArguments, which turns a zero-terminated list
 * of VARTYPE codes plus a va_list into Variants stored last argument first. A CPanel owns one
 * point keyed by DPanelEvents' IID. CPanelSink records every Invoke under its mutex and signals
 * `reached` when the count of calls equals `target`. The fixture subscribes the sink before each
 * test body builds its firer. The tests then check packing, ordering on one delivery thread, how
 * long a thread whose sink is gone is kept, and delivery to a sink of the UI thread.
 */
#include "platform/com/apartment.h"
#include "platform/com/com_object.h"
#include "platform/com/connection_points.h"
#include "platform/kernel/event.h"
#include "platform/kernel/thread.h"
#include "platform/kernel/wait.h"
#include "shared/events/async_event_firer.h"
#include "shared/events/async_events.h"
#include "shared/events/tests/two_faced_sink.h"

#include <cstdarg>
#include <gtest/gtest.h>
#include <mutex>
#include <vector>

namespace {

struct DPanelEvents : IDispatch {
    VYK_DECLARE_IID("{0B7E2C41-5D9A-4F3B-8C6E-7A1D2E3F4A5B}")
    using BaseInterface = IDispatch;
};

// Bounds every wait for a delivery, so a delivery that never comes fails the test rather than
// hanging it.
constexpr DWORD kWatchdogMs = 30000;

class CPanel : public platform::ComObject<CPanel, platform::ConnectionPointContainer> {
public:
    // The point is added when the panel is made, so it exists before the fixture's Advise.
    CPanel() : point(addConnectionPoint(DPanelEvents::iid)) {}
    platform::ConnectionPoint& point;
};

class CPanelSink : public platform::ComObject<CPanelSink, DPanelEvents> {
public:
    // The tests reach this sink only through Invoke, so type information is reported as absent.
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
        // Invoke runs on a delivery thread while the test thread reads these fields, so all of
        // them are touched only under this mutex.
        std::lock_guard lock(mutex);
        dispids.push_back(dispid);
        // With no arguments, lastArgs keeps the previous call's values.
        if (params->cArgs) lastArgs.assign(params->rgvarg, params->rgvarg + params->cArgs);
        // With target 2, the second call sets `reached`. With the default of 1, the first call
        // sets it.
        if (dispids.size() == target) reached.set();
        // Lets a test make every call fail, for example with RPC_E_DISCONNECTED, while the calls
        // are still recorded.
        return answer;
    }
    std::mutex mutex;
    std::vector<DISPID> dispids;
    std::vector<Variant> lastArgs;
    std::size_t target = 1;
    platform::Event reached{true, false};
    HRESULT answer = S_OK;
};

std::vector<Variant> pack(const char* types, ...)
{
    va_list args;
    va_start(args, types);
    std::vector<Variant> out;
    // The types are written as a char array, so they are reinterpreted as the BYTE codes the
    // packer reads.
    PackEventArguments(reinterpret_cast<const BYTE*>(types), args, out);
    va_end(args);
    return out;
}

TEST(AsyncEventFirerTest, ArgumentsArePackedByTypeInInvokeOrder)
{
    const CY money{123456};
    const Variant inner(QStringLiteral("inner"));
    const char16_t wide[] = u"wide";
    // Thirteen codes, and the trailing 0 ends the list.
    const char types[] = {VT_I2,    VT_I4,   VT_R4,      VT_R8,           VT_CY,  VT_DATE, VT_BSTR,
                          VT_ERROR, VT_BOOL, VT_VARIANT, VTS_ANSI_STRING, VT_UI1, VT_BSTR, 0};
    // Floats and small integers travel as promoted int and double through the varargs, so 1.5
    // serves for VT_R4 and 200 for VT_UI1. CY and VARIANT are passed by address. The last VT_BSTR
    // gets a null pointer.
    const auto packed = pack(types, 7, 70000, 1.5, 2.25, &money, 36526.5, wide, int(E_FAIL), 5, &inner,
                             "caf\xe9 \x80", 200, static_cast<const char16_t*>(nullptr));
    ASSERT_EQ(packed.size(), 13u);
    // The first argument is the last element.
    const Variant& first = packed[12];
    EXPECT_EQ(first.vt(), VT_I2);
    EXPECT_EQ(first.iVal(), 7);
    // Argument k, counting from 0, lands at index 12 - k. The second argument, 70000, therefore
    // sits at 11.
    EXPECT_EQ(packed[11].lVal(), 70000);
    EXPECT_EQ(packed[10].vt(), VT_R4);
    EXPECT_FLOAT_EQ(packed[10].fltVal(), 1.5f);
    EXPECT_DOUBLE_EQ(packed[9].dblVal(), 2.25);
    EXPECT_EQ(packed[8].cyVal().int64, 123456);
    EXPECT_EQ(packed[7].vt(), VT_DATE);
    EXPECT_EQ(packed[6].bstrVal(), QStringLiteral("wide"));
    EXPECT_EQ(packed[5].vt(), VT_ERROR);
    EXPECT_EQ(packed[5].scode(), E_FAIL);
    // Any nonzero VT_BOOL argument, 5 here, becomes VARIANT_TRUE.
    EXPECT_EQ(packed[4].boolVal(), VARIANT_TRUE);
    EXPECT_EQ(packed[3].bstrVal(), QStringLiteral("inner"));
    // The VTS_ANSI_STRING argument is converted into a BSTR of text, not kept as raw bytes.
    EXPECT_EQ(packed[2].bstrVal(), QString::fromUtf8("caf\xc3\xa9 \xe2\x82\xac"));
    EXPECT_EQ(packed[1].bVal(), 200);
    EXPECT_EQ(packed[0].vt(), VT_BSTR);
    // A null string pointer gives a VT_BSTR whose string is null, not an empty one.
    EXPECT_TRUE(packed[0].bstrVal().isNull());
}

class AsyncEventFirerSinkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(CPanel::create(panel), S_OK);
        ASSERT_EQ(CPanelSink::create(sink), S_OK);
        ASSERT_EQ(panel->point.Advise(static_cast<DPanelEvents*>(sink.get()), &cookie), S_OK);
    }
    ComPtr<CPanel> panel;
    ComPtr<CPanelSink> sink;
    DWORD cookie = 0;
};

TEST_F(AsyncEventFirerSinkTest, EventsReachTheSinkOnItsThread)
{
    CAsyncEventFirer firer(panel->point);
    sink->target = 2;
    const BYTE types[] = {VT_I4, VT_BOOL, 0};
    // Two codes take 42 and 0. The second firing passes no type list, so it carries no arguments.
    firer.Fire(0x10001, types, 42, 0);
    firer.Fire(5, nullptr);
    ASSERT_EQ(platform::waitForSingle(sink->reached, kWatchdogMs), WAIT_OBJECT_0);
    std::lock_guard lock(sink->mutex);
    EXPECT_EQ(sink->dispids, (std::vector<DISPID>{0x10001, 5}));
    // Two events to one sink use a single thread, because threads are counted per sink and not per
    // event.
    EXPECT_EQ(firer.DeliveryThreadCount(), 1u);
}

TEST_F(AsyncEventFirerSinkTest, GoneSinkKeepsItsThreadUntilDropped)
{
    // Held by pointer so the firer can be destroyed at a chosen point, after its threads are
    // dropped.
    auto firer = std::make_unique<CAsyncEventFirer>(panel->point);
    // Every call fails as a disconnect. All three calls still arrive, and the thread is not ended
    // by those answers.
    sink->answer = RPC_E_DISCONNECTED;
    sink->target = 3;
    for (int i = 0; i < 3; ++i)
        firer->Fire(i, nullptr);
    ASSERT_EQ(platform::waitForSingle(sink->reached, kWatchdogMs), WAIT_OBJECT_0);
    EXPECT_EQ(firer->DeliveryThreadCount(), 1u);

    firer->DropGoneSinks(); // still connected: nothing ends
    EXPECT_EQ(firer->DeliveryThreadCount(), 1u);
    // Only after the subscription is removed does DropGoneSinks end the thread.
    ASSERT_EQ(panel->point.Unadvise(cookie), S_OK);
    firer->DropGoneSinks();
    EXPECT_EQ(firer->DeliveryThreadCount(), 0u);
    firer.reset();
}

using CTwoFacedSink = two_faced::Sink<DPanelEvents, 5>;

// Makes this thread a single-threaded apartment, so a sink created on it is called on it.
TEST(AsyncEventFirerTest, SinkOfTheUiThreadWhoseOwnDispatchIsAnotherGetsEventsThroughTheEventInterface)
{
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    {
        ComPtr<CPanel> panel;
        ASSERT_EQ(CPanel::create(panel), S_OK);
        CAsyncEventFirer firer(panel->point);
        ComPtr<CTwoFacedSink> sink;
        ASSERT_EQ(CTwoFacedSink::create(sink), S_OK);
        DWORD cookie = 0;
        // Subscribes the sink's own IDispatch, which is DOwnFace and not DPanelEvents.
        ASSERT_EQ(panel->point.Advise(sink->ownFace(), &cookie), S_OK);
        firer.Fire(5, nullptr);
        // The wait dispatches messages so the delivery thread's call into this apartment can run
        // here.
        EXPECT_EQ(
            platform::pumpingWait({&sink->reached}, false, kWatchdogMs, platform::PumpMode::DispatchMessages),
            WAIT_OBJECT_0);
        // Table 1 is the DPanelEvents face. The event therefore went through the event interface,
        // not through the own IDispatch, which would record 0.
        EXPECT_EQ(sink->answeredBy.load(), 1);
        EXPECT_EQ(sink->calledOn.load(), platform::currentThreadId());
        EXPECT_EQ(panel->point.Unadvise(cookie), S_OK);
        // Ends the delivery thread inside the block, before the sink and panel are released and
        // before CoUninitialize.
        firer.DropGoneSinks();
    }
    CoUninitialize();
}

} // namespace
