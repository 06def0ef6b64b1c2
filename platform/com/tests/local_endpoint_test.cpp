// Endpoints of class objects registered in this process, reached over their sockets as another process would.
#include "platform/com/activation.h"
#include "platform/com/class_factory.h"
#include "platform/com/com_object.h"
#include "platform/com/local_server.h"
#include "platform/com/local_server_internal.h"
#include "platform/com/remote_connection.h"
#include "platform/com/tests/apartment_test_support.h"

#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace std::chrono_literals;
using platform::Apartment;
using platform::testing::StaThread;
using platform::testing::Watchdog;

namespace {

constexpr CLSID testClsid = makeGuid("{6D2E4F20-8A3B-4C5D-9E7F-0A1B2C3D4E5F}");

struct IWhere : IDispatch {
    VYK_DECLARE_IID("6D2E4F21-8A3B-4C5D-9E7F-0A1B2C3D4E5F")
    using BaseInterface = IDispatch;
};

constexpr DISPID DISPID_WHERE = 1;
constexpr DISPID DISPID_LOOP_LEVEL = 2;

constexpr DISPID DISPID_MEET = 3;

// Two callers of Meet() wait for each other (at most 10 s); each gets whether they met.
class Meeting {
public:
    bool meet()
    {
        std::unique_lock lock(m_mutex);
        const int ticket = ++m_arrived;
        m_changed.notify_all();
        const int partner = ticket % 2 == 1 ? ticket + 1 : ticket - 1;
        return m_changed.wait_for(lock, 10s, [&] { return m_arrived >= partner; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_arrived = 0;
};
Meeting meeting;

// Where() gives the thread it runs on, LoopLevel() how many event loops that thread is in, Meet()
// meets another caller (see Meeting).
class Where final : public platform::ComObject<Where, platform::DispatchImpl<Where, IWhere>> {
public:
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
        platform::remote::forEachConnection(
            [](platform::remote::Connection& connection) { EXPECT_TRUE(connection.waitClosed(10000)); });
        m_server.stop();
        qunsetenv("VYK_COM_RUNTIME_DIR");
    }
    QString folder() const { return m_runtime.filePath(QStringLiteral("run")); }

    // Registers the class object from the server STA.
    HRESULT registerClass()
    {
        return Apartment::runOn(m_apartment, [&] {
            ComPtr<IClassFactory> factory;
            RETURN_IF_FAILED(platform::classFactoryFor<Where>(IID_IClassFactory, factory.putVoid()));
            return CoRegisterClassObject(testClsid, factory.get(), CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE,
                                         &m_cookie);
        });
    }
    void revoke() { EXPECT_EQ(CoRevokeClassObject(std::exchange(m_cookie, 0)), S_OK); }

    QTemporaryDir m_runtime;
    StaThread m_server;
    std::shared_ptr<Apartment> m_apartment;
    DWORD m_cookie = 0;
    Watchdog m_watchdog{60s, "local endpoint test"};
};

TEST_F(LocalEndpointTest, CallsRunOnTheRegisteringApartmentAndRevokeClosesTheEndpoint)
{
    ASSERT_EQ(registerClass(), S_OK);
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(folder()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    ComPtr<IDispatch> object;
    ASSERT_EQ(activateOverSocket(object), S_OK);
    EXPECT_EQ(where(object.get()), std::int64_t(reinterpret_cast<std::intptr_t>(&m_server)));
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
    EXPECT_EQ(where(object.get()), std::int64_t(reinterpret_cast<std::intptr_t>(&m_server)));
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

TEST_F(LocalEndpointTest, ASocketLeftByAKilledServerIsTakenOver)
{
    QString made;
    ASSERT_EQ(platform::detail::ensureLocalServerFolder(made), S_OK);
    const QByteArray path = QFile::encodeName(platform::detail::endpointPath(made, testClsid));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), std::size_t(path.size()));
    const int stale = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_EQ(::bind(stale, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(stale); // the file stays, nobody accepts
    ASSERT_EQ(registerClass(), S_OK);
    ComPtr<IDispatch> object;
    EXPECT_EQ(activateOverSocket(object), S_OK);
}

TEST_F(LocalEndpointTest, AFolderOthersCanEnterIsRefused)
{
    ASSERT_EQ(::mkdir(QFile::encodeName(folder()).constData(), 0755), 0);
    ::chmod(QFile::encodeName(folder()).constData(), 0755);
    EXPECT_EQ(registerClass(), E_ACCESSDENIED);
}

TEST_F(LocalEndpointTest, AMalformedMessageDropsTheConnection)
{
    ASSERT_EQ(registerClass(), S_OK);
    const int socket = platform::detail::connectToEndpoint(testClsid);
    ASSERT_GE(socket, 0);
    const char frame[] = {5, 0, 0, 0, 0x7f, 1, 2, 3, 4}; // a body of an unknown kind
    ASSERT_EQ(::send(socket, frame, sizeof frame, MSG_NOSIGNAL), ssize_t(sizeof frame));
    pollfd entry{socket, POLLIN, 0};
    ASSERT_EQ(::poll(&entry, 1, 10000), 1);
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
        ::_exit(::poll(&entry, 1, 10000) == 1 && ::recv(socket, &byte, 1, 0) == 0 ? 0 : 1);
    }
    int status = -1;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ::chmod(QFile::encodeName(folder()).constData(), 0700);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: not dropped, 2: could not change user, 3: could not connect";
}

} // namespace
