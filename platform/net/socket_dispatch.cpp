// A socket's part in its thread's dispatching: the face its kit routes, ticks and polls through, and the
// process's tick controls (socket.h, net::ticks).
#include "platform/net/socket.h"

#include "platform/net/socket_kit.h"

namespace platform::net {

// Turns each expired Countdown from tick into a plain int so the kit can hand it back to
// kitExpire. moved is passed through unchanged.
std::vector<int> Socket::kitTick(bool& moved)
{
    std::vector<int> expired;
    for (const Countdown which : tick(moved))
        expired.push_back(int(which));
    return expired;
}

bool Socket::kitArmed(Notifier which) const
{
    // Any value other than Read or Write answers with the exception flag.
    return which == Notifier::Read ? readArmed_ : which == Notifier::Write ? writeArmed_ : exceptionArmed_;
}

QSocketNotifier* Socket::kitNotifier(Notifier which) const
{
    return which == Notifier::Read    ? readNotifier_
           : which == Notifier::Write ? writeNotifier_
                                      : exceptionNotifier_;
}

namespace ticks {

void setByHand(bool byHand)
{
    detail::SocketKit::setTicksByHand(byHand);
    // Only the calling thread's kit is adjusted now. Any other kit reads the setting the next time
    // a countdown starts.
    if (auto* kit = detail::SocketKit::existing()) kit->applyTickMode();
}

void setInterval(int ms)
{
    // A timer that is already running keeps its interval until it is next started. 0 selects the
    // 1000 ms default.
    detail::SocketKit::setTickInterval(ms);
}

void tickNow()
{
    // Does nothing on a thread that has no kit yet.
    if (auto* kit = detail::SocketKit::existing()) kit->tick();
}

bool counting()
{
    auto* kit = detail::SocketKit::existing();
    return kit && kit->counting();
}

bool timerActive()
{
    auto* kit = detail::SocketKit::existing();
    return kit && kit->timerActive();
}

int timerInterval()
{
    auto* kit = detail::SocketKit::existing();
    // 0 both when there is no kit and when its timer is stopped.
    return kit ? kit->timerInterval() : 0;
}

std::uint64_t count()
{
    // Counts ticks run by every thread's kit, not only this one's.
    return detail::SocketKit::ticksRun();
}

} // namespace ticks

} // namespace platform::net
