// What a thread's socket kit (socket_kit.h) asks of a socket it dispatches for: its part in routing the
// queued events, ticking the countdowns and polling the descriptors during a true-blocking wait. Socket
// (socket.h) is one; the kit keeps its sockets by this face and never reaches into them. Every call is made
// on the sockets' thread.
#pragma once

#include <cstdint>
#include <vector>

class QSocketNotifier;

namespace platform::net::detail {

class KitSocket {
public:
    enum class Notifier { Read, Write, Exception };

    // The socket's id with the kit (of its current descriptor).
    virtual std::uint64_t kitId() const = 0;
    // Whether a wait of the socket runs: a socket without one has its events and notifications held while a
    // true-blocking wait of another socket runs.
    virtual bool kitWaiting() const = 0;
    // A queued event (Socket's event number): to a wait that takes it, else to the hook through the kit.
    virtual void kitRoute(int event, int error) = 0;
    // An event for the hook, now.
    virtual void kitCallHook(int event, int error) = 0;
    virtual void kitNotifierFired(Notifier which) = 0;
    // Enables the notifiers as armed (after a hold).
    virtual void kitApplyNotifiers() = 0;
    virtual bool kitCounting() const = 0;
    // One tick: counts down and answers the countdowns that expired (Socket's countdown numbers); `moved`
    // when the peer acknowledged bytes since the last tick.
    virtual std::vector<int> kitTick(bool& moved) = 0;
    // Tells the owner how many bytes the peer had acknowledged at the last tick.
    virtual void kitDelivered() = 0;
    virtual void kitExpire(int countdown) = 0;
    // The descriptor (-1 when closed), whether the notifier of a kind is armed, and that notifier.
    virtual int kitDescriptor() const = 0;
    virtual bool kitArmed(Notifier which) const = 0;
    virtual QSocketNotifier* kitNotifier(Notifier which) const = 0;

protected:
    ~KitSocket() = default;
};

} // namespace platform::net::detail
