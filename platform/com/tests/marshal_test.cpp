/*
 * Tests how interfaces cross between single-threaded apartments: the fixture starts a worker
 * apartment on an StaThread, objects made there are marshalled through an interface stream, and
 * calls through the resulting proxies are checked for the QThread that runs them. Probe reports
 * the running thread through its dispatch table and can record where it was destroyed. Faces
 * answers member 1 differently on each of its three dispatch interfaces, so a test can tell which
 * table a proxy reached. Every fixture test makes the test thread an apartment thread in SetUp,
 * and TearDown stops the worker before uninitializing.
 */
#include "platform/com/com_object.h"
#include "platform/com/dispatch.h"
#include "platform/com/error_info.h"
#include "platform/com/marshal.h"
#include "platform/com/tests/apartment_test_support.h"
#include "testing/test_bounds.h"

#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace std::chrono_literals;
using platform::Apartment;
using platform::testing::StaThread;
using platform::testing::Watchdog;

namespace {

// Adds only an IID to IDispatch; calls through it are answered by Probe's dispatch table.
struct IProbe : IDispatch {
    VYK_DECLARE_IID("7A3B1C20-5D4E-4F60-8A71-92B3C4D5E6F7")
};

// A vtable-only interface: it has no proxy.
struct IProbeVtable : IUnknown {
    VYK_DECLARE_IID("7A3B1C21-5D4E-4F60-8A71-92B3C4D5E6F7")
    virtual HRESULT Touch() = 0;
};

constexpr DISPID DISPID_WHERE = 1;   // gives the QThread that runs the call, as VT_I8
constexpr DISPID DISPID_FAIL = 2;    // fails with error info
constexpr DISPID DISPID_CALL = 3;    // calls DISPID_WHERE on the IDispatch argument, gives its result
constexpr DISPID DISPID_ECHOOBJ = 4; // gives the IDispatch argument back

// Turns a thread pointer into an integer that fits a VT_I8 variant, so a call's result can be
// compared with the tag of the thread expected to run it.
std::int64_t tagOf(QThread* thread)
{
    return std::int64_t(reinterpret_cast<std::intptr_t>(thread));
}

// A probe object: tells where it runs and where it was destroyed.
class Probe final : public platform::ComObject<Probe, platform::DispatchImpl<Probe, IProbe>, IProbeVtable> {
public:
    // A null destroyedOn means the destructor records nothing.
    explicit Probe(std::atomic<QThread*>* destroyedOn = nullptr) : m_destroyedOn(destroyedOn) {}
    ~Probe() override
    {
        // Stores the thread that ran the destructor, which the tests compare with the worker's
        // thread.
        if (m_destroyedOn) *m_destroyedOn = QThread::currentThread();
    }

    static const platform::DispatchTable& dispatchTable()
    {
        // A function-local static, so the table is built once and shared by every Probe.
        static const platform::DispatchTable table{
            {QStringLiteral("Where"),
             DISPID_WHERE,
             platform::MemberKind::Method,
             {},
             VT_I8,
             [](void*, Variant*, UINT, Variant* result) {
                 *result = Variant(tagOf(QThread::currentThread()));
                 // Runs on whichever thread the call was delivered to, so the returned tag
                 // identifies that thread.
                 return S_OK;
             }},
            {QStringLiteral("Fail"),
             DISPID_FAIL,
             platform::MemberKind::Method,
             {},
             VT_EMPTY,
             [](void*, Variant*, UINT, Variant*) {
                 // The caller receives E_ACCESSDENIED, and the tests expect the description "No
                 // entry" to reach it through error info or an EXCEPINFO.
                 return platform::reportError(E_ACCESSDENIED, QStringLiteral("Probe"),
                                              QStringLiteral("No entry"));
             }},
            {QStringLiteral("Call"),
             DISPID_CALL,
             platform::MemberKind::Method,
             {{VT_DISPATCH}},
             VT_I8,
             [](void*, Variant* args, UINT, Variant* result) {
                 // Calls back into the argument. When the argument is an object from the calling
                 // thread, this nested call goes back to that thread while the outer call is still
                 // waiting.
                 return platform::dispatchInvoke(args[0].pdispVal(), DISPID_WHERE, DISPATCH_METHOD, {},
                                                 result);
             }},
            {QStringLiteral("EchoObject"),
             DISPID_ECHOOBJ,
             platform::MemberKind::Method,
             {{VT_DISPATCH}},
             VT_DISPATCH,
             [](void*, Variant* args, UINT, Variant* result) {
                 *result = args[0];
                 // Returns the argument unchanged, so an object that crossed in as an argument
                 // crosses back as the result.
                 return S_OK;
             }},
        };
        return table;
    }

    HRESULT Touch() override { return S_OK; }

private:
    // Not owned: the atomic must outlive the probe, because the destructor writes to it.
    std::atomic<QThread*>* m_destroyedOn;
};

// Three dispatch interfaces of one object, all with member 1: a call that reached another interface's table
// answers with that interface's number.
struct IFaceA : IDispatch {
    VYK_DECLARE_IID("7A3B1C30-5D4E-4F60-8A71-92B3C4D5E6F7")
    using BaseInterface = IDispatch;
};
struct IFaceB : IDispatch {
    VYK_DECLARE_IID("7A3B1C31-5D4E-4F60-8A71-92B3C4D5E6F7")
    using BaseInterface = IDispatch;
};
// An event interface, as a sink whose own IDispatch is another interface answers it.
struct DFaceEvents : IDispatch {
    VYK_DECLARE_IID("7A3B1C32-5D4E-4F60-8A71-92B3C4D5E6F7")
    using BaseInterface = IDispatch;
};
// Shared by all three tables, so the member number alone cannot tell the interfaces apart.
constexpr DISPID DISPID_FACE = 1;

// Each instantiation has its own static table whose handler returns Face; faceTable<2> answers 2,
// for example.
template <int Face> const platform::DispatchTable& faceTable()
{
    static const platform::DispatchTable table{
        {QStringLiteral("Face"),
         DISPID_FACE,
         platform::MemberKind::Method,
         {},
         VT_I4,
         [](void*, Variant*, UINT, Variant* result) {
             *result = Variant(LONG(Face));
             return S_OK;
         }},
    };
    return table;
}

// IFaceA uses dispatchTable(), which is faceTable<1>. IFaceB uses faceTable<2> and DFaceEvents
// uses faceTable<3>.
class Faces final
    : public platform::ComObject<Faces, platform::DispatchImpl<Faces, IFaceA>,
                                 platform::SecondaryDispatch<Faces, IFaceB, &faceTable<2>>,
                                 platform::SecondaryDispatch<Faces, DFaceEvents, &faceTable<3>>> {
public:
    static const platform::DispatchTable& dispatchTable() { return faceTable<1>(); }
};

// The comma expression runs the three declarations during static initialization and yields true,
// which a test asserts before marshalling Faces.
const bool facesDeclared =
    (platform::declareDispatchInterface(IFaceA::iid), platform::declareDispatchInterface(IFaceB::iid),
     platform::declareDispatchInterface(DFaceEvents::iid), true);

LONG faceOf(IUnknown* itf)
{
    Variant result;
    // Casting through void* reuses the pointer as an IDispatch without adjustment, so itf must
    // already point at a dispatch interface.
    const HRESULT hr = platform::dispatchInvoke(static_cast<IDispatch*>(static_cast<void*>(itf)), DISPID_FACE,
                                                DISPATCH_METHOD, {}, &result);
    // A failure is returned as the negated HRESULT, so a failed EXPECT shows the failure code
    // rather than a face number.
    return SUCCEEDED(hr) ? result.lVal() : -LONG(hr);
}

std::int64_t where(IDispatch* target)
{
    Variant result;
    // EXPECT rather than ASSERT, because gtest's ASSERT macros cannot be used in a function that
    // returns a value.
    EXPECT_EQ(platform::dispatchInvoke(target, DISPID_WHERE, DISPATCH_METHOD, {}, &result), S_OK);
    return result.llVal();
}

class Marshalling : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Makes the test thread an apartment of its own. Proxies unmarshalled here then belong to
        // it, and calls coming back to its objects are delivered here.
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        // Starts the worker thread and keeps its apartment, which runOn targets.
        worker = thread.begin();
    }
    void TearDown() override
    {
        // faces belongs to the worker, so it is released on the worker before that thread is
        // stopped.
        if (faces)
            Apartment::runOn(worker, [&] {
                faces.reset();
                return S_OK;
            });
        // Ending the worker disconnects any proxies still held (see
        // ProxyToEndedApartmentIsDisconnectedAndItsObjectReleasedThere).
        thread.stop();
        CoUninitialize();
    }

    // Creates a probe on the worker and brings its `riid` here through a stream.
    HRESULT probeFromWorker(REFIID riid, ComPtr<IUnknown>& out, std::atomic<QThread*>* destroyedOn = nullptr)
    {
        platform::InterfaceStream* stream = nullptr;
        // The probe's own reference ends with the lambda, so afterwards the marshalled stream
        // keeps the object alive. It is passed as IProbe* whatever riid asks for, and the
        // marshaller looks up riid on it.
        RETURN_IF_FAILED(Apartment::runOn(worker, [&] {
            ComPtr<Probe> probe;
            RETURN_IF_FAILED(Probe::create(probe, destroyedOn));
            return CoMarshalInterThreadInterfaceInStream(riid, static_cast<IProbe*>(probe.get()), &stream);
        }));
        // Unmarshals on the test thread, so the result is a proxy to the worker's object rather
        // than the object itself.
        return CoGetInterfaceAndReleaseStream(stream, riid, out.putVoid());
    }

    // Creates a Faces object on the worker, kept there in `faces` until the worker ends.
    HRESULT facesOnWorker()
    {
        return Apartment::runOn(worker, [&] { return Faces::create(faces); });
    }
    // Brings the worker's Faces object's `riid` here through a stream.
    HRESULT facesFromWorker(REFIID riid, ComPtr<IUnknown>& out)
    {
        platform::InterfaceStream* stream = nullptr;
        RETURN_IF_FAILED(Apartment::runOn(worker, [&] {
            // Always hands over the IFaceA pointer; riid alone selects which interface the proxy
            // stands for.
            return CoMarshalInterThreadInterfaceInStream(riid, static_cast<IFaceA*>(faces.get()), &stream);
        }));
        return CoGetInterfaceAndReleaseStream(stream, riid, out.putVoid());
    }

    // Bounds every test in the fixture by test_bounds::kDeadlock.
    Watchdog watchdog{test_bounds::kDeadlock, "marshalling"};
    StaThread thread;
    std::shared_ptr<Apartment> worker;
    ComPtr<Faces> faces; // the worker's; released there (TearDown ends the worker first)
};

TEST_F(Marshalling, ProxyRunsCallsOnTheOwnerThread)
{
    ComPtr<IUnknown> unknown;
    ASSERT_EQ(probeFromWorker(IID_IDispatch, unknown), S_OK);
    // The proxy belongs to the worker's apartment, not to the test thread's.
    EXPECT_TRUE(platform::isProxy(unknown.get()));
    EXPECT_EQ(platform::apartmentOf(unknown.get()), worker);
    auto dispatch = unknown.as<IDispatch>();
    ASSERT_TRUE(dispatch);
    EXPECT_EQ(where(dispatch.get()), tagOf(thread.qThread()));

    DISPID id = 0;
    const QString name = QStringLiteral("where");
    // The lookup uses "where" in lower case and still finds DISPID_WHERE, so name lookup through
    // the proxy ignores case.
    EXPECT_EQ(dispatch->GetIDsOfNames(GUID_NULL, &name, 1, LOCALE_USER_DEFAULT, &id), S_OK);
    EXPECT_EQ(id, DISPID_WHERE);
}

TEST_F(Marshalling, ProxyAnswersOnlyIUnknownAndIDispatchAwayFromHome)
{
    ComPtr<IUnknown> unknown;
    ASSERT_EQ(probeFromWorker(IID_IUnknown, unknown), S_OK);
    ComPtr<IProbeVtable> vtable;
    // A vtable-only interface has no proxy, so away from the object's thread the proxy refuses it,
    // while IDispatch still works.
    EXPECT_EQ(unknown->QueryInterface(IProbeVtable::iid, vtable.putVoid()), E_NOINTERFACE);
    EXPECT_TRUE(unknown.as<IDispatch>());

    // On its own thread the proxy stands for the object, vtable interfaces included.
    EXPECT_EQ(Apartment::runOn(platform::apartmentOf(unknown.get()),
                               [&] {
                                   ComPtr<IProbeVtable> direct;
                                   RETURN_IF_FAILED(
                                       unknown->QueryInterface(IProbeVtable::iid, direct.putVoid()));
                                   // On the home thread, QueryInterface on the proxy yields the
                                   // object's real interface, not another proxy.
                                   EXPECT_FALSE(platform::isProxy(direct.get()));
                                   return direct->Touch();
                               }),
              S_OK);
}

TEST_F(Marshalling, VtableInterfaceOfApartmentObjectHasNoProxy)
{
    ComPtr<IUnknown> unknown;
    // The failure comes from marshalling on the worker and is passed back by RETURN_IF_FAILED
    // around runOn.
    EXPECT_EQ(probeFromWorker(IProbeVtable::iid, unknown), E_NOINTERFACE);
}

TEST_F(Marshalling, UnmarshallingOnTheOwnerThreadGivesTheObject)
{
    ComPtr<Probe> probe;
    ASSERT_EQ(Probe::create(probe), S_OK);
    platform::InterfaceStream* stream = nullptr;
    ASSERT_EQ(
        CoMarshalInterThreadInterfaceInStream(IID_IDispatch, static_cast<IProbe*>(probe.get()), &stream),
        S_OK);
    ComPtr<IDispatch> back;
    ASSERT_EQ(CoGetInterfaceAndReleaseStream(stream, IID_IDispatch, back.putVoid()), S_OK);
    // Both sides are in the same apartment, so unmarshalling yields the original pointer and no
    // proxy.
    EXPECT_EQ(back.get(), static_cast<IDispatch*>(static_cast<IProbe*>(probe.get())));
}

TEST_F(Marshalling, FreeThreadedCallerGetsTheObjectItself)
{
    // A failing ASSERT here returns only from the lambda; the thread still ends and is joined.
    std::thread mta([] {
        ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
        ComPtr<Probe> probe;
        ASSERT_EQ(Probe::create(probe), S_OK);
        ComPtr<IUnknown> out;
        EXPECT_EQ(
            platform::marshalInterface(IProbeVtable::iid, static_cast<IProbe*>(probe.get()), out.putVoid()),
            S_OK);
        EXPECT_FALSE(platform::isProxy(out.get()));
        EXPECT_EQ(platform::apartmentOf(out.get()), nullptr);
        CoUninitialize();
    });
    mta.join();
}

TEST_F(Marshalling, MultithreadedCallerReachesThisApartmentsObjectOnThisThread)
{
    // As an event delivery thread does: the sink is marshalled here and called from a thread in the MTA.
    ComPtr<Probe> sink;
    ASSERT_EQ(Probe::create(sink), S_OK);
    platform::InterfaceStream* stream = nullptr;
    ASSERT_EQ(CoMarshalInterThreadInterfaceInStream(IID_IDispatch, static_cast<IProbe*>(sink.get()), &stream),
              S_OK);
    // Written by the delivery thread and read only after join.
    std::int64_t calledOn = 0;
    QEventLoop loop;
    std::thread delivery([&] {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        {
            ComPtr<IDispatch> proxy;
            // If unmarshalling fails, calledOn stays 0 and the final EXPECT fails.
            if (CoGetInterfaceAndReleaseStream(stream, IID_IDispatch, proxy.putVoid()) == S_OK)
                calledOn = where(proxy.get());
        }
        CoUninitialize();
        // A queued quit, because the loop belongs to the test thread. That thread must be running
        // the loop for the sink's call to reach it, so joining first would block the call.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    // Ends the wait even if the delivery thread never quits the loop.
    QTimer::singleShot(test_bounds::kGenerousMs, &loop, &QEventLoop::quit);
    loop.exec();
    delivery.join();
    EXPECT_EQ(calledOn, tagOf(QThread::currentThread()));
}

TEST_F(Marshalling, ErrorInfoOfTheCalleeReachesTheCaller)
{
    ComPtr<IUnknown> unknown;
    ASSERT_EQ(probeFromWorker(IID_IDispatch, unknown), S_OK);
    auto dispatch = unknown.as<IDispatch>();
    // Clears the thread's error info first, so GetErrorInfo below can only see what the failing
    // call set.
    SetErrorInfo(0, nullptr);
    EXPECT_EQ(platform::dispatchInvoke(dispatch.get(), DISPID_FAIL, DISPATCH_METHOD, {}), E_ACCESSDENIED);
    ComPtr<IErrorInfo> info;
    ASSERT_EQ(GetErrorInfo(0, info.put()), S_OK);
    QString description;
    info->GetDescription(&description);
    EXPECT_EQ(description, QStringLiteral("No entry"));

    // With an EXCEPINFO the description comes in it instead.
    EXCEPINFO excep;
    // When an EXCEPINFO is given the call returns DISP_E_EXCEPTION, and the original code moves
    // into scode.
    EXPECT_EQ(platform::dispatchInvoke(dispatch.get(), DISPID_FAIL, DISPATCH_METHOD, {}, nullptr, &excep),
              DISP_E_EXCEPTION);
    EXPECT_EQ(excep.scode, E_ACCESSDENIED);
    EXPECT_EQ(excep.bstrDescription, QStringLiteral("No entry"));
}

TEST_F(Marshalling, InterfaceArgumentIsCalledOnItsOwnThreadWhileTheCallerWaits)
{
    ComPtr<IUnknown> unknown;
    ASSERT_EQ(probeFromWorker(IID_IDispatch, unknown), S_OK);
    auto remote = unknown.as<IDispatch>();
    // A local object handed to the worker: the worker's call to it comes back to this (waiting) thread.
    ComPtr<Probe> local;
    ASSERT_EQ(Probe::create(local), S_OK);
    // The local object goes into the call as an argument and is marshalled to the worker along
    // with it.
    const Variant arg(static_cast<IDispatch*>(static_cast<IProbe*>(local.get())));
    Variant result;
    ASSERT_EQ(platform::dispatchInvoke(remote.get(), DISPID_CALL, DISPATCH_METHOD, {&arg, 1}, &result), S_OK);
    // The tag is this thread's: the worker's call to the local object came back here while
    // dispatchInvoke was waiting.
    EXPECT_EQ(result.llVal(), tagOf(QThread::currentThread()));

    // An object that comes back as a result is this thread's own object again.
    Variant echoed;
    ASSERT_EQ(platform::dispatchInvoke(remote.get(), DISPID_ECHOOBJ, DISPATCH_METHOD, {&arg, 1}, &echoed),
              S_OK);
    ASSERT_EQ(echoed.vt(), VT_DISPATCH);
    // Calls on the echoed object still run on this thread, because it is this thread's own object
    // again.
    EXPECT_EQ(where(echoed.pdispVal()), tagOf(QThread::currentThread()));
}

TEST_F(Marshalling, ObjectIsReleasedOnItsOwnThread)
{
    std::atomic<QThread*> destroyedOn = nullptr;
    ComPtr<IUnknown> unknown;
    ASSERT_EQ(probeFromWorker(IID_IDispatch, unknown, &destroyedOn), S_OK);
    // Dropping the only proxy reference releases the object, and that release runs on the worker.
    unknown.reset();
    // A call queued after the release runs after it.
    ASSERT_EQ(Apartment::runOn(worker, [] { return S_OK; }), S_OK);
    EXPECT_EQ(destroyedOn.load(), thread.qThread());
}

TEST_F(Marshalling, ProxyToEndedApartmentIsDisconnectedAndItsObjectReleasedThere)
{
    std::atomic<QThread*> destroyedOn = nullptr;
    ComPtr<IUnknown> unknown;
    ASSERT_EQ(probeFromWorker(IID_IDispatch, unknown, &destroyedOn), S_OK);
    auto dispatch = unknown.as<IDispatch>();
    // The object is destroyed on the worker before stop() returns, as the next line checks.
    thread.stop();
    EXPECT_EQ(destroyedOn.load(), thread.qThread());
    Variant result;
    // Both invocation and name lookup through a proxy whose apartment has ended fail with
    // RPC_E_DISCONNECTED.
    EXPECT_EQ(platform::dispatchInvoke(dispatch.get(), DISPID_WHERE, DISPATCH_METHOD, {}, &result),
              RPC_E_DISCONNECTED);
    DISPID id = 0;
    const QString name = QStringLiteral("Where");
    EXPECT_EQ(dispatch->GetIDsOfNames(GUID_NULL, &name, 1, LOCALE_USER_DEFAULT, &id), RPC_E_DISCONNECTED);
}

TEST_F(Marshalling, EachDispatchInterfaceOfAProxyCallsItsOwnMemberTable)
{
    // The three interfaces must be declared as dispatch interfaces before Faces is marshalled.
    ASSERT_TRUE(facesDeclared);
    ASSERT_EQ(facesOnWorker(), S_OK);
    struct Case {
        const char* name;
        const IID& iid;
        LONG face;
    };
    const Case cases[] = {
        {"the object's IDispatch", IID_IDispatch, 1},
        {"its first dual interface", IFaceA::iid, 1},
        {"a second dual interface", IFaceB::iid, 2},
        {"an event interface", DFaceEvents::iid, 3},
    };
    ComPtr<IUnknown> unknown;
    ASSERT_EQ(facesFromWorker(IID_IUnknown, unknown), S_OK);
    // Each interface is reached in two ways: marshalled directly for its IID, and asked of the
    // IUnknown proxy. Both must reach that interface's own table.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ComPtr<IUnknown> marshalled;
        ASSERT_EQ(facesFromWorker(c.iid, marshalled), S_OK);
        ASSERT_TRUE(platform::isProxy(marshalled.get()));
        EXPECT_EQ(faceOf(marshalled.get()), c.face) << "marshalled for the interface";
        ComPtr<IUnknown> asked;
        ASSERT_EQ(unknown->QueryInterface(c.iid, asked.putVoid()), S_OK);
        EXPECT_EQ(faceOf(asked.get()), c.face) << "asked of the proxy";
    }
}

TEST_F(Marshalling, AProxyAnswersOnlyTheDispatchInterfacesItsObjectAnswers)
{
    ComPtr<IUnknown> unknown;
    ASSERT_EQ(probeFromWorker(IID_IUnknown, unknown), S_OK);
    ComPtr<IUnknown> faceB;
    // IFaceB is a declared dispatch interface, but Probe does not implement it, so the proxy
    // refuses it.
    EXPECT_EQ(unknown->QueryInterface(IFaceB::iid, faceB.putVoid()), E_NOINTERFACE);
}

TEST_F(Marshalling, OneObjectHasOneProxyIdentityWhileItsProxyLives)
{
    ASSERT_EQ(facesOnWorker(), S_OK);
    ComPtr<IUnknown> first, second, third;
    ASSERT_EQ(facesFromWorker(IID_IDispatch, first), S_OK);
    ASSERT_EQ(facesFromWorker(IFaceB::iid, second), S_OK);
    ASSERT_EQ(facesFromWorker(IID_IUnknown, third), S_OK);
    // An interface's identity is what it answers for IUnknown.
    const auto identity = [](const ComPtr<IUnknown>& itf) { return itf.as<IUnknown>(); };
    EXPECT_EQ(identity(first), identity(second));
    EXPECT_EQ(identity(first), third);
    // An interface asked twice is the same proxy.
    EXPECT_EQ(first.as<IFaceB>(), second.as<IFaceB>());

    // Another object has another identity.
    ComPtr<IUnknown> other;
    ASSERT_EQ(probeFromWorker(IID_IUnknown, other), S_OK);
    EXPECT_NE(other, third);

    // Once every proxy of the object is gone, marshalling it again gives a working proxy.
    first.reset();
    second.reset();
    third.reset();
    ComPtr<IUnknown> again;
    // After every proxy is released, marshalling the same object again gives a new proxy that
    // reaches IFaceB's table.
    ASSERT_EQ(facesFromWorker(IFaceB::iid, again), S_OK);
    EXPECT_EQ(faceOf(again.get()), 2);
}

TEST(MarshalArguments, RefusesNullArguments)
{
    platform::InterfaceStream* stream = nullptr;
    // A null interface is refused, and the stream pointer is left null.
    EXPECT_EQ(CoMarshalInterThreadInterfaceInStream(IID_IUnknown, nullptr, &stream), E_INVALIDARG);
    EXPECT_EQ(stream, nullptr);
    void* out = nullptr;
    EXPECT_EQ(CoGetInterfaceAndReleaseStream(nullptr, IID_IUnknown, &out), E_INVALIDARG);
}

} // namespace
