// The test local server program (see local_test_server.h). Environment: VYK_TEST_SERVER_LOG names the start
// log; VYK_TEST_SERVER_FAIL_START=1 makes it end before it registers ("hang": wait, never registering, until
// it is killed); VYK_TEST_SERVER_LINGER_MS keeps it
// listening (and refusing activations as stopping) that long after its last object went. "-client" and
// "-sink" make it a client of another copy (see runClient). "-hold MS" makes it a start by hand that holds
// the activations (platform::ServerStartHold), prints "holding" and registers MS later; "-hold-end MS" ends
// then instead.
#include "testing/local_test_server.h"

#include "platform/com/activation.h"
#include "platform/com/apartment.h"
#include "platform/com/call_answer.h"
#include "platform/com/class_factory.h"
#include "platform/com/com_object.h"
#include "platform/com/connection_points.h"
#include "platform/com/local_server.h"
#include "platform/com/local_server_internal.h"
#include "platform/com/marshal.h"
#include "platform/com/persistence.h"
#include "platform/com/remote_proxy.h"
#include "platform/com/running_objects.h"
#include "platform/com/server_start_hold.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <memory>
#include <sys/prctl.h>
#include <thread>
#include <unistd.h>

using namespace local_test_server;

namespace {

// An object of the server that does not keep it running.
class Token final : public platform::ComObject<Token, platform::DispatchImpl<Token, IDispatch>> {
public:
    static const platform::DispatchTable& dispatchTable()
    {
        // Built once as a function-local static. Member 1 copies its one argument into the result,
        // so a call on id 1 returns what the caller passed.
        static const platform::DispatchTable table{
            {QStringLiteral("Echo"),
             1,
             platform::MemberKind::Method,
             {{VT_VARIANT}},
             VT_VARIANT,
             [](void*, Variant* args, UINT, Variant* result) {
                 *result = args[0];
                 return S_OK;
             }},
            // Registers the token as the class's active object, for as long as the server runs.
            {QStringLiteral("Activate"),
             2,
             platform::MemberKind::Method,
             {},
             VT_EMPTY,
             [](void* self, Variant*, UINT, Variant*) {
                 DWORD registration = 0;
                 // Flags 0 make a strong registration, unlike the ACTIVEOBJECT_WEAK one TestObject
                 // uses. The cookie in registration is kept nowhere, so no code here revokes this
                 // entry.
                 return RegisterActiveObject(static_cast<IDispatch*>(static_cast<Token*>(self)), clsid, 0,
                                             &registration);
             }},
        };
        return table;
    }
};

// The served object. Each live instance holds a server-process reference from construction to
// destruction, keeps one connection point for ITestServerEvents, answers ITestServer through
// dispatchTable, and persists m_value as the bag's "Value".
class TestObject final
    : public platform::ComObject<TestObject, platform::DispatchImpl<TestObject, ITestServer>,
                                 platform::ConnectionPointContainer, IPersistPropertyBag> {
public:
    TestObject()
    {
        // Paired with CoReleaseServerProcess in the destructor, so the server's process count
        // stays above zero while any TestObject lives.
        CoAddRefServerProcess();
        // addConnectionPoint returns a reference; m_events keeps its address for fireEvents and
        // SinkCount.
        m_events = &addConnectionPoint(ITestServerEvents::iid);
    }
    ~TestObject() override
    {
        // A joinable std::thread must be joined before it is destroyed, or std::terminate is
        // called. Joining here also waits for Fire and FireEvents deliveries that are still
        // running.
        if (m_firing.joinable()) m_firing.join();
        for (std::thread& delivery : m_deliveries)
            delivery.join();
        // Revokes a registration left by Activate(True) before the process reference is given up.
        if (m_active) RevokeActiveObject(m_active, nullptr);
        // Comes last, so the process reference outlasts the joins and the revocation above.
        CoReleaseServerProcess();
    }

    static const platform::DispatchTable& dispatchTable();

    // ITestServer
    HRESULT Echo(const Variant& value, Variant* result) override
    {
        if (!result) return E_POINTER;
        *result = value;
        return S_OK;
    }
    HRESULT Fail() override
    {
        // The source progId, the interface, the help file Test.hlp and help context 7 go to
        // reportError along with the description. Its result is returned as the call's result.
        return platform::reportError(E_ACCESSDENIED, progId, QStringLiteral("Refused here"), ITestServer::iid,
                                     QStringLiteral("Test.hlp"), 7);
    }

    // IPersistPropertyBag: Value is the bag's "Value".
    HRESULT GetClassID(CLSID* pClassID) override
    {
        if (!pClassID) return E_POINTER;
        *pClassID = clsid;
        return S_OK;
    }
    HRESULT InitNew() override
    {
        // Resets to an empty Variant, so a later Save writes an empty Value.
        m_value = Variant();
        return S_OK;
    }
    HRESULT Load(IPropertyBag* bag, IErrorLog* log) override
    {
        if (!bag) return E_POINTER;
        Variant value;
        // On a failed Read the method returns early and m_value is left unchanged, because the new
        // value is only moved in after success. A MemoryBagValues bag without "Value" answers
        // E_INVALIDARG, so Load fails.
        RETURN_IF_FAILED(bag->Read(QStringLiteral("Value"), &value, log));
        m_value = std::move(value);
        return S_OK;
    }
    HRESULT Save(IPropertyBag* bag, BOOL, BOOL) override
    {
        if (!bag) return E_POINTER;
        // Write takes a non-const pointer, so a copy is passed rather than the member itself.
        Variant value = m_value;
        return bag->Write(QStringLiteral("Value"), &value);
    }

private:
    // A delivery thread per sink, as the frame delivers its events.
    HRESULT fireEvents(LONG count)
    {
        // Starts one thread for each sink advised at this moment. The threads collect in
        // m_deliveries and are joined only in the destructor, so each FireEvents call adds threads
        // for the object's whole life.
        for (const platform::ConnectionSink& sink : m_events->sinks()) {
            m_deliveries.emplace_back([sink, count] {
                // Sends Value with 1..count in order, then End. A failed delivery ends that sink's
                // thread before End. With count 3 a sink gets 1, 2, 3 and then End; with count 0
                // or less it gets only End.
                for (LONG i = 1; i <= count; ++i) {
                    const Variant value{std::int32_t(i)};
                    if (FAILED(sink.invoke(DISPID_EVENT_VALUE, std::span(&value, 1)))) return;
                }
                sink.invoke(DISPID_EVENT_END, {});
            });
        }
        // Returns at once, before any event is delivered, and returns S_OK even when no sink is
        // advised.
        return S_OK;
    }

    HRESULT fire(IDispatch* sink, LONG count)
    {
        if (!sink) return E_INVALIDARG;
        // Only one Fire thread is kept, so a new Fire first waits for the previous one to finish.
        // Assigning over a joinable thread would call std::terminate.
        if (m_firing.joinable()) m_firing.join();
        // The ComPtr holds its own reference to the sink for the thread's life, because the
        // caller's in-parameter pointer is only borrowed for this call.
        m_firing = std::thread([held = ComPtr<IDispatch>(sink), count] {
            for (LONG i = 1; i <= count; ++i) {
                const Variant value{std::int32_t(i)};
                // Results of the sink calls are ignored, so a failing sink still gets all count
                // calls and then member 2.
                platform::dispatchInvoke(held.get(), 1, DISPATCH_METHOD, std::span(&value, 1), nullptr);
            }
            platform::dispatchInvoke(held.get(), 2, DISPATCH_METHOD, {}, nullptr);
        });
        return S_OK;
    }
    HRESULT answerLater(HRESULT code, bool drop)
    {
        std::shared_ptr<platform::CallAnswer> answer = platform::takeCallAnswer();
        // When no answer can be taken for this call, the call fails at once with E_FAIL.
        if (!answer) return E_FAIL;
        // A zero-delay single shot runs from the event loop after this method has returned, on the
        // same thread. The lambda owns the shared_ptr until then.
        QTimer::singleShot(0, [answer = std::move(answer), code, drop]() mutable {
            // With drop, the lambda's reference is released without give(), so no answer is given
            // from here and code is not used.
            if (drop) return answer.reset();
            // Error info is set just before give, so it goes with a failing code; success codes
            // carry none.
            if (FAILED(code))
                platform::reportError(code, progId, QStringLiteral("Answered later"), ITestServer::iid);
            answer->give(code);
        });
        // This return value is the method's own; the caller's real result is the one given later
        // through answer.
        return E_UNEXPECTED;
    }
    HRESULT activate(bool on)
    {
        // A weak registration does not keep the object alive in the running objects table. A
        // second Activate(True) while already registered does nothing and returns S_OK.
        if (on && !m_active) return RegisterActiveObject(identity(), clsid, ACTIVEOBJECT_WEAK, &m_active);
        // std::exchange zeroes m_active before the revoke, so the destructor will not revoke
        // again. Activate(False) with nothing registered returns S_OK.
        if (!on && m_active) return RevokeActiveObject(std::exchange(m_active, 0), nullptr);
        return S_OK;
    }
    // The ITestServer pointer serves as the identity for both the running-objects entry and
    // CoDisconnectObject, so both act on the same pointer.
    IUnknown* identity() { return static_cast<ITestServer*>(this); }

    std::thread m_firing;
    std::vector<std::thread> m_deliveries;
    platform::ConnectionPoint* m_events = nullptr;
    // Cookie of the weak registration, or 0 when not registered.
    DWORD m_active = 0;
    Variant m_value;
};

// Each entry gives a name, dispid, kind, parameter types, result type and a handler that receives
// the object as void*. Value appears twice under one dispid: once as a property get and once as a
// put.
const platform::DispatchTable& TestObject::dispatchTable()
{
    using platform::MemberKind;
    static const platform::DispatchTable table{
        {QStringLiteral("Echo"),
         DISPID_ECHO,
         MemberKind::Method,
         {{VT_VARIANT}},
         VT_VARIANT,
         [](void* self, Variant* args, UINT, Variant* result) {
             return static_cast<TestObject*>(self)->Echo(args[0], result);
         }},
        {QStringLiteral("Fail"),
         DISPID_FAIL,
         MemberKind::Method,
         {},
         VT_EMPTY,
         [](void* self, Variant*, UINT, Variant*) { return static_cast<TestObject*>(self)->Fail(); }},
        {QStringLiteral("CallBack"),
         DISPID_CALLBACK,
         MemberKind::Method,
         {{VT_DISPATCH}, {VT_VARIANT}},
         VT_VARIANT,
         [](void*, Variant* args, UINT, Variant* result) {
             // args[0] is an object the caller passed. Its member 1 is called with args[1], and
             // that call's result becomes CallBack's result, so the call goes out of this server
             // to that object.
             return platform::dispatchInvoke(args[0].pdispVal(), 1, DISPATCH_METHOD, std::span(&args[1], 1),
                                             result);
         }},
        {QStringLiteral("Pid"),
         DISPID_PID,
         MemberKind::Method,
         {},
         VT_I4,
         [](void*, Variant*, UINT, Variant* result) {
             *result = Variant(std::int32_t(::getpid()));
             return S_OK;
         }},
        {QStringLiteral("Fire"),
         DISPID_FIRE,
         MemberKind::Method,
         {{VT_DISPATCH}, {VT_I4}},
         VT_EMPTY,
         [](void* self, Variant* args, UINT, Variant*) {
             // A null dispatch argument is passed through, and fire turns it into E_INVALIDARG.
             return static_cast<TestObject*>(self)->fire(args[0].pdispVal(), args[1].lVal());
         }},
        {QStringLiteral("Activate"),
         DISPID_ACTIVATE,
         MemberKind::Method,
         {{VT_BOOL}},
         VT_EMPTY,
         [](void* self, Variant* args, UINT, Variant*) {
             // Any nonzero VARIANT_BOOL counts as true, not only VARIANT_TRUE.
             return static_cast<TestObject*>(self)->activate(args[0].boolVal() != VARIANT_FALSE);
         }},
        {QStringLiteral("Disconnect"),
         DISPID_DISCONNECT,
         MemberKind::Method,
         {},
         VT_EMPTY,
         [](void* self, Variant*, UINT, Variant*) {
             // Cuts the remote connections to this object's identity, so later client calls
             // through existing proxies fail.
             return CoDisconnectObject(static_cast<TestObject*>(self)->identity(), 0);
         }},
        {QStringLiteral("Token"),
         DISPID_TOKEN,
         MemberKind::Method,
         {},
         VT_DISPATCH,
         [](void*, Variant*, UINT, Variant* result) {
             ComPtr<Token> token;
             // Each call makes a new Token, so two calls give two distinct objects.
             RETURN_IF_FAILED(Token::create(token));
             *result = Variant(static_cast<IDispatch*>(token.get()));
             return S_OK;
         }},
        {QStringLiteral("Value"),
         DISPID_VALUE_PROPERTY,
         MemberKind::PropertyGet,
         {},
         VT_VARIANT,
         [](void* self, Variant*, UINT, Variant* result) {
             *result = static_cast<TestObject*>(self)->m_value;
             return S_OK;
         }},
        {QStringLiteral("Value"),
         DISPID_VALUE_PROPERTY,
         MemberKind::PropertyPut,
         {{VT_VARIANT}},
         VT_EMPTY,
         [](void* self, Variant* args, UINT, Variant*) {
             // Any variant type is stored as it comes, with no conversion.
             static_cast<TestObject*>(self)->m_value = args[0];
             return S_OK;
         }},
        {QStringLiteral("FireEvents"),
         DISPID_FIRE_EVENTS,
         MemberKind::Method,
         {{VT_I4}},
         VT_EMPTY,
         [](void* self, Variant* args, UINT, Variant*) {
             return static_cast<TestObject*>(self)->fireEvents(args[0].lVal());
         }},
        {QStringLiteral("AnswerLater"),
         DISPID_ANSWER_LATER,
         MemberKind::Method,
         {{VT_I4}, {VT_BOOL}},
         VT_EMPTY,
         [](void* self, Variant* args, UINT, Variant*) {
             // The code arrives as a VT_I4 and its bits are taken as an HRESULT, so a failure code
             // comes in as a negative integer.
             return static_cast<TestObject*>(self)->answerLater(HRESULT(args[0].lVal()),
                                                                args[1].boolVal() != VARIANT_FALSE);
         }},
        {QStringLiteral("SinkCount"),
         DISPID_SINK_COUNT,
         MemberKind::Method,
         {},
         VT_I4,
         [](void* self, Variant*, UINT, Variant* result) {
             *result = Variant(std::int32_t(static_cast<TestObject*>(self)->m_events->sinks().size()));
             return S_OK;
         }},
    };
    return table;
}

// Appends one line per start. With the variable unset or empty nothing is written, and a file that
// cannot be opened is skipped without error.
void logStart(const QStringList& arguments)
{
    const QByteArray path = qgetenv("VYK_TEST_SERVER_LOG");
    if (path.isEmpty()) return;
    QFile log(QFile::decodeName(path));
    if (log.open(QIODevice::Append | QIODevice::Text))
        log.write(
            QStringLiteral("started %1 %2\n").arg(::getpid()).arg(arguments.mid(1).join(u' ')).toUtf8());
}

} // namespace

namespace {

// A sink that takes every event and does nothing.
class IgnoringSink final : public platform::ComObject<IgnoringSink, ITestServerEvents> {
public:
    HRESULT GetTypeInfoCount(UINT* count) override
    {
        if (count) *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, const QString*, UINT, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }
    // Accepts every dispid and ignores the arguments, so a server delivery thread sending to this
    // sink never stops early on a failure.
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, Variant*, EXCEPINFO*, UINT*) override
    {
        return S_OK;
    }
};

// Finds the events connection point, makes a sink and advises it. The HRESULT of the first failing
// step is returned.
HRESULT adviseIgnoringSink(IDispatch* object)
{
    ComPtr<IConnectionPointContainer> container;
    RETURN_IF_FAILED(object->QueryInterface(IConnectionPointContainer::iid, container.putVoid()));
    ComPtr<IConnectionPoint> point;
    RETURN_IF_FAILED(container->FindConnectionPoint(ITestServerEvents::iid, point.put()));
    ComPtr<IgnoringSink> sink;
    RETURN_IF_FAILED(IgnoringSink::create(sink));
    DWORD cookie = 0;
    // The cookie is not kept, so this client never unadvises.
    return point->Advise(static_cast<ITestServerEvents*>(sink.get()), &cookie);
}

// Calls Activate(True) through IDispatch::Invoke, which enters the object in the running objects.
HRESULT enterRunningObjects(IDispatch* object)
{
    Variant on = Variant::fromBool(VARIANT_TRUE);
    // One positional argument and no named ones.
    DISPPARAMS params{&on, nullptr, 1, 0};
    return object->Invoke(DISPID_ACTIVATE, GUID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr);
}

} // namespace

// "-client": activates the class as another process would, prints the server's process id and holds the
// object until it is killed. "-sink": also advises a sink on the object's events and enters the object in the
// running objects first.
int runClient(bool advise)
{
    // The client uses the multithreaded apartment; its result is not checked, unlike the server's.
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    ComPtr<IDispatch> object;
    // CLSCTX_LOCAL_SERVER makes the activation cross processes. Exit code 2 marks any client
    // failure.
    if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER, IID_IDispatch, object.putVoid())))
        return 2;
    if (advise && (FAILED(adviseIgnoringSink(object.get())) || FAILED(enterRunningObjects(object.get()))))
        return 2;
    Variant pid;
    DISPPARAMS none;
    if (FAILED(object->Invoke(DISPID_PID, GUID_NULL, 0, DISPATCH_METHOD, &none, &pid, nullptr, nullptr)))
        return 2;
    // The pid is printed and flushed at once, so a parent reading stdout learns which server
    // answered.
    std::printf("%d\n", int(pid.lVal()));
    std::fflush(stdout);
    // Reads stdin until end of file; the object, and the server reference it holds, stays alive
    // until then.
    while (std::getchar() != EOF) {
    }
    return 0;
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The client modes return before any server setup, so a client copy never registers the class.
    if (app.arguments().contains(QStringLiteral("-client"))) return runClient(false);
    if (app.arguments().contains(QStringLiteral("-sink"))) return runClient(true);
    // indexOf gives -1 for an absent option, so the max is the index of whichever hold option
    // appears, and hold + 1 names the delay. Index 0 is the program path, so hold > 0 means an
    // option is present.
    const qsizetype hold = std::max(app.arguments().indexOf(QStringLiteral("-hold")),
                                    app.arguments().indexOf(QStringLiteral("-hold-end")));
    std::unique_ptr<platform::ServerStartHold> starting;
    // Taken before logging and registration, so activations arriving during the hold wait for it.
    if (hold > 0) starting = std::make_unique<platform::ServerStartHold>(clsid);
    logStart(app.arguments());
    if (starting) {
        // Exit code 3 marks a start that could not take the hold.
        if (!starting->held()) return 3;
        std::printf("holding\n");
        std::fflush(stdout);
        // A missing or non-numeric delay converts to 0, so there is no sleep.
        std::this_thread::sleep_for(std::chrono::milliseconds(app.arguments().value(hold + 1).toInt()));
        // With -hold-end the process exits with code 3 after the delay and never registers.
        if (app.arguments().contains(QStringLiteral("-hold-end"))) return 3;
    }
    // Declared before registration, so they are in place before the first activation can arrive.
    platform::declareDispatchInterface(ITestServerEvents::iid);
    platform::remote::declareDualInterface(ITestServer::iid);
    // Exit code 3 marks each deliberate failed start.
    if (qgetenv("VYK_TEST_SERVER_FAIL_START") == "1") return 3;
    if (qgetenv("VYK_TEST_SERVER_FAIL_START") == "hang") {
        // Ends with the test that started it, should the test not get to kill it.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the parent ended before prctl, this process is already parented to init and no death
        // signal will come, so it ends now.
        if (::getppid() == 1) return 3;
        // pause returns only after a caught signal, so the loop waits here for the kill.
        for (;;)
            ::pause();
    }
    if (qgetenv("VYK_TEST_SERVER_FAIL_START") == "yield") {
        // A copy started by hand gets ahead of this one, which then has nothing to serve.
        qunsetenv("VYK_TEST_SERVER_FAIL_START");
        if (!QProcess::startDetached(app.applicationFilePath(), {})) return 3;
        // Polls each millisecond until the copy started above accepts connections, then goes on to
        // its own registration.
        while (platform::detail::connectToEndpoint(clsid) < 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The server runs in a single-threaded apartment on the main thread. Exit code 2 on failure.
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 2;
    ComPtr<IClassFactory> factory;
    DWORD cookie = 0;
    if (FAILED(platform::classFactoryFor<TestObject>(IID_IClassFactory, factory.putVoid()))) return 2;
    // REGCLS_MULTIPLEUSE lets this one factory registration serve every activation.
    const HRESULT registered =
        CoRegisterClassObject(clsid, factory.get(), CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE, &cookie);
    // The hold ends only after registration was tried, so held activations find the class
    // registered.
    starting.reset();
    if (registered == CO_E_OBJISREG) return 0; // another copy serves
    if (FAILED(registered)) return 2;
    // Runs until the event loop quits, which the header ties to the last object going.
    app.exec();
    // Stopping: still listening, activations hear that it is stopping.
    const int linger = qEnvironmentVariableIntValue("VYK_TEST_SERVER_LINGER_MS");
    // With a value of 200, for example, a second loop runs 200 ms more while the class is still
    // registered. An unset, zero or negative value skips it.
    if (linger > 0) {
        QTimer::singleShot(linger, &app, &QCoreApplication::quit);
        app.exec();
    }
    // Revoked only after both loops, before the factory reference and the apartment are released.
    CoRevokeClassObject(cookie);
    factory.reset();
    CoUninitialize();
    return 0;
}
