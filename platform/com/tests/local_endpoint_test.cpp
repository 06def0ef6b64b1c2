// Endpoints of class objects registered in this process, reached over their sockets as another process would.
#include "platform/com/activation.h"
#include "platform/com/call_limits.h"
#include "platform/com/class_factory.h"
#include "platform/com/com_object.h"
#include "platform/com/connection_points.h"
#include "platform/com/local_server.h"
#include "platform/com/local_server_internal.h"
#include "platform/com/persistence.h"
#include "platform/com/remote_connection.h"
#include "platform/com/remote_proxy.h"
#include "platform/com/tests/apartment_test_support.h"
#include "platform/com/tests/raw_client.h"
#include "testing/test_bounds.h"

#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <future>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;
using platform::Apartment;
using platform::testing::StaThread;
using platform::testing::Watchdog;
namespace wire = platform::wire;

namespace {

constexpr CLSID testClsid = makeGuid("{6D2E4F20-8A3B-4C5D-9E7F-0A1B2C3D4E5F}");

struct IWhere : IDispatch {
    VYK_DECLARE_IID("6D2E4F21-8A3B-4C5D-9E7F-0A1B2C3D4E5F")
    using BaseInterface = IDispatch;
};

// Derived from IDispatch, but never made known as a dual interface, nor answered.
struct IUndeclared : IDispatch {
    VYK_DECLARE_IID("6D2E4F22-8A3B-4C5D-9E7F-0A1B2C3D4E5F")
};

// A second dual interface of Where, with its own IDispatch members.
struct ISecondDual : IDispatch {
    VYK_DECLARE_IID("6D2E4F23-8A3B-4C5D-9E7F-0A1B2C3D4E5F")
    using BaseInterface = IDispatch;
};

constexpr DISPID DISPID_WHERE = 1;
constexpr DISPID DISPID_LOOP_LEVEL = 2;

constexpr DISPID DISPID_MEET = 3;
constexpr DISPID DISPID_ECHO = 4;
constexpr DISPID DISPID_CALL_BACK = 5;

// Two callers of Meet() wait for each other (at most the room of testing/test_bounds.h); each gets whether
// they met.
class Meeting {
public:
    bool meet()
    {
        std::unique_lock lock(m_mutex);
        const int ticket = ++m_arrived;
        m_changed.notify_all();
        const int partner = ticket % 2 == 1 ? ticket + 1 : ticket - 1;
        return m_changed.wait_for(lock, test_bounds::kGenerous, [&] { return m_arrived >= partner; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_arrived = 0;
};
Meeting meeting;

// Where() gives the thread it runs on, LoopLevel() how many event loops that thread is in, Meet()
// meets another caller (see Meeting).
// The second dual interface's table: Where() alone.
const platform::DispatchTable& secondTable()
{
    static const platform::DispatchTable table{
        {QStringLiteral("Where"),
         DISPID_WHERE,
         platform::MemberKind::Method,
         {},
         VT_I8,
         [](void*, Variant*, UINT, Variant* result) {
             *result = Variant(std::int64_t(reinterpret_cast<std::intptr_t>(QThread::currentThread())));
             return S_OK;
         }},
    };
    return table;
}

class Where final : public platform::ComObject<Where, platform::DispatchImpl<Where, IWhere>,
                                               platform::SecondaryDispatch<Where, ISecondDual, &secondTable>,
                                               IPersistPropertyBag> {
public:
    // IPersistPropertyBag, a vtable interface: records that it was reached.
    static inline std::atomic<int> persistCalls = 0;
    static inline std::atomic<int> echoes = 0;
    HRESULT GetClassID(CLSID* clsid) override
    {
        ++persistCalls;
        if (clsid) *clsid = testClsid;
        return S_OK;
    }
    HRESULT InitNew() override { return ++persistCalls, S_OK; }
    HRESULT Load(IPropertyBag*, IErrorLog*) override { return ++persistCalls, S_OK; }
    HRESULT Save(IPropertyBag*, BOOL, BOOL) override { return ++persistCalls, S_OK; }

    static const platform::DispatchTable& dispatchTable()
    {
        static const platform::DispatchTable table{
            {QStringLiteral("Where"),
             DISPID_WHERE,
             platform::MemberKind::Method,
             {},
             VT_I8,
             [](void*, Variant*, UINT, Variant* result) {
                 *result = Variant(std::int64_t(reinterpret_cast<std::intptr_t>(QThread::currentThread())));
                 return S_OK;
             }},
            {QStringLiteral("LoopLevel"),
             DISPID_LOOP_LEVEL,
             platform::MemberKind::Method,
             {},
             VT_I4,
             [](void*, Variant*, UINT, Variant* result) {
                 *result = Variant(std::int32_t(QThread::currentThread()->loopLevel()));
                 return S_OK;
             }},
            {QStringLiteral("Echo"),
             DISPID_ECHO,
             platform::MemberKind::Method,
             {{VT_VARIANT}},
             VT_VARIANT,
             [](void*, Variant* args, UINT, Variant* result) {
                 ++echoes;
                 *result = args[0];
                 return S_OK;
             }},
            {QStringLiteral("CallBack"),
             DISPID_CALL_BACK,
             platform::MemberKind::Method,
             {{VT_DISPATCH}},
             VT_EMPTY,
             [](void*, Variant* args, UINT, Variant*) {
                 DISPPARAMS none;
                 return args[0].pdispVal()->Invoke(1, GUID_NULL, 0, DISPATCH_METHOD, &none, nullptr, nullptr,
                                                   nullptr);
             }},
            {QStringLiteral("Meet"),
             DISPID_MEET,
             platform::MemberKind::Method,
             {},
             VT_BOOL,
             [](void*, Variant*, UINT, Variant* result) {
                 *result = Variant::fromBool(meeting.meet() ? VARIANT_TRUE : VARIANT_FALSE);
                 return S_OK;
             }},
        };
        return table;
    }
};

// An object with a connection point, which counts its instances and records the thread it ends on.
class Source final : public platform::ComObject<Source, platform::DispatchImpl<Source, IWhere>,
                                                platform::ConnectionPointContainer> {
public:
    static inline std::atomic<int> alive = 0;
    static inline std::atomic<Source*> last = nullptr;
    static inline std::atomic<QThread*> endedOn = nullptr;
    Source()
    {
        addConnectionPoint(IWhere::iid);
        ++alive;
        last = this;
    }
    ~Source() override
    {
        endedOn = QThread::currentThread();
        --alive;
    }
    static const platform::DispatchTable& dispatchTable() { return Where::dispatchTable(); }
};

Variant callMember(IDispatch* object, DISPID dispid, HRESULT* hr = nullptr)
{
    DISPPARAMS none;
    Variant result;
    const HRESULT invoked =
        object->Invoke(dispid, GUID_NULL, 0, DISPATCH_METHOD, &none, &result, nullptr, nullptr);
    if (hr) *hr = invoked;
    return result;
}

std::int64_t where(IDispatch* object, HRESULT* hr = nullptr)
{
    return callMember(object, DISPID_WHERE, hr).llVal();
}

HRESULT activateOverSocket(ComPtr<IDispatch>& object)
{
    const int socket = platform::detail::connectToEndpoint(testClsid);
    if (socket < 0) return CO_E_SERVER_EXEC_FAILURE;
    return platform::detail::requestOverEndpoint(socket, platform::wire::CallKind::CreateInstance, testClsid,
                                                 IID_IDispatch, object.putVoid());
}

class LocalEndpointTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        qputenv("VYK_COM_RUNTIME_DIR", QFile::encodeName(folder()));
        m_apartment = m_server.begin();
    }
    void TearDown() override
    {
        if (m_cookie) revoke();
        // The test's proxies are gone: the server's side of each connection sees it close and releases its
        // objects on the server's thread, which must still run then.
        platform::remote::forEachConnection([](platform::remote::Connection& connection) {
            EXPECT_TRUE(connection.waitClosed(test_bounds::kGenerousMs));
        });
        m_server.stop();
        qunsetenv("VYK_COM_RUNTIME_DIR");
    }
    QString folder() const { return m_runtime.filePath(QStringLiteral("run")); }

    // Registers the class object from the server STA.
    template <class Class = Where> HRESULT registerClass()
    {
        return Apartment::runOn(m_apartment, [&] {
            ComPtr<IClassFactory> factory;
            RETURN_IF_FAILED(platform::classFactoryFor<Class>(IID_IClassFactory, factory.putVoid()));
            return CoRegisterClassObject(testClsid, factory.get(), CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE,
                                         &m_cookie);
        });
    }
    void revoke() { EXPECT_EQ(CoRevokeClassObject(std::exchange(m_cookie, 0)), S_OK); }

    QTemporaryDir m_runtime;
    StaThread m_server;
    std::shared_ptr<Apartment> m_apartment;
    DWORD m_cookie = 0;
    Watchdog m_watchdog{test_bounds::kDeadlock, "local endpoint test"};
};

TEST_F(LocalEndpointTest, CallsRunOnTheRegisteringApartmentAndRevokeClosesTheEndpoint)
{
    ASSERT_EQ(registerClass(), S_OK);
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(folder()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    ComPtr<IDispatch> object;
    ASSERT_EQ(activateOverSocket(object), S_OK);
    EXPECT_EQ(where(object.get()), std::int64_t(reinterpret_cast<std::intptr_t>(m_server.qThread())));
    DWORD second = 0;
    ComPtr<IClassFactory> factory;
    ASSERT_EQ(platform::classFactoryFor<Where>(IID_IClassFactory, factory.putVoid()), S_OK);
    EXPECT_EQ(
        CoRegisterClassObject(testClsid, factory.get(), CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE, &second),
        CO_E_OBJISREG);

    revoke();
    EXPECT_EQ(platform::detail::connectToEndpoint(testClsid), -1);
    // The connection made before stays.
    HRESULT hr = E_FAIL;
    where(object.get(), &hr);
    EXPECT_EQ(hr, S_OK);
}

std::size_t workerThreads()
{
    std::size_t count = 0;
    platform::remote::forEachConnection(
        [&](platform::remote::Connection& connection) { count += connection.workerThreadCount(); });
    return count;
}

// Registered outside any STA: calls run on threads of the connection, as many as run at once (a callee may
// wait for another call), and those are used again.
TEST_F(LocalEndpointTest, FreeThreadedCallsShareAFewThreadsOfTheConnection)
{
    ComPtr<IClassFactory> factory;
    ASSERT_EQ(platform::classFactoryFor<Where>(IID_IClassFactory, factory.putVoid()), S_OK);
    ASSERT_EQ(
        CoRegisterClassObject(testClsid, factory.get(), CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE, &m_cookie),
        S_OK);
    ComPtr<IDispatch> object;
    ASSERT_EQ(activateOverSocket(object), S_OK);
    EXPECT_NE(where(object.get()), std::int64_t(reinterpret_cast<std::intptr_t>(QThread::currentThread())));

    bool met[2] = {false, false};
    std::thread other([&] { met[1] = callMember(object.get(), DISPID_MEET).boolVal() != VARIANT_FALSE; });
    met[0] = callMember(object.get(), DISPID_MEET).boolVal() != VARIANT_FALSE;
    other.join();
    EXPECT_TRUE(met[0]);
    EXPECT_TRUE(met[1]);

    // Two ran at once; a thread that has replied may not be back before the next call comes, so one call now
    // and then finds none idle. A thread per call would be a hundred.
    for (int i = 0; i < 100; ++i)
        where(object.get());
    EXPECT_LE(workerThreads(), 8u);
}

// A modal dialog's loop on the registering thread: calls from other processes run inside it.
TEST_F(LocalEndpointTest, CallsRunWhileTheRegisteringThreadIsInANestedLoop)
{
    ASSERT_EQ(registerClass(), S_OK);
    ComPtr<IDispatch> object;
    ASSERT_EQ(activateOverSocket(object), S_OK);
    const std::int32_t idle = callMember(object.get(), DISPID_LOOP_LEVEL).lVal();

    std::promise<QEventLoop*> entered;
    std::promise<void> left;
    m_apartment->post([&entered, &left] {
        QEventLoop modal;
        entered.set_value(&modal); // the loop runs before this task returns: calls can only run in it
        modal.exec();
        left.set_value();
    });
    QEventLoop* modal = entered.get_future().get();
    HRESULT hr = E_FAIL;
    EXPECT_EQ(callMember(object.get(), DISPID_LOOP_LEVEL, &hr).lVal(), idle + 1);
    EXPECT_EQ(hr, S_OK);
    EXPECT_EQ(where(object.get()), std::int64_t(reinterpret_cast<std::intptr_t>(m_server.qThread())));
    m_apartment->post([modal] { modal->quit(); });
    left.get_future().wait();
    EXPECT_EQ(callMember(object.get(), DISPID_LOOP_LEVEL).lVal(), idle);
}

TEST_F(LocalEndpointTest, SuspendedClassObjectsRefuseActivationsButKeepConnections)
{
    ASSERT_EQ(registerClass(), S_OK);
    ComPtr<IDispatch> object;
    ASSERT_EQ(activateOverSocket(object), S_OK);
    ASSERT_EQ(CoSuspendClassObjects(), S_OK);
    ComPtr<IDispatch> refused;
    EXPECT_EQ(activateOverSocket(refused), CO_E_SERVER_STOPPING);
    HRESULT hr = E_FAIL;
    where(object.get(), &hr);
    EXPECT_EQ(hr, S_OK);
    ASSERT_EQ(CoResumeClassObjects(), S_OK);
    EXPECT_EQ(activateOverSocket(refused), S_OK);
}

// The path of the class's endpoint, its folder made.
QByteArray endpointFile()
{
    QString made;
    EXPECT_EQ(platform::detail::ensureLocalServerFolder(made), S_OK);
    return QFile::encodeName(platform::detail::endpointPath(made, testClsid));
}

// A socket bound at `path` (listening when `backlog` > 0), or -1.
int socketBoundAt(const QByteArray& path, int backlog)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), std::size_t(path.size()));
    const int made = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (::bind(made, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        (backlog > 0 && ::listen(made, backlog) != 0)) {
        ::close(made);
        return -1;
    }
    return made;
}

TEST_F(LocalEndpointTest, ASocketLeftByAKilledServerIsTakenOver)
{
    const int stale = socketBoundAt(endpointFile(), 0);
    ASSERT_GE(stale, 0);
    ::close(stale); // the file stays, nobody accepts
    ASSERT_EQ(registerClass(), S_OK);
    ComPtr<IDispatch> object;
    EXPECT_EQ(activateOverSocket(object), S_OK);
}

// A revoke removes its own socket file, but not one that a new server bound in its place: once connecting is
// refused, a client starts a new server, which may take the path over before the revoke has ended.
TEST_F(LocalEndpointTest, RevokeRemovesOnlyItsOwnSocketFile)
{
    const QByteArray path = endpointFile();
    ASSERT_EQ(registerClass(), S_OK);
    revoke();
    EXPECT_FALSE(QFile::exists(QFile::decodeName(path)));

    ASSERT_EQ(registerClass(), S_OK);
    ASSERT_EQ(::unlink(path.constData()), 0);
    const int newer = socketBoundAt(path, 4);
    ASSERT_GE(newer, 0);
    revoke();
    const int client = platform::detail::connectToEndpoint(testClsid);
    EXPECT_GE(client, 0) << "the new server's socket file was removed";
    if (client >= 0) ::close(client);
    ::close(newer);
}

TEST_F(LocalEndpointTest, AFolderOthersCanEnterIsRefused)
{
    ASSERT_EQ(::mkdir(QFile::encodeName(folder()).constData(), 0755), 0);
    ::chmod(QFile::encodeName(folder()).constData(), 0755);
    EXPECT_EQ(registerClass(), E_ACCESSDENIED);
}

// Without a runtime folder the fixed name in the shared temporary folder may be taken by another user: the
// server makes a private folder beside it, and clients find the same one.
TEST_F(LocalEndpointTest, AFixedTemporaryFolderTakenByOthersGivesWayToAPrivateOne)
{
    struct Case {
        const char* name;
        bool needsRoot;
        std::function<bool(const QByteArray&)> take;
    };
    const QByteArray elsewhere = QFile::encodeName(m_runtime.filePath(QStringLiteral("elsewhere")));
    const Case cases[] = {
        {"another user's folder", true,
         [](const QByteArray& path) { return ::mkdir(path, 0700) == 0 && ::chown(path, 65534, 65534) == 0; }},
        {"a link to a folder of ours", false,
         [&](const QByteArray& path) {
             return ::mkdir(elsewhere, 0700) == 0 && ::symlink(elsewhere, path) == 0;
         }},
        {"a file", false,
         [](const QByteArray& path) { return QFile(QFile::decodeName(path)).open(QIODevice::WriteOnly); }},
    };
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    const QByteArray temporary = qgetenv("TMPDIR");
    qunsetenv("VYK_COM_RUNTIME_DIR");
    qunsetenv("XDG_RUNTIME_DIR");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsRoot && ::geteuid() != 0) continue;
        QTemporaryDir shared(m_runtime.filePath(QStringLiteral("tmp-XXXXXX")));
        ASSERT_TRUE(shared.isValid());
        ::chmod(QFile::encodeName(shared.path()).constData(), 01777);
        qputenv("TMPDIR", QFile::encodeName(shared.path()));
        const QString fixed = shared.filePath(QStringLiteral("vyk-com-%1").arg(::geteuid()));
        ASSERT_TRUE(c.take(QFile::encodeName(fixed)));

        ASSERT_EQ(registerClass(), S_OK);
        const QString used = platform::localServerFolder();
        EXPECT_TRUE(used.startsWith(fixed + u'-')) << used.toStdString();
        struct stat info {};
        ASSERT_EQ(::lstat(QFile::encodeName(used).constData(), &info), 0);
        EXPECT_TRUE(S_ISDIR(info.st_mode));
        EXPECT_EQ(info.st_mode & 0777, 0700u);
        ComPtr<IDispatch> object;
        EXPECT_EQ(activateOverSocket(object), S_OK);
        object.reset();
        revoke();
        platform::remote::forEachConnection([](platform::remote::Connection& connection) {
            EXPECT_TRUE(connection.waitClosed(test_bounds::kGenerousMs));
        });
    }
    if (!runtime.isEmpty()) qputenv("XDG_RUNTIME_DIR", runtime);
    if (temporary.isEmpty())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", temporary);
}

TEST_F(LocalEndpointTest, AMalformedMessageDropsTheConnection)
{
    ASSERT_EQ(registerClass(), S_OK);
    const int socket = platform::detail::connectToEndpoint(testClsid);
    ASSERT_GE(socket, 0);
    const char frame[] = {5, 0, 0, 0, 0x7f, 1, 2, 3, 4}; // a body of an unknown kind
    ASSERT_EQ(::send(socket, frame, sizeof frame, MSG_NOSIGNAL), ssize_t(sizeof frame));
    pollfd entry{socket, POLLIN, 0};
    ASSERT_EQ(::poll(&entry, 1, test_bounds::kGenerousMs), 1);
    char byte = 0;
    EXPECT_EQ(::recv(socket, &byte, 1, 0), 0); // closed by the server
    ::close(socket);
}

// As root: a process of another uid that reaches the socket is dropped at once.
TEST_F(LocalEndpointTest, APeerOfAnotherUserIsDropped)
{
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a peer as another user";
    ASSERT_EQ(registerClass(), S_OK);
    // Let the other user reach the socket, so that only the peer check stands in its way.
    const QByteArray path = QFile::encodeName(platform::detail::endpointPath(folder(), testClsid));
    ::chmod(QFile::encodeName(m_runtime.path()).constData(), 0711);
    ::chmod(QFile::encodeName(folder()).constData(), 0711);
    ::chmod(path.constData(), 0777);
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.constData(), std::size_t(path.size()));
        const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) ::_exit(3);
        pollfd entry{socket, POLLIN, 0};
        char byte = 0;
        ::_exit(::poll(&entry, 1, test_bounds::kGenerousMs) == 1 && ::recv(socket, &byte, 1, 0) == 0 ? 0 : 1);
    }
    int status = -1;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ::chmod(QFile::encodeName(folder()).constData(), 0700);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: not dropped, 2: could not change user, 3: could not connect";
}

// GetIDsOfNames and Invoke are served only through interfaces that derive from IDispatch as this process
// knows them; through a vtable interface they would call whatever lies in that interface's slots.
TEST_F(LocalEndpointTest, DispatchCallsAreServedOnlyThroughDispatchInterfaces)
{
    platform::remote::declareDualInterface(ISecondDual::iid);
    ASSERT_EQ(registerClass(), S_OK);
    platform::testing::RawClient client(testClsid);
    ASSERT_TRUE(client.isConnected());
    const std::uint64_t object = client.createInstance(testClsid, IID_IDispatch);
    ASSERT_NE(object, 0u);
    struct Case {
        const char* name;
        wire::CallKind kind;
        IID riid;
        HRESULT expected;
    };
    const Case cases[] = {
        {"names through a vtable interface", wire::CallKind::GetIDsOfNames, IPersistPropertyBag::iid,
         E_NOINTERFACE},
        {"invoke through a vtable interface", wire::CallKind::Invoke, IPersistPropertyBag::iid,
         E_NOINTERFACE},
        {"invoke through an undeclared interface", wire::CallKind::Invoke, IUndeclared::iid, E_NOINTERFACE},
        {"invoke through IDispatch", wire::CallKind::Invoke, IID_IDispatch, S_OK},
        {"invoke through the object's IDispatch by its own name", wire::CallKind::Invoke, IWhere::iid, S_OK},
        {"names through the object's IDispatch by its own name", wire::CallKind::GetIDsOfNames, IWhere::iid,
         S_OK},
        {"invoke through a declared dual interface", wire::CallKind::Invoke, ISecondDual::iid, S_OK},
    };
    Where::persistCalls = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        wire::Message request;
        request.call = c.kind;
        request.objectId = object;
        request.riid = c.riid;
        request.dispid = DISPID_WHERE;
        request.flags = DISPATCH_METHOD;
        request.wantResult = true;
        request.names = {QStringLiteral("Where")};
        wire::Message reply;
        ASSERT_TRUE(client.call(request, reply));
        EXPECT_EQ(reply.hr, c.expected);
    }
    EXPECT_EQ(Where::persistCalls, 0);
}

// A client keeps a connection point (to unadvise later) while the server disconnects the object: the point
// is an identity of its own, handed out by the object, and ends with it; the object is then free.
TEST_F(LocalEndpointTest, DisconnectingAnObjectEndsWhatItHandedOut)
{
    ASSERT_EQ(registerClass<Source>(), S_OK);
    ComPtr<IDispatch> object;
    ASSERT_EQ(activateOverSocket(object), S_OK);
    ComPtr<IConnectionPointContainer> container;
    ASSERT_EQ(object->QueryInterface(IConnectionPointContainer::iid, container.putVoid()), S_OK);
    ComPtr<IConnectionPoint> point;
    ASSERT_EQ(container->FindConnectionPoint(IWhere::iid, point.put()), S_OK);
    container.reset();
    revoke(); // the class object's reference goes too
    ASSERT_EQ(Source::alive, 1);

    ASSERT_EQ(
        Apartment::runOn(m_apartment,
                         [] { return CoDisconnectObject(static_cast<IWhere*>(Source::last.load()), 0); }),
        S_OK);
    IID iid{};
    EXPECT_EQ(point->GetConnectionInterface(&iid), RPC_E_DISCONNECTED);
    HRESULT hr = S_OK;
    where(object.get(), &hr);
    EXPECT_EQ(hr, RPC_E_DISCONNECTED);
    EXPECT_EQ(Source::alive, 0) << "the point's entry still holds the object";
}

// The server's apartment ends while a client holds its object: what the client held is released then, on the
// apartment's own thread, and later calls fail.
TEST_F(LocalEndpointTest, TheEndOfTheServerApartmentReleasesWhatClientsHold)
{
    ASSERT_EQ(registerClass<Source>(), S_OK);
    ComPtr<IDispatch> object;
    ASSERT_EQ(activateOverSocket(object), S_OK);
    revoke();
    Source::endedOn = nullptr;
    m_server.stop();
    EXPECT_EQ(Source::alive, 0);
    EXPECT_EQ(Source::endedOn.load(), m_server.qThread());
    HRESULT hr = S_OK;
    where(object.get(), &hr);
    EXPECT_EQ(hr, RPC_E_DISCONNECTED);
}

// A client goes while the server's apartment is busy: the release of what it held waits in the apartment's
// queue. The apartment ending before it gets to that queue still releases the objects, on its own thread.
TEST_F(LocalEndpointTest, WhatAClientThatWentHeldIsReleasedWhenTheApartmentEndsFirst)
{
    ASSERT_EQ(registerClass<Source>(), S_OK);
    auto client = std::make_unique<platform::testing::RawClient>(testClsid);
    ASSERT_NE(client->createInstance(testClsid, IID_IDispatch), 0u);
    ASSERT_EQ(Source::alive, 1);
    revoke();
    Source::endedOn = nullptr;
    const auto openConnections = [] {
        int count = 0;
        platform::remote::forEachConnection([&](platform::remote::Connection&) { ++count; });
        return count;
    };
    std::promise<void> ended;
    m_apartment->post([&] {
        // The server's side of the connection leaves the list after it has queued the release here.
        const auto deadline = std::chrono::steady_clock::now() + test_bounds::kGenerous;
        while (openConnections() > 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(10ms);
        CoUninitialize();
        ended.set_value();
    });
    client.reset();
    ended.get_future().wait();
    EXPECT_EQ(openConnections(), 0);
    EXPECT_EQ(Source::alive, 0) << "the release queued behind the apartment's end was dropped";
    EXPECT_EQ(Source::endedOn.load(), m_server.qThread());
}

wire::Message echoCall(std::uint64_t object, Variant value)
{
    wire::Message request;
    request.call = wire::CallKind::Invoke;
    request.objectId = object;
    request.riid = IID_IDispatch;
    request.dispid = DISPID_ECHO;
    request.flags = DISPATCH_METHOD;
    request.wantResult = true;
    request.args = {std::move(value)};
    return request;
}

// Whether another client is served (activation and a call) while the test waits (the room of
// testing/test_bounds.h); the attempt is left to end by itself when it is not.
bool anotherClientIsServed()
{
    auto served = std::make_shared<std::promise<bool>>();
    std::thread([served] {
        ComPtr<IDispatch> object;
        HRESULT hr = activateOverSocket(object);
        if (SUCCEEDED(hr)) where(object.get(), &hr);
        served->set_value(SUCCEEDED(hr));
    }).detach();
    auto answer = served->get_future();
    return answer.wait_for(test_bounds::kGenerous) == std::future_status::ready && answer.get();
}

// A client that sends calls and reads none of the replies: the server's thread never waits for it; what it
// leaves unread is bounded, and past that the client is dropped.
TEST_F(LocalEndpointTest, AClientThatReadsNoRepliesIsDroppedWithoutHoldingTheServer)
{
    ASSERT_EQ(registerClass(), S_OK);
    platform::testing::RawClient greedy(testClsid);
    const std::uint64_t object = greedy.createInstance(testClsid, IID_IDispatch);
    ASSERT_NE(object, 0u);
    const QString big(1 << 19, QLatin1Char('x')); // 512 Ki characters, at least that many bytes a reply
    for (int i = 0; i < 48; ++i)
        if (!greedy.send(echoCall(object, Variant(big)))) break; // dropped already
    EXPECT_TRUE(anotherClientIsServed());
    EXPECT_TRUE(greedy.closedByPeer(test_bounds::kGenerousMs));
}

// Calls that pile up while the apartment is busy are bounded per connection; those of the dropped client do
// not run after it has gone.
TEST_F(LocalEndpointTest, AClientWhoseCallsPileUpIsDropped)
{
    ASSERT_EQ(registerClass(), S_OK);
    Where::echoes = 0;
    platform::testing::RawClient flood(testClsid);
    const std::uint64_t object = flood.createInstance(testClsid, IID_IDispatch);
    ASSERT_NE(object, 0u);
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    m_apartment->post([released] { released.wait(); });
    bool sentAll = true;
    for (std::size_t i = 0; i <= platform::remote::maxWaitingCalls && sentAll; ++i)
        sentAll = flood.send(echoCall(object, Variant(std::int32_t(1))));
    EXPECT_TRUE(flood.closedByPeer(test_bounds::kGenerousMs));
    release.set_value();
    EXPECT_TRUE(anotherClientIsServed());
    EXPECT_EQ(Where::echoes, 0) << "calls of the dropped client ran";
}

// Whether a new client is activated; it stays connected as long as it lives.
bool served(platform::testing::RawClient& client)
{
    return client.createInstance(testClsid, IID_IDispatch) != 0;
}

// While it lives, a connection accepted meanwhile waits as long as a test may last for its first message, so
// that only the cap, never that time, closes a silent client.
class PatientServer {
public:
    PatientServer() : m_previous(platform::localServerFirstCallTimeout())
    {
        platform::setLocalServerFirstCallTimeout(int(std::chrono::milliseconds(1h).count()));
    }
    ~PatientServer() { platform::setLocalServerFirstCallTimeout(m_previous); }
    PatientServer(const PatientServer&) = delete;
    PatientServer& operator=(const PatientServer&) = delete;

private:
    const int m_previous;
};

// How many of the process's connections have a call in progress.
std::size_t busyConnections()
{
    std::size_t busy = 0;
    platform::remote::forEachConnection([&](platform::remote::Connection& connection) {
        if (connection.isOpen() && !connection.isIdle()) ++busy;
    });
    return busy;
}

// Clients at the cap that sent nothing after connecting: the oldest idle one gives way, and a new client is
// served without waiting for the silent ones' time to run out (they have all the time the test takes). One
// peer cannot lock its user out of the server.
TEST_F(LocalEndpointTest, AtTheCapTheOldestIdleConnectionGivesWayToANewClient)
{
    const PatientServer patient;
    ASSERT_EQ(registerClass(), S_OK);
    std::vector<std::unique_ptr<platform::testing::RawClient>> clients;
    for (std::size_t i = 0; i < platform::maxServerConnections; ++i) {
        clients.push_back(std::make_unique<platform::testing::RawClient>(testClsid));
        ASSERT_TRUE(clients.back()->isConnected()) << i;
    }
    platform::testing::RawClient first(testClsid);
    EXPECT_TRUE(served(first));
    EXPECT_TRUE(clients[0]->closedByPeer(test_bounds::kGenerousMs));
    EXPECT_FALSE(clients[1]->closedByPeer(0));
    // The next one takes the place of the next oldest.
    platform::testing::RawClient second(testClsid);
    EXPECT_TRUE(served(second));
    EXPECT_TRUE(clients[1]->closedByPeer(test_bounds::kGenerousMs));
}

// Connections at the cap whose calls all wait to run: none is idle, and a new client is refused; once their
// calls have run they are idle, and the oldest gives way.
TEST_F(LocalEndpointTest, PastTheCapAClientIsRefusedOnlyWhileNoConnectionIsIdle)
{
    ASSERT_EQ(registerClass(), S_OK);
    std::vector<std::unique_ptr<platform::testing::RawClient>> clients;
    std::vector<std::uint64_t> objects;
    for (std::size_t i = 0; i < platform::maxServerConnections; ++i) {
        clients.push_back(std::make_unique<platform::testing::RawClient>(testClsid));
        objects.push_back(clients.back()->createInstance(testClsid, IID_IDispatch));
        ASSERT_NE(objects.back(), 0u) << i;
    }
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    m_apartment->post([released] { released.wait(); });
    for (std::size_t i = 0; i < clients.size(); ++i)
        ASSERT_TRUE(clients[i]->send(echoCall(objects[i], Variant(std::int32_t(1))))) << i;
    // Every call has been read and waits for the apartment.
    const auto deadline = std::chrono::steady_clock::now() + test_bounds::kGenerous;
    while (busyConnections() < clients.size() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    ASSERT_EQ(busyConnections(), clients.size());
    platform::testing::RawClient refused(testClsid);
    ASSERT_TRUE(refused.isConnected()); // the backlog takes it; the server closes it
    EXPECT_TRUE(refused.closedByPeer(test_bounds::kGenerousMs));
    release.set_value();
    for (const auto& client : clients) {
        wire::Message reply;
        ASSERT_TRUE(client->receive(reply)); // its call ran
    }
    platform::testing::RawClient newcomer(testClsid);
    EXPECT_TRUE(served(newcomer));
    // One gave way, closed before the new one was taken.
    const auto closed = std::count_if(clients.begin(), clients.end(),
                                      [](const auto& client) { return client->closedByPeer(0); });
    EXPECT_EQ(closed, 1);
}

// A connection that sends no whole message within the server's time for it is dropped, whether it sent
// nothing or began a message and stopped; a client that has spoken may stay silent as long as it likes.
TEST_F(LocalEndpointTest, AConnectionThatSendsNothingAfterConnectingIsDropped)
{
    const int previous = platform::localServerFirstCallTimeout();
    platform::setLocalServerFirstCallTimeout(300);
    ASSERT_EQ(registerClass(), S_OK);
    platform::testing::RawClient spoken(testClsid);
    const std::uint64_t object = spoken.createInstance(testClsid, IID_IDispatch);
    ASSERT_NE(object, 0u);
    platform::testing::RawClient silent(testClsid);
    platform::testing::RawClient halfway(testClsid);
    ASSERT_TRUE(halfway.sendBytes("\x10\x00", 2));
    EXPECT_TRUE(silent.closedByPeer(test_bounds::kGenerousMs));
    EXPECT_TRUE(halfway.closedByPeer(test_bounds::kGenerousMs));
    platform::setLocalServerFirstCallTimeout(previous);
    wire::Message reply;
    EXPECT_TRUE(spoken.call(echoCall(object, Variant(std::int32_t(7))), reply));
    EXPECT_EQ(reply.hr, S_OK);
}

// A client's object that takes its calls and answers none until it is let go. A call can reach it after the
// server gave up waiting: what it waits on is shared with it, never the test's own.
class Silent final : public platform::ComObject<Silent, platform::DispatchImpl<Silent, IDispatch>> {
public:
    struct Gate {
        std::promise<void> letGo;
        std::shared_future<void> released = letGo.get_future().share();
        std::promise<void> entered;
    };
    static inline std::shared_ptr<Gate> gate;
    static const platform::DispatchTable& dispatchTable()
    {
        static const platform::DispatchTable table{
            {QStringLiteral("Hang"),
             1,
             platform::MemberKind::Method,
             {},
             VT_EMPTY,
             [](void*, Variant*, UINT, Variant*) {
                 const std::shared_ptr<Gate> held = gate;
                 held->entered.set_value();
                 held->released.wait();
                 return S_OK;
             }},
        };
        return table;
    }
};

// The server's STA thread (the UI thread) calls a client back: it waits a bounded time, never for good.
TEST_F(LocalEndpointTest, ACallBackFromTheServersStaThreadHasATimeOut)
{
    Silent::gate = std::make_shared<Silent::Gate>();
    auto entered = Silent::gate->entered.get_future();
    platform::remote::setCallBackTimeout(500);
    ASSERT_EQ(registerClass(), S_OK);
    ComPtr<IDispatch> object;
    ASSERT_EQ(activateOverSocket(object), S_OK);
    ComPtr<Silent> silent;
    ASSERT_EQ(Silent::create(silent), S_OK);
    Variant argument(static_cast<IDispatch*>(silent.get()));
    DISPPARAMS params{&argument, nullptr, 1, 0};
    EXPECT_EQ(
        object->Invoke(DISPID_CALL_BACK, GUID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr),
        RPC_E_TIMEOUT);
    // The server's thread answers others again.
    HRESULT hr = E_FAIL;
    where(object.get(), &hr);
    EXPECT_EQ(hr, S_OK);
    // The call back was sent: it reaches the client, however late, within this test.
    EXPECT_EQ(entered.wait_for(test_bounds::kGenerous), std::future_status::ready);
    Silent::gate->letGo.set_value();
    platform::remote::setCallBackTimeout(10000);
}

} // namespace
