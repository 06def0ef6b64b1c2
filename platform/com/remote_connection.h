// One connection between two processes of the same user: calls both ways over a Unix socket, the table of
// this side's objects that the peer holds references to, and the proxies of the peer's objects.
//
// Each side has a reader thread that decodes frames; a malformed frame drops the connection. Calls that
// arrive run in the apartment of the object called (posted to an STA, so also in its nested loops; on a
// worker thread of the connection for free-threaded objects), and their replies are written from there, or
// by a callee that took its answer (served_call.h, call_answer.h) when it gives it. A caller waits as a
// caller of Apartment::runOn waits, so an STA keeps serving calls back into it. Calls to free-threaded
// objects run on the connection's WorkerPool.
//
// An entry of the table holds one reference on its object, however many references the peer holds; it goes
// when the peer releases its last one, when the connection drops, or by disconnect(). Objects are released on
// their own apartment.
//
// Writing never waits for the peer (connection_output.h): what it does not take at once is queued, and a
// peer that lets more than maxQueuedOutput wait is dropped; so is one whose decoded calls waiting to run pass
// maxWaitingCalls or maxWaitingBytes (of the wire), and one that has not sent its first whole frame within
// the time its server gives it. A connection with no call in progress either way is idle; a server that has
// no room for a new client closes the one idle longest (local_server.cpp).
//
// Locks: m_tableMutex (entries and proxies) and m_pendingMutex (calls waiting for replies) are never held
// together, nor while calling an object; m_writeMutex is held only while a frame is written or queued. An
// entry's release is queued to its apartment with m_tableMutex held (the apartment's queue lock inside it).
#pragma once

#include "platform/com/apartment.h"
#include "platform/com/com_ptr.h"
#include "platform/com/connection_output.h"
#include "platform/com/wire_format.h"
#include "platform/com/worker_pool.h"
#include "platform/kernel/lock_assert.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace platform::remote {

class RemoteProxy;
class Connection;

// The calls of one connection that may wait to run at once, and their bytes on the wire.
inline constexpr std::size_t maxWaitingCalls = 1024;
inline constexpr std::size_t maxWaitingBytes = std::size_t(32) << 20;

// Serves CreateInstance and GetActiveObject calls that arrive on a server's connections: replies through
// Connection::reply, from any thread.
using ActivationHandler = std::function<void(const std::shared_ptr<Connection>&, wire::Message&&)>;

class Connection : public std::enable_shared_from_this<Connection> {
public:
    // Takes over a connected socket and starts reading it. `activation` serves activation calls (servers);
    // a peer that sends no whole frame within `firstFrameTimeoutMs` of the start (0: no limit) is dropped.
    static std::shared_ptr<Connection> start(int socket, ActivationHandler activation = {},
                                             int firstFrameTimeoutMs = 0);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Sends a call and waits for its reply (see the header's comment). RPC_E_DISCONNECTED once dropped, and
    // for calls pending when it drops. The reply's error info is put on the calling thread.
    HRESULT call(wire::Message& request, wire::Message& reply);
    // Writes a reply to `callId` (exporting the objects in it from the calling thread's apartment, as handed
    // out by entry `parent`).
    void reply(std::uint64_t callId, wire::Message& reply, std::uint64_t parent = 0);

    // Drops the connection: pending calls fail, entries are released, the peer sees it close.
    void close();
    bool isOpen() const { return !m_closed.load(); }
    // Waits, at most `timeoutMs`, for the connection to drop.
    bool waitClosed(int timeoutMs);
    // No call in progress either way: none of this side's waits for its reply, none of the peer's waits to
    // run or runs. From any thread; a call may arrive right after.
    bool isIdle() const;
    // When the last whole frame was read or written (or the connection was made).
    std::chrono::steady_clock::time_point lastActivity() const;

    // Ends the entry of `identity` and every entry it handed out (results of calls to it, such as its
    // connection points and enumerators, and theirs in turn); later calls to them: RPC_E_DISCONNECTED.
    void disconnect(IUnknown* identity);
    // Ends the entries of objects that live in `apartment`, releasing them here; called on its thread as
    // it ends.
    void releaseEntriesOf(const Apartment& apartment);
    // How many entries the table holds (tests).
    std::size_t entryCount() const;
    // How many threads serve calls to free-threaded objects (tests).
    std::size_t workerThreadCount() const;

    // For the flusher (connection_output.h): the socket, and sending on what waits for the peer; false when
    // nothing waits any more (all sent, or the connection dropped).
    int socketHandle() const { return m_socket; }
    bool flushOutput();

    // The proxy of the peer's entry `id`, received once more: the one that lives, else a new one. For
    // VT_DISPATCH its IDispatch (the sender vouches for it: no call crosses, so the reader thread may ask).
    HRESULT proxyFor(std::uint64_t id, VARTYPE vt, ComPtr<IUnknown>& out);
    // For proxies: drop `count` references to the peer's entry `id`; forget a proxy that has gone.
    void sendRelease(std::uint64_t id, std::uint32_t count);
    void forgetProxy(std::uint64_t id, RemoteProxy* proxy);

private:
    struct Entry {
        ComPtr<IUnknown> identity;
        std::shared_ptr<Apartment> apartment; // null: free-threaded
        std::uint32_t refs = 0;
        std::uint64_t parent = 0; // the entry whose call handed it out first (0: an activation)
    };
    struct Pending {
        PendingResult result;
        wire::Message reply;
    };

    Connection(int socket, ActivationHandler activation, int firstFrameTimeoutMs);
    void readLoop();
    // Reads size bytes; with a deadline, gives up (false, timedOut set) when they have not all come by then.
    bool readExactly(char* data, std::size_t size,
                     const std::optional<std::chrono::steady_clock::time_point>& deadline, bool& timedOut);
    void noteActivity();
    bool writeFrame(const QByteArray& frame);
    // Waits for the reply to `callId` within the calling thread's limit (call_limits.h).
    HRESULT waitForReply(std::uint64_t callId, PendingResult& result);
    void dispatch(wire::Message&& message, std::size_t bytes);
    void serve(wire::Message&& call, std::size_t bytes);
    // Counts a call that waits for its apartment or a worker; false (and the connection dropped) past the
    // limits.
    bool admitWaiting(std::size_t bytes);
    void drop(const char* why);
    void execute(const ComPtr<IUnknown>& object, const wire::Message& call, wire::Message& reply);
    void runFreeThreaded(std::function<void()> task);
    void release(std::uint64_t id, std::uint32_t count);
    // Takes the entry's reference and hands its release to the object's apartment's queue, m_tableMutex held:
    // a CoDisconnectObject on that apartment's thread then finds the reference either in the table or in the
    // queue (Apartment::runQueuedReleases), never on its way between. Gives the reference back when this
    // thread is to release it (a free-threaded object, one of this thread's apartment or of one that has
    // ended): release it once the lock is left.
    [[nodiscard]] ComPtr<IUnknown> queueRelease(Entry& entry);

    HRESULT exportObject(IUnknown* object, std::uint64_t parent, wire::ObjectRef& ref);
    HRESULT importObject(const wire::ObjectRef& ref, VARTYPE vt, ComPtr<IUnknown>& object);

    const int m_socket;
    const ActivationHandler m_activation;
    const int m_firstFrameTimeoutMs;
    std::thread m_reader;
    std::atomic<bool> m_closed = false;
    std::atomic<std::chrono::steady_clock::rep> m_lastActivity;
    // The peer's calls taken and not yet answered (waiting to run, running, or activations in progress).
    std::atomic<int> m_servingCalls = 0;

    std::mutex m_writeMutex;
    OutputQueue m_output;         // guarded by m_writeMutex
    bool m_outputWatched = false; // guarded by m_writeMutex: the flusher sends on m_output

    // Calls decoded that wait to run, and their bytes on the wire.
    std::mutex m_waitingMutex;
    std::size_t m_waitingCalls = 0;
    std::size_t m_waitingBytes = 0;

    mutable TrackedMutex<std::mutex> m_tableMutex;
    std::map<std::uint64_t, Entry> m_entries;
    std::map<IUnknown*, std::uint64_t> m_ids;
    std::uint64_t m_nextId = 1;
    std::map<std::uint64_t, RemoteProxy*> m_proxies; // a client's connection closes when its last proxy goes

    mutable std::mutex m_pendingMutex;
    std::condition_variable m_closedChanged;
    std::map<std::uint64_t, Pending*> m_pending;
    std::uint64_t m_nextCallId = 1;

    // Last: destroyed first, joining its threads while the rest of the connection is whole.
    WorkerPool m_workers;
};

// Calls `visit` for every open connection of the process.
void forEachConnection(const std::function<void(Connection&)>& visit);

} // namespace platform::remote
