// The socket's life, its network events, waits, data and time-outs; making, connecting and accepting are in
// socket_connections.cpp, the per-thread dispatching in socket_kit.cpp.
#include "platform/net/socket.h"

#include "platform/net/socket_kit.h"

#include <QSocketNotifier>
#include <QThread>

#include <algorithm>
#include <arpa/inet.h>
#include <cassert>
#include <cerrno>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform::net {

using detail::SocketKit;
using detail::WaitFrame;

namespace {

// Relies on an event's number being its FD_ bit position, which the static_assert below pins down.
// Event number 5 gives 0x20, the value of FD_CLOSE.
long bitOf(int event)
{
    return 1L << event; // Event's order is the order of the FD_ bits
}

// The close error of a failed connection.
int closeErrorFrom(int err)
{
    // Aborted and timed-out connections report WSAECONNABORTED. Every other errno, including
    // ECONNRESET and EPIPE, reports WSAECONNRESET.
    return err == ECONNABORTED || err == ETIMEDOUT ? WSAECONNABORTED : WSAECONNRESET;
}

// These are the errors that mean the connection is gone. noteFailure records a pending close only
// for them and ignores any other error.
bool isReset(int err)
{
    return err == ECONNRESET || err == EPIPE || err == ECONNABORTED || err == ETIMEDOUT;
}

} // namespace

// Reordering the FD_ constants breaks the build here, instead of silently sending events to the
// wrong mask bits.
static_assert(FD_READ == 1L << 0 && FD_WRITE == 1L << 1 && FD_OOB == 1L << 2 && FD_ACCEPT == 1L << 3 &&
              FD_CONNECT == 1L << 4 && FD_CLOSE == 1L << 5);

Socket::Socket(const Timeouts& timeouts) : timeouts_(timeouts) {}

// A wait still running further up the stack learns through socketGone that the socket is gone. Its
// caller then returns at once, without touching the socket's members, instead of erasing its
// frame.
Socket::~Socket()
{
    assertOwner();
    for (WaitFrame* frame : frames_) {
        frame->socketGone = true;
        frame->finish(WSAEINTR);
    }
    frames_.clear();
    releaseDescriptor();
}

void Socket::assertOwner() const
{
    // Before adopt, ownerThread_ is null, so any thread passes the check.
    assert((!ownerThread_ || ownerThread_ == QThread::currentThread()) &&
           "a socket is used on its own thread");
}

// Both fail and failed keep the error in lastError_. fail answers false for the bool-returning
// calls, and failed answers SOCKET_ERROR for the calls that return counts.
bool Socket::fail(int error)
{
    lastError_ = error;
    return false;
}

int Socket::failed(int error)
{
    lastError_ = error;
    return SOCKET_ERROR;
}

void Socket::adopt(int fd)
{
    // kit_ is used at once, so the calling thread must already have a kit. The id from add is how
    // the notifier callbacks find this socket again.
    ownerThread_ = QThread::currentThread();
    kit_ = SocketKit::current();
    fd_ = fd;
    id_ = kit_->add(this);
    makeNotifiers();
}

void Socket::makeNotifiers()
{
    auto make = [this](QSocketNotifier::Type type, Notifier which) {
        // Each notifier starts disabled and is owned by the kit. Its handler captures the id, not
        // this, and goes through SocketKit::existing(), so a late activation reaches the kit
        // instead of a deleted socket.
        auto* notifier = new QSocketNotifier(fd_, type, kit_);
        notifier->setEnabled(false);
        QObject::connect(notifier, &QSocketNotifier::activated, notifier, [id = id_, notifier, which] {
            if (SocketKit* kit = SocketKit::existing()) kit->notifierFired(id, notifier, which);
        });
        return notifier;
    };
    readNotifier_ = make(QSocketNotifier::Read, Notifier::Read);
    writeNotifier_ = make(QSocketNotifier::Write, Notifier::Write);
    exceptionNotifier_ = make(QSocketNotifier::Exception, Notifier::Exception);
}

void Socket::dropNotifiers()
{
    for (QSocketNotifier** notifier : {&readNotifier_, &writeNotifier_, &exceptionNotifier_}) {
        QSocketNotifier* gone = std::exchange(*notifier, nullptr);
        if (!gone) continue;
        gone->setEnabled(false);
        // One whose activation runs further up the stack goes once that has returned.
        if (kit_->isDispatching(gone))
            gone->deleteLater();
        else
            delete gone;
    }
    // The armed flags follow the notifiers, so a later applyNotifiers with fd_ < 0 returns early
    // rather than dereferencing null notifiers.
    readArmed_ = writeArmed_ = exceptionArmed_ = false;
}

void Socket::releaseDescriptor()
{
    // Releasing twice does nothing. Otherwise every piece of connection state and every countdown
    // is cleared, so a later adopt starts fresh.
    if (fd_ < 0) return;
    SocketKit::Scope scope(kit_); // the kit goes with its last socket, once this is done
    dropNotifiers();
    ::close(fd_);
    fd_ = -1;
    kit_->remove(id_);
    kit_ = nullptr;
    id_ = 0;
    listening_ = portDeferred_ = connecting_ = connected_ = closeReported_ = false;
    pendingCloseError_ = 0;
    sentBytes_ = deliveredAtTick_ = 0;
    std::fill(std::begin(countdowns_), std::end(countdowns_), 0);
}

void Socket::close()
{
    assertOwner();
    // Waits end with WSAEINTR before the descriptor and kit go away, so they never poll a closed
    // descriptor.
    endWaits(WSAEINTR);
    releaseDescriptor();
}

void Socket::abort()
{
    assertOwner();
    if (fd_ >= 0) {
        // Linger on with zero time makes the close drop unsent data and reset the connection,
        // instead of closing it in order.
        linger abortive{1, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
    }
    close();
}

void Socket::applyNotifiers()
{
    if (fd_ < 0) return;
    readNotifier_->setEnabled(readArmed_);
    writeNotifier_->setEnabled(writeArmed_);
    exceptionNotifier_->setEnabled(exceptionArmed_);
}

void Socket::arm(Notifier which, bool on)
{
    // Without a descriptor the notifiers are gone, so arming would touch null pointers. Nothing is
    // recorded in that case.
    if (fd_ < 0) return;
    switch (which) {
    case Notifier::Read:
        readArmed_ = on;
        break;
    case Notifier::Write:
        writeArmed_ = on;
        break;
    case Notifier::Exception:
        exceptionArmed_ = on;
        break;
    }
    applyNotifiers();
}

void Socket::rearmRead()
{
    // Read stays off once the close has been reported, so the read notifier can never report a
    // second close.
    if ((connected_ || listening_) && !closeReported_) arm(Notifier::Read, true);
}

bool Socket::setEventMask(long eventMask)
{
    assertOwner();
    if (fd_ < 0) return fail(WSAENOTSOCK);
    mask_ = eventMask;
    rearmRead();
    if (connected_ && !closeReported_) arm(Notifier::Exception, true);
    return true;
}

void Socket::setWaiting(bool waiting, BlockingMode mode)
{
    assertOwner();
    waiting_ = waiting;
    mode_ = mode;
}

void Socket::setSendTimeout(int seconds)
{
    assertOwner();
    // A negative time-out becomes 0, which startCountdown takes as no countdown at all.
    timeouts_.send = std::max(0, seconds);
}

void Socket::setIdleTimeout(int seconds)
{
    assertOwner();
    idleSeconds_ = std::max(0, seconds);
    // The baseline is what has been delivered by now, so the first tick counts only bytes
    // acknowledged after this call as progress.
    deliveredAtTick_ = delivered();
    countdowns_[IdleCountdown] = 0;
    startCountdown(IdleCountdown, idleSeconds_);
}

void Socket::setDeadline(int seconds)
{
    assertOwner();
    countdowns_[DeadlineCountdown] = 0;
    deadlinePassed_ = false;
    startCountdown(DeadlineCountdown, std::max(0, seconds));
}

// Notifications

void Socket::notifierFired(Notifier which)
{
    // The notifier is disabled without clearing its armed flag. kitApplyNotifiers can then enable
    // it again once the other socket's wait has ended.
    if (kit_->holds(*this)) {
        // A true-blocking wait of another socket runs: look again when it has ended.
        (which == Notifier::Read    ? readNotifier_
         : which == Notifier::Write ? writeNotifier_
                                    : exceptionNotifier_)
            ->setEnabled(false);
        kit_->holdNotifiers(id_);
        return;
    }
    // Disarming leaves at most one event outstanding per notifier until the owner receives, sends
    // or accepts again.
    arm(which, false); // one event outstanding: the next receive, send or accept arms it again
    switch (which) {
    case Notifier::Read:
        readable();
        break;
    case Notifier::Write:
        writable();
        break;
    case Notifier::Exception:
        route(Event::OutOfBand, 0);
        break;
    }
}

void Socket::readable()
{
    if (listening_) {
        countdowns_[AcceptCountdown] = 0;
        route(Event::Accept, 0);
        return;
    }
    char byte;
    // Peeking one byte tells data apart from the end of the stream without consuming anything the
    // owner will read.
    const ssize_t peeked = ::recv(fd_, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    if (peeked > 0) {
        route(Event::Read, 0);
        return;
    }
    // A spurious wake-up is not a close: read is armed again and nothing is routed.
    if (peeked < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
        arm(Notifier::Read, true);
        return;
    }
    // Nothing unread remains: the peer's close, or a reset.
    reportClose(peeked == 0 ? pendingCloseError_ : closeErrorFrom(errno));
}

void Socket::writable()
{
    // SO_ERROR holds the outcome of a non-blocking connect, or an error left by an earlier send.
    int err = 0;
    socklen_t length = sizeof err;
    ::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &err, &length);
    if (connecting_) {
        connecting_ = false;
        countdowns_[ConnectCountdown] = 0;
        if (err == 0) {
            connected_ = true;
            arm(Notifier::Read, true);
            arm(Notifier::Exception, true);
            // Posting the write event through the kit queues it behind the connect event routed
            // just below, so the owner hears connect first and then write once.
            kit_->post(id_, int(Event::Write), 0); // after the connect event, once
        }
        route(Event::Connect, socketErrorFromErrno(err));
        return;
    }
    countdowns_[SendCountdown] = 0;
    if (err != 0) noteFailure(err);
    route(Event::Write, 0);
}

void Socket::reportClose(int error)
{
    closeReported_ = true;
    // Every notifier and countdown stops, so nothing follows the close event.
    readArmed_ = writeArmed_ = exceptionArmed_ = false;
    applyNotifiers();
    std::fill(std::begin(countdowns_), std::end(countdowns_), 0);
    route(Event::Close, error);
}

void Socket::noteFailure(int err)
{
    if (!isReset(err)) return;
    pendingCloseError_ = closeErrorFrom(err);
    // For example, a send that fails with EPIPE leaves WSAECONNRESET pending. That error is
    // reported when the read notifier finds no data left.
    rearmRead(); // the close is reported by the read notifier, once no unread data remains
}

void Socket::route(Event event, int error)
{
    // A running wait takes an event before the mask is consulted, so a wait completes even for
    // events the owner masked out.
    if (takenByWait(event, error)) return;
    if (!(mask_ & bitOf(int(event)))) return;
    kit_->deliver(*this, int(event), error);
}

bool Socket::takenByWait(Event event, int error)
{
    if (frames_.empty()) return false;
    WaitFrame::Kind kind = WaitFrame::Lookup;
    switch (event) {
    case Event::Read:
        kind = WaitFrame::Receive;
        break;
    case Event::Write:
        kind = WaitFrame::Send;
        break;
    case Event::Accept:
        kind = WaitFrame::Accept;
        break;
    case Event::Connect:
        kind = WaitFrame::Connect;
        break;
    case Event::OutOfBand:
        // Out-of-band data always goes to the hook and never ends a wait.
        return false;
    case Event::Close:
        // Every wait of the socket ends with the close: connect, accept and send with an error, a receive
        // with the end of the data (or the reset's error).
        {
            bool taken = false;
            for (WaitFrame* frame : frames_) {
                // Lookup frames are marked closed but not finished, so the lookup runs on to its
                // own end.
                if (frame->kind == WaitFrame::Watch) continue; // the close goes to the hook
                taken = true;
                frame->closed = true;
                if (frame->kind == WaitFrame::Receive)
                    frame->finish(error);
                else if (frame->kind != WaitFrame::Lookup)
                    frame->finish(error ? error : WSAECONNRESET);
            }
            return taken;
        }
    }
    // Scanning from the back picks the innermost open wait of that kind, the one whose runWait is
    // deepest on the stack.
    for (auto frame = frames_.rbegin(); frame != frames_.rend(); ++frame) {
        if ((*frame)->kind == kind && !(*frame)->done) {
            (*frame)->finish(error);
            return true;
        }
    }
    return false;
}

void Socket::callHook(Event event, int error)
{
    switch (event) {
    case Event::Read:
        onReceive(error);
        break;
    case Event::Write:
        onSend(error);
        break;
    case Event::OutOfBand:
        onOutOfBandData(error);
        break;
    case Event::Accept:
        onAccept(error);
        break;
    case Event::Connect:
        onConnect(error);
        break;
    case Event::Close:
        onClose(error);
        break;
    }
}

// Waits

Socket::WaitResult Socket::waitFor(int frameKind, Countdown countdown, int seconds)
{
    // Past the deadline a receive fails at once instead of starting a wait.
    if (frameKind == WaitFrame::Receive && deadlinePassed_) return {WSAETIMEDOUT, false, false};
    WaitFrame frame(WaitFrame::Kind(frameKind), mode_);
    frames_.push_back(&frame);
    // A countdown already running keeps its time left. A send that blocks again keeps counting
    // from where it was.
    if (countdowns_[countdown] == 0) startCountdown(countdown, seconds);
    SocketKit* kit = kit_;
    kit->runWait(frame, nullptr);
    // The destructor ran inside the wait, so the socket's members are gone and must not be
    // touched.
    if (frame.socketGone) return {WSAEINTR, false, true};
    std::erase(frames_, &frame);
    countdowns_[countdown] = 0;
    return {frame.error, frame.closed, false};
}

bool Socket::waitUntil(const std::function<bool()>& done, Waitable& wake, BlockingMode mode)
{
    assertOwner();
    // A closed socket, or a condition already met, answers true without waiting.
    if (fd_ < 0 || done()) return true;
    WaitFrame frame(WaitFrame::Watch, mode);
    frame.alsoDone = done;
    frames_.push_back(&frame);
    SocketKit* kit = kit_;
    kit->runWait(frame, &wake);
    // Ended by the socket's close or deletion (which took the frame out already): the socket may be gone.
    if (frame.done) return false;
    std::erase(frames_, &frame);
    return true;
}

void Socket::endWaits(int error)
{
    // frames_ is emptied before any frame finishes. The callers' std::erase then finds nothing,
    // and a wait started from a finish cannot be ended by this loop.
    for (WaitFrame* frame : std::exchange(frames_, {}))
        frame->finish(error);
}

void Socket::cancelWait()
{
    assertOwner();
    endWaits(WSAEINTR);
}

// Data

int Socket::send(const void* data, int length, SendFlags flags)
{
    assertOwner();
    if (fd_ < 0) return failed(WSAENOTSOCK);
    if (length < 0 || (!data && length > 0)) return failed(WSAEFAULT);
    const int systemFlags = MSG_NOSIGNAL | MSG_DONTWAIT | (flags == SendFlags::Urgent ? MSG_OOB : 0);
    const char* bytes = static_cast<const char*>(data);
    int sent = 0;
    for (;;) {
        const ssize_t n = ::send(fd_, bytes + sent, std::size_t(length - sent), systemFlags);
        if (n >= 0) {
            sent += int(n);
            sentBytes_ += n;
            // A non-waiting socket answers what it sent so far: of 1000 bytes with 600 taken, it
            // answers 600. A waiting socket loops until every byte is sent.
            if (!waiting_ || sent == length) return sent;
            continue;
        }
        const int err = errno;
        if (err == EINTR) continue;
        if (err != EAGAIN && err != EWOULDBLOCK) {
            noteFailure(err);
            return failed(socketErrorFromErrno(err));
        }
        arm(Notifier::Write, true);     // the send event follows when the socket takes data again
        // The baseline resets here, so only acknowledgements from now on refill the send countdown
        // at the next tick.
        deliveredAtTick_ = delivered(); // what arrives from now on shows the send is not stuck
        if (!waiting_) {
            startCountdown(SendCountdown, timeouts_.send);
            return failed(WSAEWOULDBLOCK);
        }
        const WaitResult result = waitFor(WaitFrame::Send, SendCountdown, timeouts_.send);
        if (result.gone) return SOCKET_ERROR;
        if (result.error) return failed(result.error);
    }
}

int Socket::receive(void* buffer, int length, ReceiveFlags flags)
{
    assertOwner();
    if (fd_ < 0) return failed(WSAENOTSOCK);
    // A socket whose close was reported may still receive, to drain what arrived before the close.
    if (listening_ || (!connected_ && !closeReported_)) return failed(WSAENOTCONN);
    if (length < 0 || (!buffer && length > 0)) return failed(WSAEFAULT);
    if (length == 0) return 0;
    const bool urgent = flags == ReceiveFlags::Urgent;
    // Past the deadline a waiting receive fails, whatever has arrived: a reply trickled faster than it is
    // read would otherwise be taken to its end.
    if (waiting_ && !urgent && deadlinePassed_) return failed(WSAETIMEDOUT);
    for (;;) {
        const ssize_t n = ::recv(fd_, buffer, std::size_t(length), MSG_DONTWAIT | (urgent ? MSG_OOB : 0));
        // errno is saved before arm and rearmRead run, because they make calls of their own.
        const int err = errno;
        if (urgent) {
            if (connected_ && !closeReported_) arm(Notifier::Exception, true);
        } else {
            rearmRead(); // the next read event (or the close) comes after this receive
        }
        if (n > 0) {
            if (idleSeconds_ > 0) startCountdown(IdleCountdown, idleSeconds_);
            return int(n);
        }
        if (n == 0) return 0;
        if (err == EINTR) continue;
        if (err != EAGAIN && err != EWOULDBLOCK) {
            noteFailure(err);
            return failed(socketErrorFromErrno(err));
        }
        if (!waiting_ || urgent) return failed(WSAEWOULDBLOCK);
        const WaitResult result = waitFor(WaitFrame::Receive, ReceiveCountdown, timeouts_.receive);
        if (result.gone) return SOCKET_ERROR;
        // A close without an error ends the data, so the receive answers 0 as a read at end of
        // stream would.
        if (result.closed && result.error == 0) return 0;
        if (result.error) return failed(result.error);
    }
}

// Time-outs

void Socket::startCountdown(Countdown which, int seconds)
{
    // A countdown needs a kit to tick it, so a socket without one never counts down.
    if (seconds <= 0 || !kit_) return;
    countdowns_[which] = seconds;
    kit_->countdownStarted();
}

bool Socket::anyCountdown() const
{
    return std::any_of(std::begin(countdowns_), std::end(countdowns_), [](int left) { return left > 0; });
}

std::int64_t Socket::delivered() const
{
    assertOwner();
    int queued = 0; // sent but not acknowledged (a FIN counts one)
    // SIOCOUTQ gives the bytes sent but not yet acknowledged. If it fails, or the socket is not
    // connected, the last tick's value stands.
    if (fd_ < 0 || !connected_ || ::ioctl(fd_, SIOCOUTQ, &queued) != 0) return deliveredAtTick_;
    // With 5000 bytes sent and 1200 still queued, 3800 are delivered. The clamp keeps the value
    // from falling below the last tick or rising above what was sent.
    return std::clamp<std::int64_t>(sentBytes_ - queued, deliveredAtTick_, sentBytes_);
}

std::vector<Socket::Countdown> Socket::tick(bool& moved)
{
    const std::int64_t now = delivered();
    moved = now > deliveredAtTick_;
    deliveredAtTick_ = now;
    if (moved) { // bytes leave: neither a blocked send nor the connection is standing still
        // Refilling to the full time plus one leaves the full time after the decrement below. A
        // send time-out of 30 is set to 31 and ticks down to 30.
        if (countdowns_[SendCountdown] > 0) countdowns_[SendCountdown] = timeouts_.send + 1;
        if (countdowns_[IdleCountdown] > 0) countdowns_[IdleCountdown] = idleSeconds_ + 1;
    }
    std::vector<Countdown> expired;
    for (int which = 0; which < Countdowns; ++which) {
        // Only a countdown that reaches zero on this tick expires, so each expiry is reported
        // once.
        if (countdowns_[which] > 0 && --countdowns_[which] == 0) expired.push_back(Countdown(which));
    }
    return expired;
}

void Socket::expire(Countdown which)
{
    switch (which) {
    case AcceptCountdown:
        route(Event::Accept, WSAETIMEDOUT);
        return;
    case ConnectCountdown:
        // The connect already finished, so its time-out is ignored.
        if (!connecting_) return;
        connecting_ = false; // given up: no connect event follows
        arm(Notifier::Write, false);
        route(Event::Connect, WSAETIMEDOUT);
        return;
    case SendCountdown:
        route(Event::Write, WSAETIMEDOUT);
        return;
    case ReceiveCountdown:
        // Only a waiting receive counts down; the idle countdown is the owner's.
        if (std::any_of(frames_.begin(), frames_.end(),
                        [](auto* f) { return f->kind == WaitFrame::Receive; }))
            route(Event::Read, WSAETIMEDOUT);
        return;
    case IdleCountdown:
        // Setting idleSeconds_ to zero stops receive from restarting the idle countdown after it
        // has expired once.
        idleSeconds_ = 0;
        route(Event::Read, WSAETIMEDOUT);
        return;
    case DeadlineCountdown:
        // The flag makes every later waiting receive fail with WSAETIMEDOUT until setDeadline is
        // called again.
        deadlinePassed_ = true;
        route(Event::Read, WSAETIMEDOUT);
        return;
    case Countdowns:
        return;
    }
}

} // namespace platform::net
