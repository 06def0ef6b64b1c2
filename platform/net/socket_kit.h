// The socket layer's state per owning thread (internal): the sockets by id, the time-out timer, the events
// held by a true-blocking wait, and the waits themselves.
#pragma once

#include "platform/kernel/event.h"
#include "platform/net/socket.h"

#include <QAbstractEventDispatcher>
#include <QObject>
#include <QTimer>

#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace platform::net::detail {

// One running wait of a socket (or of a name lookup), on the waiting call's stack.
struct WaitFrame {
    enum Kind { Connect, Accept, Send, Receive, Lookup, Watch }; // Watch: waitUntil, no event of its own
    Kind kind;
    BlockingMode mode;
    bool done = false;
    int error = 0;
    bool closed = false;     // ended by the connection's close (error is the close's)
    bool socketGone = false; // the socket was deleted during the wait
    platform::Event wake{false, false};
    std::function<bool()> alsoDone; // a lookup's end, a watch's condition

    WaitFrame(Kind k, BlockingMode m) : kind(k), mode(m) {}
    void finish(int result)
    {
        if (done) return;
        done = true;
        error = result;
        wake.set(); // ends a pseudo-blocking wait
        // A true-blocking wait looks again once its dispatcher returns, which this makes sure of.
        if (auto* dispatcher = QAbstractEventDispatcher::instance()) dispatcher->wakeUp();
    }
};

class SocketKit : public QObject {
public:
    // The calling thread's kit, made on first use; null on a thread without an event dispatcher.
    static SocketKit* current();
    static SocketKit* existing();

    std::uint64_t add(Socket* socket);
    void remove(std::uint64_t id);
    Socket* find(std::uint64_t id) const;

    // Queues an event for the socket to be routed when the thread next dispatches.
    void post(std::uint64_t id, int event, int error);
    // Hands an event to the socket's hook now, or holds it while a true-blocking wait of another socket runs.
    void deliver(Socket& socket, int event, int error);
    // Whether a notifier of this socket must wait: a true-blocking wait runs and the socket has none of its
    // own.
    bool holds(const Socket& socket) const;
    void holdNotifiers(std::uint64_t id) { heldSockets_.insert(id); }
    // A notifier that a dispatch of this kit is running (deleted later, not at once, when its socket goes).
    bool isDispatching(const QSocketNotifier* notifier) const;
    void notifierFired(std::uint64_t id, QSocketNotifier* notifier, int which);

    // Starts the timer when a countdown starts (unless ticks go by hand).
    void countdownStarted();
    void applyTickMode();
    void tick();
    bool counting() const;
    bool timerActive() const { return timer_.isActive(); }

    // Runs the thread's dispatching until the frame is done.
    void runWait(WaitFrame& frame, Waitable* alsoWaitFor);

    // Keeps the kit while code of it runs; the kit goes when the last socket and the last scope have gone.
    class Scope {
    public:
        explicit Scope(SocketKit* kit) : kit_(kit) { ++kit_->depth_; }
        ~Scope() { kit_->leave(); }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        SocketKit* kit_;
    };

protected:
    bool event(QEvent* e) override;

private:
    SocketKit();
    ~SocketKit() override;
    void leave();
    void releaseHeld();

    struct Held {
        std::uint64_t id;
        int event;
        int error;
    };
    std::unordered_map<std::uint64_t, Socket*> sockets_;
    QTimer timer_;
    int depth_ = 0;
    int trueWaits_ = 0;
    std::vector<Held> heldEvents_;
    std::unordered_set<std::uint64_t> heldSockets_;
    std::vector<const QSocketNotifier*> dispatching_;
};

// The lookup itself, waited for as frame (which cancel, close or deletion may end early).
int lookUp(const std::string& name, std::string& address, WaitFrame& frame);

} // namespace platform::net::detail
