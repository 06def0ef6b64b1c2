// The serving half of local servers: endpoints, class object registrations and the module lock. Activation
// from clients is in local_server_client.cpp, the per-user folder in local_server_folder.cpp.
#include "platform/com/local_server.h"

#include "platform/com/activation.h"
#include "platform/com/apartment.h"
#include "platform/com/class_factory.h"
#include "platform/com/local_server_internal.h"
#include "platform/com/marshal.h"
#include "platform/com/remote_connection.h"
#include "platform/kernel/message_queue.h"

#include <QCoreApplication>
#include <QFile>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <optional>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <utility>

namespace platform {

namespace {

std::atomic<int> g_firstCallTimeout = 5000;

// The per-CLSID lock under which an endpoint's socket file is bound, taken over or removed. Held while it
// lives.
class BindLock {
public:
    BindLock(const QString& folder, REFCLSID clsid)
        : m_file(
              ::open(QFile::encodeName(folder + QStringLiteral("/%1.bind").arg(clsid.toString())).constData(),
                     O_RDWR | O_CREAT | O_CLOEXEC, 0600))
    {
        if (m_file >= 0 && ::flock(m_file, LOCK_EX) != 0) ::close(std::exchange(m_file, -1));
    }
    ~BindLock()
    {
        if (m_file >= 0) ::close(m_file); // closing drops the lock
    }
    BindLock(const BindLock&) = delete;
    BindLock& operator=(const BindLock&) = delete;

    bool held() const { return m_file >= 0; }

private:
    int m_file;
};

// Which file a path names.
struct FileId {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FileId&) const = default;
};

std::optional<FileId> fileIdOf(const QByteArray& path)
{
    struct stat info {};
    if (::lstat(path.constData(), &info) != 0) return std::nullopt;
    return FileId{info.st_dev, info.st_ino};
}

// A listening socket of one CLSID and the thread that accepts its connections.
class Endpoint {
public:
    Endpoint(int socket, REFCLSID clsid, QString folder, FileId file)
        : m_socket(socket), m_clsid(clsid), m_folder(std::move(folder)),
          m_path(detail::endpointPath(m_folder, clsid)), m_file(file)
    {
        m_acceptor = std::thread([this] { acceptLoop(); });
    }
    ~Endpoint()
    {
        m_stopping = true;
        ::shutdown(m_socket, SHUT_RDWR); // wakes accept(); connecting is refused from here on
        m_acceptor.join();
        ::close(m_socket);
        removeSocketFile();
    }
    Endpoint(const Endpoint&) = delete;
    Endpoint& operator=(const Endpoint&) = delete;

private:
    void acceptLoop();
    enum class Room { Free, MadeByClosingAnIdleOne, None };
    // Whether another connection may be served: below the cap, or the connection idle longest has given way
    // (closed). Forgets those that have ended. On the accepting thread.
    Room makeRoom();
    // Unlinks the socket file, unless a new server has taken the path over since connecting was refused.
    void removeSocketFile();

    const int m_socket;
    const CLSID m_clsid;
    const QString m_folder;
    const QString m_path;
    const FileId m_file; // the socket file this endpoint bound
    std::atomic<bool> m_stopping = false;
    std::vector<std::weak_ptr<remote::Connection>> m_connections; // on the accepting thread only
    std::thread m_acceptor;
};

struct Registration {
    CLSID clsid;
    ComPtr<IUnknown> classObject;
    std::shared_ptr<Apartment> apartment; // null: registered outside any STA
    std::unique_ptr<Endpoint> endpoint;
};

// The server side of the process. `mutex` is the lock that accepts activations: the module lock's count,
// suspension and activations in flight change only under it.
struct ServerState {
    std::mutex mutex;
    std::map<DWORD, Registration> registrations;
    DWORD nextCookie = 1;
    bool suspended = false;
    bool stopping = false;
    bool moduleLockUsed = false;
    ULONG processRefs = 0;
    int activationsInFlight = 0;
};

ServerState& server()
{
    static ServerState* const state = new ServerState;
    return *state;
}

const Registration* registrationFor(REFCLSID clsid)
{
    for (const auto& [cookie, registration] : server().registrations)
        if (registration.clsid == clsid) return &registration;
    return nullptr;
}

void quitThread()
{
    postQuitMessage(0);
    if (QCoreApplication::instance() && QCoreApplication::instance()->thread() == QThread::currentThread())
        QCoreApplication::exit(0);
    else
        QThread::currentThread()->exit(0);
}

// The module lock reached 0 with no activation in flight: refuse further activations and tell the
// registering threads to end. Under the server mutex.
void stopServing(std::unique_lock<std::mutex>& held)
{
    assert(held.owns_lock() && held.mutex() == &server().mutex);
    server().suspended = true;
    server().stopping = true;
    std::vector<std::shared_ptr<Apartment>> threads;
    for (const auto& [cookie, registration] : server().registrations)
        if (registration.apartment &&
            std::find(threads.begin(), threads.end(), registration.apartment) == threads.end())
            threads.push_back(registration.apartment);
    held.unlock();
    for (const auto& apartment : threads)
        apartment->post(quitThread);
}

void activationDone()
{
    std::unique_lock lock(server().mutex);
    --server().activationsInFlight;
    if (server().moduleLockUsed && server().processRefs == 0 && server().activationsInFlight == 0 &&
        !server().stopping)
        stopServing(lock);
}

// Runs `task` on `apartment`'s thread, or here for registrations outside any STA; false when it has ended.
bool runIn(const std::shared_ptr<Apartment>& apartment, std::function<void()> task)
{
    if (!apartment) {
        task();
        return true;
    }
    return apartment->post(std::move(task));
}

void replyFailure(const std::shared_ptr<remote::Connection>& connection, std::uint64_t callId, HRESULT hr)
{
    wire::Message failed;
    failed.hr = hr;
    connection->reply(callId, failed);
}

// Whether the server refuses to hand out objects: suspended, or stopping (its objects are about to go).
bool refusesActivations()
{
    std::lock_guard lock(server().mutex);
    return server().suspended || server().stopping;
}

void serveGetActiveObject(const std::shared_ptr<remote::Connection>& connection, const wire::Message& call)
{
    ComPtr<IUnknown> object;
    std::shared_ptr<Apartment> apartment;
    if (refusesActivations() || !detail::findActiveObject(call.guid, object, apartment))
        return replyFailure(connection, call.callId, MK_E_UNAVAILABLE);
    const std::uint64_t callId = call.callId;
    if (!runIn(apartment, [connection, object, callId] {
            // The server may have begun to stop while the call waited for the apartment.
            wire::Message answer;
            if (refusesActivations())
                answer.hr = MK_E_UNAVAILABLE;
            else
                answer.args.emplace_back(object.get());
            connection->reply(callId, answer);
        }))
        replyFailure(connection, callId, MK_E_UNAVAILABLE);
}

void serveCreateInstance(const std::shared_ptr<remote::Connection>& connection, const wire::Message& call)
{
    ComPtr<IUnknown> classObject;
    std::shared_ptr<Apartment> apartment;
    {
        std::lock_guard lock(server().mutex);
        const Registration* registration = registrationFor(call.guid);
        if (!registration || server().suspended)
            return replyFailure(connection, call.callId,
                                server().suspended || server().stopping ? CO_E_SERVER_STOPPING
                                                                        : REGDB_E_CLASSNOTREG);
        classObject = registration->classObject;
        apartment = registration->apartment;
        ++server().activationsInFlight;
    }
    const std::uint64_t callId = call.callId;
    const IID riid = call.riid;
    const bool queued = runIn(apartment, [connection, classObject, callId, riid] {
        ComPtr<IClassFactory> factory;
        ComPtr<IUnknown> object;
        HRESULT hr = classObject->QueryInterface(IID_IClassFactory, factory.putVoid());
        if (SUCCEEDED(hr)) hr = factory->CreateInstance(nullptr, riid, object.putVoid());
        wire::Message answer;
        answer.hr = hr;
        if (SUCCEEDED(hr)) answer.args.emplace_back(object.get());
        connection->reply(callId, answer);
        object.reset();
        activationDone();
    });
    if (!queued) {
        replyFailure(connection, callId, CO_E_SERVER_STOPPING);
        activationDone();
    }
}

void serveActivation(const std::shared_ptr<remote::Connection>& connection, wire::Message&& call)
{
    if (call.call == wire::CallKind::GetActiveObject)
        serveGetActiveObject(connection, call);
    else
        serveCreateInstance(connection, call);
}

void Endpoint::removeSocketFile()
{
    // A client that was refused starts a new server at once, which may unlink this file and bind its own
    // before this line runs; removing that one would leave the new server unreachable.
    const BindLock lock(m_folder, m_clsid);
    if (!lock.held()) return; // a file left behind is taken over by the next server
    const QByteArray path = QFile::encodeName(m_path);
    if (fileIdOf(path) == m_file) ::unlink(path.constData());
}

Endpoint::Room Endpoint::makeRoom()
{
    std::erase_if(m_connections, [](const auto& weak) {
        const auto connection = weak.lock();
        return !connection || !connection->isOpen();
    });
    if (m_connections.size() < maxServerConnections) return Room::Free;
    std::shared_ptr<remote::Connection> oldest;
    for (const auto& weak : m_connections) {
        const auto connection = weak.lock();
        if (connection && connection->isIdle() &&
            (!oldest || connection->lastActivity() < oldest->lastActivity()))
            oldest = connection;
    }
    if (!oldest) return Room::None;
    oldest->close();
    std::erase_if(m_connections, [&](const auto& weak) { return weak.lock() == oldest; });
    return Room::MadeByClosingAnIdleOne;
}

void Endpoint::acceptLoop()
{
    using Clock = std::chrono::steady_clock;
    Clock::time_point lastLogged{};
    // Said at most once a second, so that a flood of connections does not flood the log.
    const auto logRarely = [&](const char* what) {
        if (Clock::now() - lastLogged < std::chrono::seconds(1)) return;
        lastLogged = Clock::now();
        qWarning("vyk-com: %s %s", qPrintable(m_path), what);
    };
    for (;;) {
        const int peer = ::accept4(m_socket, nullptr, nullptr, SOCK_CLOEXEC);
        if (peer < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            if (m_stopping) return;
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                // The connection waits in the backlog; try again once something may have been freed.
                logRarely("refuses a connection: no file descriptor or memory is left");
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                continue;
            }
            return;
        }
        if (!detail::peerIsThisUser(peer)) {
            ::close(peer); // another user's process
            continue;
        }
        const Room room = makeRoom();
        if (room == Room::None) {
            ::close(peer);
            logRarely("refuses a connection: every connection it may serve is busy");
            continue;
        }
        if (room == Room::MadeByClosingAnIdleOne)
            logRarely("closes the connection idle longest for a new one: it serves no more at once");
        m_connections.push_back(remote::Connection::start(peer, serveActivation, g_firstCallTimeout.load()));
    }
}

// Binds the endpoint of `clsid`, taking over a socket that nobody accepts on any more (its server was
// killed). Under a per-CLSID lock, so two servers starting at once do not both take it over.
HRESULT listenOn(REFCLSID clsid, std::unique_ptr<Endpoint>& endpoint)
{
    QString folder;
    RETURN_IF_FAILED(detail::ensureLocalServerFolder(folder));
    const QString path = detail::endpointPath(folder, clsid);
    const QByteArray encoded = QFile::encodeName(path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (std::size_t(encoded.size()) >= sizeof address.sun_path) return E_INVALIDARG;
    std::memcpy(address.sun_path, encoded.constData(), std::size_t(encoded.size()));

    assert(!endpoint); // an endpoint replaced here would wait for the bind lock held below
    const BindLock lock(folder, clsid);
    if (!lock.held()) return E_ACCESSDENIED;
    const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    HRESULT hr = socket < 0 ? E_OUTOFMEMORY : S_OK;
    if (SUCCEEDED(hr) && ::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        hr = E_ACCESSDENIED;
        if (errno == EADDRINUSE) {
            const int live = detail::connectToEndpoint(clsid);
            if (live >= 0) {
                ::close(live);
                hr = CO_E_OBJISREG;
            } else if (::unlink(encoded.constData()) == 0 &&
                       ::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
                hr = S_OK;
            }
        }
    }
    std::optional<FileId> file;
    if (SUCCEEDED(hr)) {
        ::chmod(encoded.constData(), 0600);
        file = fileIdOf(encoded);
        if (!file || ::listen(socket, SOMAXCONN) != 0) hr = E_FAIL;
    }
    if (FAILED(hr)) {
        if (socket >= 0) ::close(socket);
        if (file) ::unlink(encoded.constData());
        return hr;
    }
    endpoint = std::make_unique<Endpoint>(socket, clsid, folder, *file);
    return S_OK;
}

} // namespace

namespace detail {

bool isRegisteredHere(REFCLSID clsid)
{
    std::lock_guard lock(server().mutex);
    return registrationFor(clsid) != nullptr;
}

// A class object registered here serves this process's own activations, on its apartment.
HRESULT createFromRegistration(REFCLSID clsid, REFIID riid, void** ppv, bool& found)
{
    ComPtr<IUnknown> classObject;
    std::shared_ptr<Apartment> apartment;
    {
        std::lock_guard lock(server().mutex);
        const Registration* registration = registrationFor(clsid);
        found = registration != nullptr;
        if (!found) return REGDB_E_CLASSNOTREG;
        if (server().suspended) return CO_E_SERVER_STOPPING;
        classObject = registration->classObject;
        apartment = registration->apartment;
    }
    const auto caller = Apartment::current();
    ComPtr<IUnknown> made;
    RETURN_IF_FAILED(Apartment::runOn(apartment, [&]() -> HRESULT {
        ComPtr<IClassFactory> factory;
        RETURN_IF_FAILED(classObject->QueryInterface(IID_IClassFactory, factory.putVoid()));
        ComPtr<IUnknown> object;
        RETURN_IF_FAILED(factory->CreateInstance(nullptr, riid, object.putVoid()));
        if (!apartment || caller == apartment) {
            made = std::move(object);
            return S_OK;
        }
        return marshalInterface(riid, object.get(), made.putVoid());
    }));
    *ppv = made.detach();
    return S_OK;
}

} // namespace detail

int localServerFirstCallTimeout()
{
    return g_firstCallTimeout.load();
}

void setLocalServerFirstCallTimeout(int milliseconds)
{
    g_firstCallTimeout = milliseconds;
}

} // namespace platform

using namespace platform;

HRESULT CoRegisterClassObject(REFCLSID rclsid, IUnknown* classObject, DWORD clsctx, DWORD flags,
                              DWORD* cookie)
{
    if (!classObject || !cookie) return E_INVALIDARG;
    *cookie = 0;
    if (!(clsctx & CLSCTX_LOCAL_SERVER)) return E_INVALIDARG;
    // Entered before the endpoint listens, so that the first activation finds the class object.
    DWORD made = 0;
    {
        std::lock_guard lock(server().mutex);
        if (registrationFor(rclsid)) return CO_E_OBJISREG;
        Registration registration;
        registration.clsid = rclsid;
        registration.classObject = ComPtr<IUnknown>(classObject);
        const auto current = Apartment::current();
        if (current && current->kind() == Apartment::Kind::SingleThreaded) registration.apartment = current;
        if (flags & REGCLS_SUSPENDED) server().suspended = true;
        made = server().nextCookie++;
        server().registrations.emplace(made, std::move(registration));
    }
    std::unique_ptr<Endpoint> endpoint;
    const HRESULT hr = listenOn(rclsid, endpoint);
    std::lock_guard lock(server().mutex);
    const auto it = server().registrations.find(made);
    if (FAILED(hr)) {
        server().registrations.erase(it);
        return hr;
    }
    it->second.endpoint = std::move(endpoint);
    *cookie = made;
    return S_OK;
}

HRESULT CoRevokeClassObject(DWORD cookie)
{
    Registration gone;
    {
        std::lock_guard lock(server().mutex);
        const auto it = server().registrations.find(cookie);
        if (it == server().registrations.end()) return CO_E_OBJNOTREG;
        gone = std::move(it->second);
        server().registrations.erase(it);
    }
    gone.endpoint.reset(); // stops accepting before the class object goes
    return S_OK;
}

HRESULT CoSuspendClassObjects()
{
    std::lock_guard lock(server().mutex);
    server().suspended = true;
    return S_OK;
}

HRESULT CoResumeClassObjects()
{
    std::lock_guard lock(server().mutex);
    if (!server().stopping) server().suspended = false;
    return S_OK;
}

ULONG CoAddRefServerProcess()
{
    std::lock_guard lock(server().mutex);
    server().moduleLockUsed = true;
    return ++server().processRefs;
}

ULONG CoReleaseServerProcess()
{
    std::unique_lock lock(server().mutex);
    if (server().processRefs > 0) --server().processRefs;
    const ULONG refs = server().processRefs;
    if (refs == 0 && server().activationsInFlight == 0 && !server().stopping) stopServing(lock);
    return refs;
}

HRESULT CoDisconnectObject(IUnknown* object, DWORD reserved)
{
    if (!object || reserved) return E_INVALIDARG;
    ComPtr<IUnknown> identity;
    RETURN_IF_FAILED(object->QueryInterface(IID_IUnknown, identity.putVoid()));
    remote::forEachConnection([&](remote::Connection& connection) { connection.disconnect(identity.get()); });
    // What peers released before they were cut off may still wait in this apartment's queue: it runs now, so
    // that nothing of theirs reaches the object once its owner may end it.
    if (const auto apartment = Apartment::current();
        apartment && apartment->kind() == Apartment::Kind::SingleThreaded)
        apartment->runQueuedReleases();
    return S_OK;
}
