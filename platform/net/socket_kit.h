// The socket layer's state per owning thread (internal): the sockets by id, the time-out timer, the events
// held by a true-blocking wait, and the waits themselves.
//
// A pseudo-blocking wait runs the thread's event dispatcher (platform::pumpingWait). A true-blocking wait
// does not: it polls the descriptors of the sockets that wait, runs their queued events, the ticks and the
// thread's repaints, and leaves everything else the thread has queued (posted events, queued calls, thread
// messages, timers, user input) where it is, so that it runs in order once the call has returned. Other
// sockets' events are held by the kit and handed on when the last true-blocking wait ends.
#pragma once

#include "platform/kernel/event.h"
#include "platform/net/blocking_mode.h"
#include "platform/net/kit_socket.h"

#include <QObject>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <string>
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
        wake.set(); // ends a pseudo-blocking wait; a true-blocking one looks after each event it ran
    }
};

class SocketKit : public QObject {
public:
    // The calling thread's kit, made on first use; null on a thread without an event dispatcher.
    static SocketKit* current();
    static SocketKit* existing();

    std::uint64_t add(KitSocket* socket);
    void remove(std::uint64_t id);
    KitSocket* find(std::uint64_t id) const;

    // Queues an event for the socket to be routed when the thread next dispatches.
    void post(std::uint64_t id, int event, int error);
    // Hands an event to the socket's hook now, or holds it while a true-blocking wait of another socket runs.
    void deliver(KitSocket& socket, int event, int error);
    // Whether a notifier of this socket must wait: a true-blocking wait runs and the socket has none of its
    // own.
    bool holds(const KitSocket& socket) const;
    void holdNotifiers(std::uint64_t id) { heldSockets_.insert(id); }
    // A notifier that a dispatch of this kit is running (deleted later, not at once, when its socket goes).
    bool isDispatching(const QSocketNotifier* notifier) const;
    void notifierFired(std::uint64_t id, QSocketNotifier* notifier, KitSocket::Notifier which);

    // The process's tick settings (socket.h, net::ticks).
    static void setTicksByHand(bool byHand);
    static void setTickInterval(int ms);
    static std::uint64_t ticksRun();

    // Starts the timer when a countdown starts (unless ticks go by hand).
    void countdownStarted();
    void applyTickMode();
    void tick();
    bool counting() const;
    bool timerActive() const { return timer_.isActive(); }
    int timerInterval() const { return timer_.isActive() ? timer_.interval() : 0; }

    // Runs the thread's dispatching until the frame is done.
    void runWait(WaitFrame& frame, Waitable* alsoWaitFor);
    // Ends the poll of a true-blocking wait (a lookup's end); any thread, while the kit exists.
    int wakeDescriptor() const { return wakeFd_; }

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
    void runTrueWait(const std::function<bool()>& finished);
    void awaitOwnEvents(const std::function<bool()>& finished);
    void fireReady(std::uint64_t id, short revents);
    int msToNextTick() const;

    struct Held {
        std::uint64_t id;
        int event;
        int error;
    };
    std::unordered_map<std::uint64_t, KitSocket*> sockets_;
    QTimer timer_;
    int depth_ = 0;
    int trueWaits_ = 0;
    std::vector<Held> heldEvents_;
    std::unordered_set<std::uint64_t> heldSockets_;
    std::vector<const QSocketNotifier*> dispatching_;
    int wakeFd_ = -1; // an eventfd
};

// The lookup itself, waited for as frame (which cancel, close or deletion may end early).
int lookUp(const std::string& name, std::string& address, WaitFrame& frame);

} // namespace platform::net::detail
