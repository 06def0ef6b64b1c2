/*
 * Keeps one SocketKit per thread that owns sockets. It maps ids to sockets, routes posted events
 * and notifier firings to them, drives the time-out countdown by QTimer or by hand, and runs both
 * kinds of wait. Sockets are reached only by id through find, and looked up again after each hook,
 * since a hook may close or delete one. Scope counts running kit code, and the kit deletes itself
 * once no scope runs and no socket remains. A true-blocking wait polls the waiting sockets itself
 * and holds other sockets' events until the outermost one ends.
 */
#include "platform/net/socket_kit.h"

#include "platform/kernel/wait.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>
#include <QSocketNotifier>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cerrno>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace platform::net {

namespace {
constexpr int kTickMs = 1000;
// These are shared by every thread's kit. Ids only grow from 1, so a stale id never finds a later
// socket.
std::atomic<bool> g_ticksByHand{false};
std::atomic<int> g_tickMs{kTickMs};
std::atomic<std::uint64_t> g_ticksRun{0};
std::atomic<std::uint64_t> g_nextId{1};
// Each thread sees only its own kit. The destructor clears it.
thread_local detail::SocketKit* t_kit = nullptr;

const QEvent::Type netEventType = QEvent::Type(QEvent::registerEventType());

// A socket event queued to the owning thread, routed to the socket found by id when it is dispatched.
class NetEvent final : public QEvent {
public:
    // Carries the id, not a pointer, so an event for a socket deleted before dispatch finds
    // nothing and is dropped.
    NetEvent(std::uint64_t id, int event, int error)
        : QEvent(netEventType), id(id), event(event), error(error)
    {
    }
    const std::uint64_t id;
    const int event;
    const int error;
};
} // namespace

namespace detail {

SocketKit::SocketKit() : wakeFd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
{
    // The timer runs tick on the kit's thread.
    connect(&timer_, &QTimer::timeout, this, [this] { tick(); });
}

SocketKit::~SocketKit()
{
    // t_kit is thread-local, so the kit must be destroyed on the thread that made it.
    assert(t_kit == this);
    t_kit = nullptr;
    if (wakeFd_ >= 0) ::close(wakeFd_);
}

SocketKit* SocketKit::current()
{
    if (t_kit) return t_kit;
    // Without an application object or a dispatcher on this thread there is no kit, and callers
    // get null.
    if (!QCoreApplication::instance() || !QAbstractEventDispatcher::instance(QThread::currentThread()))
        return nullptr;
    t_kit = new SocketKit;
    return t_kit;
}

SocketKit* SocketKit::existing()
{
    // Never creates a kit, so the tick controls don't make one.
    return t_kit;
}

void SocketKit::leave()
{
    // Only the outermost scope can delete the kit. With tick's scope around event's, depth goes 2
    // to 1 and nothing happens.
    if (--depth_ > 0 || !sockets_.empty()) return;
    delete this; // the last socket and the last running code of the kit have gone
}

std::uint64_t SocketKit::add(KitSocket* socket)
{
    const std::uint64_t id = g_nextId++;
    sockets_.emplace(id, socket);
    return id;
}

void SocketKit::remove(std::uint64_t id)
{
    sockets_.erase(id);
    heldSockets_.erase(id);
    // Once no remaining socket counts down, the timer stops.
    if (!counting()) timer_.stop();
}

KitSocket* SocketKit::find(std::uint64_t id) const
{
    const auto found = sockets_.find(id);
    return found == sockets_.end() ? nullptr : found->second;
}

void SocketKit::post(std::uint64_t id, int event, int error)
{
    // postEvent takes ownership of the event and delivers it on the kit's thread.
    QCoreApplication::postEvent(this, new NetEvent(id, event, error));
}

bool SocketKit::event(QEvent* e)
{
    if (e->type() != netEventType) return QObject::event(e);
    const auto* net = static_cast<NetEvent*>(e);
    // Keeps the kit alive if the hook removes the last socket.
    Scope scope(this);
    if (KitSocket* socket = find(net->id)) socket->kitRoute(net->event, net->error);
    return true;
}

bool SocketKit::holds(const KitSocket& socket) const
{
    return trueWaits_ > 0 && !socket.kitWaiting();
}

void SocketKit::deliver(KitSocket& socket, int event, int error)
{
    if (holds(socket)) {
        // Held events are posted again by releaseHeld rather than called, so they run in queue
        // order after the wait.
        heldEvents_.push_back({socket.kitId(), event, error});
        return;
    }
    Scope scope(this);
    socket.kitCallHook(event, error);
}

bool SocketKit::isDispatching(const QSocketNotifier* notifier) const
{
    return std::find(dispatching_.begin(), dispatching_.end(), notifier) != dispatching_.end();
}

void SocketKit::notifierFired(std::uint64_t id, QSocketNotifier* notifier, KitSocket::Notifier which)
{
    Scope scope(this);
    KitSocket* socket = find(id);
    if (!socket) {
        // With the socket gone, the notifier is disabled so it stops firing.
        notifier->setEnabled(false);
        return;
    }
    // While the hook runs, isDispatching reports this notifier, so socket code defers deleting it.
    dispatching_.push_back(notifier);
    socket->kitNotifierFired(which);
    dispatching_.erase(std::find(dispatching_.begin(), dispatching_.end(), notifier));
}

void SocketKit::releaseHeld()
{
    // Both sets are emptied before anything runs, so holds added by hooks go to fresh sets.
    // Notifiers are restored first, then the events are posted.
    const auto sockets = std::exchange(heldSockets_, {});
    for (const std::uint64_t id : sockets) {
        if (KitSocket* socket = find(id)) socket->kitApplyNotifiers();
    }
    for (const Held& held : std::exchange(heldEvents_, {}))
        post(held.id, held.event, held.error);
}

void SocketKit::countdownStarted()
{
    // A running timer is left alone, so starting a second countdown doesn't reset the current
    // tick's phase.
    if (!g_ticksByHand && !timer_.isActive()) timer_.start(g_tickMs);
}

void SocketKit::applyTickMode()
{
    if (g_ticksByHand)
        timer_.stop();
    else if (counting())
        timer_.start(g_tickMs);
}

bool SocketKit::counting() const
{
    return std::any_of(sockets_.begin(), sockets_.end(),
                       [](const auto& entry) { return entry.second->kitCounting(); });
}

void SocketKit::tick()
{
    Scope scope(this);
    ++g_ticksRun;
    std::vector<std::uint64_t> ids;
    ids.reserve(sockets_.size());
    for (const auto& entry : sockets_)
        ids.push_back(entry.first);
    // Ids are copied and sorted first, so sockets are ticked in creation order. The loop also
    // survives hooks that add or remove entries in the map.
    std::sort(ids.begin(), ids.end());
    for (const std::uint64_t id : ids) {
        KitSocket* socket = find(id);
        if (!socket) continue;
        bool moved = false;
        const std::vector<int> expired = socket->kitTick(moved);
        // Held like its events while a true-blocking wait of another socket runs: a later tick tells.
        if (moved && !holds(*socket)) {
            socket->kitDelivered();
            socket = find(id); // the hook may have deleted or closed it
            if (!socket) continue;
        }
        for (const auto which : expired) {
            // A hook may have deleted or closed the socket: find it again before each expiry.
            socket = find(id);
            if (!socket) break;
            socket->kitExpire(which);
        }
    }
    if (!counting()) timer_.stop();
}

void SocketKit::runWait(WaitFrame& frame, Waitable* alsoWaitFor)
{
    Scope scope(this);
    auto finished = [&] { return frame.done || (frame.alsoDone && frame.alsoDone()); };
    if (frame.mode == BlockingMode::TrueBlocking) {
        runTrueWait(finished);
        return;
    }
    // pumpingWait returns when the frame's wake or alsoWaitFor is set. The loop rechecks the frame
    // because a wake can come without finishing it.
    while (!finished()) {
        if (alsoWaitFor)
            pumpingWait({&frame.wake, alsoWaitFor}, false, INFINITE, PumpMode::DispatchMessages);
        else
            pumpingWait({&frame.wake}, false, INFINITE, PumpMode::DispatchMessages);
    }
}

void SocketKit::runTrueWait(const std::function<bool()>& finished)
{
    // Counts nested true waits. Held work is released only when the outermost one ends.
    ++trueWaits_;
    for (;;) {
        // The waiting sockets' queued events (the others' are held as they come), then what is to repaint.
        QCoreApplication::sendPostedEvents(this, netEventType);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
        if (finished()) break;
        awaitOwnEvents(finished);
    }
    if (--trueWaits_ == 0) releaseHeld();
}

// Waits for a descriptor of a waiting socket, the next tick or the wake, and runs what came.
void SocketKit::awaitOwnEvents(const std::function<bool()>& finished)
{
    // The wake descriptor sits at index 0, so polled[i] belongs to ids[i - 1].
    std::vector<pollfd> polled{{wakeFd_, POLLIN, 0}};
    std::vector<std::uint64_t> ids;
    for (const auto& [id, socket] : sockets_) {
        // Only sockets that wait themselves are polled. The others' readiness stays with the
        // dispatcher for later.
        if (!socket->kitWaiting() || socket->kitDescriptor() < 0) continue;
        const short events = short((socket->kitArmed(KitSocket::Notifier::Read) ? POLLIN : 0) |
                                   (socket->kitArmed(KitSocket::Notifier::Write) ? POLLOUT : 0) |
                                   (socket->kitArmed(KitSocket::Notifier::Exception) ? POLLPRI : 0));
        if (events == 0) continue;
        polled.push_back({socket->kitDescriptor(), events, 0});
        ids.push_back(id);
    }
    // msToNextTick bounds the poll so a due tick isn't missed. -1 blocks until a descriptor or the
    // wake is ready.
    if (::poll(polled.data(), nfds_t(polled.size()), msToNextTick()) < 0) return; // interrupted: look again
    if (polled[0].revents) {
        // Draining the eventfd keeps the next poll from returning at once.
        eventfd_t drained = 0;
        ::eventfd_read(wakeFd_, &drained);
    }
    // Stops firing once the wait is finished, leaving the remaining ready sockets to the
    // dispatcher.
    for (std::size_t i = 1; i < polled.size() && !finished(); ++i) {
        if (polled[i].revents) fireReady(ids[i - 1], polled[i].revents);
    }
    // A remaining time of 0 means a tick is due. The timer is restarted first so the next tick
    // keeps its interval.
    if (!finished() && !g_ticksByHand && timer_.isActive() && timer_.remainingTime() == 0) {
        timer_.start(g_tickMs); // the timer itself does not run in here
        tick();
    }
}

// Runs the notifiers of a socket whose descriptor is ready, as the event dispatcher would.
void SocketKit::fireReady(std::uint64_t id, short revents)
{
    // POLLHUP and POLLERR wake every armed kind. A hung-up descriptor with only Read armed fires
    // Read.
    static constexpr struct {
        KitSocket::Notifier which;
        short flags;
    } kinds[] = {{KitSocket::Notifier::Read, POLLIN | POLLHUP | POLLERR},
                 {KitSocket::Notifier::Write, POLLOUT | POLLHUP | POLLERR},
                 {KitSocket::Notifier::Exception, POLLPRI | POLLHUP | POLLERR}};
    for (const auto& kind : kinds) {
        KitSocket* socket = find(id); // a hook may have deleted it
        if (!socket) return;
        if (!(revents & kind.flags)) continue;
        if (!socket->kitArmed(kind.which)) continue;
        notifierFired(id, socket->kitNotifier(kind.which), kind.which);
    }
}

void SocketKit::setTicksByHand(bool byHand)
{
    g_ticksByHand = byHand;
}

void SocketKit::setTickInterval(int ms)
{
    assert(ms >= 0);
    // 0 restores the 1000 ms default. Negative values are ruled out by the assert.
    g_tickMs = ms > 0 ? ms : kTickMs;
}

std::uint64_t SocketKit::ticksRun()
{
    return g_ticksRun;
}

int SocketKit::msToNextTick() const
{
    // -1 makes poll wait without a time limit, for ticks by hand or no running countdown.
    if (g_ticksByHand || !timer_.isActive()) return -1;
    return timer_.remainingTime(); // -1 when the thread's dispatcher keeps no timers
}

} // namespace detail

} // namespace platform::net
