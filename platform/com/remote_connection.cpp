// The connection to another process: its life, the frames it reads and writes, the calls it makes and the
// calls it serves; the objects it hands out and takes in are in remote_objects.cpp.
#include "platform/com/remote_connection.h"

#include "platform/com/apartment.h"
#include "platform/com/apartment_internal.h"
#include "platform/com/call_limits.h"
#include "platform/com/error_info.h"
#include "platform/com/marshal.h"
#include "platform/com/remote_proxy.h"
#include "platform/com/served_call.h"

#include <cassert>
#include <cerrno>
#include <poll.h>
#include <set>
#include <sys/socket.h>
#include <unistd.h>

namespace platform::remote {

namespace {

struct ConnectionSet {
    std::mutex mutex;
    std::set<std::shared_ptr<Connection>> open;
};

void releaseEntriesOfApartment(Apartment& ending);

ConnectionSet& connections()
{
    // Never destroyed: reader threads may still end while the process exits.
    static ConnectionSet* const set = [] {
        detail::setApartmentEndHook(releaseEntriesOfApartment);
        return new ConnectionSet;
    }();
    return *set;
}

// What other processes hold of an ending apartment's objects is released with it, on its thread, as the
// objects' code may not outlive it.
void releaseEntriesOfApartment(Apartment& ending)
{
    forEachConnection([&](Connection& connection) { connection.releaseEntriesOf(ending); });
}

void restoreErrorInfo(const std::optional<wire::ErrorInfoData>& data)
{
    if (!data) return;
    ICreateErrorInfo* made = nullptr;
    if (FAILED(CreateErrorInfo(&made))) return;
    auto create = ComPtr<ICreateErrorInfo>::adopt(made);
    create->SetGUID(data->guid);
    create->SetSource(data->source);
    create->SetDescription(data->description);
    create->SetHelpFile(data->helpFile);
    create->SetHelpContext(data->helpContext);
    IErrorInfo* info = nullptr;
    if (SUCCEEDED(create->QueryInterface(&info))) {
        SetErrorInfo(0, info);
        info->Release();
    }
}

// Whether `itf`, the object's interface `riid`, may be called as an IDispatch: the interface is known as
// one (IDispatch, a dispatch or dual interface), or the pointer is the object's own IDispatch (an event sink
// whose IDispatch is its event interface).
bool isDispatchPointer(IUnknown* object, REFIID riid, IUnknown* itf)
{
    if (servesDispatchCalls(riid)) return true;
    ComPtr<IUnknown> dispatch;
    return SUCCEEDED(object->QueryInterface(IID_IDispatch, dispatch.putVoid())) && dispatch.get() == itf;
}

} // namespace

std::shared_ptr<Connection> Connection::start(int socket, ActivationHandler activation,
                                              int firstFrameTimeoutMs)
{
    std::shared_ptr<Connection> connection(
        new Connection(socket, std::move(activation), firstFrameTimeoutMs));
    {
        std::lock_guard lock(connections().mutex);
        connections().open.insert(connection);
    }
    connection->m_reader = std::thread([self = connection] { self->readLoop(); });
    return connection;
}

Connection::Connection(int socket, ActivationHandler activation, int firstFrameTimeoutMs)
    : m_socket(socket), m_activation(std::move(activation)), m_firstFrameTimeoutMs(firstFrameTimeoutMs),
      m_lastActivity(std::chrono::steady_clock::now().time_since_epoch().count())
{
}

Connection::~Connection()
{
    close();
    if (m_reader.joinable()) {
        if (m_reader.get_id() == std::this_thread::get_id())
            m_reader.detach(); // the reader held the last reference and is returning
        else
            m_reader.join();
    }
    ::close(m_socket);
}

void Connection::close()
{
    if (m_closed.exchange(true)) return;
    ::shutdown(m_socket, SHUT_RDWR);
    {
        std::lock_guard lock(m_writeMutex);
        m_output.clear();
    }
    {
        std::lock_guard lock(m_pendingMutex);
        for (auto& [id, call] : m_pending)
            call->result.complete(RPC_E_DISCONNECTED);
        m_pending.clear();
    }
    m_closedChanged.notify_all();
    std::vector<ComPtr<IUnknown>> left; // released here once the lock is left
    {
        std::lock_guard lock(m_tableMutex);
        for (auto& [id, entry] : m_entries)
            left.push_back(queueRelease(entry));
        m_entries.clear();
        m_ids.clear();
    }
    left.clear();
    // Unlisted last: this may drop the last reference but one (the caller's or the reader's).
    std::shared_ptr<Connection> self;
    std::lock_guard lock(connections().mutex);
    for (auto it = connections().open.begin(); it != connections().open.end(); ++it) {
        if (it->get() == this) {
            self = *it; // destroyed after the lock is left
            connections().open.erase(it);
            break;
        }
    }
}

bool Connection::waitClosed(int timeoutMs)
{
    std::unique_lock lock(m_pendingMutex);
    return m_closedChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                    [&] { return m_closed.load(); });
}

bool Connection::isIdle() const
{
    if (m_servingCalls.load() > 0) return false;
    std::lock_guard lock(m_pendingMutex);
    return m_pending.empty();
}

std::chrono::steady_clock::time_point Connection::lastActivity() const
{
    return std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(m_lastActivity.load()));
}

void Connection::noteActivity()
{
    m_lastActivity = std::chrono::steady_clock::now().time_since_epoch().count();
}

bool Connection::readExactly(char* data, std::size_t size,
                             const std::optional<std::chrono::steady_clock::time_point>& deadline,
                             bool& timedOut)
{
    while (size > 0) {
        if (deadline) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                *deadline - std::chrono::steady_clock::now());
            pollfd entry{m_socket, POLLIN, 0};
            const int ready = left.count() > 0 ? ::poll(&entry, 1, int(left.count())) : 0;
            if (ready < 0 && errno == EINTR) continue;
            if (ready == 0) timedOut = true;
            if (ready <= 0) return false;
        }
        const ssize_t got = ::recv(m_socket, data, size, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        data += got;
        size -= std::size_t(got);
    }
    return true;
}

bool Connection::writeFrame(const QByteArray& frame)
{
    OutputQueue::Result result;
    bool watch = false;
    {
        std::lock_guard lock(m_writeMutex);
        if (m_closed.load()) return false;
        result = m_output.write(m_socket, frame);
        if (result == OutputQueue::Result::Queued && !m_outputWatched) watch = m_outputWatched = true;
    }
    switch (result) {
    case OutputQueue::Result::Sent:
        noteActivity();
        return true;
    case OutputQueue::Result::Queued:
        noteActivity();
        if (watch) watchOutput(shared_from_this());
        return true;
    case OutputQueue::Result::Overflow:
        drop("it reads nothing of what is sent to it");
        return false;
    case OutputQueue::Result::Failed:
        break;
    }
    return false;
}

bool Connection::flushOutput()
{
    OutputQueue::Result result;
    {
        std::lock_guard lock(m_writeMutex);
        result = m_closed.load() ? OutputQueue::Result::Failed : m_output.flush(m_socket);
        if (result == OutputQueue::Result::Queued) return true;
        m_outputWatched = false;
    }
    if (result == OutputQueue::Result::Failed) close();
    return false;
}

void Connection::drop(const char* why)
{
    if (!m_closed.load()) qWarning("vyk-com: a connection is dropped: %s", why);
    close();
}

bool Connection::admitWaiting(std::size_t bytes)
{
    {
        std::lock_guard lock(m_waitingMutex);
        if (m_waitingCalls < maxWaitingCalls && m_waitingBytes + bytes <= maxWaitingBytes) {
            ++m_waitingCalls;
            m_waitingBytes += bytes;
            return true;
        }
    }
    drop("too many of its calls wait to run");
    return false;
}

void Connection::readLoop()
{
    const auto importer = [this](const wire::ObjectRef& ref, VARTYPE vt, ComPtr<IUnknown>& object) {
        return importObject(ref, vt, object);
    };
    // The first whole frame is awaited within the server's time: a peer that only holds its connection costs
    // the server a place among its few.
    std::optional<std::chrono::steady_clock::time_point> deadline;
    if (m_firstFrameTimeoutMs > 0)
        deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_firstFrameTimeoutMs);
    bool timedOut = false;
    QByteArray body;
    for (;;) {
        char header[4];
        std::uint32_t length = 0;
        if (!readExactly(header, sizeof header, deadline, timedOut) || !wire::frameBodyLength(header, length))
            break;
        body.resize(qsizetype(length));
        if (!readExactly(body.data(), length, deadline, timedOut)) break;
        deadline.reset();
        noteActivity();
        wire::Message message;
        if (!wire::decode(body.constData(), length, importer, message)) break; // malformed: drop the peer
        dispatch(std::move(message), length);
        if (m_closed.load()) break;
    }
    if (timedOut) drop("it sent nothing after connecting");
    close();
}

void Connection::dispatch(wire::Message&& message, std::size_t bytes)
{
    switch (message.kind) {
    case wire::MessageKind::Reply: {
        // Completed under the lock: a caller that gave up (time-out, cancel) takes its call back under it,
        // and no reply reaches a call that has gone. A reply that comes late is dropped.
        std::lock_guard lock(m_pendingMutex);
        const auto it = m_pending.find(message.callId);
        if (it == m_pending.end()) return;
        Pending* pending = it->second;
        m_pending.erase(it);
        pending->reply = std::move(message);
        pending->result.complete(S_OK);
        return;
    }
    case wire::MessageKind::Release:
        release(message.objectId, message.releaseCount);
        return;
    case wire::MessageKind::Call:
        serve(std::move(message), bytes);
        return;
    }
}

HRESULT Connection::call(wire::Message& request, wire::Message& reply)
{
    Pending pending;
    {
        std::lock_guard lock(m_pendingMutex);
        if (m_closed.load()) return RPC_E_DISCONNECTED;
        request.callId = m_nextCallId++;
        m_pending[request.callId] = &pending;
    }
    request.kind = wire::MessageKind::Call;
    QByteArray frame;
    HRESULT hr = wire::encode(
        request,
        [this](IUnknown* object, VARTYPE, wire::ObjectRef& ref) { return exportObject(object, 0, ref); },
        frame);
    if (SUCCEEDED(hr) && !writeFrame(frame)) hr = RPC_E_DISCONNECTED;
    if (FAILED(hr)) {
        std::lock_guard lock(m_pendingMutex);
        // Unless the drop has already taken it (and completes it), take the call back.
        if (m_pending.erase(request.callId) == 1) return hr;
    }
    const HRESULT waited = waitForReply(request.callId, pending.result);
    if (waited == RPC_E_TIMEOUT || waited == RPC_E_CALL_CANCELED) return waited;
    if (FAILED(waited)) return RPC_E_DISCONNECTED;
    if (FAILED(hr)) return hr;
    reply = std::move(pending.reply);
    restoreErrorInfo(reply.errorInfo);
    return reply.hr;
}

HRESULT Connection::waitForReply(std::uint64_t callId, PendingResult& result)
{
    // The thread's own limit, else a server's STA thread (the UI thread) calling a client back waits a
    // bounded time: a client that never answers must not hold it.
    CallLimit* limit = CallLimitScope::current();
    std::shared_ptr<CallLimit> callBack;
    if (!limit && m_activation) {
        const auto apartment = Apartment::current();
        if (apartment && apartment->kind() == Apartment::Kind::SingleThreaded) {
            callBack = std::make_shared<CallLimit>(callBackTimeout());
            limit = callBack.get();
        }
    }
    if (!limit) return result.wait();
    const HRESULT waited = limit->beginWait(&result) ? result.wait() : RPC_E_CALL_CANCELED;
    limit->endWait();
    // Taken back under the lock that completes it: after this nobody touches the call.
    std::lock_guard lock(m_pendingMutex);
    m_pending.erase(callId);
    return waited;
}

void Connection::reply(std::uint64_t callId, wire::Message& reply, std::uint64_t parent)
{
    --m_servingCalls; // every call served is answered here once
    if (!isOpen()) return;
    reply.kind = wire::MessageKind::Reply;
    reply.callId = callId;
    QByteArray frame;
    const auto exporter = [this, parent](IUnknown* object, VARTYPE, wire::ObjectRef& ref) {
        return exportObject(object, parent, ref);
    };
    if (FAILED(wire::encode(reply, exporter, frame))) {
        // A result that cannot cross fails the call.
        wire::Message failed;
        failed.kind = wire::MessageKind::Reply;
        failed.callId = callId;
        failed.hr = DISP_E_BADVARTYPE;
        wire::encode(failed, exporter, frame);
    }
    if (!writeFrame(frame)) close();
}

void Connection::serve(wire::Message&& call, std::size_t bytes)
{
    ++m_servingCalls;
    auto self = shared_from_this();
    if (call.call == wire::CallKind::CreateInstance || call.call == wire::CallKind::GetActiveObject) {
        if (m_activation) {
            m_activation(self, std::move(call));
        } else {
            wire::Message refused;
            refused.hr = CO_E_SERVER_EXEC_FAILURE;
            reply(call.callId, refused);
        }
        return;
    }
    ComPtr<IUnknown> object;
    std::shared_ptr<Apartment> apartment;
    {
        std::lock_guard lock(m_tableMutex);
        const auto it = m_entries.find(call.objectId);
        if (it != m_entries.end()) {
            object = it->second.identity;
            apartment = it->second.apartment;
        }
    }
    if (!object) {
        wire::Message gone;
        gone.hr = RPC_E_DISCONNECTED;
        reply(call.callId, gone);
        return;
    }
    if (!admitWaiting(bytes)) return;
    // The object goes with the task: a reference kept here could outlive the apartment's end, and the last
    // release would then run on this reader thread.
    auto task = [self, object = std::move(object), bytes,
                 call = std::make_shared<wire::Message>(std::move(call))] {
        {
            std::lock_guard lock(self->m_waitingMutex);
            --self->m_waitingCalls;
            self->m_waitingBytes -= bytes;
        }
        // A dropped connection's calls do not run: nobody reads their answers, and they would hold the
        // apartment from the clients still served.
        if (!self->isOpen()) return;
        wire::Message answer;
        const auto served = std::make_shared<ServedCall>(
            call->call, [self, id = call->callId, entry = call->objectId](wire::Message& message) {
                self->reply(id, message, entry);
            });
        {
            const ServedCall::Scope scope(served);
            self->execute(object, *call, answer);
        }
        // A callee that took its answer gives it itself (call_answer.h).
        if (!served->answerTaken()) self->reply(call->callId, answer, call->objectId);
    };
    if (!apartment) {
        runFreeThreaded(std::move(task));
    } else if (!apartment->post(std::move(task))) {
        wire::Message gone;
        gone.hr = RPC_E_DISCONNECTED;
        reply(call.callId, gone);
    }
}

void Connection::execute(const ComPtr<IUnknown>& object, const wire::Message& call, wire::Message& reply)
{
    SetErrorInfo(0, nullptr);
    ComPtr<IUnknown> itf;
    reply.hr = object->QueryInterface(call.riid, itf.putVoid());
    const bool dispatchCall =
        call.call == wire::CallKind::GetIDsOfNames || call.call == wire::CallKind::Invoke;
    if (SUCCEEDED(reply.hr) && dispatchCall && !isDispatchPointer(object.get(), call.riid, itf.get())) {
        // Any other interface's pointer taken for an IDispatch would call whatever lies in its slots.
        itf.reset();
        reply.hr = E_NOINTERFACE;
    }
    if (SUCCEEDED(reply.hr)) {
        switch (call.call) {
        case wire::CallKind::QueryInterface:
            break;
        case wire::CallKind::GetIDsOfNames: {
            // An IDispatch, a dispatch interface or a dual interface: all derive from IDispatch.
            auto* dispatch = static_cast<IDispatch*>(static_cast<void*>(itf.get()));
            std::vector<DISPID> ids(call.names.size(), DISPID_UNKNOWN);
            reply.hr = dispatch->GetIDsOfNames(GUID_NULL, call.names.data(), UINT(call.names.size()),
                                               call.lcid, ids.data());
            for (DISPID id : ids)
                reply.args.emplace_back(std::int32_t(id));
            break;
        }
        case wire::CallKind::Invoke: {
            auto* dispatch = static_cast<IDispatch*>(static_cast<void*>(itf.get()));
            std::vector<Variant> args = call.args;
            std::vector<DISPID> named = call.namedArgs;
            DISPPARAMS params{args.data(), named.data(), UINT(args.size()), UINT(named.size())};
            Variant result;
            EXCEPINFO excep;
            UINT argErr = 0;
            reply.hr = dispatch->Invoke(call.dispid, GUID_NULL, call.lcid, call.flags, &params,
                                        call.wantResult ? &result : nullptr, &excep, &argErr);
            if (excep.pfnDeferredFillIn) excep.pfnDeferredFillIn(&excep);
            if (reply.hr == DISP_E_EXCEPTION) reply.excep = excep;
            reply.argErr = argErr;
            if (SUCCEEDED(reply.hr) && call.wantResult) reply.args.push_back(std::move(result));
            break;
        }
        case wire::CallKind::Method: {
            const InterfaceStub stub = interfaceStub(call.riid);
            std::vector<Variant> args = call.args;
            reply.hr = stub ? stub(itf.get(), call.method, args, reply.args) : E_NOINTERFACE;
            break;
        }
        default:
            reply.hr = E_UNEXPECTED;
        }
    }
    reply.errorInfo = takeErrorInfo();
    // Invoke moved the member's error info into the EXCEPINFO: the caller's thread gets it as error info too.
    if (!reply.errorInfo && reply.excep)
        reply.errorInfo =
            wire::ErrorInfoData{call.riid, reply.excep->bstrSource, reply.excep->bstrDescription,
                                reply.excep->bstrHelpFile, reply.excep->dwHelpContext};
}

void Connection::runFreeThreaded(std::function<void()> task)
{
    m_workers.run(std::move(task));
}

std::size_t Connection::workerThreadCount() const
{
    return m_workers.threadCount();
}

void forEachConnection(const std::function<void(Connection&)>& visit)
{
    std::vector<std::shared_ptr<Connection>> open;
    {
        std::lock_guard lock(connections().mutex);
        open.assign(connections().open.begin(), connections().open.end());
    }
    for (const auto& connection : open)
        visit(*connection);
}

} // namespace platform::remote
