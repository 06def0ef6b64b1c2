// The local server against the test server program, registered as a LocalServer32 in a temporary registry
// with a runtime folder of its own.
#include "platform/com/error_info.h"
#include "platform/com/remote_proxy.h"
#include "platform/com/tests/local_server_fixture.h"
#include "platform/registry/registry_key.h"
#include "testing/test_bounds.h"

#include <latch>
#include <numeric>

namespace {

using namespace local_server_fixture;

// The start log is written by each server process at start-up into the test's runtime folder.
// Exactly one line shows that the activation launched one process, and its ending shows the launch
// argument. Comparing the object's own pid with the logged one ties the object to that process,
// and comparing it with this test's pid shows it is not served in-process.
TEST_F(LocalServerTest, ActivationByProgIdStartsTheServerWithEmbedding)
{
    const auto object = activate();
    ASSERT_TRUE(object);
    const QStringList lines = starts();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral(" -embedding"))) << lines[0].toStdString();
    // serverPid asks the remote object for its process id through DISPID_PID, so this checks where
    // the object really lives, not just that some server ran.
    EXPECT_EQ(serverPid(object.get()), startedPids()[0]);
    EXPECT_NE(serverPid(object.get()), ::getpid());
}

TEST_F(LocalServerTest, TwoClientsAtOnceStartOneServer)
{
    // Each slot is written only by its own thread and read after both joins, so the two clients
    // share no data while they run.
    pid_t seen[2] = {0, 0};
    // Each keeps its object until both have theirs: a client that let go first would end the server (its
    // last reference) and the other would rightly start a new one.
    std::latch bothActivated(2);
    auto client = [&](int i) {
        ComPtr<IDispatch> object;
        EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IDispatch, object.putVoid()), S_OK);
        if (object) seen[i] = serverPid(object.get());
        bothActivated.arrive_and_wait();
    };
    std::thread first(client, 0), second(client, 1);
    first.join();
    second.join();
    // One start for two concurrent activations: the second one was served by the first one's
    // server instead of launching another process.
    EXPECT_EQ(starts().size(), 1);
    EXPECT_EQ(seen[0], seen[1]);
}

// The server started for an activation finds another copy (started by hand) serving already and ends: the
// activation gets the copy that serves, although the server it started has ended.
TEST_F(LocalServerTest, AServerThatAnotherGotAheadOfLeavesItsClientToThatOne)
{
    // With this setting the log ends up with two starts. The first logged process is the one that
    // ends, and the object's pid matches the second line.
    qputenv("VYK_TEST_SERVER_FAIL_START", "yield");
    const auto object = activate();
    ASSERT_TRUE(object);
    const std::vector<pid_t> pids = startedPids();
    ASSERT_EQ(pids.size(), 2u);
    EXPECT_EQ(serverPid(object.get()), pids[1]);
    EXPECT_TRUE(waitForExit(pids[0], test_bounds::kGenerousMs));
}

// A server started by hand holds the activations while it starts: a client meanwhile is served by it once it
// registers, and starts a server of its own when that one ends first.
TEST_F(LocalServerTest, AnActivationWaitsForAServerStartingByHand)
{
    // Each round removes the log first, so startedPids counts only the starts of that round.
    for (const bool registers : {true, false}) {
        SCOPED_TRACE(registers ? "registers" : "ends first");
        QFile::remove(logPath());
        SpawnedProcess byHand(
            QStringLiteral(VYK_LOCAL_TEST_SERVER_PATH),
            {registers ? QStringLiteral("-hold") : QStringLiteral("-hold-end"), QStringLiteral("300")});
        // The hand-started server prints "holding" before the activation begins, so the activation
        // is sure to meet it while it is still starting.
        ASSERT_EQ(byHand.readLine(test_bounds::kGenerousMs), "holding");
        const auto object = activate();
        ASSERT_TRUE(object);
        const std::vector<pid_t> pids = startedPids();
        // The hand-started server logs its own start. With "registers" only that line exists and
        // the object lives in byHand.pid(). With "ends first" the activation starts a second
        // process and is served by it.
        ASSERT_EQ(pids.size(), registers ? 1u : 2u);
        EXPECT_EQ(serverPid(object.get()), registers ? byHand.pid() : pids[1]);
    }
}

TEST_F(LocalServerTest, ValuesCrossWithTheirTypes)
{
    const auto object = activate();
    ASSERT_TRUE(object);
    // Two elements are created but only element 0 is put, so the round trip also carries an
    // element that was never set.
    platform::SafeArray names(VT_BSTR, 2);
    names.putElement(0, Variant(QStringLiteral("a")));
    // The cases cover a null string and an empty one, a date, a string array, a negative integer
    // and a boolean; each must come back with the same type and value.
    const Variant values[] = {Variant(QString()),          Variant(QStringLiteral("")),
                              Variant::fromDate(45000.25), Variant(names),
                              Variant(std::int32_t(-7)),   Variant::fromBool(VARIANT_TRUE)};
    for (const Variant& value : values) {
        const Variant back = call(object.get(), DISPID_ECHO, {value});
        EXPECT_TRUE(back == value) << "VT " << value.vt();
        if (value.vt() == VT_BSTR) {
            // A string's nullness is checked apart from ==, so a null string that comes back empty
            // (or the reverse) fails here.
            EXPECT_EQ(back.bstrVal().isNull(), value.bstrVal().isNull());
        }
    }
}

TEST_F(LocalServerTest, FailuresBringExcepInfoAndErrorInfoBack)
{
    const auto object = activate();
    ASSERT_TRUE(object);
    DISPPARAMS none;
    EXCEPINFO excep;
    // When the caller passes an EXCEPINFO, the failure arrives as DISP_E_EXCEPTION, with the real
    // code, description and source filled in.
    EXPECT_EQ(object->Invoke(DISPID_FAIL, GUID_NULL, 0, DISPATCH_METHOD, &none, nullptr, &excep, nullptr),
              DISP_E_EXCEPTION);
    EXPECT_EQ(excep.scode, E_ACCESSDENIED);
    EXPECT_EQ(excep.bstrDescription, QStringLiteral("Refused here"));
    EXPECT_EQ(excep.bstrSource, progId);

    // Without an EXCEPINFO the call returns the failing code itself, and the details go into the
    // thread's error info instead.
    EXPECT_EQ(object->Invoke(DISPID_FAIL, GUID_NULL, 0, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr),
              E_ACCESSDENIED);
    IErrorInfo* info = nullptr;
    // GetErrorInfo hands its reference to the caller, which is why info is released once it has
    // been read.
    ASSERT_EQ(GetErrorInfo(0, &info), S_OK);
    QString description, helpFile;
    info->GetDescription(&description);
    info->GetHelpFile(&helpFile);
    info->Release();
    EXPECT_EQ(description, QStringLiteral("Refused here"));
    EXPECT_EQ(helpFile, QStringLiteral("Test.hlp"));
}

// A callee may take its call's answer and give it after it has returned (a request that waits its turn): the
// caller gets what is given, with its error info, never what the callee returned; an answer dropped
// unanswered fails the call instead of leaving its caller waiting.
TEST_F(LocalServerTest, ACalleeThatTookItsAnswerAnswersWhenItGivesIt)
{
    const auto object = activate();
    ASSERT_TRUE(object);
    const struct {
        const char* what;
        HRESULT code;
        bool drop;
        HRESULT result;
        const char* description;
    } cases[] = {
        {"given success", S_FALSE, false, S_FALSE, ""},
        {"given failure", E_ACCESSDENIED, false, DISP_E_EXCEPTION, "Answered later"},
        {"dropped", S_OK, true, RPC_E_DISCONNECTED, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // args is in DISPPARAMS order, last parameter first, so the callee sees the code first and
        // then the drop flag. The call helper does this reversal for the other tests, but it is
        // done by hand here because EXCEPINFO is needed.
        std::vector<Variant> args{Variant::fromBool(c.drop ? VARIANT_TRUE : VARIANT_FALSE),
                                  Variant(std::int32_t(c.code))};
        DISPPARAMS params{args.data(), nullptr, UINT(args.size()), 0};
        EXCEPINFO excep;
        EXPECT_EQ(object->Invoke(DISPID_ANSWER_LATER, GUID_NULL, 0, DISPATCH_METHOD, &params, nullptr, &excep,
                                 nullptr),
                  c.result);
        if (c.result == DISP_E_EXCEPTION) {
            EXPECT_EQ(excep.scode, c.code);
            EXPECT_EQ(excep.bstrDescription, QString::fromLatin1(c.description));
            EXPECT_EQ(excep.bstrSource, progId);
        }
    }
    // This is checked after the dropped case, so a dropped answer must leave the connection
    // usable.
    EXPECT_EQ(call(object.get(), DISPID_ECHO, {Variant(std::int32_t(7))}).lVal(), 7); // the server serves on
}

// The test's proxy class of the server's dual interface: each member is an Invoke by its DISPID.
class TestServerProxy final : public platform::remote::DualProxy<ITestServer> {
public:
    using DualProxy::DualProxy;
    HRESULT Echo(const Variant& value, Variant* result) override
    {
        // Forwards the value as the only argument of the Invoke made with DISPID_ECHO.
        return invoke(DISPID_ECHO, DISPATCH_METHOD, {value}, result);
    }
    HRESULT Fail() override { return invoke(DISPID_FAIL, DISPATCH_METHOD, {}, nullptr); }
};

TEST_F(LocalServerTest, ADualInterfaceProxyCallsByDispidAndBringsErrorInfoBack)
{
    // Registering a factory for ITestServer::iid lets the QueryInterface below build a
    // TestServerProxy over the remote object, so that the dual calls become Invokes.
    platform::remote::registerInterfaceProxy(
        ITestServer::iid,
        [](platform::remote::RemoteObject& object) -> std::unique_ptr<platform::remote::InterfaceProxyBase> {
            return std::make_unique<TestServerProxy>(object);
        });
    const auto object = activate();
    ASSERT_TRUE(object);
    ComPtr<ITestServer> dual;
    ASSERT_EQ(object->QueryInterface(ITestServer::iid, dual.putVoid()), S_OK);
    Variant result;
    ASSERT_EQ(dual->Echo(Variant::fromDate(45000.5), &result), S_OK);
    EXPECT_EQ(result.vt(), VT_DATE);
    EXPECT_EQ(result.date(), 45000.5);

    // Error info is cleared first, so the info read after Fail can only come from that call.
    SetErrorInfo(0, nullptr);
    EXPECT_EQ(dual->Fail(), E_ACCESSDENIED);
    IErrorInfo* info = nullptr;
    ASSERT_EQ(GetErrorInfo(0, &info), S_OK);
    QString description;
    info->GetDescription(&description);
    info->Release();
    EXPECT_EQ(description, QStringLiteral("Refused here"));
    // One identity: the dual interface's proxy answers as the object.
    ComPtr<IUnknown> viaDual, viaDispatch;
    dual->QueryInterface(IID_IUnknown, viaDual.putVoid());
    object->QueryInterface(IID_IUnknown, viaDispatch.putVoid());
    // This is the COM identity rule: asking either interface for IUnknown must yield the same
    // pointer.
    EXPECT_EQ(viaDual, viaDispatch);
}

TEST_F(LocalServerTest, NamesAndPropertyPutsCross)
{
    const auto object = activate();
    ASSERT_TRUE(object);
    const QString names[] = {QStringLiteral("value"), QStringLiteral("Echo")};
    DISPID ids[2] = {};
    // Names are looked up one per call. Lookup is case-insensitive or not according to the
    // server's table, which maps "value" and "Echo" to these ids.
    ASSERT_EQ(object->GetIDsOfNames(GUID_NULL, &names[0], 1, 0, &ids[0]), S_OK);
    ASSERT_EQ(object->GetIDsOfNames(GUID_NULL, &names[1], 1, 0, &ids[1]), S_OK);
    EXPECT_EQ(ids[0], DISPID_VALUE_PROPERTY);
    EXPECT_EQ(ids[1], DISPID_ECHO);
    const QString unknown = QStringLiteral("Nothing");
    DISPID id = 0;
    EXPECT_EQ(object->GetIDsOfNames(GUID_NULL, &unknown, 1, 0, &id), DISP_E_UNKNOWNNAME);

    Variant value(QStringLiteral("kept"));
    // A property put carries its value as the named argument DISPID_PROPERTYPUT; cNamedArgs 1
    // marks the single argument as that value.
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS put{&value, &named, 1, 1};
    ASSERT_EQ(object->Invoke(DISPID_VALUE_PROPERTY, GUID_NULL, 0, DISPATCH_PROPERTYPUT, &put, nullptr,
                             nullptr, nullptr),
              S_OK);
    DISPPARAMS none;
    Variant result;
    // Reading the property back on the same object shows that the server kept the value between
    // the two calls.
    ASSERT_EQ(object->Invoke(DISPID_VALUE_PROPERTY, GUID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result,
                             nullptr, nullptr),
              S_OK);
    EXPECT_EQ(result.bstrVal(), QStringLiteral("kept"));
}

TEST_F(LocalServerTest, ByReferenceArgumentsGiveTypeMismatch)
{
    const auto object = activate();
    ASSERT_TRUE(object);
    QString text = QStringLiteral("x");
    HRESULT hr = S_OK;
    // The argument points at the client's own text. The server refuses it with DISP_E_TYPEMISMATCH
    // instead of carrying it across, and passing hr stops call from expecting S_OK.
    call(object.get(), DISPID_ECHO, {Variant::byRef(VT_BSTR, &text)}, &hr);
    EXPECT_EQ(hr, DISP_E_TYPEMISMATCH);
}

// The STA client waits in its call while the server calls its object back; the call back runs on the
// client's own thread.
TEST_F(LocalServerTest, ACallBackReachesTheWaitingStaClient)
{
    StaThread client;
    // runOn runs the lambda on the StaThread's apartment thread and returns the lambda's HRESULT.
    // The assertions on calledOn and result run after it returns.
    const auto apartment = client.begin();
    QThread* calledOn = nullptr;
    Variant result;
    ASSERT_EQ(Apartment::runOn(apartment,
                               [&]() -> HRESULT {
                                   ComPtr<IDispatch> object;
                                   RETURN_IF_FAILED(platform::createInstance(progId, object));
                                   ComPtr<Recorder> recorder;
                                   RETURN_IF_FAILED(Recorder::create(recorder));
                                   // This thread is blocked in the call while the server calls the
                                   // recorder's Record member with 5. The result is the recorder's
                                   // own "called back", relayed through the server's answer.
                                   result = call(object.get(), DISPID_CALLBACK,
                                                 {Variant(static_cast<IDispatch*>(recorder.get())),
                                                  Variant(std::int32_t(5))});
                                   calledOn = recorder->calledOn;
                                   EXPECT_EQ(recorder->values, std::vector<std::int32_t>{5});
                                   // The server's reference to the recorder goes away only after
                                   // object is dropped. pumpUntilOnlyHeldHere then waits until the
                                   // count is 1, so that the release runs before the apartment
                                   // ends.
                                   object.reset();
                                   EXPECT_TRUE(pumpUntilOnlyHeldHere(recorder.get()));
                                   return S_OK;
                               }),
              S_OK);
    EXPECT_EQ(calledOn, client.qThread());
    EXPECT_EQ(result.bstrVal(), QStringLiteral("called back"));
}

TEST_F(LocalServerTest, ARemoteSinkGetsAServerThreadsEventsInOrder)
{
    StaThread client;
    const auto apartment = client.begin();
    std::vector<std::int32_t> values;
    ASSERT_EQ(
        Apartment::runOn(apartment,
                         [&]() -> HRESULT {
                             ComPtr<IDispatch> object;
                             RETURN_IF_FAILED(platform::createInstance(progId, object));
                             ComPtr<Recorder> sink;
                             RETURN_IF_FAILED(Recorder::create(sink));
                             // Asks the server to send 50 events to the sink, and End after them.
                             call(object.get(), DISPID_FIRE,
                                  {Variant(static_cast<IDispatch*>(sink.get())), Variant(std::int32_t(50))});
                             // The events arrive while this thread's loop runs.
                             const bool ended = pumpUntil([&] { return sink->ended; });
                             values = sink->values;
                             object.reset();
                             EXPECT_TRUE(pumpUntilOnlyHeldHere(sink.get()));
                             // E_ABORT makes the outer ASSERT fail if End did not arrive within
                             // kGenerousMs. values is copied either way, so the comparison still
                             // reports what did arrive.
                             return ended ? S_OK : E_ABORT;
                         }),
        S_OK);
    // iota starting at 1 fills 1, 2, ..., 50, the order in which the events must arrive.
    std::vector<std::int32_t> expected(50);
    std::iota(expected.begin(), expected.end(), 1);
    EXPECT_EQ(values, expected);
}

TEST_F(LocalServerTest, GetActiveObjectFindsTheServerOnlyWhileRegistered)
{
    IUnknown* found = nullptr;
    // Before any activation, and after it until DISPID_ACTIVATE(true), the running-object lookup
    // finds nothing.
    EXPECT_EQ(GetActiveObject(clsid, nullptr, &found), MK_E_UNAVAILABLE);
    const auto object = activate();
    ASSERT_TRUE(object);
    EXPECT_EQ(GetActiveObject(clsid, nullptr, &found), MK_E_UNAVAILABLE);
    call(object.get(), DISPID_ACTIVATE, {Variant(true)});
    ASSERT_EQ(GetActiveObject(clsid, nullptr, &found), S_OK);
    ComPtr<IDispatch> active;
    ASSERT_EQ(found->QueryInterface(IID_IDispatch, active.putVoid()), S_OK);
    // The reference returned by GetActiveObject is released after the QueryInterface. active is
    // dropped before deactivating, so the last check is not held up by it.
    found->Release();
    EXPECT_EQ(serverPid(active.get()), serverPid(object.get()));
    active.reset();
    call(object.get(), DISPID_ACTIVATE, {Variant(false)});
    EXPECT_EQ(GetActiveObject(clsid, nullptr, &found), MK_E_UNAVAILABLE);
    EXPECT_EQ(starts().size(), 1); // never started a server
}

TEST_F(LocalServerTest, TheServerEndsWithItsLastReference)
{
    auto object = activate();
    ASSERT_TRUE(object);
    // The extra client reference shares the single reference in the server. So the server outlives
    // the first reset, checked over 200 ms, and ends only with the second.
    const pid_t pid = serverPid(object.get());
    ComPtr<IDispatch> second = object; // one more reference in this process: still one in the server
    object.reset();
    EXPECT_FALSE(waitForExit(pid, 200));
    second.reset();
    EXPECT_TRUE(waitForExit(pid, test_bounds::kGenerousMs));
}

TEST_F(LocalServerTest, DisconnectedObjectsFailLaterCalls)
{
    const auto object = activate();
    ASSERT_TRUE(object);
    const pid_t pid = serverPid(object.get());
    // The object is disconnected on the server side. Any later call through the same proxy returns
    // RPC_E_DISCONNECTED.
    call(object.get(), DISPID_DISCONNECT);
    HRESULT hr = S_OK;
    call(object.get(), DISPID_ECHO, {Variant(std::int32_t(1))}, &hr);
    EXPECT_EQ(hr, RPC_E_DISCONNECTED);
    // Its table held the server's last reference.
    EXPECT_TRUE(waitForExit(pid, test_bounds::kGenerousMs));
}

TEST_F(LocalServerTest, AKilledServerFailsCallsAtOnce)
{
    const auto object = activate();
    ASSERT_TRUE(object);
    const pid_t pid = serverPid(object.get());
    ::kill(pid, SIGKILL);
    ASSERT_TRUE(waitForExit(pid, test_bounds::kGenerousMs));
    HRESULT hr = S_OK;
    call(object.get(), DISPID_ECHO, {Variant(std::int32_t(1))}, &hr);
    EXPECT_EQ(hr, RPC_E_DISCONNECTED);
    // A later activation takes the dead server's socket over with a new server.
    const auto again = activate();
    ASSERT_TRUE(again);
    // The new server is a different process, which shows the socket left behind by the killed one
    // was reused and not blocking.
    EXPECT_NE(serverPid(again.get()), pid);
}

TEST_F(LocalServerTest, AKilledClientReleasesItsReferencesAtOnce)
{
    // Run with -client, the test program acts as a client. Its first output line is the pid of the
    // server it activated.
    SpawnedProcess client(QStringLiteral(VYK_LOCAL_TEST_SERVER_PATH), {QStringLiteral("-client")});
    ASSERT_TRUE(client.started());
    // atoi gives 0 for a line that is not a number, so ASSERT_GT also catches an unreadable
    // answer.
    const pid_t server = pid_t(std::atoi(client.readLine(test_bounds::kGenerousMs).c_str()));
    ASSERT_GT(server, 0);
    // The server is still alive after 200 ms because the spawned client holds its reference.
    // Killing the client releases nothing explicitly, yet the server must still end.
    EXPECT_FALSE(waitForExit(server, 200));
    client.kill();
    client.finish(test_bounds::kGenerousMs);
    EXPECT_TRUE(waitForExit(server, test_bounds::kGenerousMs));
}

TEST_F(LocalServerTest, AnActivationThatMeetsAStoppingServerStartsANewOne)
{
    qputenv("VYK_TEST_SERVER_LINGER_MS", "1000");
    auto object = activate();
    ASSERT_TRUE(object);
    const pid_t first = serverPid(object.get());
    // The token is taken while the object is still held. It leaves a connection to call on once
    // the object is dropped.
    const Variant token = call(object.get(), DISPID_TOKEN);
    ASSERT_EQ(token.vt(), VT_DISPATCH);
    object.reset();
    // A call after the release on the same connection runs after it: the server is stopping by its reply.
    call(token.pdispVal(), 1, {Variant(std::int32_t(1))});
    const auto again = activate();
    ASSERT_TRUE(again);
    // A different pid and a second logged start show that the activation did not take the stopping
    // server.
    EXPECT_NE(serverPid(again.get()), first);
    EXPECT_EQ(starts().size(), 2);
}

// A stopping server hands out none of the objects it is about to free, its active object included.
TEST_F(LocalServerTest, AStoppingServerHandsOutNoActiveObject)
{
    qputenv("VYK_TEST_SERVER_LINGER_MS", "3000");
    auto object = activate();
    ASSERT_TRUE(object);
    const Variant token = call(object.get(), DISPID_TOKEN);
    ASSERT_EQ(token.vt(), VT_DISPATCH);
    call(token.pdispVal(), 2); // the token, which does not hold the server, is the active object
    IUnknown* found = nullptr;
    // Before the release, the token is found as the active object. The found reference is released
    // immediately.
    ASSERT_EQ(GetActiveObject(clsid, nullptr, &found), S_OK);
    found->Release();
    object.reset();
    call(token.pdispVal(), 1, {Variant(std::int32_t(1))}); // after the release: the server is stopping
    // Once the server is stopping, the lookup fails and clears the out pointer.
    EXPECT_EQ(GetActiveObject(clsid, nullptr, &found), MK_E_UNAVAILABLE);
    EXPECT_EQ(found, nullptr);
}

// Releases and activations race; every activation gets a working object.
TEST_F(LocalServerTest, NoActivationIsLostToARacingLastRelease)
{
    // Ten rounds of the race. In each round, the releaser drops the only reference while this
    // thread activates. Whichever wins, the activation must return an object that answers.
    for (int round = 0; round < 10; ++round) {
        auto held = activate();
        ASSERT_TRUE(held);
        // held is captured by reference and the thread is joined before held leaves the scope.
        std::thread releaser([&] { held.reset(); });
        ComPtr<IDispatch> raced;
        EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER, IID_IDispatch, raced.putVoid()),
                  S_OK);
        releaser.join();
        ASSERT_TRUE(raced) << "round " << round;
        EXPECT_GT(serverPid(raced.get()), 0) << "round " << round;
    }
}

TEST_F(LocalServerTest, StartFailuresAndMissingServersAreReported)
{
    // Setting the variable makes the server fail its start, and the activation reports
    // CO_E_SERVER_EXEC_FAILURE.
    qputenv("VYK_TEST_SERVER_FAIL_START", "1");
    ComPtr<IDispatch> object;
    EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER, IID_IDispatch, object.putVoid()),
              CO_E_SERVER_EXEC_FAILURE);
    // A server that never registers: the time-out.
    qputenv("VYK_TEST_SERVER_FAIL_START", "hang");
    // Shortening the start timeout from kGenerousMs ends the hang case within a second; SetUp sets
    // it back for every test.
    platform::setLocalServerStartTimeout(1000);
    EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER, IID_IDispatch, object.putVoid()),
              CO_E_SERVER_EXEC_FAILURE);
    // This clsid was never registered in the temporary registry, so there is no server to start.
    const CLSID unknown = makeGuid("{6D2E4F1F-8A3B-4C5D-9E7F-0A1B2C3D4E5F}");
    EXPECT_EQ(CoCreateInstance(unknown, nullptr, CLSCTX_LOCAL_SERVER, IID_IDispatch, object.putVoid()),
              REGDB_E_CLASSNOTREG);
}

TEST_F(LocalServerTest, LocalServerRegistrationIsWrittenAndRemoved)
{
    const QString classKey = QStringLiteral("CLSID\\") + clsid.toString();
    platform::RegistryKey key;
    ASSERT_EQ(key.open(HKEY_CLASSES_ROOT, classKey + QStringLiteral("\\LocalServer32")), ERROR_SUCCESS);
    // The LocalServer32 default value is the server path in quotes. The AppID value and key equal
    // the clsid, because SetUp passes GUID_NULL as the AppID.
    EXPECT_EQ(key.stringValue(QString()),
              QLatin1Char('"') + QStringLiteral(VYK_LOCAL_TEST_SERVER_PATH) + QLatin1Char('"'));
    ASSERT_EQ(key.open(HKEY_CLASSES_ROOT, classKey), ERROR_SUCCESS);
    EXPECT_EQ(key.stringValue(QStringLiteral("AppID")), clsid.toString());
    ASSERT_EQ(key.open(HKEY_CLASSES_ROOT, QStringLiteral("AppID\\") + clsid.toString()), ERROR_SUCCESS);
    EXPECT_EQ(key.stringValue(QString()), QStringLiteral("Test server"));

    platform::ClassRegistration registration;
    registration.clsid = clsid;
    registration.progId = QStringLiteral("VYK.TestServer.1");
    registration.versionIndependentProgId = progId;
    // Unregistering takes the same clsid and progIds as the registration in SetUp. The description
    // is not needed to remove anything.
    ASSERT_EQ(platform::unregisterLocalServer(registration, GUID_NULL), S_OK);
    EXPECT_EQ(key.open(HKEY_CLASSES_ROOT, classKey), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(key.open(HKEY_CLASSES_ROOT, QStringLiteral("AppID\\") + clsid.toString()),
              ERROR_FILE_NOT_FOUND);
    ComPtr<IDispatch> object;
    EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER, IID_IDispatch, object.putVoid()),
              REGDB_E_CLASSNOTREG);
    // No server process started in this test, including for the failed activation.
    EXPECT_TRUE(starts().isEmpty());
}

} // namespace
