// Power events: "the system is about to suspend", and a lock that keeps it from suspending.
//
// There is no question "may the system suspend?" to answer: a program that must not be suspended (a
// recording runs) holds the suspend block for as long as that lasts. The suspend handler runs on the UI
// thread before the system sleeps; the system waits for it, up to its own limit.
//
// The service starts only when a caller subscribes (sets a handler or blocks suspend), so a program that
// never asks costs nothing. Threads: everything on the UI thread.
#pragma once

#include <QString>

#include <functional>

namespace platform {

class PowerEvents {
public:
    using SuspendHandler = std::function<void()>;

    virtual ~PowerEvents() = default;

    // False when the system offers no power events (no system bus, no login manager); the program runs on.
    virtual bool available() const = 0;

    virtual void setSuspendHandler(SuspendHandler handler) = 0;
    // Holds (true) or drops (false) the lock that keeps the system from suspending; `why` is shown to the
    // user by the system.
    virtual void setSuspendBlocked(bool blocked, const QString& why) = 0;
};

// No power events: never available, never calls the handler.
class NullPowerEvents final : public PowerEvents {
public:
    bool available() const override { return false; }
    void setSuspendHandler(SuspendHandler) override {}
    void setSuspendBlocked(bool, const QString&) override {}
};

} // namespace platform
