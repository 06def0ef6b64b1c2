// The standard vtable interfaces across processes: the test server's connection point with sinks of this
// process, and IPersistPropertyBag with the suite's bags crossing by value.
#include "platform/com/connection_points.h"
#include "platform/com/dispatch.h"
#include "platform/com/persistence.h"
#include "platform/com/tests/local_server_fixture.h"
#include "platform/registry/registry_key.h"
#include "testing/component_registry.h"
#include "testing/test_bounds.h"

#include <numeric>

namespace {

using namespace local_server_fixture;

// Builds the sequence 1..count, for example oneTo(3) gives {1, 2, 3}; the tests compare it with
// the values a sink recorded after asking the server to fire that many events.
std::vector<std::int32_t> oneTo(int count)
{
    std::vector<std::int32_t> values(std::size_t(count), 0);
    std::iota(values.begin(), values.end(), 1);
    return values;
}

// The container's interface is queried first, and a failure there is returned as is, leaving
// `point` empty; only the point for ITestServerEvents is looked up.
HRESULT findEventsPoint(IDispatch* object, ComPtr<IConnectionPoint>& point)
{
    ComPtr<IConnectionPointContainer> container;
    RETURN_IF_FAILED(object->QueryInterface(IConnectionPointContainer::iid, container.putVoid()));
    return container->FindConnectionPoint(ITestServerEvents::iid, point.put());
}

// Querying IUnknown gives each object one pointer to compare, so two interfaces of the same object
// compare equal; a null object or a failed query gives an empty pointer.
ComPtr<IUnknown> identityOf(IUnknown* object)
{
    ComPtr<IUnknown> identity;
    if (object) object->QueryInterface(IID_IUnknown, identity.putVoid());
    return identity;
}

using RemoteInterfacesTest = LocalServerTest;

TEST_F(RemoteInterfacesTest, TheConnectionPointsOfARemoteObjectAreFoundAndListed)
{
    const auto object = activate();
    ASSERT_TRUE(object);
    ComPtr<IConnectionPointContainer> container;
    ASSERT_EQ(object->QueryInterface(IConnectionPointContainer::iid, container.putVoid()), S_OK);

    ComPtr<IConnectionPoint> point;
    ASSERT_EQ(container->FindConnectionPoint(ITestServerEvents::iid, point.put()), S_OK);
    IID iid;
    ASSERT_EQ(point->GetConnectionInterface(&iid), S_OK);
    EXPECT_EQ(iid, ITestServerEvents::iid);
    ComPtr<IConnectionPointContainer> back;
    ASSERT_EQ(point->GetConnectionPointContainer(back.put()), S_OK);
    EXPECT_EQ(identityOf(back.get()), identityOf(object.get())); // one proxy per remote object

    ComPtr<IConnectionPoint> none;
    EXPECT_EQ(container->FindConnectionPoint(IID_IDispatch, none.put()), CONNECT_E_NOCONNECTION);
    EXPECT_FALSE(none);

    ComPtr<IEnumConnectionPoints> points;
    ASSERT_EQ(container->EnumConnectionPoints(points.put()), S_OK);
    // Asking for two points when the container has one gives S_FALSE with one fetched, so the
    // events point is the only one listed.
    IConnectionPoint* listed[2] = {};
    ULONG fetched = 0;
    EXPECT_EQ(points->Next(2, listed, &fetched), S_FALSE);
    ASSERT_EQ(fetched, 1u);
    EXPECT_EQ(identityOf(listed[0]), identityOf(point.get()));
    // The enumerator hands out a raw pointer that carries a reference owned by the caller, so it
    // is released by hand.
    listed[0]->Release();

    ComPtr<IEnumConnections> connections;
    // Listing the connections of a remote point is expected to be refused with E_NOTIMPL, not
    // emulated.
    EXPECT_EQ(point->EnumConnections(connections.put()), E_NOTIMPL);
}

// Advised from an STA of this process: the server's delivery thread calls the sink, which runs on its own
// thread, in the order fired; Unadvise ends the connection.
TEST_F(RemoteInterfacesTest, ARemoteSinkAdvisedOnThePointGetsAServerThreadsEventsInOrder)
{
    StaThread client;
    // The whole body runs inside the client's apartment through runOn, whose HRESULT the assertion
    // checks.
    const auto apartment = client.begin();
    ASSERT_EQ(Apartment::runOn(apartment,
                               [&]() -> HRESULT {
                                   const auto object = activate();
                                   ComPtr<IConnectionPoint> point;
                                   RETURN_IF_FAILED(findEventsPoint(object.get(), point));
                                   ComPtr<Recorder> sink;
                                   RETURN_IF_FAILED(Recorder::create(sink));
                                   DWORD cookie = 0;
                                   RETURN_IF_FAILED(point->Advise(sink.get(), &cookie));
                                   EXPECT_NE(cookie, 0u);
                                   // DISPID_SINK_COUNT reads how many sinks the server has
                                   // advised; 1 here after this Advise.
                                   EXPECT_EQ(call(object.get(), DISPID_SINK_COUNT).lVal(), 1);

                                   call(object.get(), DISPID_FIRE_EVENTS, {Variant(std::int32_t(50))});
                                   // The events reach the sink on the client's thread, which is
                                   // checked below, so the wait runs there until the sink reports
                                   // the end of the sequence.
                                   EXPECT_TRUE(pumpUntil([&] { return sink->ended; }));
                                   EXPECT_EQ(sink->values, oneTo(50));
                                   EXPECT_EQ(sink->calledOn, client.qThread());

                                   EXPECT_EQ(point->Unadvise(cookie), S_OK);
                                   // A cookie works once: a second Unadvise with it finds no
                                   // connection.
                                   EXPECT_EQ(point->Unadvise(cookie), CONNECT_E_NOCONNECTION);
                                   EXPECT_EQ(call(object.get(), DISPID_SINK_COUNT).lVal(), 0);
                                   return S_OK;
                               }),
              S_OK);
}

// Another client process advises a sink on its object, enters it in the running objects and then stops
// (SIGSTOP): it reads nothing more. Its delivery thread waits for a reply that does not come; this client's
// sink on the same object still gets every event, and the server answers calls. Once the stopped client is
// killed, the server ends with the last reference as usual.
TEST_F(RemoteInterfacesTest, AClientThatStopsReadingStallsOnlyItsSinksDeliveryThread)
{
    SpawnedProcess stopped(QStringLiteral(VYK_LOCAL_TEST_SERVER_PATH), {QStringLiteral("-sink")});
    ASSERT_TRUE(stopped.started());
    // The spawned client prints the server's pid as its first line; an unreadable line gives 0,
    // which the next assertion rejects.
    const pid_t server = pid_t(std::atoi(stopped.readLine(test_bounds::kGenerousMs).c_str()));
    ASSERT_GT(server, 0);
    // From here the other client reads nothing, so the server's delivery to its sink cannot
    // complete.
    stopped.kill(SIGSTOP);

    StaThread client;
    const auto apartment = client.begin();
    ASSERT_EQ(Apartment::runOn(apartment,
                               [&]() -> HRESULT {
                                   // The stopped client's object, with its sink.
                                   ComPtr<IUnknown> active;
                                   // The stopped client registered its object in the running
                                   // objects, so this client reaches the same object rather than
                                   // activating a new one.
                                   RETURN_IF_FAILED(GetActiveObject(clsid, nullptr, active.put()));
                                   ComPtr<IDispatch> object;
                                   RETURN_IF_FAILED(active->QueryInterface(IID_IDispatch, object.putVoid()));
                                   EXPECT_EQ(serverPid(object.get()), server);
                                   ComPtr<IConnectionPoint> point;
                                   RETURN_IF_FAILED(findEventsPoint(object.get(), point));
                                   ComPtr<Recorder> sink;
                                   RETURN_IF_FAILED(Recorder::create(sink));
                                   DWORD cookie = 0;
                                   RETURN_IF_FAILED(point->Advise(sink.get(), &cookie));
                                   // Two sinks: the stopped client's and this one.
                                   EXPECT_EQ(call(object.get(), DISPID_SINK_COUNT).lVal(), 2);

                                   call(object.get(), DISPID_FIRE_EVENTS, {Variant(std::int32_t(20))});
                                   EXPECT_TRUE(pumpUntil([&] { return sink->ended; }));
                                   EXPECT_EQ(sink->values, oneTo(20));
                                   // The server's thread still answers while the other delivery waits.
                                   EXPECT_EQ(serverPid(object.get()), server);
                                   return point->Unadvise(cookie);
                               }),
              S_OK);
    // The stopped client still holds its reference, so the server must not exit within 200 ms.
    EXPECT_FALSE(waitForExit(server, 200));
    // Killing the client drops its reference; finish reaps it, and only then is the server
    // expected to exit.
    stopped.kill();
    stopped.finish(test_bounds::kGenerousMs);
    EXPECT_TRUE(waitForExit(server, test_bounds::kGenerousMs));
}

// A plain property bag of some other program.
class ForeignBag final : public platform::ComObject<ForeignBag, IPropertyBag> {
public:
    // Every read is refused and every write is accepted and dropped, so the object behaves as a
    // bag but is none of the suite's kinds.
    HRESULT Read(const QString&, Variant*, IErrorLog*) override { return E_INVALIDARG; }
    HRESULT Write(const QString&, Variant*) override { return S_OK; }
};

// The property's dispid is looked up by name first; an unknown name fails there and nothing is
// put.
HRESULT putProperty(IDispatch* bag, const QString& name, const Variant& value)
{
    DISPID id = DISPID_UNKNOWN;
    RETURN_IF_FAILED(bag->GetIDsOfNames(GUID_NULL, &name, 1, LOCALE_USER_DEFAULT, &id));
    return platform::dispatchPutProperty(bag, id, value);
}

// One bag kind per case: `name` labels the trace, `locationName` is the property that places the
// bag, and `location` builds that property's value from the test's runtime folder.
struct BagCase {
    const char* name;
    QString progId;
    QString locationName;
    std::function<Variant(const QString& folder)> location;
};

// The server's object loads its Value from the caller's bag and saves it back there: the bag crosses as
// its kind, location, Section, SubSection and Flags, and the server rebuilds the same bag.
TEST_F(RemoteInterfacesTest, TheSuitesBagsCrossByValue)
{
    // Registering the bag library lets platform::createInstance find the bags by ProgID below.
    ASSERT_EQ(callLibraryEntry(QStringLiteral(VYK_PROP_BAGS_PATH), "DllRegisterServer"), S_OK);
    const BagCase cases[] = {
        {"file bag", QStringLiteral("VYK.FileBag"), QStringLiteral("File"),
         [](const QString& folder) { return Variant(folder + QStringLiteral("/settings.ini")); }},
        {"registry bag", QStringLiteral("VYK.RegistryBag"), QStringLiteral("BaseKey"),
         [](const QString&) { return Variant(std::int32_t(HKEY_CURRENT_USER)); }},
    };
    StaThread client;
    const auto apartment = client.begin();
    for (const BagCase& bagCase : cases) {
        SCOPED_TRACE(bagCase.name);
        ASSERT_EQ(
            Apartment::runOn(
                apartment,
                [&]() -> HRESULT {
                    const auto object = activate();
                    ComPtr<IPersistPropertyBag> persist;
                    RETURN_IF_FAILED(object->QueryInterface(IPersistPropertyBag::iid, persist.putVoid()));
                    ComPtr<IDispatch> bag;
                    // The bag is created in this process; only its describing properties cross to
                    // the server, which builds its own.
                    RETURN_IF_FAILED(platform::createInstance(bagCase.progId, bag, CLSCTX_INPROC_SERVER));
                    RETURN_IF_FAILED(
                        putProperty(bag.get(), bagCase.locationName, bagCase.location(m_runtime.path())));
                    RETURN_IF_FAILED(putProperty(bag.get(), QStringLiteral("Section"),
                                                 Variant(QStringLiteral("Software\\VYK\\Remote"))));
                    RETURN_IF_FAILED(putProperty(bag.get(), QStringLiteral("SubSection"),
                                                 Variant(QStringLiteral("Frame"))));
                    ComPtr<IPropertyBag> values;
                    RETURN_IF_FAILED(bag->QueryInterface(IPropertyBag::iid, values.putVoid()));
                    Variant written(QStringLiteral("from the client"));
                    RETURN_IF_FAILED(values->Write(QStringLiteral("Value"), &written));

                    // Load succeeds only if the bag rebuilt on the server reads the Value the
                    // client wrote, which the property get below confirms.
                    EXPECT_EQ(persist->Load(values.get(), nullptr), S_OK);
                    DISPPARAMS none;
                    Variant loaded;
                    object->Invoke(DISPID_VALUE_PROPERTY, GUID_NULL, 0, DISPATCH_PROPERTYGET, &none, &loaded,
                                   nullptr, nullptr);
                    EXPECT_EQ(loaded.bstrVal(), QStringLiteral("from the client"));

                    Variant changed(QStringLiteral("from the server"));
                    // A property put needs its value named DISPID_PROPERTYPUT, as the single named
                    // argument.
                    DISPID named = DISPID_PROPERTYPUT;
                    DISPPARAMS put{&changed, &named, 1, 1};
                    RETURN_IF_FAILED(object->Invoke(DISPID_VALUE_PROPERTY, GUID_NULL, 0, DISPATCH_PROPERTYPUT,
                                                    &put, nullptr, nullptr, nullptr));
                    EXPECT_EQ(persist->Save(values.get(), TRUE, TRUE), S_OK);
                    Variant saved;
                    // Reading the client's own bag after Save shows that the server's bag wrote to
                    // the same storage.
                    EXPECT_EQ(values->Read(QStringLiteral("Value"), &saved, nullptr), S_OK);
                    EXPECT_EQ(saved.bstrVal(), QStringLiteral("from the server"));
                    // For the file bag, the text is also checked on disk.
                    if (bagCase.locationName == QStringLiteral("File")) {
                        QFile file(m_runtime.filePath(QStringLiteral("settings.ini")));
                        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
                        EXPECT_TRUE(file.readAll().contains("from the server"));
                    }

                    CLSID id;
                    EXPECT_EQ(persist->GetClassID(&id), S_OK);
                    EXPECT_EQ(id, clsid);
                    return S_OK;
                }),
            S_OK);
    }
}

TEST_F(RemoteInterfacesTest, OtherBagsAreRefused)
{
    const auto object = activate();
    ASSERT_TRUE(object);
    ComPtr<IPersistPropertyBag> persist;
    ASSERT_EQ(object->QueryInterface(IPersistPropertyBag::iid, persist.putVoid()), S_OK);
    ComPtr<ForeignBag> foreign;
    ASSERT_EQ(ForeignBag::create(foreign), S_OK);
    // A bag that is none of the suite's kinds cannot cross by value, so both Load and Save refuse
    // it with E_INVALIDARG.
    EXPECT_EQ(persist->Load(foreign.get(), nullptr), E_INVALIDARG);
    EXPECT_EQ(persist->Save(foreign.get(), TRUE, TRUE), E_INVALIDARG);
    // A null bag is reported as E_POINTER rather than E_INVALIDARG; InitNew needs no bag and
    // succeeds.
    EXPECT_EQ(persist->Load(nullptr, nullptr), E_POINTER);
    EXPECT_EQ(persist->InitNew(), S_OK);
}

} // namespace
