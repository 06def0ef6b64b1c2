// The client half of local servers: connecting to a CLSID's endpoint and starting its LocalServer32 program.
#include "platform/com/class_factory.h"
#include "platform/com/local_server.h"
#include "platform/com/local_server_internal.h"
#include "platform/com/remote_connection.h"
#include "platform/com/server_start_hold.h"
#include "platform/kernel/c_string_array.h"
#include "platform/registry/registry.h"

#include <QFile>
#include <QStringList>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>

extern char** environ;

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;
// How often a client looks again while a server starts or stops.
constexpr auto pollInterval = std::chrono::milliseconds(10);

std::atomic<int> g_startTimeout = 20000;

// Servers this process started; reaped once they end, so none stays a zombie for long.
std::mutex g_childrenMutex;
std::vector<pid_t> g_children;

void reapChildren()
{
    std::lock_guard lock(g_childrenMutex);
    std::erase_if(g_children, [](pid_t pid) { return ::waitpid(pid, nullptr, WNOHANG) != 0; });
}

// An exclusive lock on a file, taken within a deadline.
class FileLock {
public:
    explicit FileLock(const QString& path)
        : m_file(::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600))
    {
    }
    ~FileLock()
    {
        if (m_file >= 0) ::close(m_file); // closing drops the lock
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    bool acquire(Clock::time_point deadline)
    {
        if (m_file < 0) return false;
        while (::flock(m_file, LOCK_EX | LOCK_NB) != 0) {
            if (errno != EWOULDBLOCK && errno != EINTR) return false;
            if (Clock::now() >= deadline) return false;
            std::this_thread::sleep_for(pollInterval);
        }
        return true;
    }

private:
    const int m_file;
};

HRESULT spawnServer(const QString& program, QStringList arguments, pid_t& pid)
{
    arguments.prepend(program);
    arguments.append(QStringLiteral("-embedding"));
    const platform::CStringArray argv(arguments);
    if (::posix_spawn(&pid, argv.front(), nullptr, nullptr, argv.data(), environ) != 0)
        return CO_E_SERVER_EXEC_FAILURE;
    std::lock_guard lock(g_childrenMutex);
    g_children.push_back(pid);
    return S_OK;
}

// Connects to the endpoint of `clsid`, starting its server under the activation lock when nobody accepts.
HRESULT connectOrStart(REFCLSID clsid, Clock::time_point deadline, int& socket)
{
    socket = detail::connectToEndpoint(clsid);
    if (socket >= 0) return S_OK;
    QString program;
    QStringList arguments;
    RETURN_IF_FAILED(readLocalServerCommand(clsid, program, arguments));
    QString folder;
    RETURN_IF_FAILED(detail::ensureLocalServerFolder(folder));
    FileLock lock(detail::activationLockPath(folder, clsid));
    if (!lock.acquire(deadline)) return CO_E_SERVER_EXEC_FAILURE;
    // Another client may have started it while this one waited for the lock, or a server started by hand
    // (ServerStartHold) registered.
    socket = detail::connectToEndpoint(clsid);
    if (socket >= 0) return S_OK;
    pid_t child = 0;
    RETURN_IF_FAILED(spawnServer(program, arguments, child));
    for (;;) {
        socket = detail::connectToEndpoint(clsid);
        if (socket >= 0) return S_OK;
        int status = 0;
        if (::waitpid(child, &status, WNOHANG) == child) {
            {
                std::lock_guard children(g_childrenMutex);
                std::erase(g_children, child);
            }
            // A program that another server got ahead of (one started by hand) ends with nothing to serve.
            socket = detail::connectToEndpoint(clsid);
            return socket >= 0 ? S_OK : CO_E_SERVER_EXEC_FAILURE; // else it ended before it registered
        }
        if (Clock::now() >= deadline) return CO_E_SERVER_EXEC_FAILURE;
        std::this_thread::sleep_for(pollInterval);
    }
}

// Waits until nobody accepts on the endpoint of `clsid` (a stopping server has gone).
bool waitUntilGone(REFCLSID clsid, Clock::time_point deadline)
{
    for (;;) {
        const int socket = detail::connectToEndpoint(clsid);
        if (socket < 0) return true;
        ::close(socket);
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(pollInterval);
    }
}

// A class factory that activates its class through the local server.
class LocalServerClassFactory final : public ComObject<LocalServerClassFactory, IClassFactory> {
public:
    explicit LocalServerClassFactory(REFCLSID clsid) : m_clsid(clsid) {}

    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override
    {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        return detail::createFromLocalServer(m_clsid, riid, ppv);
    }
    HRESULT LockServer(BOOL) override { return S_OK; }

private:
    const CLSID m_clsid;
};

} // namespace

ServerStartHold::ServerStartHold(REFCLSID clsid)
{
    QString folder;
    if (FAILED(detail::ensureLocalServerFolder(folder))) return;
    const QByteArray path = QFile::encodeName(detail::activationLockPath(folder, clsid));
    m_file = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (m_file >= 0 && ::flock(m_file, LOCK_EX | LOCK_NB) != 0) release();
}

void ServerStartHold::release()
{
    if (m_file >= 0) ::close(std::exchange(m_file, -1)); // closing drops the lock
}

HRESULT readLocalServerCommand(REFCLSID clsid, QString& program, QStringList& arguments)
{
    RegistryKey key;
    if (key.open(HKEY_CLASSES_ROOT, QStringLiteral("CLSID\\%1\\LocalServer32").arg(clsid.toString())) !=
        ERROR_SUCCESS)
        return REGDB_E_CLASSNOTREG;
    const QString line = key.stringValue(QString()).value_or(QString()).trimmed();
    if (line.isEmpty()) return REGDB_E_CLASSNOTREG;
    QString rest;
    if (line.startsWith(QLatin1Char('"'))) {
        const qsizetype close = line.indexOf(QLatin1Char('"'), 1);
        if (close < 0) return REGDB_E_CLASSNOTREG;
        program = line.mid(1, close - 1);
        rest = line.mid(close + 1);
    } else {
        const qsizetype space = line.indexOf(QLatin1Char(' '));
        program = line.left(space);
        rest = space < 0 ? QString() : line.mid(space + 1);
    }
    arguments = rest.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return S_OK;
}

namespace detail {

int connectToEndpoint(REFCLSID clsid)
{
    const QByteArray path = QFile::encodeName(endpointPath(localServerFolder(), clsid));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (std::size_t(path.size()) >= sizeof address.sun_path) return -1;
    std::memcpy(address.sun_path, path.constData(), std::size_t(path.size()));
    const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket < 0) return -1;
    if (::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        !peerIsThisUser(socket)) {
        ::close(socket);
        return -1;
    }
    return socket;
}

HRESULT requestOverEndpoint(int socket, wire::CallKind kind, REFCLSID clsid, REFIID riid, void** ppv)
{
    const auto connection = remote::Connection::start(socket);
    wire::Message request;
    request.call = kind;
    request.guid = clsid;
    request.riid = riid;
    wire::Message reply;
    HRESULT hr = connection->call(request, reply);
    if (SUCCEEDED(hr)) {
        IUnknown* object = reply.args.empty() ? nullptr : reply.args.front().punkVal();
        hr = object ? object->QueryInterface(riid, ppv) : E_NOINTERFACE;
    }
    reply = wire::Message{}; // the reply's reference goes before the connection is looked at
    if (FAILED(hr)) connection->close();
    return hr;
}

HRESULT createFromLocalServer(REFCLSID clsid, REFIID riid, void** ppv)
{
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    bool registeredHere = false;
    const HRESULT local = createFromRegistration(clsid, riid, ppv, registeredHere);
    if (registeredHere) return local;
    reapChildren();
    const auto deadline = Clock::now() + std::chrono::milliseconds(g_startTimeout.load());
    for (;;) {
        int socket = -1;
        RETURN_IF_FAILED(connectOrStart(clsid, deadline, socket));
        const HRESULT hr = requestOverEndpoint(socket, wire::CallKind::CreateInstance, clsid, riid, ppv);
        // A server on its way out refuses, or drops the connection when it leaves before it answers: wait
        // for it to go, then start a new one.
        if (hr != CO_E_SERVER_STOPPING && hr != RPC_E_DISCONNECTED) return hr;
        if (!waitUntilGone(clsid, deadline)) return CO_E_SERVER_EXEC_FAILURE;
    }
}

HRESULT localServerClassObject(REFCLSID clsid, REFIID riid, void** ppv)
{
    ComPtr<LocalServerClassFactory> factory;
    RETURN_IF_FAILED(LocalServerClassFactory::create(factory, clsid));
    return factory->QueryInterface(riid, ppv);
}

} // namespace detail

int localServerStartTimeout()
{
    return g_startTimeout.load();
}

void setLocalServerStartTimeout(int milliseconds)
{
    g_startTimeout = milliseconds;
}

} // namespace platform
