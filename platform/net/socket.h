// Stream sockets (TCP over IPv4) with asynchronous network events, waits that keep the owning thread's
// events flowing, per-socket time-outs and the socket error numbers of socket_errors.h.
//
// Ownership and threads. A socket belongs to the thread that made it (create), which must have a Qt event
// dispatcher (the UI thread, an apartment's thread, any QThread): every call is made on that thread
// (asserted) and every hook runs there, from that thread's event dispatching. A thread without a dispatcher
// gets WSANOTINITIALISED from create.
//
// Hooks. Derive from Socket and override the six hooks; each gets a socket error number (0 for none). A hook
// may delete its socket (or close it, or make and delete others): notifications find their socket by its id
// when they are dispatched, and nothing runs on a deleted or closed socket again.
//
// The network events and when they come (the asynchronous-selection rules):
// - onConnect once per connect, with its error (0, WSAECONNREFUSED, WSAETIMEDOUT, ...).
// - onSend once when the connection is made (by connect or accept), then only after a send failed with
//   WSAEWOULDBLOCK, when the socket can take data again.
// - onReceive while data is pending, one at a time: after it the next comes only once receive was called.
// - onAccept when a connection waits on a listening socket; again after each accept.
// - onOutOfBandData when urgent data arrives; again after each receive with ReceiveFlags::Urgent.
// - onClose after the peer closed gracefully only once no unread data remains (so a download reads all of
//   it first), with 0; after a reset at once, with WSAECONNRESET or WSAECONNABORTED. After it a receive
//   returns 0 at once and no further event comes.
// The event mask (create, setEventMask) picks the events handed to hooks; 0 stops them all.
//
// Waiting. Without the waiting flag a connect, accept, send or receive that cannot complete at once fails
// with WSAEWOULDBLOCK and the event follows later. With it, the call waits inside the layer until its own
// event, which the wait takes (it is not also handed to the hook), and fails with WSAETIMEDOUT when its
// time-out expires, WSAECONNRESET when the connection closes during a connect, accept or send (a receive
// returns 0 on a graceful close), or WSAEINTR when code running inside the wait calls cancelWait, closes the
// socket or deletes it. While a socket waits its thread keeps running by the message mode:
// - PseudoBlocking dispatches everything (platform::pumpingWait with PumpMode::DispatchMessages);
// - TrueBlocking runs the waiting socket's own events, its time-out ticks and the thread's repaints only:
//   everything else the thread has queued (posted events and calls, an apartment's incoming calls, thread
//   messages, timers, user input) and the events of its other sockets wait, in order, until the wait ends.
//
// Time-outs. Four per socket, in seconds (0 none), given when the socket is made (the send time-out can be
// set again). A countdown runs while an operation would block: connect, accept (from listen) and send always,
// receive only while a waiting receive waits. One 1000 ms timer per thread counts them down while any runs.
// An expired countdown fails the waiting call with WSAETIMEDOUT, or calls a socket without the waiting flag
// back through onConnect, onAccept or onSend with WSAETIMEDOUT. Besides these, the owner may arm an idle
// countdown (setIdleTimeout) that every received byte restarts and a deadline (setDeadline) that nothing
// restarts; each ends a waiting receive with WSAETIMEDOUT or calls onReceive(WSAETIMEDOUT).
//
// Sent bytes wait in the system's buffers until the peer acknowledges them, at a slow peer's pace for a long
// time. At each tick a socket whose peer acknowledged more since the last one is moving: its send and idle
// countdowns start again, and onDelivered tells the owner how many of the bytes sent have arrived.
#pragma once

#include "platform/kernel/waitable.h"
#include "platform/net/blocking_mode.h"
#include "platform/net/kit_socket.h"
#include "platform/net/socket_errors.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QSocketNotifier;

namespace platform::net {

namespace detail {
class SocketKit;
struct WaitFrame;
} // namespace detail

// Network event bits of an event mask.
inline constexpr long FD_READ = 0x01;
inline constexpr long FD_WRITE = 0x02;
inline constexpr long FD_OOB = 0x04;
inline constexpr long FD_ACCEPT = 0x08;
inline constexpr long FD_CONNECT = 0x10;
inline constexpr long FD_CLOSE = 0x20;
inline constexpr long FD_ALL_EVENTS = 0x3F;

inline constexpr int SOCKET_ERROR = -1;

enum class SendFlags : int { None = 0, Urgent = 1 };    // Urgent: out-of-band data
enum class ReceiveFlags : int { None = 0, Urgent = 1 }; // Urgent: read the out-of-band byte

// Time-outs in seconds; 0 means none.
struct Timeouts {
    int accept = 0;
    int connect = 0;
    int send = 0;
    int receive = 0;
};

class Socket : private detail::KitSocket {
public:
    explicit Socket(const Timeouts& timeouts = {});
    // Closes the socket; a wait of its own that runs further up the stack ends with WSAEINTR.
    virtual ~Socket();
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    // Makes the stream socket, bound to localAddress (dotted; empty for any) and port (0 for any: the system
    // picks it when the socket connects or listens, or when localName asks for it), handing the events of
    // eventMask to the hooks. Fails with WSAEINVAL when already made, WSANOTINITIALISED on a
    // thread without an event dispatcher, WSAEADDRNOTAVAIL for an address that is not dotted.
    bool create(unsigned port = 0, long eventMask = FD_ALL_EVENTS, const std::string& localAddress = {});
    // Connects to host (a dotted address, or a name looked up as lookUpName does) and port. Without the
    // waiting flag it answers false with WSAEWOULDBLOCK and onConnect follows; a failure found at once is
    // answered at once (WSAECONNREFUSED may come either way).
    bool connect(const std::string& host, unsigned port);
    bool listen(int backlog = 5);
    // Takes a waiting connection into this object: the listening descriptor is closed and replaced by the
    // connection, the event mask stays. WSAEWOULDBLOCK (or a wait) when none is waiting. With onlyFrom (a
    // dotted address) a connection from any other address is closed at once and the socket listens on.
    bool accept(const std::string& onlyFrom = {});
    // Bytes sent, or SOCKET_ERROR. A waiting send sends everything before it returns.
    int send(const void* data, int length, SendFlags flags = SendFlags::None);
    // The bytes sent on this connection, and those of them the peer has acknowledged (the rest is queued
    // here, the end of a shutdownSend counting as one more until acknowledged).
    std::int64_t sent() const { return sentBytes_; }
    std::int64_t delivered() const;
    // Ends the sending side once what is queued has gone (the peer reads its end); receiving goes on and the
    // peer's close comes as ever.
    bool shutdownSend();
    // Bytes received (at most length), 0 when the peer has closed, or SOCKET_ERROR.
    int receive(void* buffer, int length, ReceiveFlags flags = ReceiveFlags::None);
    // The local dotted address and port (a port not yet picked is taken now); the peer's.
    bool localName(std::string& address, unsigned& port);
    bool peerName(std::string& address, unsigned& port) const;
    // SO_RCVBUF and SO_SNDBUF.
    bool receiveBufferSize(int& bytes) const;
    bool sendBufferSize(int& bytes) const;
    bool setReceiveBufferSize(int bytes);
    bool setSendBufferSize(int bytes);
    // Closes the descriptor (a later create makes a new one). No event comes after it; a wait of this socket
    // ends with WSAEINTR.
    void close();
    // Closes with a reset (no graceful end): the peer sees the connection fail, not end.
    void abort();
    // The events handed to hooks from now on; 0 stops every notification.
    bool setEventMask(long eventMask);
    long eventMask() const { return mask_; }
    bool isOpen() const { return fd_ >= 0; }
    // The error of the last call that failed.
    int lastError() const { return lastError_; }

    void setWaiting(bool waiting, BlockingMode mode = BlockingMode::TrueBlocking);
    bool isWaiting() const { return waiting_; }
    BlockingMode blockingMode() const { return mode_; }
    bool isInWait() const { return !frames_.empty(); }
    // Ends this socket's running waits with WSAEINTR (called by code running inside them).
    void cancelWait();
    // Runs the thread as a waiting call of this socket does in `mode` until done() holds (looked at after
    // each dispatch and whenever `wake` is set) or the socket is closed or deleted; its events go to its
    // hooks meanwhile. So an owner waiting for what its hooks do (a transfer's end) holds user input in
    // TrueBlocking as a waiting call would. False when the socket was closed or deleted during the wait
    // (touch nothing of it then).
    bool waitUntil(const std::function<bool()>& done, Waitable& wake, BlockingMode mode);

    const Timeouts& timeouts() const { return timeouts_; }
    void setSendTimeout(int seconds);
    // Arms (seconds > 0) or disarms (0) the idle countdown: every received byte starts it again; when it
    // expires onReceive gets WSAETIMEDOUT and the countdown is disarmed.
    void setIdleTimeout(int seconds);
    // Arms (seconds > 0) or disarms (0) the deadline: a countdown that nothing received restarts; when it
    // expires a waiting receive fails with WSAETIMEDOUT, or onReceive gets it, and it is disarmed. A passed
    // deadline stays passed until the next call: every later receive of a waiting socket fails with
    // WSAETIMEDOUT at once, bytes arrived or not (an expiry that came while no receive waited, as when its
    // tick met the data that ended the last wait, is not lost).
    void setDeadline(int seconds);

protected:
    virtual void onReceive(int /*error*/) {}
    virtual void onSend(int /*error*/) {}
    virtual void onOutOfBandData(int /*error*/) {}
    virtual void onAccept(int /*error*/) {}
    virtual void onConnect(int /*error*/) {}
    virtual void onClose(int /*error*/) {}
    // At a tick, when the peer has acknowledged more of the bytes sent than at the last (delivered()).
    virtual void onDelivered(std::int64_t /*bytes*/) {}

private:
    enum class Event { Read, Write, OutOfBand, Accept, Connect, Close };
    enum Countdown {
        AcceptCountdown,
        ConnectCountdown,
        SendCountdown,
        ReceiveCountdown,
        IdleCountdown,
        DeadlineCountdown,
        Countdowns
    };

    struct WaitResult {
        int error = 0;
        bool closed = false; // the connection's close ended the wait
        bool gone = false;   // the socket was deleted during the wait: touch nothing of it
    };

    // The kit's face (kit_socket.h): the kit routes, ticks and polls through it.
    std::uint64_t kitId() const override { return id_; }
    bool kitWaiting() const override { return !frames_.empty(); }
    void kitRoute(int event, int error) override { route(Event(event), error); }
    void kitCallHook(int event, int error) override { callHook(Event(event), error); }
    void kitNotifierFired(Notifier which) override { notifierFired(which); }
    void kitApplyNotifiers() override { applyNotifiers(); }
    bool kitCounting() const override { return anyCountdown(); }
    std::vector<int> kitTick(bool& moved) override;
    void kitDelivered() override { onDelivered(deliveredAtTick_); }
    void kitExpire(int countdown) override { expire(Countdown(countdown)); }
    int kitDescriptor() const override { return fd_; }
    bool kitArmed(Notifier which) const override;
    QSocketNotifier* kitNotifier(Notifier which) const override;

    void assertOwner() const;
    // Binds the port of a socket made for any port that has none yet (localName asks for it).
    bool takePort();
    bool fail(int error);
    int failed(int error); // SOCKET_ERROR
    void adopt(int fd);    // a new descriptor, registered with the thread's kit under a new id
    void releaseDescriptor();
    void makeNotifiers();
    void dropNotifiers();
    void applyNotifiers();
    void arm(Notifier which, bool on);
    void rearmRead();
    void notifierFired(Notifier which);
    void readable();
    void writable();
    void reportClose(int error);
    void noteFailure(int err);
    // Routes an event: to a wait that takes it, else to the hook (through the kit, which may hold it).
    void route(Event event, int error);
    void callHook(Event event, int error);
    bool takenByWait(Event event, int error);
    WaitResult waitFor(int frameKind, Countdown countdown, int seconds);
    void endWaits(int error);
    bool connectTo(const std::string& address, unsigned port);
    int lookUp(const std::string& name, std::string& address, bool& gone);
    void startCountdown(Countdown which, int seconds);
    bool anyCountdown() const;
    // One tick: counts down, and answers the countdowns that expired; `moved` when the peer acknowledged
    // bytes since the last tick (the send and idle countdowns start again instead).
    std::vector<Countdown> tick(bool& moved);
    void expire(Countdown which);

    std::uint64_t id_ = 0; // of the current descriptor; 0 while closed
    void* ownerThread_ = nullptr;
    detail::SocketKit* kit_ = nullptr;
    int fd_ = -1;
    long mask_ = 0;
    int lastError_ = 0;
    bool listening_ = false;
    bool portDeferred_ = false; // made for any port, none picked yet
    bool connecting_ = false;
    bool connected_ = false;
    bool closeReported_ = false;
    int pendingCloseError_ = 0; // a reset seen by send or receive, reported with the close
    bool readArmed_ = false;
    bool writeArmed_ = false;
    bool exceptionArmed_ = false;
    QSocketNotifier* readNotifier_ = nullptr;
    QSocketNotifier* writeNotifier_ = nullptr;
    QSocketNotifier* exceptionNotifier_ = nullptr;
    Timeouts timeouts_;
    int countdowns_[Countdowns] = {};
    int idleSeconds_ = 0;
    bool deadlinePassed_ = false;      // since the last setDeadline
    std::int64_t sentBytes_ = 0;       // handed to the system on this connection
    std::int64_t deliveredAtTick_ = 0; // delivered() at the last tick
    bool waiting_ = false;
    BlockingMode mode_ = BlockingMode::TrueBlocking;
    std::vector<detail::WaitFrame*> frames_; // this socket's running waits, innermost last
};

// The first IPv4 address of name, dotted (a dotted name is answered as it is). The lookup runs on a thread
// of its own while the calling thread waits in mode: WSAHOST_NOT_FOUND, WSATRY_AGAIN, WSANO_RECOVERY or
// WSANO_DATA when it fails. Sockets look names up this way (with their own message mode) in connect.
int lookUpName(const std::string& name, std::string& address, BlockingMode mode);

// What looks names up: answers 0 and the address (in network byte order), or a getaddrinfo code (EAI_...).
// Runs on the lookup thread. The default asks getaddrinfo for AF_INET stream addresses.
using Resolver = std::function<int(const std::string& name, std::uint32_t& address)>;
// Puts in another resolver (tests: a slow one, one failing with a given code); an empty one restores the
// default. Process-wide.
void setResolver(Resolver resolver);

// The time-out timers, for tests.
namespace ticks {
// Process-wide: while set, the 1000 ms timers do not run and tests call tickNow instead.
void setByHand(bool byHand);
// Process-wide: the timers' period from their next start, so that a test sits out a time-out of a few
// "seconds" in a fraction of the time; 0 restores 1000 ms.
void setInterval(int ms);
// Runs one tick of the calling thread's countdowns now.
void tickNow();
// Whether a countdown runs on the calling thread (its timer runs, unless ticks go by hand).
bool counting();
// Whether the calling thread's 1000 ms timer is active.
bool timerActive();
// The period of the calling thread's timer while it is active (0 when not).
int timerInterval();
// Ticks run so far, on every thread (by the timers and by tickNow).
std::uint64_t count();
} // namespace ticks

} // namespace platform::net
